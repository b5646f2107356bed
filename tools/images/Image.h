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

// The most pixels an image may have unless the user says otherwise: 2^30,
// a gigapixel. A 600 dpi A0 page (19866 x 28087) has 558 million and a
// 36 x 48 inch sheet at 600 dpi 622 million, so the largest pages a
// large-format scanner makes pass with room to spare, while a header that
// claims more is refused before anything of its size is allocated. The
// tool holds two bytes a sample, so an image at the limit takes 2 GB.
constexpr int64_t default_max_pixels = int64_t{1} << 30;

// "" when a width x height image is within max_pixels; else the refusal in
// words, with how to raise the limit.
std::string image_size_problem(int64_t width, int64_t height, int64_t max_pixels);

// Sets the size and maxval and gives every sample the value 0. False when
// the size is not one of at least one pixel that memory can be asked for,
// or the memory is not there; the readers check image_size_problem first.
bool image_resize(image &picture, int64_t width, int64_t height, uint32_t maxval);

// What a reader or a conversion tells the user in passing ("scaled to 16
// levels"); shown unless the user asked for quiet.
using notices = std::vector<std::string>;

#endif
