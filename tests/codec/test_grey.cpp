// Grey images as four Gray-code bit planes coded in one run.
#include "Abic_Codec.h"
#include "codec_test_support.h"

#include <gtest/gtest.h>

namespace {

const bytes ramp_6x2 = {0x01, 0x23, 0x45, 0x00, 0x67, 0x89, 0xAB, 0x00};
const bytes ramp_6x2_planes = {
    0x00, 0, 0, 0, 0x3C, 0, 0, 0,  // plane 0 (Gray bit 3)
    0x0C, 0, 0, 0, 0xFC, 0, 0, 0,  // plane 1
    0x3C, 0, 0, 0, 0x0C, 0, 0, 0,  // plane 2
    0x64, 0, 0, 0, 0x98, 0, 0, 0,  // plane 3 (Gray bit 0)
};

TEST(GreyPlanes, SplitOfTheRamp)
{
    bytes planes(32, 0xEE);
    abic_split_planes(ramp_6x2.data(), planes.data(), 4, 6, 2);
    EXPECT_EQ(planes, ramp_6x2_planes);
}

TEST(GreyPlanes, MergeLeavesGreyPaddingAlone)
{
    bytes grey(8, 0xCD);
    abic_merge_planes(ramp_6x2_planes.data(), grey.data(), 4, 6, 2);
    EXPECT_EQ(grey, (bytes{0x01, 0x23, 0x45, 0xCD, 0x67, 0x89, 0xAB, 0xCD}));
}

TEST(GreyPlanes, NeighbouringValuesDifferInOnePlane)
{
    // 7 and 8 have Gray codes 4 and 12: only plane 0 differs.
    bytes planes(16);
    bytes grey = {0x78, 0, 0, 0};
    abic_split_planes(grey.data(), planes.data(), 4, 2, 1);
    EXPECT_EQ(planes, (bytes{0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

struct grey_case {
    const char *name;
    int32_t width, height;
    bytes raster;
    bytes coded;
};

class GreyCode : public ::testing::TestWithParam<grey_case> {};

TEST_P(GreyCode, EncodesExactlyAndDecodesBack)
{
    const grey_case &c = GetParam();
    EXPECT_EQ(encode(c.raster, c.width, c.height, 0), c.coded);
    EXPECT_EQ(decode(c.coded, c.width, c.height, 0), c.raster);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, GreyCode,
    ::testing::Values(
        grey_case{"ramp_8x2", 8, 2, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
                  {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0}},
        grey_case{"ramp_16x1", 16, 1, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
                  {0xFD, 0x81, 0x4B, 0x74, 0x54, 0x67, 0x16, 0x1E, 0x52, 0xB0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GreyCode, AllZeroImageCodesAsFourTimesTallBilevel)
{
    bytes grey(size_t(stride_of(40, 4)) * 5, 0);
    bytes bilevel(size_t(stride_of(40, 1)) * 20, 0);
    EXPECT_EQ(encode(grey, 40, 5, 0), encode(bilevel, 40, 20, 1));
}

TEST(GreyCode, AllFifteenIsPlaneZeroOnly)
{
    // Gray code of 15 is 8: plane 0 all 1, the others all 0.
    bytes grey(size_t(stride_of(32, 4)) * 3, 0xFF);
    bytes stacked(size_t(stride_of(32, 1)) * 12, 0);
    std::fill(stacked.begin(), stacked.begin() + 12, 0xFF);
    EXPECT_EQ(encode(grey, 32, 3, 0), encode(stacked, 32, 12, 1));
}

TEST(GreyCode, OddWidthLeavesLowNibbleOfLastByteZero)
{
    bytes grey = {0x12, 0x3F, 0, 0, 0x45, 0x6F, 0, 0};  // width 3: 1 2 3 / 4 5 6
    bytes decoded = decode(encode(grey, 3, 2, 0), 3, 2, 0);
    EXPECT_EQ(decoded, (bytes{0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0}));
}

TEST(GreyCode, DecodedBlockShrinksToTheGreyRaster)
{
    // Width 8: one grey line and one plane line are both 4 bytes, so the
    // 4 x height x 4 stacked block comes back as height x 4.
    uint8_t *raster = nullptr;
    bytes coded = {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0};
    ASSERT_EQ(Kova_DecodeABIC(coded.data(), 10, &raster, 4, 8, 2, 0), RC_OK);
    EXPECT_EQ(GlobalSize(GlobalHandle(raster)), 8u);
    release(raster);
}

}  // namespace

namespace {

// The planes are laid out at a smaller alignment than a wide one of the
// grey raster; the code must not notice.
TEST(GreyCode, CodeDoesNotDependOnAlign)
{
    const int32_t width = 13, height = 3;
    const int values[height][width] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                       {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3},
                                       {7, 8, 7, 8, 0, 15, 0, 15, 3, 3, 3, 3, 9}};
    bytes reference;
    for (int32_t align : {1, 4, 8, 9, 16, 64, 1 << 16}) {
        const int32_t stride = stride_of(width, 4, align);
        bytes grey(size_t(stride) * height, 0x5A);  // padding noise
        for (int32_t r = 0; r < height; r++)
            for (int32_t x = 0; x < width; x++) {
                uint8_t &b = grey[size_t(r) * stride + size_t(x / 2)];
                b = (x & 1) ? uint8_t((b & 0xF0) | values[r][x])
                            : uint8_t((b & 0x0F) | (values[r][x] << 4));
            }
        bytes coded = encode(grey, width, height, 0, align);
        if (reference.empty())
            reference = coded;
        EXPECT_EQ(coded, reference) << "align " << align;
        EXPECT_EQ(decode(coded, width, height, 0, align),
                  without_padding(grey, width, height, 4, align))
            << "align " << align;
    }
}

}  // namespace

namespace {

// One plane line taken from its grey line is that plane's line of the
// whole split, whatever the grey padding holds, at every width's end.
TEST(GreyPlanes, PlaneLineIsThatLineOfTheSplit)
{
    std::mt19937 rng(7);
    for (int32_t width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 301}) {
        const int32_t height = 3;
        const int32_t grey_stride = stride_of(width, 4), stride = stride_of(width, 1);
        bytes grey(size_t(grey_stride) * height);
        for (auto &b : grey)
            b = uint8_t(rng());
        bytes planes(size_t(stride) * 4 * height);
        abic_split_planes(grey.data(), planes.data(), 4, width, height);
        const size_t line_bytes = size_t(width + 7) / 8;
        for (int32_t plane = 0; plane < 4; plane++)
            for (int32_t r = 0; r < height; r++) {
                bytes line(line_bytes, 0xEE);
                abic_plane_line(grey.data() + size_t(r) * grey_stride, plane, width, line.data());
                const auto *expected = planes.data() + (size_t(plane) * height + r) * stride;
                EXPECT_EQ(line, bytes(expected, expected + line_bytes))
                    << "width " << width << " plane " << plane << " row " << r;
            }
    }
}

// A grey encode takes its plane lines one at a time: beside the coded
// block it asks the kernel for three plane lines, however tall the image.
TEST(GreyCode, EncodeScratchIsThreePlaneLines)
{
    const int32_t width = 301, height = 200;
    bytes grey(size_t(stride_of(width, 4)) * height);
    std::mt19937 rng(3);
    for (auto &b : grey)
        b = uint8_t(rng() % 3 ? 0x77 : rng());
    kernel_control_log_start();
    const bytes coded = encode(grey, width, height, 0);
    kernel_control_log_stop();
    int64_t asked = 0;
    kernel_call call;
    for (int i = 0; kernel_control_log_entry(i, &call); i++)
        if (call.operation == KERNEL_OP_ALLOC || call.operation == KERNEL_OP_ALLOC_ZEROED)
            asked += call.a;
    EXPECT_EQ(asked, 3 * ((width + 7) / 8));
    EXPECT_EQ(decode(coded, width, height, 0), without_padding(grey, width, height, 4, 4));
}

}  // namespace
