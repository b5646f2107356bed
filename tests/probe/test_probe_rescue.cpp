// The probe's second chance, and a size confirmed only inside padding.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

namespace {

// When no width the sweep kept ends on the end signature. A page of small
// type at 100 dpi (a pixel a glyph cell) whose first line of ink is a line
// of text: over the sweep's short prefixes its true width ranks among
// thousands of wrong ones (the first line costs much before the lines
// below pay it back), and none of the sweep's finalists ends on the
// signature. The rescue finds the width from the white run of the shared
// decode that the true width's first misread pixel falls in, ranks those
// widths on longer prefixes, and the end signature confirms it.
TEST(Rescue, FindsAPageTheSweepRanksLow)
{
    const test_image page = render_text_page(2738, 1658, 100, 2);
    const bytes coded = encode_image(page);
    ASSERT_FALSE(coded.empty());
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    EXPECT_EQ(r.best.width, page.width);
    EXPECT_EQ(r.best.height, page.height);
    EXPECT_EQ(r.best.depth, 1);
    EXPECT_TRUE(r.best.end_signature);
    EXPECT_EQ(status, ABIC_PROBE_CONFIDENT) << abic_probe_status_name(status);
}

// Zero bytes after a string: a wrong width that decodes into them meets the
// end signature on the last byte once its code register runs down to 0
// (these three were each called confident at a wrong size: 512 x 26,
// 12624 x 1, 3 x 64737). Confident only at the image's own size.
struct padded_case {
    const char *name;
    bool grey;
    int32_t width, height;
};

class ZeroPadded : public ::testing::TestWithParam<padded_case> {};

TEST_P(ZeroPadded, IsConfidentOnlyAtItsOwnSize)
{
    const padded_case &c = GetParam();
    const test_image image = c.grey ? render_grey(c.width, c.height, 3) : render_text_page(c.width, c.height, 150, 7);
    bytes coded = encode_image(image);
    ASSERT_FALSE(coded.empty());
    coded.resize(coded.size() + 500, 0);
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    if (status == ABIC_PROBE_CONFIDENT) {
        EXPECT_EQ(r.best.width, image.width);
        EXPECT_EQ(r.best.height, image.height);
        EXPECT_EQ(r.trailing_bytes, 500);
    }
}

INSTANTIATE_TEST_SUITE_P(Strings, ZeroPadded,
                         ::testing::Values(padded_case{"grey_333", true, 333, 400},
                                           padded_case{"grey_640", true, 640, 400},
                                           padded_case{"page_777", false, 777, 1200}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
