/*
 * Turns images of one sample per pixel into the packed, padded lines the module works on and back,
 * and does the size arithmetic that goes with them. Both directions share one layout, so the bit
 * order, the nibble order and the meaning of black must change together. A size should pass
 * abic_size_problem first, because abic_raster_resize narrows the stride to 32 bits without a
 * check of its own.
 */
#include "Abic_Raster.h"

namespace {
// The module counts its buffers in signed 32-bit bytes.
constexpr int64_t module_byte_limit = INT32_MAX;

constexpr int32_t grey_max = 15;
}  // namespace

int64_t abic_stride(int64_t width, int32_t depth)
{
    // Rounds the bits of a line up to whole 32-bit words: at depth 1 a width of 33 takes 2 words,
    // 8 bytes.
    return 4 * ((width * depth + 31) / 32);
}

int64_t abic_raw_bytes(int64_t width, int64_t height, int32_t depth)
{
    return (width * depth + 7) / 8 * height;
}

std::string abic_size_problem(int64_t width, int64_t height, int32_t depth, int64_t max_pixels)
{
    if (width < 1 || height < 1)
        return "width and height must be at least 1";
    // Each side is capped before the multiplication, so the 64-bit product below cannot overflow.
    if (width > module_byte_limit || height > module_byte_limit ||
        abic_stride(width, depth) * height > module_byte_limit ||
        (depth == 4 && 4 * height > module_byte_limit))
        return "the image is too large for the module, whose buffers hold at most " +
               std::to_string(module_byte_limit) + " bytes";
    return image_size_problem(width, height, max_pixels);
}

void abic_raster_resize(abic_raster &raster, int32_t width, int32_t height, int32_t depth)
{
    raster.width = width;
    raster.height = height;
    raster.depth = depth;
    raster.stride = static_cast<int32_t>(abic_stride(width, depth));
    raster.lines.assign(static_cast<size_t>(raster.stride) * static_cast<size_t>(height), 0);
}

abic_raster abic_raster_from_image(const image &picture, int32_t depth, notices &said)
{
    abic_raster raster;
    abic_raster_resize(raster, picture.width, picture.height, depth);
    const uint32_t m = picture.maxval;
    if (depth == 1 && !picture.bilevel())
        said.push_back("grey thresholded at mid-grey");
    if (depth == 4 && m != grey_max && !picture.bilevel())
        said.push_back("scaled from " + std::to_string(m + 1) + " to 16 grey levels");
    for (int32_t y = 0; y < picture.height; y++) {
        uint8_t *line = raster.line(y);
        for (int32_t x = 0; x < picture.width; x++) {
            const uint32_t v = picture.at(x, y);
            if (depth == 1) {
                // With maxval 255, 127 is black (254 <= 255) and 128 is white.
                if (2 * v <= m)  // dark: black, a set bit
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                // Nearest level, halves rounded up: (2 · 15 · v + m) / (2 m).
                const uint32_t level = m == grey_max ? v : (2 * grey_max * v + m) / (2 * m);
                // The lines start as zero bytes, so OR is enough to place a nibble. With maxval
                // 255, 128 becomes (3840 + 255) / 510 = 8.
                line[x / 2] |= static_cast<uint8_t>(x % 2 ? level : level << 4);
            }
        }
    }
    return raster;
}

bool abic_raster_to_image(const abic_raster &raster, image &picture)
{
    if (!image_resize(picture, raster.width, raster.height, raster.depth == 1 ? 1 : grey_max))
        return false;
    for (int32_t y = 0; y < raster.height; y++) {
        const uint8_t *line = raster.line(y);
        for (int32_t x = 0; x < raster.width; x++) {
            if (raster.depth == 1)
                picture.at(x, y) = ((line[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
            else
                picture.at(x, y) = (line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        }
    }
    return true;
}
