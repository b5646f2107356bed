// Fast paths of the ABIC codec. They code exactly the bytes, and decode
// exactly the pixels, of the plain per-pixel path in Abic_Codec; the tests
// hold the two against each other. What makes them fast:
//  - the coder registers live in locals for a whole line (encoder) or a
//    whole run (decoder) and are written back once;
//  - renormalisation is one step of count-leading-zeros, with the bytes
//    written at the shifts where they fall due; the decoder reads up to 32
//    code bits ahead (inside the string only);
//  - each context is held as its whole estimate entry (Abic_Fast_Model.h),
//    so that a decision waits on one load for it;
//  - pixels, up pixels and decoded pixels go through windows of the line
//    and the line above, machine words: 64 bits, or 32 on a 32-bit target
//    such as the Windows module (Abic_Fast_Bits.h);
//  - in the four contexts that repeat while a run of one pixel value goes
//    on (white under white, black under black, ...), a run of more probable
//    symbols is coded in batches: all the decisions that keep the
//    interval width at or above 0x1000 (and, decoding, the code value at or
//    above Qe) at once, with the run length read from the windows or 64
//    pixels at a time from the line, a word at a time where it stays
//    uniform. A run goes on through its renormalisations: each batch is
//    followed by the MPS that renormalises, without a branch to guess
//    whether it does, and the next batch. The encoder, which knows the
//    run, codes all of it; the decoder goes on while C stays at or above
//    Qe and stops before the LPS.
#ifndef KOVA_ABIC_FAST_H
#define KOVA_ABIC_FAST_H

#include "Abic_Codec.h"

#include <cstdint>

// A drop-in for abic_encode_line (same contract, same bytes), to be handed
// to abic_encode_raster. Missing lines above are read as 0 without taking
// zero lines from the kernel, so it never fails for want of memory.
int32_t abic_encode_line_fast(Abic_Encoder *run, const uint8_t *line, const uint8_t *previous,
                              const uint8_t *before_previous);

// Where the decoder puts the lines of the stacked raster it decodes.
enum class abic_line_order {
    stacked,      // line k at k x stride, as abic_decode_raster
    interleaved,  // grey: line p x height + r of plane p at (4 r + p) x stride,
                  // so that the four plane lines of grey line r lie together
};

// abic_decode_raster with the same pixels. `height` is the plane height for
// the interleaved order (rows = 4 x height) and ignored for the stacked one.
void abic_decode_raster_fast(const uint8_t *coded, int32_t coded_size, uint8_t *block,
                             int32_t align, int32_t width, int32_t rows, abic_line_order order,
                             int32_t height);

// Merges the four planes of an interleaved decode in place: grey line r
// ends up at r x grey stride of `block`, exactly as abic_merge_planes
// would write it into a zeroed buffer (bytes past the last pixel 0). Needs
// one scratch line of 4 x stride bytes from the kernel; false, with the
// block untouched, when it cannot be had.
bool abic_merge_planes_in_place(uint8_t *block, int32_t align, int32_t width, int32_t height);

#endif
