// Rasters for the codec tests and the calls that code them through the
// exported functions. Free of any test framework, so that the 32-bit
// Windows test program (tests/windows) builds the same cases as the host's
// GoogleTest suites.
#ifndef KOVA_CODEC_RASTERS_H
#define KOVA_CODEC_RASTERS_H

#include "Kova_ABIC.h"

#include <cstdint>
#include <random>
#include <vector>

using bytes = std::vector<uint8_t>;

inline int32_t stride_of(int32_t width, int32_t bits, int32_t align = 4)
{
    int64_t unit = 8 * int64_t{align};
    return static_cast<int32_t>(align * ((unit + int64_t{width} * bits - 1) / unit));
}

inline int pixel(const uint8_t *line, int x) { return (line[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_pixel(uint8_t *line, int x) { line[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

inline void release(uint8_t *block)
{
    if (block) {
        HGLOBAL h = GlobalHandle(block);
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

// Encodes and returns the coded string (empty on failure, rc in *rc).
inline bytes encode(const bytes &raster, int32_t width, int32_t height, int32_t bilevel = 1,
                    int32_t align = 4, int32_t *rc_out = nullptr)
{
    uint8_t *coded = nullptr;
    int32_t size = -1;
    int32_t rc = Kova_EncodeABIC(raster.data(), align, width, height, &coded, &size, bilevel);
    if (rc_out)
        *rc_out = rc;
    bytes out;
    if (rc == RC_OK)
        out.assign(coded, coded + size);
    release(coded);
    return out;
}

// Decodes into a raster of the result block's size (empty on failure).
inline bytes decode(const bytes &coded, int32_t width, int32_t height, int32_t bilevel = 1,
                    int32_t align = 4, int32_t *rc_out = nullptr)
{
    uint8_t *raster = nullptr;
    int32_t rc = Kova_DecodeABIC(coded.data(), static_cast<int32_t>(coded.size()), &raster,
                                 align, width, height, bilevel);
    if (rc_out)
        *rc_out = rc;
    bytes out;
    if (rc == RC_OK) {
        size_t size = GlobalSize(GlobalHandle(raster));
        out.assign(raster, raster + size);
    }
    release(raster);
    return out;
}

// Pseudo-random image content of a few kinds, with random row padding so
// that a test also shows the padding is never coded.
enum class pattern { all_0, all_1, sparse, noise, text_runs };

inline bytes make_bilevel(pattern kind, int32_t width, int32_t height, int32_t align,
                          uint32_t seed)
{
    std::mt19937 rng(seed);
    int32_t stride = stride_of(width, 1, align);
    bytes raster(size_t(stride) * height);
    for (auto &b : raster)
        b = uint8_t(rng());  // padding keeps this noise
    for (int32_t r = 0; r < height; r++) {
        uint8_t *line = &raster[size_t(r) * stride];
        int run_left = 0, run_value = 0;
        for (int32_t x = 0; x < width; x++) {
            int v = 0;
            switch (kind) {
            case pattern::all_0: v = 0; break;
            case pattern::all_1: v = 1; break;
            case pattern::sparse: v = rng() % 61 == 0; break;
            case pattern::noise: v = rng() & 1; break;
            case pattern::text_runs:
                if (run_left == 0) {
                    run_value ^= 1;
                    run_left = 1 + int(rng() % (run_value ? 6 : 20));
                }
                run_left--;
                v = run_value;
                break;
            }
            uint8_t mask = uint8_t(0x80 >> (x & 7));
            line[x >> 3] = v ? uint8_t(line[x >> 3] | mask) : uint8_t(line[x >> 3] & ~mask);
        }
    }
    return raster;
}

// The raster with its row padding cleared, as the decoder delivers it.
inline bytes without_padding(bytes raster, int32_t width, int32_t height, int32_t bits,
                             int32_t align)
{
    int32_t stride = stride_of(width, bits, align);
    int64_t used = int64_t{width} * bits;
    for (int32_t r = 0; r < height; r++)
        for (int64_t bit = used; bit < int64_t{stride} * 8; bit++)
            raster[size_t(r) * stride + size_t(bit >> 3)] &= uint8_t(~(0x80 >> (bit & 7)));
    return raster;
}

#endif
