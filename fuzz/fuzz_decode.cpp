// Arbitrary bytes decoded as an image whose depth, width, height and line
// alignment also come from the input. Any string is a valid code, so every
// call must succeed with a block of exactly the raster's size, row padding
// 0, the same pixels at every alignment, and nothing left allocated.
#include "fuzz_input.h"
#include "fuzz_raster.h"

namespace {

// Decisions per input: enough for lines of a few thousand pixels, few
// enough that one input decodes in about a millisecond.
constexpr int64_t decision_budget = 1 << 14;

uint8_t *decode(const fuzz_bytes &coded, int32_t align, int32_t width, int32_t height,
                int32_t bilevel)
{
    uint8_t *raster = nullptr;
    int32_t rc = Kova_DecodeABIC(coded.data(), static_cast<int32_t>(coded.size()), &raster,
                                 align, width, height, bilevel);
    FUZZ_CHECK(rc == RC_OK);
    FUZZ_CHECK(raster != nullptr);
    return raster;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    const int32_t bilevel = fuzz_take_flag(&in) ? 1 : 0;
    const int32_t bits = bilevel ? 1 : 4;
    const int32_t planes = bilevel ? 1 : 4;
    const int32_t align = static_cast<int32_t>(fuzz_take_range(&in, 1, 32));
    const int32_t width = fuzz_take_width(&in, 4096);
    const int32_t height = fuzz_take_height(&in, 1, int64_t{width} * planes, decision_budget);
    // The coded string sits in a block of its own exact size, so that a read
    // past its end is an overrun the sanitizer sees.
    const fuzz_bytes coded(in.data, in.data + in.size);

    const int64_t stride = fuzz_stride(align, width, bits);
    uint8_t *raster = decode(coded, align, width, height, bilevel);
    FUZZ_CHECK(GlobalSize(GlobalHandle(raster)) == static_cast<SIZE_T>(height * stride));
    FUZZ_CHECK(fuzz_padding_is_zero(raster, height, stride, width, bits));

    // The alignment only spaces the lines: the pixels must not change.
    if (align != 1) {
        const int64_t packed_stride = fuzz_stride(1, width, bits);
        uint8_t *packed = decode(coded, 1, width, height, bilevel);
        FUZZ_CHECK(fuzz_repack(raster, height, stride, packed_stride, width, bits) ==
                   fuzz_bytes(packed, packed + height * packed_stride));
        fuzz_release(packed);
    }
    fuzz_release(raster);
    FUZZ_CHECK(fuzz_nothing_live());
    return 0;
}
