// Bytes after an image, or the rest of it?
//
// A width that ends on the string's last byte after an earlier end
// signature is either an image whose code register passed through 0 at a
// line end on the way, or an image and bytes after it (random bytes, an old
// file's tail) through which its decode ran on and met the signature again
// by chance. Past an image's end the decoder reads code written for
// nothing it knows, so what it decodes is drawn from its own adaptive
// model: each pixel depends on the seven neighbours of its context and on
// nothing else, however well trained that model is. The rest of an image
// follows farther neighbours too (a dither's dots, strokes, the line two
// above). So the stretch's last pixels are weighed as the structured pass
// weighs a width's (Abic_Probe_Dither.cpp): the share of the coder's
// seven-neighbour bits that a model of fourteen neighbours saves.
//
// Measured at the true widths of 140 images of eight development sets
// with random bytes or a piece of another coded file added (64 bytes to
// 400 KB; the decode at the true width runs on through them): the share
// over the tail's last 32768 pixels was -0.07 to -5 wherever the tail held
// them (-0.01 on one drifting into cheap content at some 300 pixels a
// byte, which the rule, for stretches under 16 a byte, never sees), and
// -0.03 at most on shorter ones, weighed on what they hold. A dithered
// picture 5376 x 8928 whose register passes through 0 at line 6712, with
// 2216 dense lines after it decoding 15.5 pixels a byte: +0.22 (over 8192
// pixels, a line and a half of it, only +0.03, hence the longer window).
#include "Abic_Probe_Finish.h"

#include "Abic_Probe_Dither.h"

namespace abic_probe_finish {

namespace {
// The least share of the coder's bits the wider model must save: noise
// never came near 0, the dithered picture saves a fifth.
constexpr double least_gain = 0.05;
}  // namespace

bool stretch_is_image(const uint8_t *ring, int64_t mask, int32_t width, int64_t from, int64_t to)
{
    if (to - from < stretch_window)
        return false;
    const abic_probe_internal::structure_tally t =
        abic_probe_internal::weigh_structure(ring, mask, width, to - stretch_window, to);
    return t.plain_bits > 0 && (t.plain_bits - t.wide_bits) >= least_gain * t.plain_bits;
}

}  // namespace abic_probe_finish
