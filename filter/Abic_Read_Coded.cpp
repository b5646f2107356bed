// Reading an ABIC file for a load: the file is the coded string and
// nothing else, read whole from position 0 and decoded in one call.
#include "Abic_Read_Coded.h"

#include "Abic_Filter_Support.h"

namespace {

constexpr int64_t largest_count = 0x7FFFFFFF;

// A seek result some kernels give for any end beyond what they can tell.
constexpr int64_t clamped_position = 0x7FFFFFFF;

// Reads the whole open file into a new kernel buffer (*coded, *count).
int32_t read_open_file(int32_t handle, uint8_t **coded, int32_t *count)
{
    int64_t size = 0;
    if (flt_file_size(handle, &size) != RC_OK)
        return RC_READ_FAILED;
    kernel_seek(handle, 0, KERNEL_SEEK_SET);
    // A size beyond a signed 32-bit count cannot be read in one call, and
    // taking a buffer of its low 32 bits would only read part of the file.
    if (size < 1 || size > largest_count)
        return RC_READ_FAILED;
    const int32_t n = static_cast<int32_t>(size);
    auto *buffer =
        static_cast<uint8_t *>(kernel_alloc(n, KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
    if (!buffer)
        return RC_NO_MEMORY;
    if (kernel_read(handle, buffer, n) != n) {
        kernel_free(buffer, __LINE__, abic_source_path);
        return RC_READ_FAILED;
    }
    *coded = buffer;
    *count = n;
    return RC_OK;
}

// Opens the file on a handle of its own, reads it whole and closes it
// again before any decoding starts.
int32_t read_file(const kernel_path_char *file_name, uint8_t **coded, int32_t *count)
{
    const int32_t handle = kernel_open(file_name, KERNEL_OPEN_READ, KERNEL_PERMIT_READ);
    if (handle == flt_no_handle)
        return RC_OPEN_FAILED;
    const int32_t rc = read_open_file(handle, coded, count);
    kernel_close(handle);
    return rc;
}

}  // namespace

int32_t flt_read_coded(const load_request *request, uint8_t **decoded)
{
    uint8_t *coded = nullptr;
    int32_t count = 0;
    int32_t rc = read_file(request->file_name, &coded, &count);
    if (rc != RC_OK)
        return rc;
    const bitmap_info *bitmap = request->bitmap;
    rc = Kova_DecodeABIC(coded, count, decoded, flt_line_align, bitmap->width, bitmap->height,
                         bitmap->bits_per_pixel == 1 ? 1 : 0);
    kernel_free(coded, __LINE__, abic_source_path);
    return rc;
}

int32_t flt_file_size(int32_t handle, int64_t *size)
{
    const int64_t remembered = kernel_seek(handle, 0, KERNEL_SEEK_CUR);
    *size = kernel_seek(handle, 0, KERNEL_SEEK_END);
    // A failed seek is no size at all.
    if (*size < 0)
        return RC_READ_FAILED;
    if (*size == clamped_position) {
        // This answer may be a kernel's clamp of a larger end rather than
        // the size: confirm it by stepping back over the last byte,
        // reading it and asking for the position after it. A file that
        // still answers 0x7FFFFFFF is not loaded.
        *size = 0;
        if (kernel_seek(handle, -1, KERNEL_SEEK_CUR) <= 0)
            return RC_READ_FAILED;
        uint8_t last = 0;
        if (kernel_read(handle, &last, 1) != 1)
            return RC_READ_FAILED;
        const int64_t position = kernel_seek(handle, 0, KERNEL_SEEK_CUR);
        if (position <= 0)
            return RC_READ_FAILED;
        if (position == clamped_position)
            return RC_READ_FAILED;
        *size = position;
    } else if (*size == 0) {
        return RC_READ_FAILED;
    }
    kernel_seek(handle, remembered, KERNEL_SEEK_SET);
    return RC_OK;
}
