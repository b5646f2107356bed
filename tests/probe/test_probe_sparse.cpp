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
    READ_TEST_PAGE_OR_SKIP(c.file, &page);
    const test_image scaled = turned_and_scaled(page, c.width, c.height);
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
