// What the load and the save share: the line alignment the filter gives
// the codec, the codec's stride at that alignment, and the release of the
// codec's result blocks.
#ifndef KOVA_ABIC_FILTER_SUPPORT_H
#define KOVA_ABIC_FILTER_SUPPORT_H

#include "Abic_Codec.h"
#include "Kova_ABIC.h"

#include <cstdint>

// Lines of the kernel's bitmaps start on 4-byte boundaries.
constexpr int32_t flt_line_align = 4;

// kernel_open's answer when a file could not be opened.
constexpr int32_t flt_no_handle = -1;

// The bytes per line the codec uses for `width` pixels at `bits` per
// pixel (1 or 4), or -1 for any other depth or a width below 1. Lines of
// any other length would not be the lines the codec reads or writes.
inline int32_t flt_codec_stride(int32_t width, int32_t bits)
{
    if (bits != 1 && bits != 4)
        return -1;
    return abic_stride(flt_line_align, width, bits);
}

// Releases a locked global block of the codec through its handle.
inline void flt_release_block(uint8_t *block)
{
    if (!block)
        return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

#endif
