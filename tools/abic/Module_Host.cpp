/*
 * Drives the module's load and save entry points by filling in a zeroed request with pointers to
 * local structures and callbacks. In a load, the module pushes lines into gather_line, which
 * copies them into a raster already sized by module_load. In a save, the module pulls lines
 * through open_lines, get_line and close_lines, which share one line_source passed as a user
 * pointer. All the structures live on the caller's stack, so they last just as long as the call.
 * Result codes come back as numbers, and module_result_text puts them into words.
 */
#include "Module_Host.h"

#include "Abic_Filter.h"

#include <cstring>
#include <vector>

namespace {

// A load's lines arrive one at a time, top line first; each is copied into
// its place in the raster.
struct line_gatherer {
    abic_raster *raster;
    // Doubles as the index the next line must have, since lines count up from 0.
    int32_t lines_seen;
    // Set when a line fails a check and not cleared again, so module_load can tell a refused line
    // from a load the module ended itself.
    bool out_of_order;
};

int32_t KERNEL_CALL gather_line(file_info *, bitmap_info *bitmap, uint8_t *row, int32_t,
                                int32_t line_index, int32_t line_count, void *user_data)
{
    auto *gatherer = static_cast<line_gatherer *>(user_data);
    abic_raster &raster = *gatherer->raster;
    if (line_index != gatherer->lines_seen || line_index >= raster.height || line_count != 1 ||
        bitmap->bytes_per_line != raster.stride) {
        gatherer->out_of_order = true;
        return 0;  // stop the load
    }
    std::memcpy(raster.line(line_index), row, static_cast<size_t>(raster.stride));
    gatherer->lines_seen++;
    return 1;
}

// A save's row source: the raster's lines, already in the file's sense (a
// set bit is black), so the record says that 0 is the bright value and the
// module leaves the lines as they are.
struct line_source {
    const abic_raster *raster;
    row_source_info info;
    row_source_record record;
    // One line of raster.stride bytes. open_lines hands it to the module and get_line accepts no
    // other buffer, so the size of the copy is known to fit.
    std::vector<uint8_t> line_buffer;
};

constexpr uint8_t zero_is_white = 255;

int32_t KERNEL_CALL open_lines(bitmap_info *, row_source_info **info, int32_t bits_per_pixel,
                               void **, uint8_t **line_buffer, int32_t, void *pass_through_1,
                               void *, row_source_record **record)
{
    auto *source = static_cast<line_source *>(pass_through_1);
    // The lines are passed on unconverted, so a request for a depth other than the raster's own is
    // refused.
    if (bits_per_pixel != source->raster->depth)
        return 0;
    *info = &source->info;
    *line_buffer = source->line_buffer.data();
    *record = &source->record;
    return 1;
}

int32_t KERNEL_CALL get_line(bitmap_info *, row_source_info *, uint8_t *line_buffer,
                             int32_t line_index, int32_t line_count, void *,
                             void *pass_through_1, void *, row_source_record *)
{
    auto *source = static_cast<line_source *>(pass_through_1);
    const abic_raster &raster = *source->raster;
    // Unlike a load, a save may ask for lines in any order or more than once; each request is
    // answered from the raster by its index, one line at a time.
    if (line_index < 0 || line_index >= raster.height || line_count != 1 ||
        line_buffer != source->line_buffer.data())
        return 0;
    std::memcpy(line_buffer, raster.line(line_index), static_cast<size_t>(raster.stride));
    return 1;
}

int32_t KERNEL_CALL close_lines(bitmap_info *, row_source_info **info, void **,
                                uint8_t **line_buffer, row_source_record **record)
{
    // Everything belongs to the line_source, which outlives the save.
    *info = nullptr;
    *line_buffer = nullptr;
    *record = nullptr;
    return 1;
}

}  // namespace

int32_t module_load(const std::string &path, int32_t width, int32_t height, int32_t depth,
                    abic_raster &raster)
{
    // Must come first: the resize gives the raster the stride that the bitmap record and the
    // checks in gather_line use.
    abic_raster_resize(raster, width, height, depth);

    bitmap_info bitmap{};
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits_per_pixel = depth;
    bitmap.bytes_per_line = raster.stride;
    file_info file{};
    file.format_id = KERNEL_FORMAT_ABIC_1;
    load_options options{};
    line_gatherer gatherer{&raster, 0, false};

    // The request is large and mostly the kernel's own; zero it whole.
    std::vector<uint8_t> request_bytes(sizeof(load_request), 0);
    auto *request = reinterpret_cast<load_request *>(request_bytes.data());
    request->file_name = path.c_str();
    request->bitmap = &bitmap;
    request->on_row = gather_line;
    request->user_data = &gatherer;
    request->file = &file;
    request->options = &options;

    int32_t rc = fltLoad(request);
    // A load that skipped or repeated a line is no image, whatever it says.
    if (gatherer.out_of_order || (rc == RC_OK && gatherer.lines_seen != height))
        rc = RC_READ_FAILED;
    return rc;
}

int32_t module_save(const std::string &path, const abic_raster &raster)
{
    line_source source{&raster, {}, {}, std::vector<uint8_t>(raster.stride)};
    source.info.width = raster.width;
    source.info.height = raster.height;
    source.info.bytes_per_line = raster.stride;
    std::memset(&source.record, 0, sizeof source.record);
    source.record.zero_brightness = zero_is_white;

    bitmap_info bitmap{};
    bitmap.width = raster.width;
    bitmap.height = raster.height;
    bitmap.bits_per_pixel = raster.depth;
    bitmap.bytes_per_line = raster.stride;
    bitmap.line_order = 0;  // top line first
    save_options options{};

    std::vector<uint8_t> request_bytes(sizeof(save_request), 0);
    auto *request = reinterpret_cast<save_request *>(request_bytes.data());
    request->file_name = path.c_str();
    request->bitmap = &bitmap;
    request->bits_per_pixel = raster.depth;
    // Comes back as pass_through_1 in open_lines and get_line, which is how they find the raster
    // and the buffer.
    request->pass_through_1 = &source;
    request->open_rows = open_lines;
    request->close_rows = close_lines;
    request->get_row = get_line;
    save_request_set_options(request, &options);
    return fltSave(request);
}

std::string module_result_text(int32_t rc)
{
    const char *words;
    switch (rc) {
    case RC_NO_MEMORY: words = "out of memory"; break;
    case RC_SEEK_FAILED: words = "the output file could not be positioned"; break;
    case RC_WRITE_FAILED: words = "the output file could not be written whole"; break;
    case RC_READ_FAILED: words = "the file is empty or could not be read whole"; break;
    case RC_NO_FILE_NAME: words = "no file was named"; break;
    case RC_BAD_FORMAT: words = "the module does not handle this format"; break;
    case RC_OPEN_FAILED: words = "the file could not be opened"; break;
    case RC_CREATE_FAILED: words = "the output file could not be created"; break;
    case RC_BAD_BITS_PER_PIXEL: words = "the depth is neither 1 nor 4"; break;
    case RC_OK: words = "success"; break;
    // Returns at once, so past the switch words has been set. An unlisted code is given as its
    // bare number.
    default: return "the module failed with result " + std::to_string(rc);
    }
    return std::string(words) + " (" + kova_result_name(rc) + ")";
}
