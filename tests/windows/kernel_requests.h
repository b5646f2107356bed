// The kernel's side of a load and a save, as the kernel lays it down on
// 32-bit Windows: request records built byte by byte at their offsets
// (written out here as numbers, independent of the module's own record
// declarations), and stdcall callbacks that collect the delivered lines or
// deliver lines from a raster.
#ifndef KOVA_KERNEL_REQUESTS_H
#define KOVA_KERNEL_REQUESTS_H

#include "windows_test_runner.h"

#include "Kova_Kernel_Control.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(sizeof(void *) == 4, "the kernel's records hold 32-bit pointers");

// A record of the kernel as raw bytes, each `fill` unless set.
struct raw_record {
    explicit raw_record(size_t size, uint8_t fill = 0) : data(size, fill) {}
    void put32(size_t offset, uint32_t value);
    void put_pointer(size_t offset, const void *pointer);
    int32_t get32(size_t offset) const;
    void *address() { return data.data(); }
    std::vector<uint8_t> data;
};

// A bitmap_info for width x height at bits_per_pixel, with bytes per line
// the module's stride for align 4. Large enough for the palette the
// stand-in kernel keeps in it.
raw_record bitmap_record(int32_t width, int32_t height, int32_t bits_per_pixel,
                         int32_t line_order = 0);
int32_t stride_of(int32_t width, int32_t bits_per_pixel);

// Offsets in bitmap_info.
constexpr size_t bitmap_width = 0x00C;
constexpr size_t bitmap_height = 0x010;
constexpr size_t bitmap_bits_per_pixel = 0x014;
constexpr size_t bitmap_bytes_per_line = 0x018;
constexpr size_t bitmap_colours_used = 0x028;
constexpr size_t bitmap_line_order = 0x030;
constexpr uint32_t line_order_bottom_up = 4;

struct delivered_line {
    int32_t row_flags;
    int32_t line_index;
    int32_t line_count;
    bytes row;
};

struct load_outcome {
    int32_t result;
    std::vector<delivered_line> lines;
    int32_t colours_used;
    std::vector<uint32_t> palette;  // as the stand-in kernel stored it
    bool arguments_as_given;        // file_info, bitmap_info and user data
};

// The optional offsets of the requests; each is set, with its flag, when
// nonzero.
struct request_offsets {
    uint32_t start_offset;   // load_options, flag 0x400
    uint32_t extra_offset;   // load request, with its flag
    uint32_t output_offset;  // save_options, flag 0x20000
};

// fltLoad of `file` as a width x height image at bits_per_pixel, format
// id 185. The row callback refuses (returns 0) the line of index
// refuse_at when that is not -1.
load_outcome load_file(const std::wstring &file, int32_t width, int32_t height,
                       int32_t bits_per_pixel, int32_t refuse_at = -1,
                       const request_offsets &offsets = {});

// A row source over the lines of a raster, each bytes-per-line long.
struct row_source {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    uint32_t line_order;
    uint8_t zero_brightness;  // byte 10 of the row source's record
    std::vector<bytes> lines;
};

struct save_outcome {
    int32_t result;
    std::vector<int32_t> indices_asked;
    int opens;
    int closes;
    bool arguments_as_given;  // pointers, pass-throughs and user data
};

save_outcome save_file(const std::wstring &file, const row_source &source,
                       const request_offsets &offsets = {});

// The lines of a decoded or loaded image, for comparisons.
std::vector<bytes> rows_of(const load_outcome &outcome);

// After a call into the module: every tracked block released and every
// file handle closed.
#define CHECK_KERNEL_CLEAN()                                            \
    do {                                                                \
        CHECK_EQ(kernel_control_live_blocks(), 0);                      \
        CHECK_EQ(kernel_control_open_handles(), 0);                     \
    } while (0)

#endif
