// The lines the module takes and gives: packed, pixels from the most
// significant bit, each line padded to a multiple of 4 bytes. At depth 1 a
// set bit is black (the load's palette shows 1 as black); at depth 4 a
// pixel is a grey value, 0 black and 15 white, the even column in the high
// nibble.
#ifndef ABIC_TOOL_ABIC_RASTER_H
#define ABIC_TOOL_ABIC_RASTER_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

struct abic_raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;      // bits per pixel: 1 or 4
    int32_t stride = 0;     // bytes per line
    std::vector<uint8_t> lines;

    uint8_t *line(int32_t y) { return lines.data() + static_cast<size_t>(y) * stride; }
    const uint8_t *line(int32_t y) const
    {
        return lines.data() + static_cast<size_t>(y) * stride;
    }
};

// The distance between lines the module uses: 4 × ceil(width × depth / 32).
int64_t abic_stride(int64_t width, int32_t depth);

// The bytes of the image packed without padding, the measure of the
// compression ratio.
int64_t abic_raw_bytes(int64_t width, int64_t height, int32_t depth);

// Empty when the module can hold an image of this size and it has at most
// max_pixels, else why not.
std::string abic_size_problem(int64_t width, int64_t height, int32_t depth, int64_t max_pixels);

// Sets up a raster of that size holding zero bytes.
void abic_raster_resize(abic_raster &raster, int32_t width, int32_t height, int32_t depth);

// The image at the given depth. Depth 1: black where a sample is at most
// half the maxval. Depth 4: maxval 15 is kept, any other is scaled to the
// nearest of 16 levels, with a notice.
abic_raster abic_raster_from_image(const image &picture, int32_t depth, notices &said);

// The image of a raster: maxval 1 at depth 1, 15 at depth 4. False when
// there is not the memory for it.
bool abic_raster_to_image(const abic_raster &raster, image &picture);

#endif
