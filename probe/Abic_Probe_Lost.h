// Internal to the probe: the finalists that a round credited for white they
// never paid for, and the widths decoded in their stead (see
// Abic_Probe_Lost.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace abic_probe_lost {

// A prefix from this budget on (bytes) that stopped having read less than a
// sink_den-th of its budget drifts into content that costs next to nothing:
// at the pixel cap (white at the coder's most confident state, credited at
// the rate it read) or at the end of its share (a hundred decisions a byte
// and more, where a page takes at most about 80). It leads a round on
// pixels it never paid for.
constexpr int32_t sink_budget = 4096;
constexpr int32_t sink_den = 8;

inline bool is_sink(int32_t bytes, int32_t budget)
{
    return budget >= sink_budget && int64_t{bytes} * sink_den < budget;
}

// Each width decoded in a sink's stead gets at most this many times its last
// round's decisions a byte over the string (plus a fixed million), and all
// of them together at most a den-th of the call's work.
constexpr int64_t stead_rate = 4;
constexpr int64_t stead_most_den = 16;

// field[0, count) is a stage's widths best first, of which field[0, verified)
// were decoded to the end as finalists; sink[i] says whether field[i] is a
// sink, done[i] whether it was decoded to the end already. Returns the widths
// to decode in the sinks' stead: as many of field[verified, count) as there
// are sinks among the finalists, the best first, neither sinks nor done.
std::vector<int32_t> instead_of_sinks(const int32_t *field, size_t count, size_t verified, const char *sink,
                                      const char *done);

}  // namespace abic_probe_lost
