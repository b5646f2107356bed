/*
 * Writes small grey PNG previews of the sizes a probe proposes. show_candidates makes the folder
 * and checks the input's length, then for each candidate calls render, encodes the preview and
 * writes it through write_output_file. render decodes the coded bytes at the candidate's size into
 * one byte per pixel and averages squares of pixels down to the preview. The first failure ends
 * the run, and previews already written stay in place and in the list.
 */
#include "Probe_Show.h"

#include "Image.h"
#include "Output_File.h"
#include "Png_Format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace {

// The decoded candidate holds at most this many pixels; a taller one is
// shown from the top.
constexpr int64_t show_max_pixels = int64_t{1} << 28;
// Previews are at most this tall, whatever the candidate's shape.
constexpr int64_t show_max_height = 2400;

std::string stem_of(const std::string &input)
{
    std::string name = input == "-" ? "stdin" : name_of(input);
    // "scans/page.1.abic" gives "page.1", since only the last extension goes. A name whose only
    // dot comes first, such as ".page", is kept whole.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

// The candidate decoded and scaled into an 8-bit grey image, 0 black.
bool render(const std::vector<uint8_t> &coded, const abic_probe_size &size, image &preview,
            std::string &error)
{
    const int32_t planes = size.depth == 4 ? 4 : 1;
    const int64_t width = size.width;
    // A single-plane candidate 1728 wide is cut at 268435456 / 1728 = 155344 lines. The division
    // relies on a width above zero, which show_candidates checks before it calls.
    int64_t height = std::min<int64_t>(size.height, show_max_pixels / (planes * width));
    if (width <= 0 || height <= 0) {
        error = "nothing to show";
        return false;
    }
    const int64_t rows = height * planes;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * rows));
    const int32_t rc = abic_probe_decode(coded.data(), static_cast<int32_t>(coded.size()),
                                         static_cast<int32_t>(width), static_cast<int32_t>(rows),
                                         pixels.data());
    if (rc != 0) {
        error = abic_probe_status_name(rc);
        return false;
    }
    // The smallest whole factor that brings both sides within their limits, each quotient rounded
    // up. For 1728x2376 the width needs 3 and the height 1, so the factor is 3 and the preview
    // 576x792.
    const int64_t factor = std::max<int64_t>(
        {1, (width + show_max_width - 1) / show_max_width, (height + show_max_height - 1) / show_max_height});
    // Rounding down drops a last partial column: 1730 / 3 is 576, leaving two pixel columns out. A
    // side shorter than the factor still gets one preview pixel, and the limits in the loops below
    // keep its square inside the image.
    const int64_t out_w = std::max<int64_t>(1, width / factor);
    const int64_t out_h = std::max<int64_t>(1, height / factor);
    if (!image_resize(preview, out_w, out_h, 255)) {
        error = "preview too large";
        return false;
    }
    for (int64_t oy = 0; oy < out_h; oy++)
        for (int64_t ox = 0; ox < out_w; ox++) {
            int64_t sum = 0, count = 0;
            for (int64_t y = oy * factor; y < std::min(height, (oy + 1) * factor); y++)
                for (int64_t x = ox * factor; x < std::min(width, (ox + 1) * factor); x++) {
                    int level;
                    if (planes == 1) {
                        level = pixels[static_cast<size_t>(y * width + x)] ? 0 : 15;  // 1 is black
                    } else {
                        // Gray code, most significant plane first, back to
                        // the level (0 black, 15 white).
                        int g = 0;
                        for (int p = 0; p < 4; p++)
                            g = g << 1 | pixels[static_cast<size_t>((p * height + y) * width + x)];
                        // The two shifts together xor each bit with all the bits above it, which
                        // undoes a 4-bit Gray code. Binary 1000 becomes 1100 after the first step
                        // and 1111, level 15, after the second.
                        level = g ^ (g >> 1);
                        level ^= level >> 2;
                    }
                    sum += level;
                    count++;
                }
            // The factor 17 stretches 0..15 to 0..255, and count / 2 rounds to nearest. Nine
            // pixels with six white give a sum of 90, and (1530 + 4) / 9 is 170.
            preview.at(static_cast<int32_t>(ox), static_cast<int32_t>(oy)) =
                static_cast<uint16_t>(count ? (sum * 17 + count / 2) / count : 255);
        }
    return true;
}

}  // namespace

bool show_candidates(const std::string &folder, const std::string &input,
                     const std::vector<uint8_t> &coded, const abic_probe_result &result,
                     std::vector<std::string> &written, std::string &error)
{
    // A folder that is already there is fine. Only the last part of the path is created, so its
    // parent must exist.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    // render passes the length on as a 32-bit number, so longer input has to be stopped here.
    if (coded.size() > static_cast<size_t>(INT32_MAX)) {
        error = "too large to show";
        return false;
    }
    const abic_probe_size *candidates[2] = {&result.best, &result.runner_up};
    for (const abic_probe_size *size : candidates) {
        // A candidate without a size is one the probe did not find; skipping it is not an error,
        // so success can also mean that nothing was written.
        if (size->width <= 0 || size->height <= 0)
            continue;
        image preview;
        if (!render(coded, *size, preview, error))
            return false;
        std::vector<uint8_t> png;
        if (!png_write_image(preview, png, error))
            return false;
        std::string path = folder + "/" + stem_of(input) + "." + std::to_string(size->width) + "x" +
                           std::to_string(size->height) + (size->depth == 4 ? "x4" : "") + ".png";
        if (!write_output_file(path, png, true, nullptr, error))
            return false;
        written.push_back(path);
    }
    return true;
}
