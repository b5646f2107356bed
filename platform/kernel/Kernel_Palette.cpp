// Palettes of the stand-in kernel, kept in the bitmap's own record so that
// a host reads back what a load set up (bitmap_info.palette_count and
// bitmap_info.palette).
#include "Kernel_Call_Log.h"
#include "Kernel_Faults.h"
#include "Kernel_Records.h"

namespace {

int32_t store_palette(bitmap_info *info, const uint32_t *colours, int32_t count)
{
    if (kernel_fault_now(KERNEL_FAULT_PALETTE) || !info || count < 0 ||
        count > KERNEL_PALETTE_MAX || (!colours && count > 0))
        return KERNEL_PALETTE_FAILURE;
    for (int32_t i = 0; i < count; i++)
        info->palette[i] = colours[i];
    info->palette_count = count;
    return 1;
}

// The kernel's own palette for a count of colours: an even grey ramp from
// black at index 0 to white at the last index.
int32_t ramp_palette(bitmap_info *info)
{
    if (kernel_fault_now(KERNEL_FAULT_PALETTE) || !info || info->colours_used < 2 ||
        info->colours_used > KERNEL_PALETTE_MAX)
        return KERNEL_PALETTE_FAILURE;
    const int32_t count = info->colours_used;
    for (int32_t i = 0; i < count; i++) {
        uint32_t level = static_cast<uint32_t>(i * 255 / (count - 1));
        info->palette[i] = level << 16 | level << 8 | level;
    }
    info->palette_count = count;
    return 1;
}

}  // namespace

extern "C" {

int32_t KERNEL_CALL kernel_set_palette(bitmap_info *info, const uint32_t *colours,
                                       int32_t count)
{
    int32_t rc = store_palette(info, colours, count);
    kernel_log_call(KERNEL_OP_SET_PALETTE, count, 0, 0, rc);
    return rc;
}

int32_t KERNEL_CALL kernel_prepare_palette(bitmap_info *info)
{
    int32_t rc = ramp_palette(info);
    kernel_log_call(KERNEL_OP_PREPARE_PALETTE, info ? info->colours_used : 0, 0, 0, rc);
    return rc;
}

}  // extern "C"
