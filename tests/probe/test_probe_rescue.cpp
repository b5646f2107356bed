// The probe's second chance, and a size confirmed only inside padding.
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <string>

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

// When the rescue's white runs find nothing either. A fax page scaled by
// nearest neighbour, upright or turned a quarter: its first lines of ink
// cost its true width much over the sweep's first 256 bytes, which cut it
// just below the line (the 2047 it keeps had drifted into cheap content),
// and neither the sweep's finalists nor the rescue's widths end on the
// signature. The widths that round cut, scored again on 1024 and 4096
// bytes, put it first, and the end signature confirms it. Both were
// answered "unsure" at a wrong size before.
struct near_miss_case {
    const char *name;
    int32_t width, height;
    bool turned;
};

class NearMiss : public ::testing::TestWithParam<near_miss_case> {};

TEST_P(NearMiss, IsFoundAmongTheWidthsTheSweepCut)
{
    const near_miss_case &c = GetParam();
    test_image page;
    READ_TEST_PAGE_OR_SKIP("ccitt5.pbm", &page);
    test_image scaled;
    scaled.width = c.width;
    scaled.height = c.height;
    const int32_t from_stride = stride_of(page.width, 1), to_stride = stride_of(c.width, 1);
    scaled.raster.assign(size_t(to_stride) * c.height, 0);
    const int32_t across = c.turned ? page.height : page.width, down = c.turned ? page.width : page.height;
    for (int32_t y = 0; y < c.height; y++)
        for (int32_t x = 0; x < c.width; x++) {
            const int32_t sx = int32_t((x + 0.5) * across / c.width), sy = int32_t((y + 0.5) * down / c.height);
            const int32_t px = c.turned ? sy : sx, py = c.turned ? page.height - 1 - sx : sy;
            if (page.raster[size_t(py) * from_stride + px / 8] & (0x80 >> (px & 7)))
                scaled.raster[size_t(y) * to_stride + x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    EXPECT_TRUE(found_confidently(scaled));
}

INSTANTIATE_TEST_SUITE_P(Pages, NearMiss,
                         ::testing::Values(near_miss_case{"ccitt5_1528", 1528, 2101, false},
                                           near_miss_case{"ccitt5_turned_1100", 1100, 800, true}),
                         [](const auto &info) { return std::string(info.param.name); });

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
