// The grey merge of the fast decode, in place: the decoder has laid the
// four plane lines of each grey line side by side, so grey line r can be
// built from bytes that lie at or after where it is written, and the merge
// needs one scratch line instead of a second raster.
#include "Abic_Fast.h"

#include "Kernel_Services.h"

#include <cstring>

namespace {

// The eight pixels of a plane byte spread to the lowest bit of eight
// nibbles, pixel 0 (the byte's top bit) in the top nibble.
struct nibble_spread {
    uint32_t of[256];
    constexpr nibble_spread() : of()
    {
        for (int v = 0; v < 256; v++)
            for (int j = 0; j < 8; j++)
                if (v & (0x80 >> j))
                    of[v] |= 1u << (28 - 4 * j);
    }
};
constexpr nibble_spread spread;

// Eight Gray codes, one per nibble, to the values they code: each value
// bit is the XOR of the Gray bits from the top of its nibble down to it.
inline uint32_t values_of_gray_nibbles(uint32_t g)
{
    g ^= (g >> 1) & 0x77777777u;
    g ^= (g >> 2) & 0x33333333u;
    return g;
}

}  // namespace

bool abic_merge_planes_in_place(uint8_t *block, int32_t align, int32_t width, int32_t height)
{
    const int32_t stride = abic_stride(align, width, 1);
    const int32_t grey_stride = abic_stride(align, width, 4);
    // Each plane byte gives four grey bytes; 4 x stride is never less than
    // the grey stride.
    const int32_t scratch_size = 4 * stride;
    auto *scratch = static_cast<uint8_t *>(
        kernel_alloc(scratch_size, KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
    if (!scratch)
        return false;
    for (int32_t r = 0; r < height; r++) {
        // The plane lines of grey line r sit at 4 r x stride; grey line r
        // goes to r x grey stride, below that, and ends before grey line
        // r + 1's plane lines begin. Padding bits of the planes are 0, so
        // the bytes past the last pixel come out 0.
        const uint8_t *group = block + 4 * int64_t{r} * stride;
        for (int32_t b = 0; b < stride; b++) {
            const uint32_t gray = spread.of[group[b]] << 3 | spread.of[group[stride + b]] << 2 |
                                  spread.of[group[2 * stride + b]] << 1 |
                                  spread.of[group[3 * stride + b]];
            const uint32_t v = values_of_gray_nibbles(gray);
            uint8_t *out = scratch + 4 * b;
            out[0] = static_cast<uint8_t>(v >> 24);
            out[1] = static_cast<uint8_t>(v >> 16);
            out[2] = static_cast<uint8_t>(v >> 8);
            out[3] = static_cast<uint8_t>(v);
        }
        std::memcpy(block + int64_t{r} * grey_stride, scratch, static_cast<size_t>(grey_stride));
    }
    kernel_free(scratch, __LINE__, abic_source_path);
    return true;
}
