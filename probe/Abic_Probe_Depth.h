// Internal to the probe: the Gray code's own mark on a grey image's four
// planes, for sizes whose depth the other views leave untold (see
// Abic_Probe_Depth.cpp).
#ifndef KOVA_ABIC_PROBE_DEPTH_H
#define KOVA_ABIC_PROBE_DEPTH_H

#include <cstdint>

namespace abic_probe_depth {

// Edges of planes 0 to 2 (a pixel unlike its right neighbour) and how many
// of them break the Gray code's rule for a one-level step (the plane below
// 1 on both sides, the planes under that 0), with the planes below in place
// and, the least over the moves tried, with them moved.
struct gray_tally {
    int64_t edges;
    int64_t broken_in_place;
    int64_t broken_moved;  // the least over the moves
    int moves;             // how many moves were tried
};

// kept[r] is line r of the 4 x height lines (width pixels, 0 or 1), or null
// when not kept; the lines i x row_step of every quarter are kept.
gray_tally weigh_gray_steps(const uint8_t *const *kept, int32_t width, int64_t rows, int64_t row_step);

// The depth of a size the other views left untold: 4 when the planes keep
// the Gray code's rule far better in place than moved (and *known set when
// they do so clearly), else `fallback`.
int32_t settle_untold(const gray_tally &t, int32_t fallback, bool *known);

}  // namespace abic_probe_depth

#endif
