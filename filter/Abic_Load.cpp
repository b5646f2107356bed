// fltLoad: the kernel's load of an ABIC file. The file holds no header, so
// the request's bitmap info says what the coded string holds; the decoded
// lines go to the kernel's row callback one at a time, top line first.
#include "Abic_Filter.h"
#include "Abic_Filter_Support.h"
#include "Abic_Read_Coded.h"

namespace {

constexpr uint32_t bilevel_palette[2] = {KERNEL_COLOUR_WHITE, KERNEL_COLOUR_BLACK};

bool is_abic_format(int32_t format_id)
{
    return format_id == KERNEL_FORMAT_ABIC_1 || format_id == KERNEL_FORMAT_ABIC_2;
}

// Two colours, white for 0, at 1 bit per pixel; the kernel's own 16-colour
// palette otherwise. 1, or the kernel's failure result.
int32_t set_up_palette(bitmap_info *bitmap)
{
    if (bitmap->bits_per_pixel == 1) {
        bitmap->colours_used = 2;
        return kernel_set_palette(bitmap, bilevel_palette, 2);
    }
    bitmap->colours_used = 16;
    return kernel_prepare_palette(bitmap);
}

// Where the kernel wants the file's data to begin. The coded string is
// always read from position 0, so this only positions the held handle.
uint32_t start_offset(const load_request *request)
{
    uint32_t offset = 0;
    const load_options *options = request->options;
    if (options && (options->flags & LOAD_OPTION_START_OFFSET))
        offset = options->start_offset;
    if (request->extra_offset_flag)
        offset += request->extra_offset;
    return offset;
}

int32_t row_flags(int32_t index, int32_t height)
{
    int32_t flags = ROW_FLAGS_ALWAYS;
    if (index == 0)
        flags |= ROW_FLAG_FIRST;
    if (index == height - 1)
        flags |= ROW_FLAG_LAST;
    return flags;
}

// Hands the decoded lines to the row callback until it refuses one. The
// last callback result, or RC_OK when there was no line.
int32_t deliver_lines(const load_request *request, const uint8_t *decoded, uint8_t *row)
{
    bitmap_info *bitmap = request->bitmap;
    const int32_t height = bitmap->height;
    const int32_t bytes_per_line = bitmap->bytes_per_line;
    int32_t result = RC_OK;
    for (int32_t i = 0; i < height; i++) {
        kernel_copy(row, decoded + int64_t{i} * bytes_per_line, bytes_per_line);
        result = request->on_row(request->file, bitmap, row, row_flags(i, height), i, 1,
                                 request->user_data);
        if (result != 1)
            break;
        kernel_fill(row, 0, bytes_per_line);
    }
    return result;
}

// The load once the file is open on the held handle.
int32_t load_held(const load_request *request, int32_t held)
{
    bitmap_info *bitmap = request->bitmap;
    auto *row = static_cast<uint8_t *>(
        kernel_alloc(bitmap->bytes_per_line, KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
    if (!row)
        return RC_NO_MEMORY;
    int32_t rc = set_up_palette(bitmap);
    if (rc == 1) {
        uint8_t *decoded = nullptr;
        rc = flt_read_coded(request, &decoded);
        if (rc == RC_OK) {
            kernel_seek(held, int64_t{start_offset(request)}, KERNEL_SEEK_SET);
            rc = deliver_lines(request, decoded, row);
        }
        flt_release_block(decoded);
    }
    kernel_free(row, __LINE__, abic_source_path);
    return rc;
}

}  // namespace

extern "C" KOVA_API int32_t KOVA_CALL fltLoad(load_request *request)
{
    if (!is_abic_format(request->file->format_id))
        return RC_BAD_FORMAT;
    if (!request->file_name)
        return RC_NO_FILE_NAME;
    // Every line is copied out of the decoded raster at bytes-per-line
    // steps, so the request's lines must be exactly the codec's, or the
    // copies would run past the raster.
    const bitmap_info *bitmap = request->bitmap;
    const int32_t stride = flt_codec_stride(bitmap->width, bitmap->bits_per_pixel);
    if (stride < 1 || bitmap->bytes_per_line != stride)
        return RC_BAD_BITS_PER_PIXEL;

    const int32_t held = kernel_open(request->file_name, KERNEL_OPEN_READ, KERNEL_PERMIT_READ);
    if (held == flt_no_handle)
        return RC_OPEN_FAILED;
    const int32_t rc = load_held(request, held);
    kernel_close(held);
    return rc;
}
