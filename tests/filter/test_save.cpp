// fltSave through the stand-in kernel and real files: the bytes written,
// the inversion rule, the line order, what the row source is asked and
// told, and how a save stops.
#include "filter_test_support.h"

#include <sys/stat.h>

namespace {

using FltSave = FilterTest;

// The load tests decode these same strings, so saving and loading are held to one coded form. A
// change to the coding has to be made in both sets.
const bytes zeros_32x4 = {0xFF, 0x7F, 0xF3, 0xE8, 0x80};
const bytes ones_32x4 = {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80};
const bytes grey_ramp_8x2 = {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0};
const lines ramp_lines = {{0x01, 0x23, 0x45, 0x67}, {0x89, 0xAB, 0xCD, 0xEF}};

// The height is not given separately: it is the number of source lines. The expected bytes are the
// complete file, so a header or trailer added by the save would fail the comparison.
struct example_case {
    const char *name;
    int32_t width, bits;
    lines source;
    uint8_t zero_brightness;
    bytes expected;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const example_case &c, std::ostream *os) { *os << c.name; }

class SaveExample : public FilterTest, public ::testing::WithParamInterface<example_case> {};

// Besides the bytes, checks that a successful save opens and closes the row source once each.
TEST_P(SaveExample, WritesTheCodedString)
{
    const example_case &c = GetParam();
    save_host host(temp_path("example.abic"), c.width, c.bits, c.source);
    host.record.zero_brightness = c.zero_brightness;
    EXPECT_EQ(host.save(), RC_OK);
    EXPECT_EQ(read_file(host.path), c.expected);
    EXPECT_EQ(host.opens, 1);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(host.arguments_as_given);
}

// A bilevel image is inverted when its zero brightness is below 127: at 126 a page of zeros is
// coded as ones, at 127 it is coded as it stands. Grey lines give the same string at 255 and at 0,
// so the rule must not be applied to them.
INSTANTIATE_TEST_SUITE_P(
    Strings, SaveExample,
    ::testing::Values(
        example_case{"zero_is_white", 32, 1, lines(4, bytes(4, 0)), 255, zeros_32x4},
        example_case{"zero_is_dark_inverted", 32, 1, lines(4, bytes(4, 0)), 0, ones_32x4},
        example_case{"just_below_midway_inverted", 32, 1, lines(4, bytes(4, 0)), 126,
                     ones_32x4},
        example_case{"midway_not_inverted", 32, 1, lines(4, bytes(4, 0)), 127, zeros_32x4},
        example_case{"ones_inverted_to_zeros", 32, 1, lines(4, bytes(4, 0xFF)), 0,
                     zeros_32x4},
        example_case{"grey_bright_zero", 8, 4, ramp_lines, 255, grey_ramp_8x2},
        example_case{"grey_never_inverted", 8, 4, ramp_lines, 0, grey_ramp_8x2}),
    [](const auto &info) { return std::string(info.param.name); });

// The record says 255 when the save begins and 0 once lines have been fetched. The inverted result
// shows that the brightness must be read after the fetching; a value taken at the start would give
// the string for zeros.
TEST_F(FltSave, InversionFollowsTheRecordAsTheRowSourceFillsIt)
{
    save_host host(temp_path("late_record.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.record.zero_brightness = 255;
    host.brightness_from_get = 0;
    EXPECT_EQ(host.save(), RC_OK);
    EXPECT_EQ(read_file(host.path), ones_32x4);
}

// No two lines are equal and the set is not its own mirror image, so a swapped, repeated or
// reversed line cannot go unnoticed.
const lines four_distinct = {{0x80, 0, 0, 0}, {0x40, 0, 0, 1}, {0x20, 0, 2, 0}, {0x10, 3, 0, 0}};

// The order changes which line is asked for first, and the lines are coded in the order they
// arrive. Decoding the file therefore gives the source from last line to first.
TEST_F(FltSave, BottomUpOrderCodesTheLastLineFirst)
{
    save_host host(temp_path("bottom_up.abic"), 32, 1, four_distinct);
    host.bitmap.line_order = BITMAP_LINE_ORDER_BOTTOM_UP;
    ASSERT_EQ(host.save(), RC_OK);
    EXPECT_EQ(host.requested, (std::vector<int32_t>{3, 2, 1, 0}));
    const lines reversed(four_distinct.rbegin(), four_distinct.rend());
    EXPECT_EQ(decoded_of(read_file(host.path), 32, 4, 1), reversed);
}

// An unknown order is not an error; it falls back to top down.
TEST_F(FltSave, AnyOtherOrderCodesTheTopLineFirst)
{
    for (int32_t order : {0, 1, 3, 5}) {
        save_host host(temp_path("top_down.abic"), 32, 1, four_distinct);
        host.bitmap.line_order = order;
        ASSERT_EQ(host.save(), RC_OK);
        EXPECT_EQ(host.requested, (std::vector<int32_t>{0, 1, 2, 3})) << order;
        EXPECT_EQ(decoded_of(read_file(host.path), 32, 4, 1), four_distinct) << order;
    }
}

// The depth is checked before the row source is opened. With no open there is no close either,
// unlike a failed open, which does get its close.
TEST_F(FltSave, EightBitsIsRefusedWithoutACallback)
{
    save_host host(temp_path("eight.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.request.bits_per_pixel = 8;
    EXPECT_EQ(host.save(), RC_BAD_BITS_PER_PIXEL);
    EXPECT_EQ(host.opens, 0);
    EXPECT_EQ(host.closes, 0);
    EXPECT_FALSE(file_exists(host.path));
}

// Zero and negative results both count as failure and are returned unchanged. The close is still
// called, so a row source has to cope with being closed after its own open failed. The file is
// created later, which is why none appears.
TEST_F(FltSave, FailedOpenIsClosedOnceAndCreatesNoFile)
{
    for (int32_t result : {0, -3}) {
        save_host host(temp_path("no_source.abic"), 32, 1, lines(4, bytes(4, 0)));
        host.open_result = result;
        EXPECT_EQ(host.save(), result);
        EXPECT_EQ(host.closes, 1);
        EXPECT_TRUE(host.requested.empty());
        EXPECT_FALSE(file_exists(host.path));
        EXPECT_TRUE(logged(KERNEL_OP_OPEN).empty());
    }
}

// With the test before it this sets the limit: 0 and below fail, 1 and above go on. The 2 itself
// is not passed back to the caller.
TEST_F(FltSave, OpenResultsAboveOneAreSuccess)
{
    save_host host(temp_path("open2.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.open_result = 2;
    EXPECT_EQ(host.save(), RC_OK);
    EXPECT_EQ(read_file(host.path), zeros_32x4);
}

TEST_F(FltSave, UserDataStoredByTheOpenGoesBackToTheRequestAndToEveryGet)
{
    // Only the address matters, as a pointer that the host did not start with.
    int other = 0;
    save_host host(temp_path("user_data.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.user_data_after_open = &other;
    EXPECT_EQ(host.save(), RC_OK);
    EXPECT_EQ(host.request.user_data, &other);
    EXPECT_TRUE(host.arguments_as_given);

    // Stored back also when the open fails.
    save_host refused(temp_path("user_data2.abic"), 32, 1, lines(4, bytes(4, 0)));
    // The pointer must be handed back even on failure, so that the caller can still reach whatever
    // the open stored.
    refused.user_data_after_open = &other;
    refused.open_result = 0;
    EXPECT_EQ(refused.save(), 0);
    EXPECT_EQ(refused.request.user_data, &other);
}

// The lines are all fetched before anything is written. Failing at index 2 means two lines have
// already arrived, yet the 20 old bytes must be intact and no write logged. The row source's own
// -6 is what the caller gets.
TEST_F(FltSave, FailedGetStopsTheSaveAndLeavesAnExistingFileAlone)
{
    save_host host(temp_path("get_fails.abic"), 32, 1, lines(4, bytes(4, 0)));
    const bytes old(20, 0xAA);
    write_file(host.path, old);
    host.fail_index = 2;
    host.get_failure = -6;
    EXPECT_EQ(host.save(), -6);
    EXPECT_EQ(host.requested, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(read_file(host.path), old);
    EXPECT_TRUE(logged(KERNEL_OP_WRITE).empty());
}

// The file is created before the first line is fetched and is not removed on failure, so an empty
// file remains. A fetch result of 0 is a failure too and is returned as 0.
TEST_F(FltSave, FailedGetLeavesANewFileEmpty)
{
    save_host host(temp_path("get_fails_new.abic"), 32, 1, lines(4, bytes(4, 0)));
    host.fail_index = 0;
    host.get_failure = 0;
    EXPECT_EQ(host.save(), 0);
    EXPECT_TRUE(file_exists(host.path));
    EXPECT_TRUE(read_file(host.path).empty());
}

// The save does not shorten an existing file: the 5 coded bytes replace the first 5 of 64 and the
// other 59 stay.
TEST_F(FltSave, OverALongerFileTheOldTailStays)
{
    save_host host(temp_path("longer.abic"), 32, 1, lines(4, bytes(4, 0)));
    bytes old(64, 0xC3);
    write_file(host.path, old);
    ASSERT_EQ(host.save(), RC_OK);
    bytes expected = zeros_32x4;
    expected.insert(expected.end(), old.begin() + zeros_32x4.size(), old.end());
    EXPECT_EQ(read_file(host.path), expected);

    // And the file still loads as the new image.
    load_host load(host.path, 32, 4, 1);
    EXPECT_EQ(load.load(), RC_OK);
    EXPECT_EQ(load.delivered, lines(4, bytes(4, 0)));
}

// The mode is applied when a file is created, so the path must not exist yet.
TEST_F(FltSave, CreatesTheFileReadableAndWritableByItsOwner)
{
    save_host host(temp_path("mode.abic"), 32, 1, lines(4, bytes(4, 0)));
    // With this mask a file asked for as 0666 would come out as 0644, so 0600 has to come from the
    // create itself. The mask belongs to the whole process and is put back for the tests that
    // follow.
    const mode_t old_mask = umask(022);
    ASSERT_EQ(host.save(), RC_OK);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat(host.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto opens = logged(KERNEL_OP_OPEN);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].a, KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE);
    EXPECT_EQ(opens[0].b, KERNEL_PERMIT_WRITE);
}

// The folder does not exist. The create comes after the row source's open and before the first
// fetch, hence one close and no line requested.
TEST_F(FltSave, UncreatableFileIsACreateFailure)
{
    save_host host(temp_path("no_such_folder/out.abic"), 32, 1, lines(4, bytes(4, 0)));
    EXPECT_EQ(host.save(), RC_CREATE_FAILED);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(host.requested.empty());
}

// The offset has no effect on where the string lands: the file holds just the 5 coded bytes, from
// position 0.
TEST_F(FltSave, OutputOffsetOnlyPositionsTheFileBeforeItGoesBackToZero)
{
    for (bool flagged : {false, true}) {
        save_host host(temp_path("output_offset.abic"), 32, 1, lines(4, bytes(4, 0)));
        host.options.flags = flagged ? SAVE_OPTION_OUTPUT_OFFSET : 0;
        // Beyond the signed 32-bit range; it must reach the seek as 2415919104 and not as a
        // negative number.
        host.options.output_offset = 0x90000000u;
        ASSERT_EQ(host.save(), RC_OK);
        EXPECT_EQ(read_file(host.path), zeros_32x4);
        std::vector<int64_t> offsets;
        for (const auto &seek : logged(KERNEL_OP_SEEK)) {
            EXPECT_EQ(seek.c, KERNEL_SEEK_SET);
            offsets.push_back(seek.b);
        }
        // The seek to 0 is made with or without the flag, and it comes last, so the write starts
        // there.
        const std::vector<int64_t> expected =
            flagged ? std::vector<int64_t>{0x90000000, 0} : std::vector<int64_t>{0};
        EXPECT_EQ(offsets, expected);
        // Starts the log afresh, so that the second pass does not count the first one's seeks.
        kernel_control_log_start();
    }
}

// Row sources whose lines are not the ones the encoder reads are refused
// after the one close, before the file is even created.
struct source_case {
    const char *name;
    int32_t bits, info_width, info_height, info_bytes_per_line;
    int32_t result;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const source_case &c, std::ostream *os) { *os << c.name; }

class RowSourceRefusal : public FilterTest, public ::testing::WithParamInterface<source_case> {};

// Changes just what the row source reports about itself; the bitmap stays 32 pixels wide and 4
// lines high.
TEST_P(RowSourceRefusal, WritesNothing)
{
    const source_case &c = GetParam();
    // Lines of 16 bytes are long enough for 32 pixels at either depth.
    save_host host(temp_path("bad_source.abic"), 32, c.bits, lines(4, bytes(16, 0)));
    host.info.width = c.info_width;
    host.info.height = c.info_height;
    host.info.bytes_per_line = c.info_bytes_per_line;
    EXPECT_EQ(host.save(), c.result);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(host.requested.empty());
    EXPECT_FALSE(file_exists(host.path));
}

// The reported line length must fit the reported width and the depth: 33 bilevel pixels do not fit
// in 4 bytes, and 32 grey ones need 16. The last case is about room: the raster holds the bitmap's
// 4 lines, so coding 5 would read past its end.
INSTANTIATE_TEST_SUITE_P(
    Sources, RowSourceRefusal,
    ::testing::Values(
        source_case{"lines_longer_than_the_codecs", 1, 32, 4, 8, RC_BAD_BITS_PER_PIXEL},
        source_case{"lines_shorter_than_the_codecs", 1, 33, 4, 4, RC_BAD_BITS_PER_PIXEL},
        source_case{"bilevel_lines_for_grey", 4, 32, 4, 4, RC_BAD_BITS_PER_PIXEL},
        source_case{"no_width", 1, 0, 4, 0, RC_BAD_BITS_PER_PIXEL},
        source_case{"taller_than_the_bitmap", 1, 32, 5, 4, RC_NO_MEMORY}),
    [](const auto &info) { return std::string(info.param.name); });

// The reported height passes the check as 4 and becomes 1000 during the fetching. The encoder must
// work from the checked value, or it would run 996 lines past the raster.
TEST_F(FltSave, InfoChangedWhileFetchingDoesNotReachPastTheRaster)
{
    save_host host(temp_path("grown.abic"), 32, 1, four_distinct);
    host.height_from_get = 1000;
    ASSERT_EQ(host.save(), RC_OK);
    EXPECT_EQ(decoded_of(read_file(host.path), 32, 4, 1), four_distinct);
}

TEST_F(FltSave, ShorterRowSourceCodesItsOwnHeight)
{
    // All of the bitmap's lines are fetched; the encoder codes the row
    // source's height from the start of the raster.
    save_host host(temp_path("shorter.abic"), 32, 1, four_distinct);
    // Less than the bitmap's 4 is accepted, where more is refused. The decoder is then told 2
    // lines as well.
    host.info.height = 2;
    ASSERT_EQ(host.save(), RC_OK);
    EXPECT_EQ(host.requested.size(), 4u);
    EXPECT_EQ(decoded_of(read_file(host.path), 32, 2, 1),
              lines(four_distinct.begin(), four_distinct.begin() + 2));
}

}  // namespace
