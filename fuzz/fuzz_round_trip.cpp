// An image drawn from the input is coded and decoded again. The code must
// be complete (bytes after it change nothing, and it does not depend on the
// row padding or the alignment), decode to the same pixels, and an
// allocation failure injected at a point drawn from the input must give
// RC_NO_MEMORY with the outputs cleared and nothing left allocated.
#include "fuzz_input.h"
#include "fuzz_raster.h"

namespace {

constexpr int64_t decision_budget = 1 << 14;

// Bytes that follow a complete code; the decoder must never reach them.
const uint8_t trailing_bytes[] = {0xFF, 0xA5, 0x00, 0xFF, 0xFF, 0x5A, 0xC3, 0x3C};

struct image {
    fuzz_bytes raster;
    int32_t align, width, height, bilevel;
};

fuzz_bytes encode(const image &im)
{
    uint8_t *coded = nullptr;
    int32_t coded_size = -1;
    int32_t rc = Kova_EncodeABIC(im.raster.data(), im.align, im.width, im.height, &coded,
                                 &coded_size, im.bilevel);
    FUZZ_CHECK(rc == RC_OK);
    FUZZ_CHECK(coded != nullptr);
    FUZZ_CHECK(coded_size >= 2);  // the flush alone writes two bytes
    FUZZ_CHECK(GlobalSize(GlobalHandle(coded)) >= static_cast<SIZE_T>(coded_size));
    fuzz_bytes out(coded, coded + coded_size);
    fuzz_release(coded);
    return out;
}

fuzz_bytes decode(const fuzz_bytes &coded, const image &im)
{
    uint8_t *raster = nullptr;
    int32_t rc = Kova_DecodeABIC(coded.data(), static_cast<int32_t>(coded.size()), &raster,
                                 im.align, im.width, im.height, im.bilevel);
    FUZZ_CHECK(rc == RC_OK);
    fuzz_bytes out(raster, raster + GlobalSize(GlobalHandle(raster)));
    fuzz_release(raster);
    return out;
}

// One encode with the nth kernel or global allocation from now failing.
void encode_with_failure(const image &im, bool in_kernel, long nth)
{
    if (in_kernel)
        kernel_control_fail_at(KERNEL_FAULT_ALLOC, nth);
    else
        global_memory_fail_at(nth);
    uint8_t *coded = reinterpret_cast<uint8_t *>(1);
    int32_t coded_size = -1;
    int32_t rc = Kova_EncodeABIC(im.raster.data(), im.align, im.width, im.height, &coded,
                                 &coded_size, im.bilevel);
    kernel_control_reset_faults();
    global_memory_fail_at(0);
    if (rc == RC_OK) {
        fuzz_release(coded);  // the failure point lay past the last allocation
    } else {
        FUZZ_CHECK(rc == RC_NO_MEMORY);
        FUZZ_CHECK(coded == nullptr);
        FUZZ_CHECK(coded_size == 0);
    }
    FUZZ_CHECK(fuzz_nothing_live());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    image im;
    im.bilevel = fuzz_take_flag(&in) ? 1 : 0;
    const int32_t bits = im.bilevel ? 1 : 4;
    const int32_t planes = im.bilevel ? 1 : 4;
    im.align = static_cast<int32_t>(fuzz_take_range(&in, 1, 32));
    im.width = fuzz_take_width(&in, 4096);
    im.height = fuzz_take_height(&in, 1, int64_t{im.width} * planes, decision_budget);
    const uint32_t failure = fuzz_take_byte(&in);

    // Pixels and padding alike come from the rest of the input, repeated.
    const int64_t stride = fuzz_stride(im.align, im.width, bits);
    im.raster.assign(static_cast<size_t>(im.height * stride), 0);
    for (size_t i = 0; in.size != 0 && i < im.raster.size(); i++)
        im.raster[i] = in.data[i % in.size];

    if (failure != 0)
        encode_with_failure(im, failure & 1, static_cast<long>(failure >> 1) + 1);

    const fuzz_bytes coded = encode(im);
    const fuzz_bytes expected =
        fuzz_repack(im.raster.data(), im.height, stride, stride, im.width, bits);
    FUZZ_CHECK(decode(coded, im) == expected);

    fuzz_bytes extended = coded;
    extended.insert(extended.end(), trailing_bytes, trailing_bytes + sizeof trailing_bytes);
    FUZZ_CHECK(decode(extended, im) == expected);

    // Row padding and alignment are never coded.
    if (im.align != 1) {
        image packed = im;
        packed.align = 1;
        packed.raster = fuzz_repack(im.raster.data(), im.height, stride,
                                    fuzz_stride(1, im.width, bits), im.width, bits);
        FUZZ_CHECK(encode(packed) == coded);
    }
    FUZZ_CHECK(fuzz_nothing_live());
    return 0;
}
