// Pages whose first ink is a speck over blank lines: the sweep's prefixes
// on a larger pixel cap.
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A fax page turned a quarter counter-clockwise (its first lines are the
// page's left margin, where a speck or two of scanning dust is the only
// ink) and scaled up by bilinear interpolation, thresholded at half. Every
// width up to 16384 starts its prefix on the same blank, so on the usual
// pixel cap the sweep's first rounds stopped nearly all of them within a
// few bytes and ranked them by the bytes that white took; the true width
// was cut there and the page answered "unsure" at a wrong size.
struct speck_case {
    const char *name;
    const char *file;
    int32_t width, height;
};

class SpeckFirst : public ::testing::TestWithParam<speck_case> {};

TEST_P(SpeckFirst, IsFound)
{
    const speck_case &c = GetParam();
    test_image page;
    const std::string path = std::string(KOVA_TESTDATA_DIR) + "/" + c.file;
    if (!read_netpbm(path, &page))
        GTEST_SKIP() << path << " missing: run scripts/fetch-testdata.sh";
    const int32_t from_stride = stride_of(page.width, 1);
    // Pixel (x, y) of the turned page is (page.width - 1 - y, x) of the page.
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

INSTANTIATE_TEST_SUITE_P(Pages, SpeckFirst,
                         ::testing::Values(speck_case{"ccitt1_turned", "ccitt1.pbm", 2376, 1728},
                                           speck_case{"ccitt2_turned_3492", "ccitt2.pbm", 3492, 2540},
                                           // found only with the larger cap in the rounds at 256
                                           // and 1024 bytes too
                                           speck_case{"ccitt1_turned_5713", "ccitt1.pbm", 5713, 4155}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
