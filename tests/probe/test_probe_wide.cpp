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
    READ_TEST_PAGE_OR_SKIP("ccitt3.pbm", &page);
    const test_image scaled = turned_and_scaled(page, c.width, c.height);
    EXPECT_TRUE(found_confidently(scaled));
}

INSTANTIATE_TEST_SUITE_P(Pages, DenseFirstLines,
                         ::testing::Values(dense_case{"ccitt3_turned_4200", 4200, 3050},
                                           dense_case{"ccitt3_turned_5665", 5665, 4120}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
