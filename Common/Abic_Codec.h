// The ABIC image codec: the 7-pixel context template over the raster seen
// as one continuous line, the grey bit planes, and the drivers behind
// Kova_EncodeABIC and Kova_DecodeABIC.
#ifndef KOVA_ABIC_CODEC_H
#define KOVA_ABIC_CODEC_H

#include "Abic_Fast_Model.h"
#include "Kova_ABIC.h"
#include "Qcoder.h"

#include <cstdint>

constexpr int abic_context_count = 128;

// The state of one encoding run, handed to the line encoder. A run uses
// one line encoder throughout: the plain one keeps its estimates in
// `contexts`, the fast one in `fast_contexts` (each context as its whole
// table entry, one load per decision); both start fresh.
struct Abic_Encoder {
    bytestring out;
    int32_t width;
    Qcoder_Context contexts[abic_context_count];
    fast_estimate fast_contexts[abic_context_count];
    Qcoder_Encoder coder;  // started on `out` of this same record
};

// Codes one line of run->width pixels. `previous` and `before_previous` are
// the two lines above, or null where there is none (a before_previous
// without a previous is an internal error). Missing lines are read as 0
// from zero lines taken from the kernel for the call.
// RC_OK, or RC_NO_MEMORY when a zero line could not be obtained; the line
// is then not coded.
int32_t abic_encode_line(Abic_Encoder *run, const uint8_t *line, const uint8_t *previous,
                         const uint8_t *before_previous);

// The line encoder a raster run uses: the plain reference above, or a
// faster one that must code exactly the same bytes.
using abic_line_encoder = int32_t (*)(Abic_Encoder *run, const uint8_t *line,
                                      const uint8_t *previous, const uint8_t *before_previous);

// Codes `rows` lines of `raster` (one-bit lines, stride for width and
// align) as one run into the locked movable global block *block.
// *coded_size holds the block's capacity on entry and the coded length on
// return. When the code does not fit, the block is grown (it may move; the
// new address is stored in *block) and the bytes stay exactly those of a
// run with ample room. RC_OK, or RC_NO_MEMORY when a zero line or a larger
// block could not be obtained (*block then still holds the last block).
int32_t abic_encode_raster(int32_t *coded_size, int32_t align, const uint8_t *raster,
                           int32_t width, int32_t rows, uint8_t **block,
                           abic_line_encoder encode_line = abic_encode_line);

// Codes the grey raster (height lines, four-bit stride for width and
// align) as abic_encode_raster codes its four Gray-code planes stacked
// (abic_split_planes), with the same bytes, but takes each plane line from
// its grey line as it comes up, so the planes need three lines of scratch
// instead of a copy of the image. RC_NO_MEMORY also when those three lines
// cannot be had.
int32_t abic_encode_grey(int32_t *coded_size, int32_t align, const uint8_t *raster,
                         int32_t width, int32_t height, uint8_t **block,
                         abic_line_encoder encode_line = abic_encode_line);

// Plane `plane` (0: the Gray code's top bit) of one grey line of `width`
// four-bit pixels, as a one-bit line of (width + 7) / 8 bytes; the bits
// past the last pixel are 0, whatever the grey line's padding holds.
void abic_plane_line(const uint8_t *grey_line, int32_t plane, int32_t width, uint8_t *out);

// Decodes rows x width pixels from the coded string into `block`, which
// holds rows one-bit lines (stride for width and align) filled with 0.
void abic_decode_raster(const uint8_t *coded, int32_t coded_size, uint8_t *block,
                        int32_t align, int32_t width, int32_t rows);

// Grey raster (height lines, four-bit stride) -> the four Gray-code planes,
// most significant first, stacked into 4 x height one-bit lines.
void abic_split_planes(const uint8_t *raster, uint8_t *planes, int32_t align, int32_t width,
                       int32_t height);
// The other way. Bytes of a grey line past its last pixel are not written.
void abic_merge_planes(const uint8_t *planes, uint8_t *raster, int32_t align, int32_t width,
                       int32_t height);

// Line stride in bytes for `width` pixels of `bits` bits at `align`:
// align * ceil(width * bits / (8 * align)), computed without overflow.
// -1 when align or width is below 1 or the stride does not fit in 32 bits.
int32_t abic_stride(int32_t align, int32_t width, int32_t bits);

// The source path the codec gives the kernel's tracked allocation.
extern const wchar_t abic_source_path[];

#endif
