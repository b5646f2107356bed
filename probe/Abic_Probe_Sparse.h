// Internal to the probe: pages whose first ink is a speck and whose next
// lines are blank (see Abic_Probe_Sparse.cpp).
#pragma once

#include <cstdint>

namespace abic_probe_sparse {

// The shared decode's pixels after the first set one that are looked at,
// and the most set pixels among them for a blank start.
constexpr int64_t looked_at = 16384;
constexpr int64_t most_ink = 4;
// The pixels a prefix decode of the first stage's rounds up to 1024 bytes
// may yield per byte of its budget on a blank start (the sweep's usual cap
// is 512), and the least string it applies to.
constexpr int64_t blank_pixels_per_byte = 8192;
constexpr int32_t least_length = 4097;

// shared[0, kept) is the shared decode from its first set pixel on. True
// when the looked_at pixels after that one (or as many as were kept) hold
// at most most_ink set pixels.
bool blank_start(const uint8_t *shared, int64_t kept);

// The pixel cap a byte of budget for the first stage's first round.
int64_t first_round_pixels_per_byte(const uint8_t *shared, int64_t kept, int32_t length, int64_t usual);

}  // namespace abic_probe_sparse
