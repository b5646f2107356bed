// The probe on real pages, rendered text pages and grey images: it must
// find the size the image was coded at, say so with confidence, and tell
// a grey image's four planes from a bi-level page.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

namespace {

struct expected_size {
    int32_t width, height, depth;
};

void expect_found(const bytes &coded, expected_size want)
{
    ASSERT_FALSE(coded.empty());
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    EXPECT_EQ(r.best.width, want.width);
    EXPECT_EQ(r.best.height, want.height);
    EXPECT_EQ(r.best.depth, want.depth);
    EXPECT_TRUE(r.best.end_signature);
    // Confident, unless the lines are a multiple of four and the quarters
    // did not tell a page from four planes (these drawn pages start text
    // lines right at the quarter boundaries): then the right size is only
    // a guess at depth 1, said as such.
    if (r.depth_known) {
        EXPECT_EQ(status, ABIC_PROBE_CONFIDENT) << abic_probe_status_name(status);
        EXPECT_GT(r.confidence, 0.75);
    } else {
        EXPECT_EQ(want.height % 4, 0);
        EXPECT_EQ(status, ABIC_PROBE_UNSURE);
    }
    // A runner-up that ended on the signature too would make the answer
    // ambiguous, and none of these images has one.
    EXPECT_FALSE(r.runner_up.end_signature) << r.runner_up.width << "x" << r.runner_up.height;
}

class CcittPage : public ::testing::TestWithParam<int> {};

TEST_P(CcittPage, IsFoundAsTheFaxPageItIs)
{
    test_image page;
    READ_TEST_PAGE_OR_SKIP(std::string("ccitt") + std::to_string(GetParam()) + ".pbm", &page);
    expect_found(encode_image(page), {1728, 2376, 1});
}

INSTANTIATE_TEST_SUITE_P(Pages, CcittPage, ::testing::Range(1, 9),
                         [](const auto &info) { return "ccitt" + std::to_string(info.param); });

// A fax page turned to 16 greys of two levels (ink at 15, the rest 0):
// only the top plane has ones, so the string is also that of a bi-level
// page four times as tall with three blank quarters. The guess is the
// grey image, which holds all the ink, and it is never called confident.
TEST(TwoLevelGreyPage, IsGuessedAsItsFourPlanes)
{
    test_image page;
    READ_TEST_PAGE_OR_SKIP("ccitt1.pbm", &page);
    test_image grey;
    grey.width = page.width;
    grey.height = page.height;
    grey.bits = 4;
    const int32_t in_stride = stride_of(page.width, 1), stride = stride_of(page.width, 4);
    grey.raster.assign(size_t(stride) * page.height, 0);
    for (int32_t y = 0; y < page.height; y++)
        for (int32_t x = 0; x < page.width; x++)
            if (page.raster[size_t(y) * in_stride + x / 8] >> (7 - (x & 7)) & 1)
                grey.raster[size_t(y) * stride + x / 2] |= uint8_t(x & 1 ? 0x0F : 0xF0);
    const bytes coded = encode_image(grey);
    abic_probe_result r;
    EXPECT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 0, &r), ABIC_PROBE_UNSURE);
    EXPECT_EQ(r.best.width, 1728);
    EXPECT_EQ(r.best.height, 2376);
    EXPECT_EQ(r.best.depth, 4);
    EXPECT_FALSE(r.depth_known);
}

TEST(GreyPhotograph, IsFoundWithItsFourPlanes)
{
    test_image photo;
    READ_TEST_PAGE_OR_SKIP("sandra.pgm", &photo);
    expect_found(encode_image(photo), {photo.width, photo.height, 4});
}

struct rendered_case {
    const char *name;
    int32_t width, height, dpi;
    bool grey;
};

class RenderedImage : public ::testing::TestWithParam<rendered_case> {};

// Widths off the list of common page widths go through the sweep; the
// others are confirmed before it. The sweep takes the widths up to 16384
// first: a page wider than that is still found, by the second stage.
TEST_P(RenderedImage, IsFound)
{
    const rendered_case &c = GetParam();
    const test_image image = c.grey ? render_grey(c.width, c.height, 3)
                                    : render_text_page(c.width, c.height, c.dpi, 11);
    expect_found(encode_image(image), {c.width, c.height, c.grey ? 4 : 1});
}

INSTANTIATE_TEST_SUITE_P(
    Renders, RenderedImage,
    ::testing::Values(rendered_case{"letter_200dpi", 1700, 1100, 200, false},
                      rendered_case{"letter_300dpi", 2550, 900, 300, false},
                      rendered_case{"odd_width_200dpi", 1111, 700, 200, false},
                      rendered_case{"odd_width_300dpi", 1999, 600, 300, false},
                      rendered_case{"grey_render", 640, 400, 0, true},
                      rendered_case{"grey_render_odd_width", 333, 250, 0, true},
                      rendered_case{"wider_than_the_first_stage", 19999, 300, 300, false},
                      rendered_case{"far_wider_than_the_first_stage", 41234, 120, 300, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
