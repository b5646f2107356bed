// The example files of the filter: coded strings loaded through fltLoad
// with the row flags and palettes the kernel gets, and example images saved
// through fltSave to exactly those strings.
#include "kernel_requests.h"
#include "test_files.h"
#include "windows_module.h"
#include "windows_test_runner.h"

#include "Kova_ABIC.h"

namespace {

const bytes all_0_32x4_code = {0xFF, 0x7F, 0xF3, 0xE8, 0x80};
const bytes all_1_32x4_code = {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80};
const bytes grey_ramp_8x2_code = {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0};
// Four bytes make one row of 32 pixels at 1 bit, or of 8 pixels at 4 bits as in the grey lines.
const bytes zeros = {0x00, 0x00, 0x00, 0x00};
const bytes ones = {0xFF, 0xFF, 0xFF, 0xFF};
const bytes grey_line_0 = {0x01, 0x23, 0x45, 0x67};
const bytes grey_line_1 = {0x89, 0xAB, 0xCD, 0xEF};

struct load_case {
    const char *name;
    bytes file;
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    std::vector<bytes> lines;
    // One value per line, built from bits: 3 is on every line, 4 is added on the first and 8 on
    // the last. Four lines give 7, 3, 3, 11, and a single line is both first and last, 3 + 4 + 8 =
    // 15.
    std::vector<int32_t> row_flags;
};

const load_case load_cases[] = {
    {"all_0_32x4", all_0_32x4_code, 32, 4, 1, {zeros, zeros, zeros, zeros}, {7, 3, 3, 11}},
    {"all_1_32x4", all_1_32x4_code, 32, 4, 1, {ones, ones, ones, ones}, {7, 3, 3, 11}},
    {"one_line_32x1", {0xFF, 0x7B, 0x74, 0xC0}, 32, 1, 1, {zeros}, {15}},
    {"grey_ramp_8x2", grey_ramp_8x2_code, 8, 2, 4, {grey_line_0, grey_line_1}, {7, 11}},
};

}  // namespace

WINDOWS_TEST(load_delivers_the_example_files_with_row_flags)
{
    for (const load_case &c : load_cases) {
        check_context context(c.name);
        temp_file file;
        CHECK(write_whole_file(file.path, c.file));
        // The file holds the bare coded string, so the size and depth have to be passed in from
        // the case.
        load_outcome out = load_file(file.path, c.width, c.height, c.bits_per_pixel);
        CHECK_EQ(out.result, RC_OK);
        CHECK(out.arguments_as_given);
        CHECK_EQ(out.lines.size(), c.lines.size());
        // Bounded by both lists, because a wrong line count has only been recorded above and the
        // loop still runs.
        for (size_t i = 0; i < out.lines.size() && i < c.lines.size(); i++) {
            check_context line("line " + std::to_string(i));
            CHECK_EQ(out.lines[i].line_index, int32_t(i));
            CHECK_EQ(out.lines[i].line_count, 1);
            CHECK_EQ(out.lines[i].row_flags, c.row_flags[i]);
            CHECK_BYTES(out.lines[i].row, c.lines[i]);
        }
        if (c.bits_per_pixel == 1) {
            CHECK_EQ(out.colours_used, 2);
            // The order matters: entry 0 is white and entry 1 black, so a clear bit shows as
            // white.
            CHECK(out.palette == (std::vector<uint32_t>{0x00FFFFFF, 0x00000000}));
        } else {
            CHECK_EQ(out.colours_used, 16);
            CHECK_EQ(out.palette.size(), size_t(16));
        }
        CHECK_KERNEL_CLEAN();
    }
}

WINDOWS_TEST(load_stops_at_the_first_refused_line)
{
    temp_file file;
    CHECK(write_whole_file(file.path, all_0_32x4_code));
    load_outcome out = load_file(file.path, 32, 4, 1, 1);
    CHECK_EQ(out.result, 0);
    CHECK_EQ(out.lines.size(), size_t(2));
    CHECK_KERNEL_CLEAN();
}

namespace {

struct save_case {
    const char *name;
    row_source source;
    bytes file;
};

// The fifth number of each source is the brightness of a zero sample. At 1 bit, the same zero rows
// give the all-zero string for 255 and 127 but the all-one string for 0. At 4 bits a 0 there
// changes nothing.
const save_case save_cases[] = {
    {"zero_is_white", {32, 4, 1, 0, 255, {zeros, zeros, zeros, zeros}}, all_0_32x4_code},
    {"zero_is_dark_inverted", {32, 4, 1, 0, 0, {zeros, zeros, zeros, zeros}}, all_1_32x4_code},
    {"brightness_127_not_inverted", {32, 4, 1, 0, 127, {zeros, zeros, zeros, zeros}},
     all_0_32x4_code},
    {"grey_never_inverted", {8, 2, 4, 0, 0, {grey_line_0, grey_line_1}}, grey_ramp_8x2_code},
};

}  // namespace

WINDOWS_TEST(save_writes_the_example_strings)
{
    for (const save_case &c : save_cases) {
        check_context context(c.name);
        temp_file file;
        save_outcome out = save_file(file.path, c.source);
        CHECK_EQ(out.result, RC_OK);
        CHECK(out.arguments_as_given);
        CHECK_EQ(out.opens, 1);
        CHECK_EQ(out.closes, 1);
        std::vector<int32_t> indices;
        // Every line must be asked for once, from 0 up to height - 1; a repeat, a gap or another
        // order fails.
        for (int32_t i = 0; i < c.source.height; i++)
            indices.push_back(i);
        CHECK(out.indices_asked == indices);
        // The whole file is compared, so a header or a trailing byte fails just as a wrong code
        // does.
        CHECK_BYTES(read_whole_file(file.path), c.file);
        CHECK_KERNEL_CLEAN();
    }
}
