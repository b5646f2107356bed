// Bi-level coding through the exported functions: the exact coded strings
// of small images, the row-start and line-end cases of the template, and
// decoding of short, truncated and extended strings.
#include "Abic_Codec.h"
#include "codec_test_support.h"

#include <gtest/gtest.h>

namespace {

// Fills whole strides, so a value of 0xFF sets the padding bits as well: width 29 at align 4 gets
// 3 of them per line.
bytes filled(int32_t width, int32_t height, uint8_t value, int32_t align = 4)
{
    return bytes(size_t(stride_of(width, 1, align)) * height, value);
}

// One image with its exact code, used in both directions: `raster` must encode to `coded`, and
// `coded` must decode to `raster` with the padding cleared.
struct encode_case {
    const char *name;
    int32_t width, height, align;
    bytes raster;
    bytes coded;
};

bytes one_pixel_32x3()
{
    bytes r = filled(32, 3, 0);
    // Byte 4 starts the second of three 4-byte lines, so the pixel has a white line above and
    // below.
    set_pixel(&r[4], 16);
    return r;
}

// 16 pixels fill two bytes and align 4 adds two of padding; 0xAA and 0x55 alternate, so each pixel
// differs from its neighbours beside, above and below.
const bytes checkerboard_16x4 = {0xAA, 0xAA, 0, 0, 0x55, 0x55, 0, 0,
                                 0xAA, 0xAA, 0, 0, 0x55, 0x55, 0, 0};

class BilevelEncode : public ::testing::TestWithParam<encode_case> {};

TEST_P(BilevelEncode, GivesTheExactString)
{
    const encode_case &c = GetParam();
    EXPECT_EQ(encode(c.raster, c.width, c.height, 1, c.align), c.coded);
}

TEST_P(BilevelEncode, DecodesBackToThePixels)
{
    const encode_case &c = GetParam();
    // Decodes the pinned string and not the encoder's output, so matching errors in encoder and
    // decoder cannot cancel out. Padding set in the raster comes back as 0, hence without_padding.
    EXPECT_EQ(decode(c.coded, c.width, c.height, 1, c.align),
              without_padding(c.raster, c.width, c.height, 1, c.align));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, BilevelEncode,
    ::testing::Values(
        encode_case{"all_0_32x4", 32, 4, 4, filled(32, 4, 0x00), {0xFF, 0x7F, 0xF3, 0xE8, 0x80}},
        encode_case{"all_0_64x64", 64, 64, 4, filled(64, 64, 0x00),
                    {0xFF, 0x7F, 0xFF, 0x7E, 0x0E, 0x40}},
        encode_case{"all_1_32x4", 32, 4, 4, filled(32, 4, 0xFF),
                    {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80}},
        encode_case{"one_pixel_32x3", 32, 3, 4, one_pixel_32x3(),
                    {0xFF, 0x7F, 0x26, 0x46, 0x64, 0x30}},
        encode_case{"checkerboard_16x4", 16, 4, 4, checkerboard_16x4,
                    {0x80, 0xFC, 0x47, 0x5B, 0xE7, 0x67, 0x8E, 0x00}},
        encode_case{"width_3_all_1", 3, 4, 4, filled(3, 4, 0xFF), {0x05, 0x20, 0x80}},
        encode_case{"width_5_all_1", 5, 4, 4, filled(5, 4, 0xFF), {0x01, 0x56, 0xA2, 0x40}},
        encode_case{"width_29_padding_never_coded", 29, 3, 4, filled(29, 3, 0xFF),
                    {0x2A, 0xFE, 0xFD, 0x43, 0xC6, 0xE6}},
        // Codes that fill the block exactly, or need more than it holds:
        // the caller still gets the whole string.
        encode_case{"exactly_fills_block_32x1", 32, 1, 4, filled(32, 1, 0),
                    {0xFF, 0x7B, 0x74, 0xC0}},
        encode_case{"outgrows_block_8x1_align_1", 8, 1, 1, filled(8, 1, 0, 1),
                    {0xFD, 0x58, 0x80}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BilevelEncode, RowPaddingNeverChangesTheCode)
{
    bytes clean = filled(29, 3, 0xFF);
    for (size_t r = 0; r < 3; r++)
        clean[r * 4 + 3] = 0xF8;  // padding bits clear
    // The fourth byte holds pixels 24 to 28 in its top five bits, which 0xF8 keeps; the rasters
    // differ only in the low three bits of each line.
    EXPECT_EQ(encode(clean, 29, 3), encode(filled(29, 3, 0xFF), 29, 3));
}

TEST(BilevelEncode, CodedSizeIsExactlyTheBytesWritten)
{
    uint8_t *coded = nullptr;
    int32_t size = 12345;
    bytes raster = filled(64, 64, 0);
    ASSERT_EQ(Kova_EncodeABIC(raster.data(), 4, 64, 64, &coded, &size, 1), RC_OK);
    // The size is the length of the code, not of its block: 64 lines of 8 bytes make the 512-byte
    // block, of which 6 bytes are used.
    EXPECT_EQ(size, 6);
    EXPECT_EQ(GlobalSize(GlobalHandle(coded)), 512u) << "block keeps the raster's size";
    release(coded);
}

TEST(BilevelEncode, RunOfNoLinesWritesTheTwoFlushBytes)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, 4);
    auto *block = static_cast<uint8_t *>(GlobalLock(handle));
    // Goes in as the capacity of the block and comes back as the length of the code.
    int32_t size = 4;
    // With no lines there is nothing to read, so the null raster is allowed and only the flush
    // adds bytes.
    ASSERT_EQ(abic_encode_raster(&size, 4, nullptr, 32, 0, &block), RC_OK);
    EXPECT_EQ(bytes(block, block + size), (bytes{0x00, 0x00}));
    release(block);
}

// Past its end a string reads as zeros, so no bytes and two zero bytes must give one image, and
// running out is no error.
TEST(BilevelDecode, EmptyAndZeroStringsGiveTheSameImage)
{
    const bytes expected = {0xE8, 0xE8, 0xE8, 0xEB, 0xFF, 0x6D, 0xB6, 0xDF,
                            0xBA, 0xF9, 0xAB, 0x33, 0xCB, 0xFF, 0xF7, 0x6E};
    int32_t rc = 0;
    EXPECT_EQ(decode({}, 32, 4, 1, 4, &rc), expected);
    EXPECT_EQ(rc, RC_OK);
    EXPECT_EQ(decode({0x00, 0x00}, 32, 4), expected);
}

TEST(BilevelDecode, TruncatedStringLosesOnlyTheLastPixel)
{
    // The code of the all-black 32x4 image without its final 0x80.
    bytes truncated = {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99};
    bytes expected = filled(32, 4, 0xFF);
    // Byte 15 is the last of four 4-byte lines, and 0xFE clears its lowest bit, the pixel at the
    // right end.
    expected[15] = 0xFE;
    EXPECT_EQ(decode(truncated, 32, 4), expected);
}

TEST(BilevelDecode, ExtendedStringDecodesTheSameWithoutAMessage)
{
    // Run in a child so that its standard output can be captured whole; a wrong image is reported
    // as text there too, so one comparison with the empty string covers both.
    std::string printed = stdout_of_child([] {
        bytes extended = {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80, 0x00, 0x00};
        if (decode(extended, 32, 4) != filled(32, 4, 0xFF))
            std::printf("image differs\n");
    });
    EXPECT_EQ(printed, "");
}

// Widths 1 and 2 have no usable row above: only the two preceding pixels
// of the continuous line form the context, on both sides.
TEST(BilevelNarrow, WidthsOneAndTwoRoundTrip)
{
    for (int32_t width : {1, 2})
        for (auto kind : {pattern::all_1, pattern::noise, pattern::text_runs}) {
            // At align 1 each line takes one byte, of which 6 or 7 bits are padding.
            bytes raster = make_bilevel(kind, width, 50, 1, 7);
            bytes coded = encode(raster, width, 50, 1, 1);
            // An empty string would still decode to an image, so a failed encode has to stop the
            // test here.
            ASSERT_FALSE(coded.empty());
            EXPECT_EQ(decode(coded, width, 50, 1, 1), without_padding(raster, width, 50, 1, 1))
                << "width " << width;
        }
}

}  // namespace
