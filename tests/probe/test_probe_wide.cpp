// The sweep's costly widths: a page whose first lines are dense.
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A fax page turned a quarter (its first line of ink crosses every line of
// text) and scaled up by bilinear interpolation, thresholded at half. Its
// true width pays for that first line over the sweep's 64-byte round while
// wrong widths drift into white that costs nothing, and by pixels it was
// cut there (neither the rescue nor the near misses look at those widths),
// answered "unsure" at a wrong size. By the decisions it takes one by one
// it is among the best, and passed on so it is confirmed by the end
// signature.
struct dense_case {
    const char *name;
    int32_t width, height;
};

class DenseFirstLines : public ::testing::TestWithParam<dense_case> {};

TEST_P(DenseFirstLines, AreFound)
{
    const dense_case &c = GetParam();
    test_image page;
    const std::string path = std::string(KOVA_TESTDATA_DIR) + "/ccitt3.pbm";
    if (!read_netpbm(path, &page))
        GTEST_SKIP() << path << " missing: run scripts/fetch-testdata.sh";
    const int32_t from_stride = stride_of(page.width, 1);
    // The page turned a quarter counter-clockwise: pixel (x, y) of the turned
    // page is (page.width - 1 - y, x) of the page.
    const int32_t across = page.height, down = page.width;
    auto ink = [&](int32_t x, int32_t y) {
        const int32_t px = page.width - 1 - y, py = x;
        return (page.raster[size_t(py) * from_stride + px / 8] & (0x80 >> (px & 7))) ? 1.0 : 0.0;
    };
    test_image scaled;
    scaled.width = c.width;
    scaled.height = c.height;
    const int32_t to_stride = stride_of(c.width, 1);
    scaled.raster.assign(size_t(to_stride) * c.height, 0);
    for (int32_t y = 0; y < c.height; y++) {
        const double fy = (y + 0.5) * down / c.height - 0.5;
        const int32_t y0 = std::max(0, std::min(down - 1, int32_t(std::floor(fy))));
        const int32_t y1 = std::min(down - 1, y0 + 1);
        const double ay = std::max(0.0, std::min(1.0, fy - std::floor(fy)));
        for (int32_t x = 0; x < c.width; x++) {
            const double fx = (x + 0.5) * across / c.width - 0.5;
            const int32_t x0 = std::max(0, std::min(across - 1, int32_t(std::floor(fx))));
            const int32_t x1 = std::min(across - 1, x0 + 1);
            const double ax = std::max(0.0, std::min(1.0, fx - std::floor(fx)));
            const double v = (ink(x0, y0) * (1 - ax) + ink(x1, y0) * ax) * (1 - ay) +
                             (ink(x0, y1) * (1 - ax) + ink(x1, y1) * ax) * ay;
            if (v >= 0.5)
                scaled.raster[size_t(y) * to_stride + x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    }
    EXPECT_TRUE(found_confidently(scaled));
}

INSTANTIATE_TEST_SUITE_P(Pages, DenseFirstLines,
                         ::testing::Values(dense_case{"ccitt3_turned_4200", 4200, 3050},
                                           dense_case{"ccitt3_turned_5665", 5665, 4120}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
