/*
 * Plays the calling side of a load and a save: it fills raw request records, calls the module and
 * reports what its callbacks saw. In a load, collect_row copies each delivered line; in a save,
 * open_rows hands out buffers, get_row fills them from the raster and close_rows checks that they
 * come back. The callbacks find their state through active_load and active_save, set just around
 * the module call, so one load and one save at most can be in progress.
 */
#include "kernel_requests.h"

#include "windows_module.h"

#include "Kernel_Records.h"  // only for where the stand-in kernel keeps the palette

#include <cstring>

namespace {

// Offsets of the load request and the records it points to.
constexpr size_t load_request_size = 0x804;
constexpr size_t load_file_name = 0x000;
constexpr size_t load_bitmap = 0x004;
constexpr size_t load_row_callback = 0x00C;
constexpr size_t load_user_data = 0x010;
constexpr size_t load_file_info = 0x038;
constexpr size_t load_extra_offset_flag = 0x3AC;
constexpr size_t load_extra_offset = 0x3CC;
constexpr size_t load_options_pointer = 0x800;
constexpr size_t load_options_flags = 0x00C;
constexpr size_t load_options_start_offset = 0x01C;
constexpr uint32_t load_option_start_offset = 0x400;
constexpr size_t file_info_format_id = 0x004;
constexpr uint32_t format_abic = 185;

// Offsets of the save request and the records the row source hands over.
constexpr size_t save_request_size = 0x368;
constexpr size_t save_file_name = 0x000;
constexpr size_t save_bitmap = 0x004;
constexpr size_t save_bits_per_pixel = 0x008;
constexpr size_t save_user_data = 0x010;
constexpr size_t save_pass_through_1 = 0x014;
constexpr size_t save_pass_through_2 = 0x018;
constexpr size_t save_options_pointer = 0x272;  // unaligned, as the kernel has it
constexpr size_t save_open_rows = 0x35C;
constexpr size_t save_close_rows = 0x360;
constexpr size_t save_get_row = 0x364;
constexpr size_t save_options_size = 0x438;
constexpr size_t save_options_flags = 0x00C;
constexpr size_t save_options_output_offset = 0x434;
constexpr uint32_t save_option_output_offset = 0x20000;
constexpr size_t row_info_size = 0x01C;
constexpr size_t row_record_size = 0x010;
constexpr size_t row_record_zero_brightness = 0x00A;

constexpr size_t bitmap_record_size = 0x800;  // past the stand-in's palette

// The bytes of a request and its options that the filter has no business
// reading hold this pattern, so that a field read at a wrong offset comes
// out as a wrong value rather than as a lucky zero.
constexpr uint8_t kernel_owned = 0xA5;

// What collect_row expects and gathers. The two pointers are the addresses put into the request,
// and bytes_per_line says how much of each row to copy. arguments_as_given starts true and, once a
// call clears it, stays false.
struct load_state {
    void *file_info;
    void *bitmap;
    int32_t bytes_per_line;
    int32_t refuse_at;
    std::vector<delivered_line> lines;
    bool arguments_as_given;
};
load_state *active_load;

int32_t __stdcall collect_row(void *file, void *bitmap, uint8_t *row, int32_t row_flags,
                              int32_t line_index, int32_t line_count, void *user_data)
{
    load_state *s = active_load;
    // The state comes from active_load rather than from user_data, so a wrong user_data pointer is
    // recorded as a mismatch instead of being followed.
    if (user_data != s || file != s->file_info || bitmap != s->bitmap)
        s->arguments_as_given = false;
    // The row is copied because the pointer belongs to the caller. This happens before the refusal
    // below, so a refused line is still among the collected lines.
    s->lines.push_back(delivered_line{row_flags, line_index, line_count,
                                      bytes(row, row + s->bytes_per_line)});
    return line_index == s->refuse_at ? 0 : 1;
}

// Distinct addresses the save must hand back unchanged.
int user_data_before, user_data_after, pass_through_2;

// Owns the buffers lent to the module during a save. The callbacks compare addresses against these
// vectors, so none of them may be resized between open_rows and close_rows. The source is borrowed
// and must outlive the call.
struct save_state {
    const row_source *source;
    void *bitmap;
    raw_record info{row_info_size, kernel_owned};
    raw_record record{row_record_size, kernel_owned};
    bytes line_buffer;
    std::vector<int32_t> indices_asked;
    int opens = 0;
    int closes = 0;
    bool arguments_as_given = true;
};
save_state *active_save;

// Checks the incoming arguments, then swaps the user data from user_data_before to
// user_data_after. The later callbacks expect the new address, so a module that kept using the old
// one is noticed.
int32_t __stdcall open_rows(void *bitmap, void **info, int32_t bits_per_pixel, void **user_data,
                            uint8_t **line_buffer, int32_t one, void *pass_1, void *pass_2,
                            void **record)
{
    save_state *s = active_save;
    s->opens++;
    if (bitmap != s->bitmap || bits_per_pixel != s->source->bits_per_pixel || one != 1 ||
        pass_1 != s || pass_2 != &pass_through_2 || *user_data != &user_data_before)
        s->arguments_as_given = false;
    *user_data = &user_data_after;
    *info = s->info.address();
    *line_buffer = s->line_buffer.data();
    *record = s->record.address();
    return 1;
}

int32_t __stdcall get_row(void *bitmap, void *info, uint8_t *line_buffer, int32_t line_index,
                          int32_t line_count, void *user_data, void *pass_1, void *pass_2,
                          void *record)
{
    save_state *s = active_save;
    // Noted before the range check, so requests outside the image show up in indices_asked too.
    s->indices_asked.push_back(line_index);
    if (bitmap != s->bitmap || info != s->info.address() || line_buffer != s->line_buffer.data() ||
        line_count != 1 || user_data != &user_data_after || pass_1 != s ||
        pass_2 != &pass_through_2 || record != s->record.address())
        s->arguments_as_given = false;
    // An index outside the raster is refused with the buffer left untouched. The check uses
    // height, so the source must hold at least that many lines.
    if (line_index < 0 || line_index >= s->source->height)
        return 0;
    const bytes &line = s->source->lines[size_t(line_index)];
    // Copies the source line's own length: a line longer than the stride would overrun the buffer,
    // and a shorter one leaves the previous row's bytes at the end.
    std::memcpy(line_buffer, line.data(), line.size());
    return 1;
}

int32_t __stdcall close_rows(void *bitmap, void **info, void **user_data, uint8_t **line_buffer,
                             void **record)
{
    save_state *s = active_save;
    s->closes++;
    // Info, user data, line buffer and record arrive here as pointers to pointers, unlike in
    // get_row, so the values behind them are compared.
    if (bitmap != s->bitmap || *info != s->info.address() || *user_data != &user_data_after ||
        *line_buffer != s->line_buffer.data() || *record != s->record.address())
        s->arguments_as_given = false;
    return 1;
}

// Function pointers do not convert implicitly to const void *, so the callbacks go through this
// cast before put_pointer stores them.
template <typename Function>
const void *code_address(Function *f)
{
    return reinterpret_cast<const void *>(f);
}

}  // namespace

void raw_record::put32(size_t offset, uint32_t value)
{
    // memcpy keeps this valid at unaligned offsets such as 0x272. The four bytes from offset on
    // must lie inside the record.
    std::memcpy(data.data() + offset, &value, 4);
}

void raw_record::put_pointer(size_t offset, const void *pointer)
{
    // Nothing is lost in the narrowing, since the header asserts that pointers are 4 bytes.
    put32(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
}

int32_t raw_record::get32(size_t offset) const
{
    int32_t value;
    std::memcpy(&value, data.data() + offset, 4);
    return value;
}

int32_t stride_of(int32_t width, int32_t bits_per_pixel)
{
    // Rounds the bits of a line up to whole 32-bit words: 37 pixels at 1 bit give 68 / 32 = 2
    // words, so 8 bytes; 3 pixels at 24 bits give 103 / 32 = 3 words, so 12 bytes.
    return 4 * ((width * bits_per_pixel + 31) / 32);
}

raw_record bitmap_record(int32_t width, int32_t height, int32_t bits_per_pixel,
                         int32_t line_order)
{
    // Starts as all fill bytes, so the palette count and colours used need explicit zeros;
    // otherwise both would read as 0xA5A5A5A5.
    raw_record bitmap(bitmap_record_size, kernel_owned);
    bitmap.put32(offsetof(bitmap_info, palette_count), 0);
    bitmap.put32(bitmap_colours_used, 0);
    bitmap.put32(bitmap_width, uint32_t(width));
    bitmap.put32(bitmap_height, uint32_t(height));
    bitmap.put32(bitmap_bits_per_pixel, uint32_t(bits_per_pixel));
    bitmap.put32(bitmap_bytes_per_line, uint32_t(stride_of(width, bits_per_pixel)));
    bitmap.put32(bitmap_line_order, uint32_t(line_order));
    return bitmap;
}

load_outcome load_file(const std::wstring &file, int32_t width, int32_t height,
                       int32_t bits_per_pixel, int32_t refuse_at,
                       const request_offsets &offsets)
{
    raw_record bitmap = bitmap_record(width, height, bits_per_pixel);
    raw_record file_info(0x008);
    file_info.put32(file_info_format_id, format_abic);
    raw_record options(0x020, kernel_owned);
    // A zero offset leaves the flag clear, while an offset of 16, say, sets 0x400 and stores 16 in
    // the field below.
    options.put32(load_options_flags, offsets.start_offset ? load_option_start_offset : 0);
    options.put32(load_options_start_offset, offsets.start_offset);
    load_state state{file_info.address(), bitmap.address(), stride_of(width, bits_per_pixel),
                     refuse_at, {}, true};
    // The request stores bare addresses of the locals above and of the file name's characters, so
    // all of them must stay alive and unmoved until the module returns.
    raw_record request(load_request_size, kernel_owned);
    request.put_pointer(load_file_name, file.c_str());
    request.put_pointer(load_bitmap, bitmap.address());
    request.put_pointer(load_row_callback, code_address(collect_row));
    request.put_pointer(load_user_data, &state);
    request.put_pointer(load_file_info, file_info.address());
    request.put_pointer(load_options_pointer, options.address());
    request.put32(load_extra_offset_flag, offsets.extra_offset ? 1 : 0);
    request.put32(load_extra_offset, offsets.extra_offset);

    active_load = &state;
    load_outcome out{};
    out.result = module().load(request.address());
    active_load = nullptr;
    out.lines = std::move(state.lines);
    out.arguments_as_given = state.arguments_as_given;
    // Read after the call, because the colour count and palette are picked up from the bitmap
    // record as the load left it.
    out.colours_used = bitmap.get32(bitmap_colours_used);
    int32_t count = bitmap.get32(offsetof(bitmap_info, palette_count));
    // The count comes out of the record, so it is capped at the palette's capacity, and a zero or
    // negative count yields an empty palette. Entry 3 is read 12 bytes past the palette's start.
    for (int32_t i = 0; i < count && i < KERNEL_PALETTE_MAX; i++)
        out.palette.push_back(
            uint32_t(bitmap.get32(offsetof(bitmap_info, palette) + 4 * size_t(i))));
    return out;
}

save_outcome save_file(const std::wstring &file, const row_source &source,
                       const request_offsets &offsets)
{
    raw_record bitmap = bitmap_record(source.width, source.height, source.bits_per_pixel,
                                      int32_t(source.line_order));
    save_state state;
    state.source = &source;
    state.bitmap = bitmap.address();
    const int32_t bytes_per_line = stride_of(source.width, source.bits_per_pixel);
    // The info record uses the same offsets as the bitmap record for these fields. Bytes per line,
    // at 0x018, takes up its last four bytes, and what is not set here keeps the fill pattern.
    state.info.put32(bitmap_width, uint32_t(source.width));
    state.info.put32(bitmap_height, uint32_t(source.height));
    state.info.put32(bitmap_bytes_per_line, uint32_t(bytes_per_line));
    state.record.data[row_record_zero_brightness] = source.zero_brightness;
    state.line_buffer.assign(size_t(bytes_per_line), 0);

    raw_record options(save_options_size, kernel_owned);
    options.put32(save_options_flags, offsets.output_offset ? save_option_output_offset : 0);
    options.put32(save_options_output_offset, offsets.output_offset);
    raw_record request(save_request_size, kernel_owned);
    request.put_pointer(save_file_name, file.c_str());
    request.put_pointer(save_bitmap, bitmap.address());
    request.put32(save_bits_per_pixel, uint32_t(source.bits_per_pixel));
    request.put_pointer(save_user_data, &user_data_before);
    // The state's own address serves as the first pass-through value, so the callbacks can compare
    // it with active_save.
    request.put_pointer(save_pass_through_1, &state);
    request.put_pointer(save_pass_through_2, &pass_through_2);
    request.put_pointer(save_options_pointer, options.address());
    request.put_pointer(save_open_rows, code_address(open_rows));
    request.put_pointer(save_close_rows, code_address(close_rows));
    request.put_pointer(save_get_row, code_address(get_row));

    active_save = &state;
    save_outcome out{};
    out.result = module().save(request.address());
    active_save = nullptr;
    out.indices_asked = std::move(state.indices_asked);
    out.opens = state.opens;
    out.closes = state.closes;
    // Besides the callbacks' own checks, the request's user data field must end up holding the
    // address open_rows supplied. If user_data_before is still there, the result is false even
    // when no callback saw a mismatch.
    out.arguments_as_given = state.arguments_as_given &&
                             request.get32(save_user_data) ==
                                 int32_t(reinterpret_cast<uintptr_t>(&user_data_after));
    return out;
}

// Keeps the order of delivery and does not sort by line_index, so a bottom-up delivery gives
// bottom-up rows.
std::vector<bytes> rows_of(const load_outcome &outcome)
{
    std::vector<bytes> rows;
    for (const auto &line : outcome.lines)
        rows.push_back(line.row);
    return rows;
}
