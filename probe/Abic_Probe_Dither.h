// Internal to the probe: whether a width's decoded pixels hold structure
// of their own or are the decoder's noise (see Abic_Probe_Dither.cpp).
#ifndef KOVA_ABIC_PROBE_DITHER_H
#define KOVA_ABIC_PROBE_DITHER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace abic_probe_internal {

// The cost of pixels [from, to) of a decoded ring (slot j & mask holds
// pixel j, lines `width` pixels long, the two lines above `from` in it
// too) under two adaptive models learnt on those pixels alone: the coder's
// own seven neighbours, and those with seven more around them.
struct structure_tally {
    double plain_bits;  // under the seven neighbours
    double wide_bits;   // under the fourteen
    int64_t pixels;
};

structure_tally weigh_structure(const uint8_t *ring, int64_t mask, int32_t width, int64_t from, int64_t to);

// The pixels of a width's decode that are weighed: the last this many.
constexpr int64_t structure_window = 8192;

// Of the widths `field[0, count)`, weighed in `tally` (indexed by width),
// those whose pixels the wider model codes in clearly fewer bits than the
// coder's own neighbours do, the most structured first, at most `most`.
std::vector<int32_t> structured_widths(const structure_tally *tally, const int32_t *field, size_t count,
                                       size_t most);

}  // namespace abic_probe_internal

#endif
