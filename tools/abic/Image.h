// An image as the tool holds it between a file format and the module: one
// brightness sample per pixel, 0 black and maxval white. A bi-level image is
// simply one whose maxval is 1, so every conversion treats both kinds alike.
#ifndef ABIC_TOOL_IMAGE_H
#define ABIC_TOOL_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct image {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t maxval = 1;            // 1 for bi-level, up to 65535
    std::vector<uint16_t> samples;  // width * height, top line first

    bool bilevel() const { return maxval == 1; }
    uint16_t &at(int32_t x, int32_t y)
    {
        return samples[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)];
    }
    uint16_t at(int32_t x, int32_t y) const
    {
        return samples[static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)];
    }
};

// A gigapixel: a 600 dpi A0 page is about half of it. Two bytes a sample,
// so this bounds what a header alone can make the tool ask for.
constexpr int64_t image_max_pixels = int64_t{1} << 30;

// Sets the size and maxval and gives every sample the value 0. False when
// the pixel count does not fit in memory terms the tool accepts.
bool image_resize(image &picture, int64_t width, int64_t height, uint32_t maxval);

// What a reader or a conversion tells the user in passing ("scaled to 16
// levels"); shown unless the user asked for quiet.
using notices = std::vector<std::string>;

#endif
