// Grey images on black whose only ink is a few small light marks (a page
// number on an inverted page): every plane is 0 over the background and
// holds the marks or their soft edges at the same place, too few pixels
// for any other view of the depth (Abic_Probe_Marks.cpp). Each was
// answered as its planes stacked at depth 1, the depth not told, before
// the rule on the same few marks in every quarter.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct mark_case {
    const char *name;
    int32_t width, height;
    int32_t left, top;  // where the mark is drawn
    int32_t scale;      // pixels a unit of the glyph
};

// A grey image, level 0 everywhere but a "1" drawn in light strokes with
// soft edges (each pixel the share of 4 x 4 samples inside the strokes).
test_image draw_mark(const mark_case &c)
{
    test_image image;
    image.width = c.width;
    image.height = c.height;
    image.bits = 4;
    const int32_t stride = stride_of(c.width, 4);
    image.raster.assign(size_t(stride) * c.height, 0);
    // The strokes in glyph units (a 12 x 30 cell): the stem, the flag, the foot.
    auto inside = [](double x, double y) {
        const bool stem = x >= 5 && x < 8.5 && y >= 0 && y < 30;
        const bool flag = y >= 0 && y < 7 && std::fabs((x - 1.5) + (y - 6) * 0.6) < 1.6 && x < 6;
        const bool foot = x >= 2 && x < 11.5 && y >= 27 && y < 30;
        return stem || flag || foot;
    };
    const int32_t cell_w = 12 * c.scale, cell_h = 30 * c.scale;
    for (int32_t y = std::max(0, c.top - 1); y < std::min(c.height, c.top + cell_h + 1); y++)
        for (int32_t x = std::max(0, c.left - 1); x < std::min(c.width, c.left + cell_w + 1); x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++)
                    hits += inside((x - c.left + (sx + 0.5) / 4) / c.scale, (y - c.top + (sy + 0.5) / 4) / c.scale);
            const int v = (15 * hits + 8) / 16;
            image.raster[size_t(y) * stride + x / 2] |= uint8_t(x & 1 ? v : v << 4);
        }
    return image;
}

TEST(ProbeDepthMarks, FewLightMarksOnBlackAreFourPlanes)
{
    const mark_case cases[] = {
        {"page number of an inverted page", 1700, 2200, 1500, 2080, 1},
        {"small glyph in an icon", 420, 380, 190, 150, 1},
    };
    for (const mark_case &c : cases) {
        const bytes coded = encode_image(draw_mark(c));
        ASSERT_FALSE(coded.empty()) << c.name;
        abic_probe_result r;
        abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
        EXPECT_EQ(r.best.width, c.width) << c.name << " (" << coded.size() << " bytes)";
        EXPECT_EQ(r.best.height, c.height) << c.name;
        EXPECT_EQ(r.best.depth, 4) << c.name;
    }
}

}  // namespace
