// fltSave: the kernel's save as an ABIC file. The lines come from a row
// source that the kernel opens for the filter; they are fetched into one
// raster, coded in one run, and the coded string is written at the start
// of the file, which is never truncated.
#include "Abic_Filter.h"
#include "Abic_Filter_Support.h"

namespace {

constexpr int64_t largest_count = 0x7FFFFFFF;

// The filter's side of one row source: what the open stored, whether the
// source has been closed yet (it is closed exactly once), and the lines'
// geometry as checked, which the fetch and the encoder keep to whatever
// the row source does to its info meanwhile.
struct row_source {
    row_source_info *info;
    void *user_data;
    uint8_t *line;
    row_source_record *record;
    bool open;
    int32_t width, height, bytes_per_line;
};

void close_row_source(const save_request *request, row_source *source)
{
    if (!source->open)
        return;
    source->open = false;
    request->close_rows(request->bitmap, &source->info, &source->user_data, &source->line,
                        &source->record);
}

// The encoder reads the row source's height in lines of the codec's
// stride out of a raster of the bitmap's height in lines of the source's
// length; a source that breaks this would have it read past the raster.
// RC_OK, or the code of the refusal.
int32_t check_row_source(const save_request *request, row_source *source)
{
    const row_source_info *info = source->info;
    const int32_t stride = flt_codec_stride(info->width, request->bits_per_pixel);
    if (stride < 1 || info->bytes_per_line != stride)
        return RC_BAD_BITS_PER_PIXEL;
    if (info->height > request->bitmap->height)
        return RC_NO_MEMORY;
    source->width = info->width;
    source->height = info->height;
    source->bytes_per_line = stride;
    return RC_OK;
}

// Lines fetched at 1 bit per pixel whose 0 is the dark value are turned
// round, so that the file always holds 0 for white. Asked after each
// fetch: the record is the row source's, which may set it as it goes.
bool needs_inversion(const save_request *request, const row_source *source)
{
    return request->bits_per_pixel == 1 &&
           source->record->zero_brightness < ROW_SOURCE_DARK_ZERO_BELOW;
}

// Fetches the bitmap's lines, in the order its line order asks for, into
// the raster one after the other. 1, or the first failing fetch's result.
int32_t fetch_lines(const save_request *request, row_source *source, uint8_t *raster)
{
    const int32_t height = request->bitmap->height;
    const bool bottom_up = request->bitmap->line_order == BITMAP_LINE_ORDER_BOTTOM_UP;
    const int32_t bytes_per_line = source->bytes_per_line;
    uint8_t *at = raster;
    for (int32_t n = 0; n < height; n++) {
        const int32_t index = bottom_up ? height - 1 - n : n;
        const int32_t rc =
            request->get_row(request->bitmap, source->info, source->line, index, 1,
                             request->user_data, request->pass_through_1,
                             request->pass_through_2, source->record);
        if (rc != 1)
            return rc;
        if (needs_inversion(request, source))
            for (int32_t i = 0; i < bytes_per_line; i++)
                source->line[i] = static_cast<uint8_t>(source->line[i] ^ 0xFF);
        kernel_copy(at, source->line, bytes_per_line);
        at += bytes_per_line;
    }
    return 1;
}

// Fetches and codes the image. On RC_OK *coded and *coded_size hold the
// encoder's block. The row source is closed before this returns.
int32_t code_image(const save_request *request, row_source *source, uint8_t **coded,
                   int32_t *coded_size)
{
    const int64_t raster_size = int64_t{request->bitmap->height} * source->bytes_per_line;
    if (raster_size < 0 || raster_size > largest_count)
        return RC_NO_MEMORY;
    auto *raster = static_cast<uint8_t *>(kernel_alloc(
        static_cast<int32_t>(raster_size), KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
    if (!raster)
        return RC_NO_MEMORY;
    int32_t rc = fetch_lines(request, source, raster);
    if (rc == 1)
        rc = Kova_EncodeABIC(raster, flt_line_align, source->width, source->height,
                             coded, coded_size, request->bits_per_pixel == 1 ? 1 : 0);
    close_row_source(request, source);
    kernel_free(raster, __LINE__, abic_source_path);
    return rc;
}

// The save once the file is open.
int32_t save_to_file(const save_request *request, row_source *source, int32_t handle)
{
    // Where the kernel asked the output to go; the coded string is always
    // written from position 0 all the same.
    const save_options *options = save_request_options(request);
    if (options && (options->flags & SAVE_OPTION_OUTPUT_OFFSET))
        kernel_seek(handle, int64_t{options->output_offset}, KERNEL_SEEK_SET);
    if (kernel_seek(handle, 0, KERNEL_SEEK_SET) == -1)
        return RC_SEEK_FAILED;

    uint8_t *coded = nullptr;
    int32_t coded_size = 0;
    int32_t rc = code_image(request, source, &coded, &coded_size);
    if (rc == RC_OK && coded && kernel_write(handle, coded, coded_size) != coded_size)
        rc = RC_WRITE_FAILED;
    flt_release_block(coded);
    return rc;
}

}  // namespace

extern "C" KOVA_API int32_t KOVA_CALL fltSave(save_request *request)
{
    const int32_t bits = request->bits_per_pixel;
    if (bits != 1 && bits != 4)
        return RC_BAD_BITS_PER_PIXEL;

    row_source source{nullptr, request->user_data, nullptr, nullptr, true, 0, 0, 0};
    int32_t rc = request->open_rows(request->bitmap, &source.info, bits, &source.user_data,
                                    &source.line, 1, request->pass_through_1,
                                    request->pass_through_2, &source.record);
    request->user_data = source.user_data;
    if (rc >= 1)
        rc = check_row_source(request, &source);
    if (rc == RC_OK) {
        const kernel_path_char *name = request->file_name;
        const int32_t handle = kernel_open(name, KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE,
                                           KERNEL_PERMIT_WRITE);
        if (handle == flt_no_handle) {
            rc = RC_CREATE_FAILED;
        } else {
            rc = save_to_file(request, &source, handle);
            close_row_source(request, &source);
            kernel_close(handle);
        }
    }
    close_row_source(request, &source);
    return rc;
}
