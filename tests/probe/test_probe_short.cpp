// A short string's last pass, which decodes every width to the end while
// the work lasts: a sparse picture whose true width the pass reaches only
// when the widths drifting into cheap content are held to a first turn.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

void fill_span(test_image &image, int32_t y, int32_t from, int32_t to)
{
    const int32_t stride = stride_of(image.width, 1);
    for (int32_t x = std::max(0, from); x <= std::min(image.width - 1, to); x++)
        image.raster[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
}

// A picture 5738 x 2950 of 909 coded bytes: a small square near the top and
// a large disc cut by the right edge. Its first lines hold the square's 21
// pixels alone, so over the sweep's prefixes its true width ranks among
// thousands; wide wrong widths decode the shared decode's sparse noise into
// millions of pixels and patterns their contexts predict, and the first of
// them in the last pass's order took the whole cap each. It was answered
// "unsure" at 4439 x 2523 before.
TEST(ShortString, SparsePictureIsFoundByTheLastPass)
{
    test_image image;
    image.width = 5738;
    image.height = 2950;
    image.raster.assign(size_t(stride_of(image.width, 1)) * image.height, 0);
    for (int32_t y = 140; y <= 160; y++)
        fill_span(image, y, 2133, 2153);
    const int32_t cx = 5429, cy = 2402, radius = 491;
    for (int32_t y = cy - radius; y <= cy + radius; y++) {
        int32_t half = 0;
        while ((half + 1) * (half + 1) <= radius * radius - (y - cy) * (y - cy))
            half++;
        fill_span(image, y, cx - half, cx + half);
    }
    const bytes coded = encode_image(image);
    ASSERT_FALSE(coded.empty());
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    EXPECT_EQ(r.best.width, image.width);
    EXPECT_EQ(r.best.height, image.height);
    EXPECT_EQ(r.best.depth, 1);
    EXPECT_EQ(status, ABIC_PROBE_CONFIDENT) << abic_probe_status_name(status);
}

}  // namespace
