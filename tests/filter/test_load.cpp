// fltLoad through the stand-in kernel and real files: the lines and row
// flags the kernel receives, the palette it is left with, the requests
// that are refused before the file is touched, and how a load stops.
#include "filter_test_support.h"

#include "Abic_Read_Coded.h"

#include <sys/types.h>
#include <unistd.h>

namespace {

using FltLoad = FilterTest;

// Each string is a whole coded image. The two bilevel images are 4 lines of 4 bytes, 16 in all,
// coded in 5 and 7 bytes. The grey ramp's 8 bytes take 10, so a coded string can be longer than
// the lines it holds.
const bytes zeros_32x4 = {0xFF, 0x7F, 0xF3, 0xE8, 0x80};
const bytes ones_32x4 = {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80};
const bytes grey_ramp_8x2 = {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0};

// The size and depth go to the load through the host, beside the string, so they have to match the
// image the string was coded from.
struct example_case {
    const char *name;
    bytes coded;
    int32_t width, height, bits;
    lines expected;
    // One entry per line, in order of delivery. The expected values share 3; the first line adds 4
    // and the last adds 8, so a middle line has 3, the first 3 + 4 = 7 and the last 3 + 8 = 11.
    std::vector<int32_t> flags;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const example_case &c, std::ostream *os) { *os << c.name; }

class LoadExample : public FilterTest, public ::testing::WithParamInterface<example_case> {};

// Checks the whole row callback contract for one string: the lines, their flags, their indices and
// the arguments passed with them.
TEST_P(LoadExample, DeliversTheDecodedLinesWithTheirFlags)
{
    const example_case &c = GetParam();
    load_host host(temp_path("example.abic"), c.width, c.height, c.bits);
    write_file(host.path, c.coded);

    EXPECT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.delivered, c.expected);
    EXPECT_EQ(host.flags, c.flags);
    // Indices must count up from 0 to height - 1 with no gap or repeat, so comparing the whole
    // list also catches a line delivered twice.
    std::vector<int32_t> in_order;
    for (int32_t i = 0; i < c.height; i++)
        in_order.push_back(i);
    EXPECT_EQ(host.indices, in_order);
    EXPECT_TRUE(host.arguments_as_given);
}

// Both line lengths come to 4 bytes: 32 pixels of 1 bit, or 8 pixels of 4 bits. With two lines the
// grey case has no middle line, so its flags are just 7 and 11.
INSTANTIATE_TEST_SUITE_P(
    Strings, LoadExample,
    ::testing::Values(
        example_case{"bilevel_zeros", zeros_32x4, 32, 4, 1, lines(4, bytes(4, 0x00)),
                     {7, 3, 3, 11}},
        example_case{"bilevel_ones", ones_32x4, 32, 4, 1, lines(4, bytes(4, 0xFF)),
                     {7, 3, 3, 11}},
        example_case{"grey_ramp", grey_ramp_8x2, 8, 2, 4,
                     {{0x01, 0x23, 0x45, 0x67}, {0x89, 0xAB, 0xCD, 0xEF}}, {7, 11}}),
    [](const auto &info) { return std::string(info.param.name); });

struct flags_case {
    int32_t height;
    std::vector<int32_t> flags;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const flags_case &c, std::ostream *os) { *os << "height " << c.height; }

// The heights are those where the first and last marks meet or lie next to each other, which the
// four-line examples do not reach.
class RowFlags : public FilterTest, public ::testing::WithParamInterface<flags_case> {};

// Encodes an image of the wanted height on the spot, so a new height needs no hand-made string.
// The pixel values are not compared here.
TEST_P(RowFlags, MarkTheFirstAndTheLastLine)
{
    load_host host(temp_path("flags.abic"), 32, GetParam().height, 1);
    write_file(host.path, coded_of(varied_lines(32, GetParam().height, 1), 32, 1));
    EXPECT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.flags, GetParam().flags);
}

// A single line is first and last at once and carries both marks: 3 + 4 + 8 = 15. Three lines is
// the smallest height with an unmarked middle line.
INSTANTIATE_TEST_SUITE_P(Heights, RowFlags,
                         ::testing::Values(flags_case{1, {15}}, flags_case{2, {7, 11}},
                                           flags_case{3, {7, 3, 11}}));

// A 0 bit shows as white because entry 0 is white. Swapping the entries would turn each bilevel
// image negative while its delivered bytes stayed the same. The load sets this palette itself, in
// one call, and does not ask the kernel to prepare one.
TEST_F(FltLoad, BilevelPaletteIsWhiteThenBlack)
{
    load_host host(temp_path("palette1.abic"), 32, 4, 1);
    write_file(host.path, zeros_32x4);
    ASSERT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.bitmap.colours_used, 2);
    // Stops the test here if the count is wrong, before the two entries are read.
    ASSERT_EQ(host.bitmap.palette_count, 2);
    EXPECT_EQ(host.bitmap.palette[0], 0x00FFFFFFu);
    EXPECT_EQ(host.bitmap.palette[1], 0x00000000u);
    EXPECT_EQ(logged(KERNEL_OP_SET_PALETTE).size(), 1u);
    EXPECT_TRUE(logged(KERNEL_OP_PREPARE_PALETTE).empty());
}

// The opposite path to the bilevel one: the load sets the colour count, then has the kernel fill
// in the palette, and sets none itself.
TEST_F(FltLoad, GreyPaletteIsTheKernelsSixteenColours)
{
    load_host host(temp_path("palette4.abic"), 8, 2, 4);
    write_file(host.path, grey_ramp_8x2);
    ASSERT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.bitmap.colours_used, 16);
    EXPECT_EQ(host.bitmap.palette_count, 16);
    auto prepared = logged(KERNEL_OP_PREPARE_PALETTE);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].a, 16);  // colours used was set before the call
    EXPECT_TRUE(logged(KERNEL_OP_SET_PALETTE).empty());
}

// The palette comes before the file's contents, so a load that fails on reading still leaves the
// bitmap info changed. A caller cannot take a failed load to mean an untouched bitmap; that holds
// for the early refusals below.
TEST_F(FltLoad, EmptyFileFailsAfterThePaletteWasSet)
{
    load_host host(temp_path("empty.abic"), 32, 4, 1);
    write_file(host.path, {});
    EXPECT_EQ(host.load(), RC_READ_FAILED);
    EXPECT_EQ(host.bitmap.colours_used, 2);
    EXPECT_EQ(host.bitmap.palette_count, 2);
    EXPECT_TRUE(host.delivered.empty());
}

TEST_F(FltLoad, MissingFileIsAnOpenFailure)
{
    // No file is written under this name, so the open is what fails.
    load_host host(temp_path("absent.abic"), 32, 4, 1);
    EXPECT_EQ(host.load(), RC_OPEN_FAILED);
    EXPECT_TRUE(host.delivered.empty());
}

TEST_F(FltLoad, BothFormatIdsLoad)
{
    for (int32_t id : {KERNEL_FORMAT_ABIC_1, KERNEL_FORMAT_ABIC_2}) {
        // A new host for each id keeps the lines of the first load out of the second comparison.
        load_host host(temp_path("format.abic"), 32, 4, 1);
        write_file(host.path, ones_32x4);
        host.file.format_id = id;
        EXPECT_EQ(host.load(), RC_OK) << id;
        EXPECT_EQ(host.delivered, lines(4, bytes(4, 0xFF))) << id;
    }
}

// Requests refused before any file is opened, any palette set or any line
// copied: the bitmap info is left as it was.
struct refusal_case {
    const char *name;
    int32_t format_id;
    bool named;
    int32_t width, bits, bytes_per_line;
    int32_t result;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

class LoadRefusal : public FilterTest, public ::testing::WithParamInterface<refusal_case> {};

// Starts from a request that would load, with a good file in place, and then overwrites single
// fields. The refusal therefore comes from the request and not from the file.
TEST_P(LoadRefusal, TouchesNothing)
{
    const refusal_case &c = GetParam();
    load_host host(temp_path("refused.abic"), c.width, 4, 1);
    write_file(host.path, zeros_32x4);
    host.file.format_id = c.format_id;
    host.bitmap.bits_per_pixel = c.bits;
    host.bitmap.bytes_per_line = c.bytes_per_line;
    // A load that gets as far as the palette sets 2 or 16 here, so finding 77 afterwards shows
    // that it stopped earlier.
    host.bitmap.colours_used = 77;
    if (!c.named)
        host.request.file_name = nullptr;

    EXPECT_EQ(host.load(), c.result);
    EXPECT_TRUE(logged(KERNEL_OP_OPEN).empty());
    EXPECT_EQ(host.bitmap.colours_used, 77);
    EXPECT_EQ(host.bitmap.palette_count, 0);
    EXPECT_TRUE(host.delivered.empty());
}

// The case with both a bad format and no name fixes the order of the checks: the format is looked
// at first. A line length that does not fit the width gives the same code as a bad depth: 33
// bilevel pixels do not fit in 4 bytes, and 32 grey ones need 16. The eight-bit case has a fitting
// length of 32, so the depth alone refuses it.
INSTANTIATE_TEST_SUITE_P(
    Requests, LoadRefusal,
    ::testing::Values(
        refusal_case{"format_187", 187, true, 32, 1, 4, RC_BAD_FORMAT},
        refusal_case{"format_0", 0, true, 32, 1, 4, RC_BAD_FORMAT},
        refusal_case{"no_file_name", KERNEL_FORMAT_ABIC_1, false, 32, 1, 4, RC_NO_FILE_NAME},
        refusal_case{"format_before_name", 187, false, 32, 1, 4, RC_BAD_FORMAT},
        refusal_case{"eight_bits", KERNEL_FORMAT_ABIC_1, true, 32, 8, 32,
                     RC_BAD_BITS_PER_PIXEL},
        refusal_case{"zero_bits", KERNEL_FORMAT_ABIC_1, true, 32, 0, 4, RC_BAD_BITS_PER_PIXEL},
        refusal_case{"lines_longer_than_the_codecs", KERNEL_FORMAT_ABIC_1, true, 32, 1, 8,
                     RC_BAD_BITS_PER_PIXEL},
        refusal_case{"lines_shorter_than_the_codecs", KERNEL_FORMAT_ABIC_1, true, 33, 1, 4,
                     RC_BAD_BITS_PER_PIXEL},
        refusal_case{"grey_at_bilevel_length", KERNEL_FORMAT_ABIC_1, true, 32, 4, 4,
                     RC_BAD_BITS_PER_PIXEL},
        refusal_case{"no_width", KERNEL_FORMAT_ABIC_1, true, 0, 1, -1, RC_BAD_BITS_PER_PIXEL}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FltLoad, RefusedLineStopsTheLoadWithItsResult)
{
    load_host host(temp_path("refuse.abic"), 32, 4, 1);
    write_file(host.path, zeros_32x4);
    host.refuse_index = 1;
    host.refusal = 0;
    EXPECT_EQ(host.load(), 0);
    EXPECT_EQ(host.indices, (std::vector<int32_t>{0, 1}));
}

// Refuses the last line, where no later line is left to skip. The load must still return the
// callback's 2 and not report success because all four lines went out.
TEST_F(FltLoad, AnyCallbackResultOtherThanOneIsPassedThrough)
{
    load_host host(temp_path("refuse2.abic"), 32, 4, 1);
    write_file(host.path, zeros_32x4);
    host.refuse_index = 3;
    host.refusal = 2;
    EXPECT_EQ(host.load(), 2);
    EXPECT_EQ(host.indices.size(), 4u);
}

// The callback may write to the row it is given. An all-zero image is used because any bit of 0x5A
// left in the buffer would show up as a set pixel in the next line.
TEST_F(FltLoad, RowBufferIsClearedBetweenLines)
{
    // The callback scribbles over the buffer; the next line must still be
    // exactly the decoded one.
    load_host host(temp_path("scribble.abic"), 32, 4, 1);
    write_file(host.path, zeros_32x4);
    // Replaces the host's own callback. The lambda captures nothing and finds the host through the
    // user data; it copies the row before overwriting it.
    host.request.on_row = [](file_info *, bitmap_info *bitmap, uint8_t *row, int32_t,
                             int32_t, int32_t, void *user_data) -> int32_t {
        auto *h = static_cast<load_host *>(user_data);
        h->delivered.emplace_back(row, row + bitmap->bytes_per_line);
        std::fill(row, row + bitmap->bytes_per_line, uint8_t(0x5A));
        return 1;
    };
    EXPECT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.delivered, lines(4, bytes(4, 0x00)));
}

// The image size, not the end of the file, decides where decoding stops. Saving over a longer file
// relies on this, since the old tail stays behind the new string.
TEST_F(FltLoad, BytesAfterTheCodedStringAreIgnored)
{
    const lines expected = varied_lines(45, 9, 1);
    const bytes coded = coded_of(expected, 45, 1);
    bytes padded = coded;
    padded.insert(padded.end(), {0x12, 0xFF, 0x00, 0x9C, 0xFF, 0xFF});

    // The load without a tail is the control: if it failed too, the extra bytes would not be the
    // cause.
    load_host plain(temp_path("plain.abic"), 45, 9, 1);
    write_file(plain.path, coded);
    ASSERT_EQ(plain.load(), RC_OK);
    load_host trailed(temp_path("trailed.abic"), 45, 9, 1);
    write_file(trailed.path, padded);
    ASSERT_EQ(trailed.load(), RC_OK);

    EXPECT_EQ(plain.delivered, expected);
    EXPECT_EQ(trailed.delivered, expected);
}

// The first handle is held for the whole load, while the second reads the entire file in one call
// and is closed at once. Closing them in the other order, or reading through the held one, fails
// here.
TEST_F(FltLoad, OpensTwiceReadOnlyAndReadsThroughTheSecondHandle)
{
    load_host host(temp_path("handles.abic"), 32, 4, 1);
    write_file(host.path, ones_32x4);
    ASSERT_EQ(host.load(), RC_OK);

    auto opens = logged(KERNEL_OP_OPEN);
    ASSERT_EQ(opens.size(), 2u);
    for (const auto &open : opens) {
        EXPECT_EQ(open.a, KERNEL_OPEN_READ);
        EXPECT_EQ(open.b, KERNEL_PERMIT_READ);
    }
    // A logged open keeps its handle in the result, while reads, closes and seeks have it in their
    // first argument; that is how the calls are matched up.
    const int64_t held = opens[0].result, second = opens[1].result;
    auto reads = logged(KERNEL_OP_READ);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].a, second);
    EXPECT_EQ(reads[0].b, int64_t(ones_32x4.size()));
    auto closes = logged(KERNEL_OP_CLOSE);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].a, second);  // done with as soon as the file is read
    EXPECT_EQ(closes[1].a, held);
}

// The start offset only positions the held handle; the coded string is
// read from position 0 whatever it says.
struct offset_case {
    // Each offset has its own flag. Where a flag is off, its offset still holds a nonzero value
    // (99 or 5), so that using it by mistake would change the expected position.
    const char *name;
    bool option_flag;
    uint32_t start;
    int32_t extra_flag;
    uint32_t extra;
    int64_t expected;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const offset_case &c, std::ostream *os) { *os << c.name; }

class StartOffset : public FilterTest, public ::testing::WithParamInterface<offset_case> {};

// The image must come through whole for each offset, which shows that the coded string is not read
// from that position. An offset of 0 still costs one seek on the held handle.
TEST_P(StartOffset, PositionsOnlyTheHeldHandle)
{
    const offset_case &c = GetParam();
    load_host host(temp_path("offset.abic"), 32, 4, 1);
    write_file(host.path, ones_32x4);
    host.options.flags = c.option_flag ? LOAD_OPTION_START_OFFSET : 0;
    host.options.start_offset = c.start;
    host.request.extra_offset_flag = c.extra_flag;
    host.request.extra_offset = c.extra;

    ASSERT_EQ(host.load(), RC_OK);
    EXPECT_EQ(host.delivered, lines(4, bytes(4, 0xFF)));
    const int64_t held = logged(KERNEL_OP_OPEN)[0].result;
    // Seeks on the other handle are left out, so that they do not upset the count.
    std::vector<kernel_call> held_seeks;
    for (const auto &seek : logged(KERNEL_OP_SEEK))
        if (seek.a == held)
            held_seeks.push_back(seek);
    ASSERT_EQ(held_seeks.size(), 1u);
    EXPECT_EQ(held_seeks[0].b, c.expected);
    EXPECT_EQ(held_seeks[0].c, KERNEL_SEEK_SET);
}

// The offsets are unsigned and added in 32 bits. 0x80000000 must reach the kernel as a positive
// position, not a negative one, and 0xFFFFFFFF + 2 is 0x100000001, which is cut to 1.
INSTANTIATE_TEST_SUITE_P(
    Requests, StartOffset,
    ::testing::Values(offset_case{"none", false, 99, 0, 5, 0},
                      offset_case{"option_only", true, 3, 0, 5, 3},
                      offset_case{"extra_only", false, 99, 1, 5, 5},
                      offset_case{"both_added", true, 3, 1, 5, 8},
                      offset_case{"unsigned_beyond_2g", true, 0x80000000u, 0, 0, 0x80000000},
                      offset_case{"sum_wraps_at_32_bits", true, 0xFFFFFFFFu, 1, 2, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Files whose size a signed 32-bit count cannot hold are refused before a
// buffer is taken for them (sparse files, so they cost no disk).
class OversizedFile : public FilterTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(OversizedFile, IsAReadFailureWithoutABufferForIt)
{
    load_host host(temp_path("huge.abic"), 32, 4, 1);
    write_file(host.path, ones_32x4);
    // Stretches the 7-byte file to the wanted size without writing the bytes between.
    ASSERT_EQ(truncate(host.path.c_str(), off_t(GetParam())), 0);

    EXPECT_EQ(host.load(), RC_READ_FAILED);
    auto allocations = logged(KERNEL_OP_ALLOC);
    ASSERT_EQ(allocations.size(), 1u);  // the row buffer only
    // One line of 32 bilevel pixels is 4 bytes. A second entry would mean that a buffer for the
    // file was asked for before its size was checked.
    EXPECT_EQ(allocations[0].a, 4);
    EXPECT_TRUE(host.delivered.empty());
    unlink(host.path.c_str());
}

// The largest signed 32-bit value is itself refused. 0x80000000 would turn negative in such a
// count, and 0x100000005 would be cut to 5 and pass for a tiny file.
INSTANTIATE_TEST_SUITE_P(Sizes, OversizedFile,
                         ::testing::Values(int64_t{0x7FFFFFFF}, int64_t{0x80000000},
                                           int64_t{0x100000005}));

// Calls the size function directly on a handle placed mid-file. Finding the size must not move the
// position, or a caller's next read would start in the wrong place.
TEST_F(FltLoad, FileSizeLeavesThePositionWhereItWas)
{
    const std::string path = temp_path("size.bin");
    write_file(path, bytes(1000, 0x42));
    const int32_t handle = kernel_open(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMIT_READ);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(kernel_seek(handle, 321, KERNEL_SEEK_SET), 321);
    int64_t size = 0;
    EXPECT_EQ(flt_file_size(handle, &size), RC_OK);
    EXPECT_EQ(size, 1000);
    // A seek of 0 from the current position moves nothing and returns where the handle stands.
    EXPECT_EQ(kernel_seek(handle, 0, KERNEL_SEEK_CUR), 321);
    kernel_close(handle);
}

}  // namespace
