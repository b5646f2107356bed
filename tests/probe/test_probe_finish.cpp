// Widths that must be decoded to their end: a grey page at a common width
// whose first decode there ran out of its small share, and a dense stretch
// after an early end signature told from bytes after an image.
#include "Abic_Probe_Finish.h"
#include "probe_found.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// A fax page scaled by bilinear interpolation to 16 greys (white level 15,
// black 0), 2048 wide: a common page width, decoded first on a hundredth of
// the call's work, which takes it to line 6858 of its 11264 (four planes of
// 2816). It then leads the sweep, but was passed over as decoded already and
// answered "unsure" at 2048 x 6858.
TEST(CommonWidth, GreyPageStoppedByItsFirstShareIsDecodedAgain)
{
    test_image page;
    READ_TEST_PAGE_OR_SKIP("ccitt4.pbm", &page);
    const int32_t from_stride = stride_of(page.width, 1);
    auto ink = [&](int32_t x, int32_t y) {
        return (page.raster[size_t(y) * from_stride + x / 8] & (0x80 >> (x & 7))) ? 1.0 : 0.0;
    };
    test_image grey;
    grey.width = 2048;
    grey.height = 2816;
    grey.bits = 4;
    const int32_t to_stride = stride_of(grey.width, 4);
    grey.raster.assign(size_t(to_stride) * grey.height, 0);
    for (int32_t y = 0; y < grey.height; y++) {
        const double fy = (y + 0.5) * page.height / grey.height - 0.5;
        const int32_t y0 = std::max(0, std::min(page.height - 1, int32_t(std::floor(fy))));
        const int32_t y1 = std::min(page.height - 1, y0 + 1);
        const double ay = std::max(0.0, std::min(1.0, fy - std::floor(fy)));
        for (int32_t x = 0; x < grey.width; x++) {
            const double fx = (x + 0.5) * page.width / grey.width - 0.5;
            const int32_t x0 = std::max(0, std::min(page.width - 1, int32_t(std::floor(fx))));
            const int32_t x1 = std::min(page.width - 1, x0 + 1);
            const double ax = std::max(0.0, std::min(1.0, fx - std::floor(fx)));
            const double v = (ink(x0, y0) * (1 - ax) + ink(x1, y0) * ax) * (1 - ay) +
                             (ink(x0, y1) * (1 - ax) + ink(x1, y1) * ax) * ay;
            const int level = int(std::lround(15 * (1 - v)));
            grey.raster[size_t(y) * to_stride + x / 2] |= uint8_t(x & 1 ? level : level << 4);
        }
    }
    EXPECT_TRUE(found_confidently(grey));
}

// Tinted cells on white dithered by error diffusion: the texture whose
// dots a wider model than the coder's predicts.
test_image dithered_cells(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<float> level(size_t(width) * height, 1.0f);
    for (int i = 0; i < 10; i++) {
        const int32_t x0 = int32_t(rng() % uint32_t(width)), y0 = int32_t(rng() % uint32_t(height));
        const int32_t w = width / 6 + int32_t(rng() % uint32_t(width / 2));
        const int32_t h = height / 6 + int32_t(rng() % uint32_t(height / 2));
        const float tint = 0.2f + 0.6f * float(rng() % 1000) / 1000.0f;
        for (int32_t y = y0; y < std::min(height, y0 + h); y++)
            for (int32_t x = x0; x < std::min(width, x0 + w); x++)
                level[size_t(y) * width + x] = tint;
    }
    return error_diffused(level, width, height);
}

enum class source { image_rows, noise_after, short_stretch };

struct stretch_case {
    const char *name;
    bool dithered;  // the image: dithered cells, or a text page
    source weighed;
    bool is_image;
};

class StretchAfterEarlySignature : public ::testing::TestWithParam<stretch_case> {};

// Past an image's end its decode reads bytes written for nothing it knows
// and draws its pixels from its own trained seven-neighbour model, which a
// wider model cannot better; the image's own dense lines it can. The
// string is the image with random bytes after it, decoded at the image's
// width past its last line.
TEST_P(StretchAfterEarlySignature, IsTakenForTheImageOnlyWhenItHoldsStructure)
{
    const stretch_case &c = GetParam();
    const int32_t width = 900, height = 600, after = 120;
    const test_image image = c.dithered ? dithered_cells(width, height, 5) : render_text_page(width, height, 150, 5);
    bytes coded = encode_image(image);
    ASSERT_FALSE(coded.empty());
    std::mt19937 rng(11);
    for (int i = 0; i < 60000; i++)
        coded.push_back(uint8_t(rng()));
    const int64_t rows = height + after, total = int64_t{width} * rows;
    int64_t size = 1;
    while (size < total)
        size <<= 1;
    std::vector<uint8_t> ring(static_cast<size_t>(size), 0);
    ASSERT_EQ(abic_probe_decode(coded.data(), int32_t(coded.size()), width, int32_t(rows), ring.data()), 0);
    const int64_t end_of_image = int64_t{width} * height;
    int64_t from = 0, to = 0;
    switch (c.weighed) {
    case source::image_rows: from = end_of_image - 100 * int64_t{width}; to = end_of_image; break;
    case source::noise_after: from = end_of_image; to = total; break;
    case source::short_stretch: from = end_of_image - 30 * int64_t{width}; to = end_of_image; break;
    }
    EXPECT_EQ(abic_probe_finish::stretch_is_image(ring.data(), size - 1, width, from, to), c.is_image);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, StretchAfterEarlySignature,
    ::testing::Values(stretch_case{"dithered_lines", true, source::image_rows, true},
                      stretch_case{"noise_after_dithered", true, source::noise_after, false},
                      stretch_case{"noise_after_text", false, source::noise_after, false},
                      stretch_case{"shorter_than_the_window", true, source::short_stretch, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
