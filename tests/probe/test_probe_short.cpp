// A short string's last pass, which decodes every width to the end while
// the work lasts: sparse pictures whose true width the pass reaches only
// in the order and turns it takes the widths in now.
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A filled square (half side s) or disc (radius s) centred at (x, y),
// cut by the image's edges.
struct shape {
    bool disc;
    int32_t x, y, s;
};

struct sparse_case {
    const char *name;
    int32_t width, height;
    std::vector<shape> shapes;
};

test_image draw(const sparse_case &c)
{
    test_image image;
    image.width = c.width;
    image.height = c.height;
    const int32_t stride = stride_of(c.width, 1);
    image.raster.assign(size_t(stride) * c.height, 0);
    for (const shape &s : c.shapes)
        for (int32_t y = std::max(0, s.y - s.s); y <= std::min(c.height - 1, s.y + s.s); y++) {
            int32_t half = s.s;
            if (s.disc)
                for (half = 0; (half + 1) * (half + 1) <= s.s * s.s - (y - s.y) * (y - s.y);)
                    half++;
            for (int32_t x = std::max(0, s.x - half); x <= std::min(c.width - 1, s.x + half); x++)
                image.raster[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    return image;
}

class SparsePicture : public ::testing::TestWithParam<sparse_case> {};

// Both were answered "unsure" at a wrong size before. The first (909
// bytes): a small square near the top and a large disc cut by the right
// edge; its first lines hold the square's 21 pixels alone, so its true
// width ranks among thousands over the sweep's prefixes, and wide wrong
// widths that decode the shared decode's sparse noise into patterns
// their contexts predict took the whole cap each, first in the pass's
// order, until the work was spent. The second (711 bytes): five shapes;
// its true width is reached only by the decisions it took one by one on
// the first 64 bytes.
TEST_P(SparsePicture, IsFoundByTheLastPass)
{
    const test_image image = draw(GetParam());
    EXPECT_TRUE(found_confidently(image));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, SparsePicture,
    ::testing::Values(sparse_case{"square_and_disc_5738", 5738, 2950, {{false, 2143, 150, 10}, {true, 5429, 2402, 491}}},
                      sparse_case{"five_shapes_2016",
                                  2016,
                                  1663,
                                  {{true, 399, 451, 212},
                                   {true, 1322, 1636, 140},
                                   {false, 1454, 365, 23},
                                   {false, 1381, 150, 197},
                                   {true, 221, 868, 188}}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
