// The fast paths held against the plain per-pixel ones on images and code
// strings drawn from the input: the fast line encoder must code exactly the
// plain one's bytes, and the fast decoder must decode exactly the plain
// one's pixels, from the code of the image and from arbitrary bytes. The
// images are made of runs, so that the fuzzer reaches the batches, the
// runs measured a word at a time and their ends at every place.
#include "Abic_Codec.h"
#include "Abic_Fast.h"
#include "fuzz_input.h"
#include "fuzz_raster.h"

namespace {

constexpr int64_t decision_budget = 1 << 14;

// The code of `rows` lines with the given line encoder, into a block that
// starts small so that growing it is fuzzed too.
fuzz_bytes encode_with(abic_line_encoder line_encoder, const fuzz_bytes &raster, int32_t align,
                       int32_t width, int32_t rows)
{
    int32_t size = 16;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    auto *block = static_cast<uint8_t *>(GlobalLock(handle));
    FUZZ_CHECK(block != nullptr);
    const int32_t rc =
        abic_encode_raster(&size, align, raster.data(), width, rows, &block, line_encoder);
    FUZZ_CHECK(rc == RC_OK);
    fuzz_bytes code(block, block + size);
    fuzz_release(block);
    return code;
}

fuzz_bytes decode_plain(const fuzz_bytes &code, int64_t stride, int32_t align, int32_t width,
                        int32_t rows)
{
    fuzz_bytes block(static_cast<size_t>(stride * rows), 0);
    abic_decode_raster(code.data(), static_cast<int32_t>(code.size()), block.data(), align,
                       width, rows);
    return block;
}

fuzz_bytes decode_fast(const fuzz_bytes &code, int64_t stride, int32_t align, int32_t width,
                       int32_t rows)
{
    fuzz_bytes block(static_cast<size_t>(stride * rows), 0);
    abic_decode_raster_fast(code.data(), static_cast<int32_t>(code.size()), block.data(), align,
                            width, rows, abic_line_order::stacked, rows);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    const int32_t align = static_cast<int32_t>(fuzz_take_range(&in, 1, 8));
    const int32_t width = fuzz_take_width(&in, 3000);
    const int32_t rows = fuzz_take_height(&in, 1, width, decision_budget);
    // Run lengths are input bytes times this: short runs and page-long ones.
    const int32_t scale = 1 << fuzz_take_range(&in, 0, 5);
    const int64_t stride = fuzz_stride(align, width, 1);

    // Runs of alternating value, lengths from the input, carried across
    // line ends as the coder sees the lines; the padding from the input.
    fuzz_bytes raster(static_cast<size_t>(stride * rows), 0);
    for (size_t i = 0; in.size != 0 && i < raster.size(); i++)
        raster[i] = in.data[i % in.size];
    size_t next = 0;
    int value = 0;
    int64_t left = 0;
    for (int32_t r = 0; r < rows; r++) {
        uint8_t *line = &raster[static_cast<size_t>(r * stride)];
        for (int32_t x = 0; x < width; x++) {
            while (left == 0) {
                value ^= 1;
                left = in.size ? (int64_t{in.data[next++ % in.size]} + 1) * scale : width;
            }
            left--;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            line[x >> 3] = value ? static_cast<uint8_t>(line[x >> 3] | bit)
                                 : static_cast<uint8_t>(line[x >> 3] & ~bit);
        }
    }

    const fuzz_bytes code = encode_with(abic_encode_line, raster, align, width, rows);
    FUZZ_CHECK(encode_with(abic_encode_line_fast, raster, align, width, rows) == code);
    const fuzz_bytes pixels = decode_fast(code, stride, align, width, rows);
    FUZZ_CHECK(pixels == decode_plain(code, stride, align, width, rows));
    FUZZ_CHECK(pixels == fuzz_repack(raster.data(), rows, stride, stride, width, 1));

    // The input itself as a code string: damaged and truncated codes must
    // decode alike too.
    const fuzz_bytes arbitrary(in.data, in.data + in.size);
    FUZZ_CHECK(decode_fast(arbitrary, stride, align, width, rows) ==
               decode_plain(arbitrary, stride, align, width, rows));
    FUZZ_CHECK(fuzz_nothing_live());
    return 0;
}
