// The codec and the size probe as the web page calls them from JavaScript:
// images one byte per pixel, row by row (0/1 at depth 1, 1 black; 0..15 at
// depth 4, 0 black), coded strings as plain bytes. The module's own entry
// points do the work; this layer only packs and unpacks, and hands the
// module's global blocks back as soon as their bytes are copied out.
//
// Everything here runs on one thread per WebAssembly instance (the page's
// and the worker's each have their own), so the decoder's once-per-process
// message flag can be read and reset around a decode: that is how the page
// learns that a string ran out before the image did.
#include "Kova_ABIC.h"
#include "Abic_Probe.h"
#include "Qcoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN__
#  include <emscripten/emscripten.h>
#  define WEB_API EMSCRIPTEN_KEEPALIVE
#else
#  define WEB_API
#endif

// Result codes of this layer beside the module's.
#define WEB_BAD_PIXEL (-100)   // a pixel value above 1 (depth 1) or 15 (depth 4)
#define WEB_BAD_DEPTH (-101)   // depth neither 1 nor 4

namespace {

void release(uint8_t *block)
{
    if (!block)
        return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// The eight pixels of a bi-level byte, one byte each, first pixel first.
struct eight_pixels {
    uint8_t pixel[8];
};
constexpr eight_pixels unpacked(unsigned v)
{
    eight_pixels e{};
    for (int k = 0; k < 8; k++)
        e.pixel[k] = static_cast<uint8_t>((v >> (7 - k)) & 1);
    return e;
}
struct unpack_table {
    eight_pixels entry[256];
    constexpr unpack_table() : entry{}
    {
        for (unsigned v = 0; v < 256; v++)
            entry[v] = unpacked(v);
    }
    const eight_pixels &operator[](unsigned v) const { return entry[v]; }
};
constexpr unpack_table unpacked_byte;

// Eight pixels of 0 or 1 into one byte, the first in the high bit: the
// multiplication gathers the low bit of every byte of the word into the
// top byte, the first pixel's highest (WebAssembly is little-endian).
uint8_t packed_byte(const uint8_t *in)
{
    uint64_t v;
    std::memcpy(&v, in, 8);
    return static_cast<uint8_t>((v * 0x8040201008040201ull) >> 56);
}

int32_t packed_stride(int32_t width, int32_t depth)
{
    return static_cast<int32_t>((int64_t{width} * depth + 7) / 8);
}

}  // namespace

extern "C" {

// Decodes coded_size bytes into width * height bytes at `pixels`.
// *ran_short is set to 1 when the string ended before the image did (the
// rest decoded as if zero bytes followed), else 0.
WEB_API int32_t abic_web_decode(const uint8_t *coded, int32_t coded_size, int32_t width,
                                int32_t height, int32_t depth, uint8_t *pixels,
                                int32_t *ran_short)
{
    *ran_short = 0;
    if (depth != 1 && depth != 4)
        return WEB_BAD_DEPTH;
    const bool was_reported = qcoder_exhaustion_reported();
    qcoder_set_exhaustion_reported(false);
    uint8_t *raster = nullptr;
    const int32_t rc = Kova_DecodeABIC(coded, coded_size, &raster, 1, width, height, depth == 1);
    *ran_short = qcoder_exhaustion_reported() ? 1 : 0;
    qcoder_set_exhaustion_reported(was_reported || *ran_short);
    if (rc != RC_OK)
        return rc;
    const int32_t stride = packed_stride(width, depth);
    for (int32_t y = 0; y < height; y++) {
        const uint8_t *line = raster + int64_t{y} * stride;
        uint8_t *out = pixels + int64_t{y} * width;
        if (depth == 1) {
            int32_t x = 0;
            for (int32_t b = 0; b < width / 8; b++, x += 8)
                std::memcpy(out + x, &unpacked_byte[line[b]], 8);
            for (; x < width; x++)
                out[x] = static_cast<uint8_t>((line[x >> 3] >> (7 - (x & 7))) & 1);
        } else {
            for (int32_t x = 0; x < width; x++)
                out[x] = static_cast<uint8_t>((line[x >> 1] >> (x & 1 ? 0 : 4)) & 0x0F);
        }
    }
    release(raster);
    return RC_OK;
}

// Codes width * height pixels; on RC_OK *coded is a block of *coded_size
// bytes, the string Kova_EncodeABIC wrote, to be released with
// abic_web_release.
WEB_API int32_t abic_web_encode(const uint8_t *pixels, int32_t width, int32_t height,
                                int32_t depth, uint8_t **coded, int32_t *coded_size)
{
    *coded = nullptr;
    *coded_size = 0;
    if (depth != 1 && depth != 4)
        return WEB_BAD_DEPTH;
    if (width < 1 || height < 1)
        return RC_NO_MEMORY;  // the module's answer to an impossible size
    // Eight pixels at a time: no bit above the depth's may be set.
    const uint64_t above = depth == 1 ? 0xFEFEFEFEFEFEFEFEull : 0xF0F0F0F0F0F0F0F0ull;
    const int64_t count = int64_t{width} * height;
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v;
        std::memcpy(&v, pixels + i, 8);
        if (v & above)
            return WEB_BAD_PIXEL;
    }
    for (; i < count; i++)
        if (pixels[i] & above & 0xFF)
            return WEB_BAD_PIXEL;
    const int32_t stride = packed_stride(width, depth);
    auto *raster = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(stride) * height, 1));
    if (!raster)
        return RC_NO_MEMORY;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t *in = pixels + int64_t{y} * width;
        uint8_t *line = raster + int64_t{y} * stride;
        if (depth == 1) {
            int32_t x = 0;
            for (; x + 8 <= width; x += 8)
                line[x >> 3] = packed_byte(in + x);
            for (; x < width; x++)
                line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | in[x] << (7 - (x & 7)));
        } else {
            for (int32_t x = 0; x < width; x++)
                line[x >> 1] = static_cast<uint8_t>(line[x >> 1] | in[x] << (x & 1 ? 0 : 4));
        }
    }
    const int32_t rc = Kova_EncodeABIC(raster, 1, width, height, coded, coded_size, depth == 1);
    std::free(raster);
    return rc;
}

WEB_API void abic_web_release(uint8_t *block) { release(block); }

// Probes the string; fills out[0..12): best width, height, depth,
// end_signature, runner-up width, height, depth, runner_up_close,
// confidence, depth_known, widths_tried, trailing_bytes.
WEB_API int32_t abic_web_probe(const uint8_t *coded, int32_t coded_size, int32_t max_width,
                               double *out)
{
    abic_probe_result r;
    std::memset(&r, 0, sizeof r);
    const int32_t status = abic_probe(coded, coded_size, max_width, &r);
    const double fields[12] = {double(r.best.width),        double(r.best.height),
                               double(r.best.depth),        double(r.best.end_signature),
                               double(r.runner_up.width),   double(r.runner_up.height),
                               double(r.runner_up.depth),   double(r.runner_up_close),
                               r.confidence,                double(r.depth_known),
                               double(r.widths_tried),      double(r.trailing_bytes)};
    std::memcpy(out, fields, sizeof fields);
    return status;
}

}  // extern "C"
