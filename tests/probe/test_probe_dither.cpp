// Dithered pictures: a width found by the structure of what it decodes.
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Tinted table cells printed in black and white: flat grey rectangles on
// white, dithered by error diffusion. Every pixel of a cell costs the
// coder much at any width, so over the sweep's prefixes the true width
// decodes hardly more pixels than the noise of wrong widths, and none of
// the finalists ends on the signature. What the true width decodes follows
// neighbours beyond the coder's seven (the dither's dots repeat at a few
// pixels' distance), which the noise of a wrong width does not.
test_image dithered_cells(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<float> grey(size_t(width) * height, 1.0f);
    for (int i = 0; i < 12; i++) {
        const int32_t x0 = int32_t(rng() % uint32_t(width)), y0 = int32_t(rng() % uint32_t(height));
        const int32_t w = width / 8 + int32_t(rng() % uint32_t(width * 3 / 8));
        const int32_t h = height / 8 + int32_t(rng() % uint32_t(height * 3 / 8));
        const float level = 0.15f + 0.75f * float(rng() % 1000) / 1000.0f;
        for (int32_t y = y0; y < std::min(height, y0 + h); y++)
            for (int32_t x = x0; x < std::min(width, x0 + w); x++)
                grey[size_t(y) * width + x] = level;
    }
    return error_diffused(grey, width, height);
}

struct dither_case {
    const char *name;
    int32_t width, height;
    uint32_t seed;
};

class DitheredCells : public ::testing::TestWithParam<dither_case> {};

// Both were answered "unsure" at a width of 3 before the structured pass.
TEST_P(DitheredCells, IsFoundByTheStructureOfItsPixels)
{
    const dither_case &c = GetParam();
    const test_image image = dithered_cells(c.width, c.height, c.seed);
    EXPECT_TRUE(found_confidently(image));
}

INSTANTIATE_TEST_SUITE_P(Pages, DitheredCells,
                         ::testing::Values(dither_case{"cells_733", 733, 1100, 5},
                                           dither_case{"cells_900", 900, 1300, 6}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
