// Extreme sizes through the two exported functions. Every call is either
// refused cleanly (RC_NO_MEMORY before anything is allocated, outputs
// cleared) or coded correctly (the pixels come back, the decoded block has
// exactly the raster's size, row padding is 0). Tests named HugeBlock move
// hundreds of megabytes; the memcheck run leaves them out.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr int32_t edge_sizes[] = {1, 2, 3, 7, 8, 9, 31, 32, 33, 65535, 65536, 65537};

// Codes and decodes one image and checks everything the caller can see.
void expect_round_trip(pattern kind, int32_t width, int32_t height, int32_t bilevel,
                       int32_t align)
{
    SCOPED_TRACE(::testing::Message() << (bilevel ? "bilevel " : "grey ") << width << " x "
                                      << height << ", align " << align);
    const int32_t bits = bilevel ? 1 : 4;
    const int32_t rows = bilevel ? height : 4 * height;
    // Grey pixels from the one-bit generator: every nibble value turns up.
    bytes raster = make_bilevel(kind, width * bits, height, align, uint32_t(width + rows));
    ASSERT_EQ(raster.size(), size_t(stride_of(width, bits, align)) * height);

    int32_t rc = 0;
    bytes coded = encode(raster, width, height, bilevel, align, &rc);
    ASSERT_EQ(rc, RC_OK);
    bytes decoded = decode(coded, width, height, bilevel, align, &rc);
    ASSERT_EQ(rc, RC_OK);
    // Equal to the raster with its padding cleared: the pixels, the
    // padding bits 0, and a block of exactly height x stride bytes.
    EXPECT_TRUE(decoded == without_padding(raster, width, height, bits, align));
    EXPECT_EQ(kernel_control_live_blocks(), 0);
    EXPECT_EQ(global_memory_live_blocks(), 0);
}

TEST(CodecExtremes, EdgeWidthsAtEveryAlignmentUpTo8)
{
    for (int32_t width : edge_sizes)
        for (int32_t align = 1; align <= 8; align++)
            for (int32_t bilevel : {1, 0})
                expect_round_trip(width < 64 ? pattern::noise : pattern::text_runs, width,
                                  3, bilevel, align);
}

TEST(CodecExtremes, EdgeHeights)
{
    for (int32_t height : edge_sizes)
        for (int32_t width : {1, 2, 5, 33})
            for (int32_t bilevel : {1, 0})
                expect_round_trip(pattern::text_runs, width, height, bilevel,
                                  height % 2 ? 1 : 4);
}

struct oversize_case {
    const char *name;
    int32_t align, width, height, bilevel;
};

// Each needs a block of 2^31 bytes or more (or a stride that cannot be
// formed) somewhere: the raster, the coded block, or the four planes.
const oversize_case oversize_cases[] = {
    {"all_maximal", INT32_MAX, INT32_MAX, INT32_MAX, 1},
    {"widest_line_eight_lines", 1, INT32_MAX, 8, 1},
    {"widest_line_grey_planes", 1, INT32_MAX, 2, 0},
    {"widest_grey_line_at_align_4", 4, INT32_MAX, 2, 0},
    {"tallest_grey", 1, 1, INT32_MAX, 0},
    {"grey_rows_just_past", 1, 1, (1 << 29), 0},
    {"tallest_bilevel_wide_pixel", 2, 1, INT32_MAX, 1},
    {"align_max_two_lines", INT32_MAX, 1, 2, 1},
    {"align_max_grey", INT32_MAX, 1, 1, 0},
    {"align_2_28_widest_line", (1 << 28), INT32_MAX, 8, 1},
    {"align_2_29_four_lines", (1 << 29), 1, 4, 1},
    {"align_2_30_grey", (1 << 30), 1, 1, 0},
};

class OversizeRequest : public NoLeaks, public ::testing::WithParamInterface<oversize_case> {};

TEST_P(OversizeRequest, RefusedBeforeAnythingIsAllocated)
{
    const oversize_case &c = GetParam();
    const long kernel_before = kernel_control_calls(KERNEL_FAULT_ALLOC);
    const long global_before = global_memory_calls();
    uint8_t byte = 0;
    uint8_t *out = &byte;
    int32_t size = 77;
    EXPECT_EQ(Kova_EncodeABIC(&byte, c.align, c.width, c.height, &out, &size, c.bilevel),
              RC_NO_MEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0);
    out = &byte;
    EXPECT_EQ(Kova_DecodeABIC(&byte, 1, &out, c.align, c.width, c.height, c.bilevel),
              RC_NO_MEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(kernel_control_calls(KERNEL_FAULT_ALLOC), kernel_before);
    EXPECT_EQ(global_memory_calls(), global_before);
}

INSTANTIATE_TEST_SUITE_P(Table, OversizeRequest, ::testing::ValuesIn(oversize_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A pixel at x, as the packed layout has it.
void put_pixel(bytes &raster, int64_t x) { raster[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }

TEST(CodecExtremesHugeBlock, WidestLineComesBack)
{
    // 2^31 - 1 pixels in one line of 2^28 bytes: every pixel index and the
    // byte offsets of the last pixels sit at the top of the 32-bit range.
    const int32_t width = INT32_MAX;
    bytes raster(size_t(stride_of(width, 1, 1)), 0);
    for (int64_t x : {int64_t{0}, int64_t{1}, int64_t{77}, int64_t{width} - 9,
                      int64_t{width} - 3, int64_t{width} - 2})
        put_pixel(raster, x);
    raster.back() |= 1;  // the padding bit, never coded
    int32_t rc = 0;
    bytes coded = encode(raster, width, 1, 1, 1, &rc);
    ASSERT_EQ(rc, RC_OK);
    bytes decoded = decode(coded, width, 1, 1, 1, &rc);
    ASSERT_EQ(rc, RC_OK);
    raster.back() &= 0xFE;
    EXPECT_TRUE(decoded == raster);
}

TEST(CodecExtremesHugeBlock, HugeAlignmentPadsTheRasterButNotTheCode)
{
    // One pixel at align 2^28: the raster line is 256 MB by the layout, the
    // code a few bytes, and the coded block must not be sized by the
    // padding.
    const int32_t align = 1 << 28;
    bytes raster(size_t(align), 0);
    raster[0] = 0x80;
    raster[1] = 0xFF;  // padding
    uint8_t *coded = nullptr;
    int32_t coded_size = 0;
    ASSERT_EQ(Kova_EncodeABIC(raster.data(), align, 1, 1, &coded, &coded_size, 1), RC_OK);
    EXPECT_LE(GlobalSize(GlobalHandle(coded)), 64u);
    bytes code(coded, coded + coded_size);
    release(coded);

    uint8_t *decoded = nullptr;
    ASSERT_EQ(Kova_DecodeABIC(code.data(), coded_size, &decoded, align, 1, 1, 1), RC_OK);
    EXPECT_EQ(GlobalSize(GlobalHandle(decoded)), size_t(align));
    EXPECT_EQ(decoded[0], 0x80);
    size_t stray = 0;
    for (size_t i = 1; i < size_t(align); i++)
        stray += decoded[i] != 0;
    EXPECT_EQ(stray, 0u) << "padding bytes not 0";
    release(decoded);
}

TEST(CodecExtremesHugeBlock, LargestAlignmentDecodesIntoItsWholeLine)
{
    // align 2^31 - 1 makes one line the largest block there can be.
    uint8_t *decoded = nullptr;
    const uint8_t code[] = {0xAC, 0x10};  // the code of one 0 pixel
    ASSERT_EQ(Kova_DecodeABIC(code, 2, &decoded, INT32_MAX, 1, 1, 1), RC_OK);
    EXPECT_EQ(GlobalSize(GlobalHandle(decoded)), size_t(INT32_MAX));
    EXPECT_EQ(decoded[0], 0x00);
    EXPECT_EQ(decoded[size_t(INT32_MAX) - 1], 0x00);
    release(decoded);
}

}  // namespace
