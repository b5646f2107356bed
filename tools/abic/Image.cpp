/*
 * Gives an image its size and all-black samples in one step, leaving it unchanged when the size is
 * refused.
 */
#include "Image.h"

bool image_resize(image &picture, int64_t width, int64_t height, uint32_t maxval)
{
    // Each side is held to INT32_MAX first, so the 64-bit product cannot overflow.
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX ||
        width * height > image_max_pixels)
        return false;
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.maxval = maxval;
    picture.samples.assign(static_cast<size_t>(width * height), 0);
    return true;
}
