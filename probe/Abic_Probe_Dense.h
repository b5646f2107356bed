// Internal to the probe: the near misses of a page whose lines are
// predicted, ranked by the decisions their bytes buy (see
// Abic_Probe_Dense.cpp).
#ifndef KOVA_ABIC_PROBE_DENSE_H
#define KOVA_ABIC_PROBE_DENSE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace abic_probe_dense {

// What a width's prefix decode took on a budget.
struct prefix_tally {
    int32_t width;
    int64_t pixels;
    int64_t decisions;  // taken one by one
    int32_t bytes;      // read
    int32_t budget;
};

// The most decisions a byte a page's string takes (a width taking more is
// caught in a pattern its contexts predict), and the narrowest width
// ranked so.
constexpr int64_t most_per_byte = 80;
constexpr int32_t narrowest = 256;

// Of `tallies`, the widths that read at least a quarter of their budget at
// no more than most_per_byte decisions a byte, the most decisions a byte
// first.
std::vector<int32_t> by_density(const std::vector<prefix_tally> &tallies);
// The same widths, by their pixels over the root of the width times the
// square of their decisions a byte, the largest first.
std::vector<int32_t> by_dense_weight(const std::vector<prefix_tally> &tallies);
// Up to `count` widths of `more` that are not in `kept`, in their order, each once.
std::vector<int32_t> added(const std::vector<int32_t> &kept, const std::vector<int32_t> &more, size_t count);

// The second look: how many more of the widths cut at 256 bytes it scores
// on 1024, how many more go on to 4096, how many are decoded to the end,
// and its part of the call's work at most.
constexpr size_t dense_field = 256;
constexpr size_t dense_deep = 16;
constexpr size_t dense_leaders = 4;
constexpr int64_t dense_work_den = 24;

}  // namespace abic_probe_dense

#endif
