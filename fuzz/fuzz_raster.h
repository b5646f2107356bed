// Packed rasters and result blocks as the fuzz targets check them.
#ifndef KOVA_FUZZ_RASTER_H
#define KOVA_FUZZ_RASTER_H

#include "Kova_ABIC.h"
#include "Kova_Global_Memory_Control.h"
#include "Kova_Kernel_Control.h"

#include <cstdint>
#include <cstring>
#include <vector>

using fuzz_bytes = std::vector<uint8_t>;

// The line stride of the packed raster layout, in 64 bits.
inline int64_t fuzz_stride(int32_t align, int32_t width, int32_t bits)
{
    int64_t unit = 8 * int64_t{align};
    return align * ((unit + int64_t{width} * bits - 1) / unit);
}

// Bytes of a line that hold pixels.
inline int64_t fuzz_used_bytes(int32_t width, int32_t bits) { return (int64_t{width} * bits + 7) / 8; }

inline void fuzz_release(uint8_t *block)
{
    if (block) {
        HGLOBAL handle = GlobalHandle(block);
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
}

inline bool fuzz_nothing_live()
{
    return kernel_control_live_blocks() == 0 && global_memory_live_blocks() == 0;
}

// Every bit of every line past the last pixel is 0.
inline bool fuzz_padding_is_zero(const uint8_t *raster, int32_t height, int64_t stride,
                                 int32_t width, int32_t bits)
{
    const int64_t used_bits = int64_t{width} * bits;
    for (int32_t r = 0; r < height; r++) {
        const uint8_t *line = raster + r * stride;
        if (used_bits % 8 != 0 && (line[used_bits / 8] & (0xFF >> (used_bits % 8))) != 0)
            return false;
        for (int64_t i = fuzz_used_bytes(width, bits); i < stride; i++)
            if (line[i] != 0)
                return false;
    }
    return true;
}

// The same pixels at another stride, padding cleared.
inline fuzz_bytes fuzz_repack(const uint8_t *raster, int32_t height, int64_t from_stride,
                              int64_t to_stride, int32_t width, int32_t bits)
{
    fuzz_bytes out(static_cast<size_t>(height * to_stride), 0);
    const int64_t used = fuzz_used_bytes(width, bits);
    const int64_t used_bits = int64_t{width} * bits;
    for (int32_t r = 0; r < height; r++) {
        uint8_t *line = &out[static_cast<size_t>(r * to_stride)];
        std::memcpy(line, raster + r * from_stride, static_cast<size_t>(used));
        if (used_bits % 8 != 0)
            line[used - 1] &= static_cast<uint8_t>(0xFF00 >> (used_bits % 8));
    }
    return out;
}

#endif
