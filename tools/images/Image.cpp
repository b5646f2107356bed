/*
 * Guards and allocates the sample buffer that the format readers fill. One function words the
 * refusal of a size, the other reserves memory and sets the image's fields, and both bound each
 * side first so that the product of the two cannot overflow.
 */
#include "Image.h"

#include <new>

std::string image_size_problem(int64_t width, int64_t height, int64_t max_pixels)
{
    if (width < 1 || height < 1)
        return "the image has no pixels (" + std::to_string(width) + "x" +
               std::to_string(height) + ")";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Must precede the multiplication below: with both sides under 2^31 the product stays under
    // 2^62 and fits int64_t.
    if (width > INT32_MAX || height > INT32_MAX)
        return "the image is " + size + ", wider or taller than the tool holds (" +
               std::to_string(INT32_MAX) + ")";
    if (width * height <= max_pixels)
        return "";
    return "the image is " + size + ", " + std::to_string(width * height) + " pixels" +
           ", more than the limit of " + std::to_string(max_pixels) +
           " pixels (raise it with --max-pixels or ABIC_MAX_PIXELS)";
}

bool image_resize(image &picture, int64_t width, int64_t height, uint32_t maxval)
{
    constexpr int64_t most_samples = INT64_MAX / 4;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX ||
        width * height > most_samples || static_cast<uint64_t>(width * height) > SIZE_MAX / 2)
        return false;
    try {
        picture.samples.assign(static_cast<size_t>(width * height), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The fields change only once the samples are allocated, so a failed call leaves the old size
    // and maxval.
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.maxval = maxval;
    return true;
}
