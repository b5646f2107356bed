// Extreme requests through fltLoad and fltSave: depths the filter does not
// serve, widths and heights at byte, word and 16-bit edges, and sizes
// whose arithmetic overflows 32 bits. Each is refused cleanly or saved and
// loaded back correctly, with nothing left allocated or open.
#include "filter_test_support.h"

#include <climits>

namespace {

using FilterExtremes = FilterTest;

constexpr int32_t edge_sizes[] = {1, 2, 3, 7, 8, 9, 31, 32, 33, 65535, 65536, 65537};

// Saves the lines, loads the file back and expects the same lines.
void expect_save_and_load(int32_t width, int32_t height, int32_t bits)
{
    SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " x " << height);
    const lines image = varied_lines(width, height, bits);
    const std::string path = temp_path("edge.abic");
    {
        save_host saver(path, width, bits, image);
        ASSERT_EQ(saver.save(), RC_OK);
    }
    load_host loader(path, width, height, bits);
    ASSERT_EQ(loader.load(), RC_OK);
    EXPECT_TRUE(loader.delivered == image);
    std::remove(path.c_str());
}

TEST_F(FilterExtremes, EdgeWidthsSaveAndLoadBack)
{
    for (int32_t width : edge_sizes)
        for (int32_t bits : {1, 4})
            expect_save_and_load(width, 3, bits);
}

TEST_F(FilterExtremes, EdgeHeightsSaveAndLoadBack)
{
    for (int32_t height : edge_sizes)
        for (int32_t bits : {1, 4})
            expect_save_and_load(3, height, bits);
}

// Depths other than 1 and 4, each with the line length a kernel would give
// it, so that only the depth is wrong.
class UnservedDepth : public FilterTest, public ::testing::WithParamInterface<int32_t> {
protected:
    static int32_t line_length(int32_t bits)
    {
        return bits > 0 ? 4 * ((32 + 32 * bits - 1) / 32) : 4;
    }
};

TEST_P(UnservedDepth, LoadRefusesBeforeOpeningOrSettingAPalette)
{
    load_host host(temp_path("depth.abic"), 32, 4, 1);
    write_file(host.path, {0xFF, 0x7F, 0xF3, 0xE8, 0x80});
    host.bitmap.bits_per_pixel = GetParam();
    host.bitmap.bytes_per_line = line_length(GetParam());
    host.bitmap.colours_used = 77;
    EXPECT_EQ(host.load(), RC_BAD_BITS_PER_PIXEL);
    EXPECT_TRUE(logged(KERNEL_OP_OPEN).empty());
    EXPECT_EQ(host.bitmap.colours_used, 77);
    EXPECT_TRUE(host.delivered.empty());
    std::remove(host.path.c_str());
}

TEST_P(UnservedDepth, SaveRefusesWithoutACallbackOrAFile)
{
    save_host host(temp_path("depth.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.request.bits_per_pixel = GetParam();
    EXPECT_EQ(host.save(), RC_BAD_BITS_PER_PIXEL);
    EXPECT_EQ(host.opens, 0);
    EXPECT_EQ(host.closes, 0);
    EXPECT_FALSE(file_exists(host.path));
}

INSTANTIATE_TEST_SUITE_P(Depths, UnservedDepth, ::testing::Values(0, 2, 8, 32, -1, 3, 24));

// The codec's line length at align 4, for widths where int32 arithmetic
// would overflow.
int32_t wide_stride(int64_t width, int32_t bits)
{
    return int32_t(4 * ((32 + width * bits - 1) / 32));
}

// A request whose sizes do not fit the codec's signed 32-bit counts.
struct oversize_case {
    const char *name;
    int32_t width, height, bits;
};

void PrintTo(const oversize_case &c, std::ostream *os) { *os << c.name; }

class OversizeLoad : public FilterTest, public ::testing::WithParamInterface<oversize_case> {};

TEST_P(OversizeLoad, IsRefusedWithoutDeliveringALine)
{
    const oversize_case &c = GetParam();
    load_host host(temp_path("oversize.abic"), 32, 4, 1);
    write_file(host.path, {0xFF, 0x7F, 0xF3, 0xE8, 0x80});
    host.bitmap.width = c.width;
    host.bitmap.height = c.height;
    host.bitmap.bits_per_pixel = c.bits;
    host.bitmap.bytes_per_line = wide_stride(c.width, c.bits);
    EXPECT_EQ(host.load(), RC_NO_MEMORY);
    EXPECT_TRUE(host.delivered.empty());
    std::remove(host.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OversizeLoad,
    ::testing::Values(oversize_case{"no_lines", 32, 0, 1}, oversize_case{"negative_height", 32, -5, 4},
                      oversize_case{"widest_line_eight_lines", INT32_MAX, 8, 1},
                      oversize_case{"grey_planes_past_2_31", INT32_MAX / 4, 8, 4},
                      oversize_case{"tallest", 32, INT32_MAX, 1},
                      oversize_case{"tallest_grey", 1, INT32_MAX / 2, 4}),
    [](const auto &info) { return std::string(info.param.name); });

class OversizeSave : public FilterTest, public ::testing::WithParamInterface<oversize_case> {};

TEST_P(OversizeSave, IsRefusedWithoutFetchingALineOrWritingTheFile)
{
    const oversize_case &c = GetParam();
    save_host host(temp_path("oversize.abic"), 32, c.bits, lines(1, bytes(4, 0)));
    const bytes old_content = {1, 2, 3};
    write_file(host.path, old_content);
    host.bitmap.width = host.info.width = c.width;
    host.bitmap.height = host.info.height = c.height;
    host.bitmap.bytes_per_line = host.info.bytes_per_line = wide_stride(c.width, c.bits);
    EXPECT_EQ(host.save(), RC_NO_MEMORY);
    EXPECT_TRUE(host.requested.empty());
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(read_file(host.path), old_content);
    // Nothing near the request's size was asked of the kernel.
    for (const kernel_call &call : logged(KERNEL_OP_ALLOC))
        EXPECT_LT(call.a, 1 << 20);
    std::remove(host.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, OversizeSave,
    ::testing::Values(oversize_case{"negative_height", 32, -1, 1},
                      oversize_case{"raster_past_2_31", 32, (1 << 29), 1},
                      oversize_case{"widest_line_eight_lines", INT32_MAX, 8, 1},
                      oversize_case{"grey_raster_past_2_31", 8, (1 << 29) + 1, 4},
                      oversize_case{"tallest", 1, INT32_MAX, 4}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
