// The probe's own decoder against the images it decodes: at an image's own
// size it must give back every pixel, whatever mix of single decisions and
// batched runs (white under white, black under black) it takes them in.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

test_image inverted(test_image image)
{
    for (auto &b : image.raster)
        b = static_cast<uint8_t>(~b);
    return image;
}

struct decoder_case {
    const char *name;
    std::function<test_image()> make;
};

void PrintTo(const decoder_case &c, std::ostream *os) { *os << c.name; }

class ProbeDecoder : public ::testing::TestWithParam<decoder_case> {};

TEST_P(ProbeDecoder, GivesBackEveryPixelAtTheImagesSize)
{
    const test_image image = GetParam().make();
    const bytes coded = encode_image(image);
    ASSERT_FALSE(coded.empty());
    std::vector<uint8_t> pixels(size_t(image.width) * image.height, 2);
    ASSERT_EQ(abic_probe_decode(coded.data(), int32_t(coded.size()), image.width, image.height, pixels.data()), 0);
    const int32_t stride = stride_of(image.width, 1);
    int64_t wrong = 0, first = -1;
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            const int bit = (image.raster[size_t(y) * stride + x / 8] >> (7 - (x & 7))) & 1;
            if (pixels[size_t(y) * image.width + x] != bit) {
                if (first < 0)
                    first = int64_t{y} * image.width + x;
                wrong++;
            }
        }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

// Text pages decode mostly in white batches, inverted ones in black ones;
// at widths 3 and 4 a batch's pixels soon lie under its own, and widths 1
// and 2 never look above.
INSTANTIATE_TEST_SUITE_P(
    Images, ProbeDecoder,
    ::testing::Values(
        decoder_case{"text_page", [] { return render_text_page(900, 600, 150, 3); }},
        decoder_case{"inverted_text_page", [] { return inverted(render_text_page(900, 600, 150, 3)); }},
        decoder_case{"black_band_with_white_marks",
                     [] { return drawn_image(700, 400, [](int32_t x, int32_t y) { return y >= 100 && y < 300 && (x * 7 + y * 3) % 97 != 0; }); }},
        decoder_case{"width_3", [] { return drawn_image(3, 4000, [](int32_t x, int32_t y) { return (y / 50 + x) % 7 == 0; }); }},
        decoder_case{"width_4_black", [] { return drawn_image(4, 3000, [](int32_t x, int32_t y) { return (y * 4 + x) % 331 != 0; }); }},
        decoder_case{"width_1", [] { return drawn_image(1, 9000, [](int32_t, int32_t y) { return y % 613 < 3; }); }},
        decoder_case{"width_2", [] { return drawn_image(2, 7000, [](int32_t x, int32_t y) { return (y + x) % 401 == 0; }); }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
