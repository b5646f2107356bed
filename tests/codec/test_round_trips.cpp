// Round trips of pseudo-random rasters over many widths, contents, line
// alignments and heights, bi-level and grey. Every coded string must be
// complete (the block grows when needed) and decode to the same pixels,
// with the row padding, which is noise on the way in, 0 on the way out.
#include "codec_test_support.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> widths()
{
    std::vector<int32_t> w;
    for (int32_t i = 1; i <= 40; i++)
        w.push_back(i);
    for (int32_t i : {63, 64, 65, 127, 128, 129, 1728})
        w.push_back(i);
    return w;
}

const pattern patterns[] = {pattern::all_0, pattern::all_1, pattern::sparse, pattern::noise,
                            pattern::text_runs};

class BilevelRoundTrip : public ::testing::TestWithParam<int32_t> {};

TEST_P(BilevelRoundTrip, EveryContentAlignAndHeight)
{
    const int32_t width = GetParam();
    for (pattern kind : patterns)
        for (int32_t align = 1; align <= 8; align++)
            for (int32_t height : {1, 2, 7}) {
                if (width > 200 && height > 2 && align != 4)
                    continue;  // the wide page is covered enough at align 4
                uint32_t seed = uint32_t(width * 131 + align * 17 + height);
                bytes raster = make_bilevel(kind, width, height, align, seed);
                int32_t rc = 0;
                bytes coded = encode(raster, width, height, 1, align, &rc);
                ASSERT_EQ(rc, RC_OK);
                ASSERT_EQ(decode(coded, width, height, 1, align),
                          without_padding(raster, width, height, 1, align))
                    << "kind " << int(kind) << " align " << align << " height " << height;
            }
}

INSTANTIATE_TEST_SUITE_P(Widths, BilevelRoundTrip, ::testing::ValuesIn(widths()));

// A grey raster with the given kind of content in its 4-bit values.
bytes make_grey(pattern kind, int32_t width, int32_t height, int32_t align, uint32_t seed)
{
    std::mt19937 rng(seed);
    int32_t stride = stride_of(width, 4, align);
    bytes raster(size_t(stride) * height);
    for (auto &b : raster)
        b = uint8_t(rng());
    for (int32_t r = 0; r < height; r++)
        for (int32_t x = 0; x < width; x++) {
            int v = 0;
            switch (kind) {
            case pattern::all_0: v = 0; break;
            case pattern::all_1: v = 15; break;
            case pattern::sparse: v = rng() % 29 == 0 ? int(rng() % 16) : 12; break;
            case pattern::noise: v = int(rng() % 16); break;
            case pattern::text_runs: v = (x / 5 + r / 3) % 16; break;  // smooth ramps
            }
            uint8_t &byte = raster[size_t(r) * stride + size_t(x / 2)];
            byte = (x & 1) ? uint8_t((byte & 0xF0) | v) : uint8_t((byte & 0x0F) | (v << 4));
        }
    return raster;
}

class GreyRoundTrip : public ::testing::TestWithParam<int32_t> {};

TEST_P(GreyRoundTrip, EveryContentAndAlign)
{
    const int32_t width = GetParam();
    for (pattern kind : patterns)
        for (int32_t align : {1, 2, 3, 4, 8})
            for (int32_t height : {1, 5}) {
                bytes raster = make_grey(kind, width, height, align, uint32_t(width + align));
                bytes coded = encode(raster, width, height, 0, align);
                ASSERT_FALSE(coded.empty());
                bytes decoded = decode(coded, width, height, 0, align);
                ASSERT_EQ(decoded, without_padding(raster, width, height, 4, align))
                    << "kind " << int(kind) << " align " << align << " height " << height;
            }
}

INSTANTIATE_TEST_SUITE_P(Widths, GreyRoundTrip,
                         ::testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 64, 129, 500));

}  // namespace
