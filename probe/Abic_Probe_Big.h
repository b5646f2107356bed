// Internal to the probe: the work a string over 64 KB gets on top of the
// call's bound, for the sweep's near misses (see Abic_Probe_Big.cpp).
#pragma once

#include <cstdint>

namespace abic_probe_big {

// Strings up to this many bytes get nothing more.
constexpr int32_t from_bytes = 65536;
// Per byte past from_bytes, and the most in all (reached at about 80 KB).
constexpr int64_t per_byte = 16384;
constexpr int64_t most = 270000000;
// Of it, the most for the near-miss pass over the widths cut after the
// 256-byte round; the rest is for a second pass over those cut after the
// 64-byte round.
constexpr int64_t cut_256_most = 150000000;

// The decisions added for a string of coded_size bytes, no more than
// `room` (what a tighter bound leaves above the usual one; 0 or less: none).
int64_t extra_work(int32_t coded_size, int64_t room);

}  // namespace abic_probe_big
