// The ABIC image codec: context template, line and raster drivers, grey
// bit planes, and the two exported codec functions.
//
// The raster is coded as one continuous line: the pixels "above" pixel q
// are simply those about `width` positions earlier, whatever line they lie
// in, and everything before the first pixel reads as 0. Each pixel is coded
// in the context formed by seven earlier pixels:
//
//   ctxt bit  6       5       4     3       2
//             q-w-2   q-w-1   q-w   q-w+1   q-w+2        (line above)
//   ctxt bit                  1     0
//                             q-2   q-1     [q]          (this line)
#include "Abic_Codec.h"
#include "Abic_Fast.h"

#include "Kernel_Services.h"

#include <cstring>

const wchar_t abic_source_path[] = L"Common\\Abic_Codec";

namespace {

constexpr int64_t max_count = 0x7FFFFFFF;

// The template moved one pixel on: bits 1, 3, 4, 5, 6 take the old bits
// 0, 2, 3, 4, 5; bit 0 and bit 2 are then filled with the pixel just coded
// and the pixel under the above cursor.
constexpr int ctxt_shift_mask = 0x3D;

inline int pixel_at(const uint8_t *line, int64_t x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

// A pixel cursor: a byte pointer and a one-bit mask from 0x80 to 0x01.
struct pixel_cursor {
    const uint8_t *byte;
    uint8_t mask;
};

inline void advance(pixel_cursor *c)
{
    c->mask = static_cast<uint8_t>(c->mask >> 1);
    if (c->mask == 0) {
        c->mask = 0x80;
        c->byte++;
    }
}

inline int pixel_under(const pixel_cursor &c) { return (*c.byte & c.mask) != 0; }

// Sizes of one call, all checked to fit in a signed 32-bit count.
struct image_geometry {
    int32_t rows;         // one-bit lines coded: height, or 4 x height for grey
    int32_t stride;       // one-bit line stride
    int32_t size;         // rows x stride: the coded block, or the decoded one
    int32_t grey_stride;  // four-bit line stride (grey only)
    int32_t grey_size;    // height x grey_stride (grey only)
};

bool image_geometry_of(int32_t align, int32_t width, int32_t height, int32_t bilevel,
                       image_geometry *g)
{
    // An image has at least one line: there is no zero-sized block to
    // hand out (Windows cannot lock one either).
    if (height < 1)
        return false;
    int64_t rows = bilevel ? int64_t{height} : 4 * int64_t{height};
    int32_t stride = abic_stride(align, width, 1);
    if (rows > max_count || stride < 0 || rows * stride > max_count)
        return false;
    g->rows = static_cast<int32_t>(rows);
    g->stride = stride;
    g->size = static_cast<int32_t>(rows * stride);
    g->grey_stride = 0;
    g->grey_size = 0;
    if (!bilevel) {
        int32_t grey_stride = abic_stride(align, width, 4);
        if (grey_stride < 0 || int64_t{height} * grey_stride > max_count)
            return false;
        g->grey_stride = grey_stride;
        g->grey_size = height * grey_stride;
    }
    return true;
}

void fresh_contexts(Qcoder_Context *contexts)
{
    for (int i = 0; i < abic_context_count; i++)
        contexts[i] = Qcoder_Context{0, 0};
}

// Releases a locked global block through its handle.
void release_block(uint8_t *block)
{
    if (!block)
        return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// Grows the locked movable block behind out->data to hold `needed` bytes
// (or as many as a signed 32-bit count allows), at least doubling it so
// that growth stays amortised. On failure the block is released and
// *block set to null.
bool grow_block(bytestring *out, uint8_t **block, int64_t needed)
{
    int64_t capacity = 2 * int64_t{out->capacity};
    if (capacity < needed)
        capacity = needed;
    if (capacity > max_count)
        capacity = max_count;
    HGLOBAL handle = GlobalHandle(*block);
    // `needed` is a bound, not the need: growing as far as a count allows
    // may still be enough, and the step is tried again after each growth.
    if (capacity <= out->capacity) {
        release_block(*block);
        *block = nullptr;
        return false;
    }
    GlobalUnlock(handle);
    HGLOBAL grown = GlobalReAlloc(handle, static_cast<SIZE_T>(capacity), GMEM_MOVEABLE);
    uint8_t *address = grown ? static_cast<uint8_t *>(GlobalLock(grown)) : nullptr;
    if (!address) {
        GlobalFree(grown ? grown : handle);
        *block = nullptr;
        return false;
    }
    *block = address;
    out->data = address;
    out->capacity = static_cast<int32_t>(capacity);
    return true;
}

// Runs one step of the encoder (a line, or the flush) that can append at
// most `bound` bytes. When the block might be too small for it, the run is
// saved first; if bytes were refused, the block is grown and the step
// coded again from the saved run, so the string is exactly what a run with
// ample room writes.
template <typename Step>
int32_t encode_with_room(Abic_Encoder *run, uint8_t **block, int64_t bound, Step step)
{
    if (int64_t{run->out.capacity} - run->out.length >= bound)
        return step();
    Abic_Encoder saved = *run;
    for (;;) {
        int32_t rc = step();
        if (rc != RC_OK || run->out.refused == 0)
            return rc;
        bytestring grown = run->out;
        *run = saved;
        if (!grow_block(&grown, block, int64_t{saved.out.length} + bound))
            return RC_NO_MEMORY;
        run->out.data = grown.data;
        run->out.capacity = grown.capacity;
    }
}

}  // namespace

int32_t abic_stride(int32_t align, int32_t width, int32_t bits)
{
    if (align < 1 || width < 1 || bits < 1)
        return -1;
    int64_t unit = 8 * int64_t{align};
    int64_t stride = align * ((unit + int64_t{width} * bits - 1) / unit);
    return stride > max_count ? -1 : static_cast<int32_t>(stride);
}

int32_t abic_encode_line(Abic_Encoder *run, const uint8_t *line, const uint8_t *previous,
                         const uint8_t *before_previous)
{
    if (before_previous && !previous)
        fatal_error("previous line undefined");

    const int32_t width = run->width;
    const int32_t zero_bytes = static_cast<int32_t>((int64_t{width} + 7) / 8);
    uint8_t *zero_before = nullptr;
    uint8_t *zero_previous = nullptr;
    if (!before_previous) {
        zero_before = static_cast<uint8_t *>(
            kernel_alloc_zeroed(zero_bytes, KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
        if (!zero_before)
            return RC_NO_MEMORY;
        before_previous = zero_before;
        if (!previous) {
            zero_previous = static_cast<uint8_t *>(
                kernel_alloc_zeroed(zero_bytes, KERNEL_ALLOC_KIND, __LINE__, abic_source_path));
            if (!zero_previous) {
                kernel_free(zero_before, __LINE__, abic_source_path);
                return RC_NO_MEMORY;
            }
            previous = zero_previous;
        }
    }

    Qcoder_Encoder *coder = &run->coder;
    Qcoder_Context *contexts = run->contexts;
    pixel_cursor here{line, 0x80};

    if (width >= 3) {
        // Row start: the template at x = 0, read from the two lines above.
        int ctxt = pixel_at(previous, width - 1) | pixel_at(previous, width - 2) << 1 |
                   pixel_at(previous, 2) << 2 | pixel_at(previous, 1) << 3 |
                   pixel_at(previous, 0) << 4 | pixel_at(before_previous, width - 1) << 5 |
                   pixel_at(before_previous, width - 2) << 6;
        // The above cursor reads q - width + 3: pixel x + 3 of the line above
        // while there is one, then (from x = width - 3) the pixels of this
        // line already coded.
        pixel_cursor above{previous, 0x20};
        for (int32_t x = 0; x < width; x++) {
            int bit = pixel_under(here);
            advance(&here);
            qcoder_encode_decision(coder, &contexts[ctxt], bit);
            if (x == width - 3)
                above = pixel_cursor{line, 0x80};
            else
                advance(&above);
            ctxt = ((ctxt & ctxt_shift_mask) << 1) | pixel_under(above) << 2 | bit;
        }
    } else {
        // Widths 1 and 2: every row-above position would fall on pixels not
        // yet coded, so, as the decoder does, only the two preceding pixels
        // of the continuous line count.
        int ctxt = width == 2 ? (pixel_at(previous, 1) | pixel_at(previous, 0) << 1)
                              : (pixel_at(previous, 0) | pixel_at(before_previous, 0) << 1);
        for (int32_t x = 0; x < width; x++) {
            int bit = pixel_under(here);
            advance(&here);
            qcoder_encode_decision(coder, &contexts[ctxt], bit);
            ctxt = ((ctxt & 1) << 1) | bit;
        }
    }

    kernel_free(zero_previous, __LINE__, abic_source_path);
    kernel_free(zero_before, __LINE__, abic_source_path);
    return RC_OK;
}

namespace {

// Codes `rows` lines, line k being line_at(k), as one run into the locked
// movable block *block (see abic_encode_raster). line_at is asked for each
// line once, in order, and what it returns must stay valid while the two
// lines after it are coded.
template <typename Line_At>
int32_t encode_lines(int32_t *coded_size, int32_t width, int32_t rows, uint8_t **block,
                     abic_line_encoder encode_line, Line_At line_at)
{
    Abic_Encoder run;
    run.out = bytestring{*block, *coded_size, 0, 0, 0};
    run.width = width;
    fresh_contexts(run.contexts);
    for (fast_estimate &c : run.fast_contexts)
        c = fast_estimates.of[0];
    qcoder_encode_init(&run.coder, &run.out);

    // Most bytes one line can append: a decision renormalises by at most 12
    // shifts, and a byte goes out at most every 7 shifts.
    const int64_t line_bound = 2 * int64_t{width} + 8;
    // The flush: 23 shifts and one last byte.
    const int64_t flush_bound = 8;

    const uint8_t *previous = nullptr;
    const uint8_t *before_previous = nullptr;
    for (int32_t k = 0; k < rows; k++) {
        const uint8_t *line = line_at(k);
        int32_t rc = encode_with_room(&run, block, line_bound, [&] {
            return encode_line(&run, line, previous, before_previous);
        });
        if (rc != RC_OK)
            return rc;
        before_previous = previous;
        previous = line;
    }
    int32_t rc = encode_with_room(&run, block, flush_bound, [&] {
        qcoder_encode_flush(&run.coder);
        return int32_t{RC_OK};
    });
    if (rc != RC_OK)
        return rc;
    *coded_size = run.out.length;
    return RC_OK;
}

}  // namespace

int32_t abic_encode_raster(int32_t *coded_size, int32_t align, const uint8_t *raster,
                           int32_t width, int32_t rows, uint8_t **block,
                           abic_line_encoder encode_line)
{
    const size_t stride = static_cast<size_t>(abic_stride(align, width, 1));
    return encode_lines(coded_size, width, rows, block, encode_line,
                        [&](int32_t k) { return raster + size_t(k) * stride; });
}

int32_t abic_encode_grey(int32_t *coded_size, int32_t align, const uint8_t *raster,
                         int32_t width, int32_t height, uint8_t **block,
                         abic_line_encoder encode_line)
{
    // A plane line is taken from its grey line just before it is coded and
    // kept while it is one of the two lines above: three lines in turn.
    const int64_t line_bytes = (int64_t{width} + 7) >> 3;
    const size_t grey_stride = static_cast<size_t>(abic_stride(align, width, 4));
    auto *lines = static_cast<uint8_t *>(kernel_alloc(static_cast<int32_t>(3 * line_bytes),
                                                      KERNEL_ALLOC_KIND, __LINE__,
                                                      abic_source_path));
    if (!lines)
        return RC_NO_MEMORY;
    const int32_t rc =
        encode_lines(coded_size, width, 4 * height, block, encode_line, [&](int32_t k) {
            uint8_t *plane_line = lines + (k % 3) * line_bytes;
            abic_plane_line(raster + size_t(k % height) * grey_stride, k / height, width,
                            plane_line);
            return static_cast<const uint8_t *>(plane_line);
        });
    kernel_free(lines, __LINE__, abic_source_path);
    return rc;
}

void abic_decode_raster(const uint8_t *coded, int32_t coded_size, uint8_t *block, int32_t align,
                        int32_t width, int32_t rows)
{
    const int32_t stride = abic_stride(align, width, 1);
    // The decoder only reads through `data`.
    bytestring in{const_cast<uint8_t *>(coded), coded_size, coded_size, 0, 0};
    Qcoder_Decoder decoder;
    qcoder_decode_init(&decoder, &in);
    Qcoder_Context contexts[abic_context_count];
    fresh_contexts(contexts);

    // ctxt is carried across line ends; the above cursor does not exist
    // until x = width - 3 of line 0 (everything above the image is 0) and
    // never exists at widths 1 and 2.
    int ctxt = 0;
    uint8_t *line = block;
    uint8_t *above_byte = nullptr;
    uint8_t above_mask = 0;
    for (int32_t k = 0; k < rows; k++, line += stride) {
        uint8_t *write_byte = line;
        uint8_t write_mask = 0x80;
        for (int32_t x = 0; x < width; x++) {
            if (ctxt < 0 || ctxt >= abic_context_count)
                fatal_error("ctxt range error");
            int32_t decoded_bit = qcoder_decode_decision(&decoder, &contexts[ctxt]);
            if (decoded_bit != 0 && decoded_bit != 1)
                fatal_error("decoded_bit range error");
            if (decoded_bit)
                *write_byte |= write_mask;
            write_mask = static_cast<uint8_t>(write_mask >> 1);
            if (write_mask == 0) {
                write_mask = 0x80;
                write_byte++;
            }
            ctxt = ((ctxt & ctxt_shift_mask) << 1) | decoded_bit;
            if (x == width - 3) {
                above_byte = line;
                above_mask = 0x80;
            } else if (above_byte) {
                above_mask = static_cast<uint8_t>(above_mask >> 1);
                if (above_mask == 0) {
                    above_mask = 0x80;
                    above_byte++;
                }
            }
            if (above_byte && (*above_byte & above_mask))
                ctxt |= 4;
        }
    }
}

namespace {

// Gray code of a grey value, and the value whose Gray code is given.
constexpr uint8_t gray_of_value[16] = {0, 1, 3, 2, 6, 7, 5, 4, 12, 13, 15, 14, 10, 11, 9, 8};
constexpr uint8_t value_of_gray[16] = {0, 1, 3, 2, 7, 6, 4, 5, 15, 14, 12, 13, 8, 9, 11, 10};

}  // namespace

namespace {

// The split with the grey lines and the plane lines each at a stride of
// their own: padding is never coded, so the planes need not copy a huge
// alignment of the grey raster.
void split_planes(const uint8_t *raster, int32_t grey_stride, uint8_t *planes, int32_t stride,
                  int32_t width, int32_t height)
{
    const size_t plane_size = size_t(height) * size_t(stride);
    kernel_fill(planes, 0, static_cast<int32_t>(4 * plane_size));
    for (int32_t r = 0; r < height; r++) {
        const uint8_t *grey = raster + size_t(r) * size_t(grey_stride);
        uint8_t *plane_byte = planes + size_t(r) * size_t(stride);
        uint8_t mask = 0x80;
        for (int32_t x = 0; x < width; x++) {
            int v = (x & 1) ? grey[x >> 1] & 0x0F : grey[x >> 1] >> 4;
            int g = gray_of_value[v];
            if (g & 8) plane_byte[0] |= mask;
            if (g & 4) plane_byte[plane_size] |= mask;
            if (g & 2) plane_byte[2 * plane_size] |= mask;
            if (g & 1) plane_byte[3 * plane_size] |= mask;
            mask = static_cast<uint8_t>(mask >> 1);
            if (mask == 0) {
                mask = 0x80;
                plane_byte++;
            }
        }
    }
}

}  // namespace

namespace {

// For each plane, a grey byte (two pixels) to its two plane bits, the first
// pixel's in bit 1.
struct plane_pairs {
    uint8_t of[4][256];
    constexpr plane_pairs() : of()
    {
        for (int plane = 0; plane < 4; plane++)
            for (int b = 0; b < 256; b++)
                of[plane][b] = static_cast<uint8_t>(((gray_of_value[b >> 4] >> (3 - plane)) & 1) << 1 |
                                                    ((gray_of_value[b & 0x0F] >> (3 - plane)) & 1));
    }
};
constexpr plane_pairs pairs;

}  // namespace

void abic_plane_line(const uint8_t *grey_line, int32_t plane, int32_t width, uint8_t *out)
{
    const uint8_t *pair = pairs.of[plane];
    // Whole plane bytes: eight pixels from four grey bytes.
    const int32_t whole = width >> 3;
    for (int32_t i = 0; i < whole; i++) {
        const uint8_t *g = grey_line + 4 * int64_t{i};
        out[i] = static_cast<uint8_t>(pair[g[0]] << 6 | pair[g[1]] << 4 | pair[g[2]] << 2 |
                                      pair[g[3]]);
    }
    const int32_t left = width & 7;
    if (left == 0)
        return;
    // The last byte: only the grey bytes that hold pixels are read, and the
    // bits past the last pixel are cleared.
    const uint8_t *g = grey_line + 4 * int64_t{whole};
    uint32_t v = 0;
    for (int32_t j = 0; j < (left + 1) / 2; j++)
        v |= uint32_t{pair[g[j]]} << (6 - 2 * j);
    out[whole] = static_cast<uint8_t>(v & (0xFF00u >> left));
}

void abic_split_planes(const uint8_t *raster, uint8_t *planes, int32_t align, int32_t width,
                       int32_t height)
{
    split_planes(raster, abic_stride(align, width, 4), planes, abic_stride(align, width, 1),
                 width, height);
}

void abic_merge_planes(const uint8_t *planes, uint8_t *raster, int32_t align, int32_t width,
                       int32_t height)
{
    const int32_t stride = abic_stride(align, width, 1);
    const int32_t grey_stride = abic_stride(align, width, 4);
    const size_t plane_size = size_t(height) * size_t(stride);
    for (int32_t r = 0; r < height; r++) {
        uint8_t *grey = raster + size_t(r) * size_t(grey_stride);
        const uint8_t *plane_byte = planes + size_t(r) * size_t(stride);
        uint8_t mask = 0x80;
        for (int32_t x = 0; x < width; x++) {
            int g = ((plane_byte[0] & mask) ? 8 : 0) | ((plane_byte[plane_size] & mask) ? 4 : 0) |
                    ((plane_byte[2 * plane_size] & mask) ? 2 : 0) |
                    ((plane_byte[3 * plane_size] & mask) ? 1 : 0);
            int v = value_of_gray[g];
            // The even pixel writes the whole byte, so the output needs no
            // zeroing; the odd one fills in the low nibble.
            if (x & 1)
                grey[x >> 1] = static_cast<uint8_t>(grey[x >> 1] | v);
            else
                grey[x >> 1] = static_cast<uint8_t>(v << 4);
            mask = static_cast<uint8_t>(mask >> 1);
            if (mask == 0) {
                mask = 0x80;
                plane_byte++;
            }
        }
    }
}

extern "C" {

KOVA_API int32_t KOVA_CALL Kova_EncodeABIC(const uint8_t *raster, int32_t align, int32_t width,
                                           int32_t height, uint8_t **coded,
                                           int32_t *coded_size, int32_t bilevel)
{
    if (coded)
        *coded = nullptr;
    if (coded_size)
        *coded_size = 0;
    image_geometry g;
    if (!coded || !coded_size || !image_geometry_of(align, width, height, bilevel, &g))
        return RC_NO_MEMORY;
    if (!raster)
        return RC_READ_FAILED;

    // The coded block starts at the raster's size, except that line padding
    // beyond what align 8 gives is not counted: padding is never coded, so
    // a huge `align` must not make a huge block for a small image. The
    // block grows when the code needs more.
    const int64_t padded_to_8 = int64_t{g.rows} * abic_stride(8, width, 1);
    *coded_size = padded_to_8 < g.size ? static_cast<int32_t>(padded_to_8) : g.size;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(*coded_size));
    uint8_t *block = handle ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
    if (!block) {
        if (handle)
            GlobalFree(handle);
        return RC_NO_MEMORY;
    }

    int32_t rc;
    if (bilevel) {
        rc = abic_encode_raster(coded_size, align, raster, width, g.rows, &block,
                                abic_encode_line_fast);
    } else {
        rc = abic_encode_grey(coded_size, align, raster, width, height, &block,
                              abic_encode_line_fast);
    }
    if (rc != RC_OK) {
        release_block(block);
        *coded_size = 0;
        return rc;
    }
    *coded = block;
    return RC_OK;
}

KOVA_API int32_t KOVA_CALL Kova_DecodeABIC(const uint8_t *coded, int32_t coded_size,
                                           uint8_t **raster, int32_t align, int32_t width,
                                           int32_t height, int32_t bilevel)
{
    if (raster)
        *raster = nullptr;
    image_geometry g;
    if (!raster || !image_geometry_of(align, width, height, bilevel, &g))
        return RC_NO_MEMORY;
    if (coded_size < 0 || (!coded && coded_size > 0))
        return RC_READ_FAILED;

    HGLOBAL handle = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(g.size));
    uint8_t *block = handle ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
    if (!block) {
        if (handle)
            GlobalFree(handle);
        return RC_NO_MEMORY;
    }
    kernel_fill(block, 0, g.size);
    // A grey image is decoded with the four plane lines of each grey line
    // side by side, so that the merge can work in place.
    abic_decode_raster_fast(coded, coded_size, block, align, width, g.rows,
                            bilevel ? abic_line_order::stacked : abic_line_order::interleaved,
                            height);

    if (!bilevel) {
        // The merge leaves the bytes of a grey line past its last pixel 0.
        if (!abic_merge_planes_in_place(block, align, width, height)) {
            release_block(block);
            return RC_NO_MEMORY;
        }
        // Four one-bit pixels never take fewer bytes than one four-bit
        // pixel, so this keeps or shrinks the block, and its first bytes,
        // the grey lines, stay as they are.
        handle = GlobalHandle(block);
        GlobalUnlock(handle);
        HGLOBAL resized = GlobalReAlloc(handle, static_cast<SIZE_T>(g.grey_size), GMEM_MOVEABLE);
        block = resized ? static_cast<uint8_t *>(GlobalLock(resized)) : nullptr;
        if (!block) {
            GlobalFree(resized ? resized : handle);
            return RC_NO_MEMORY;
        }
    }
    *raster = block;
    return RC_OK;
}

}  // extern "C"
