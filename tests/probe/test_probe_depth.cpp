// Small grey pictures whose planes no view but the Gray code's own rule
// tells from a page (Abic_Probe_Depth.cpp): pictures of few edges, drawn
// in steps of one level, on a background that is all ones or all zeros in
// some planes. Each was answered as its planes stacked at depth 1, the
// depth not told, before that rule.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// A grey picture `width` x `height` whose level at (x, y) is `level(x, y)`.
test_image draw_grey(int32_t width, int32_t height, const std::function<int(int32_t, int32_t)> &level)
{
    test_image image;
    image.width = width;
    image.height = height;
    image.bits = 4;
    const int32_t stride = stride_of(width, 4);
    image.raster.assign(size_t(stride) * height, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const int v = level(x, y);
            image.raster[size_t(y) * stride + x / 2] |= uint8_t(x & 1 ? v : v << 4);
        }
    return image;
}

struct grey_case {
    const char *name;
    test_image image;
};

// A dark disc on black with a soft edge (levels 0 to 3, so the top two
// planes are blank), and a triangle of nested bands a level apart on a mid
// grey (level 10 is 1 in every plane, so as a page every quarter is nearly
// all black).
std::vector<grey_case> grey_cases()
{
    std::vector<grey_case> cases;
    cases.push_back({"dark disc on black", draw_grey(300, 260, [](int32_t x, int32_t y) {
                         const double d = std::hypot(x - 150.0, y - 120.0) - 60;
                         return d < 0 ? 3 : d < 2 ? 2 : d < 4 ? 1 : 0;
                     })});
    cases.push_back({"bands on mid grey", draw_grey(520, 250, [](int32_t x, int32_t y) {
                         const int32_t inside = std::min({y - 40, 210 - y, y - 40 - std::abs(x - 260)});
                         return inside < 0 ? 10 : 11 + std::min(3, inside / 12);
                     })});
    return cases;
}

TEST(ProbeDepthGray, PicturesInStepsOfOneLevelAreFourPlanes)
{
    for (const grey_case &c : grey_cases()) {
        const bytes coded = encode_image(c.image);
        ASSERT_FALSE(coded.empty()) << c.name;
        abic_probe_result r;
        abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
        EXPECT_EQ(r.best.width, c.image.width) << c.name;
        EXPECT_EQ(r.best.height, c.image.height) << c.name;
        EXPECT_EQ(r.best.depth, 4) << c.name;
        EXPECT_TRUE(r.depth_known) << c.name;
    }
}

}  // namespace
