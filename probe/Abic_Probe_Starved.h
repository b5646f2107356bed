// Internal to the probe: the sweep's widths stopped by their share of a
// round's work (see Abic_Probe_Starved.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace abic_probe_starved {

// Rounds of the first stage from this budget on (bytes) give a second share.
constexpr int32_t least_budget = 1024;
// How many of the widths a round cuts get one, and how much larger it is.
constexpr int32_t second_shares = 16;
constexpr int64_t share_growth = 4;
// A width so scored goes on if it then places within this part of the kept field.
constexpr int64_t within_num = 1;
constexpr int64_t within_den = 2;

// field[0, size) is a round's field, best first, of which field[0, kept)
// is kept. The best second_shares of the widths cut (field[kept, size))
// that ran out of their share are offered to `again`, which scores them
// on a larger share and says whether they go on; those that do are moved
// to field[kept, ...) in their order. Returns the new size of the kept field.
int32_t pass_on_starved(int32_t *field, int32_t size, int32_t kept, const char *ran_out,
                        const std::function<bool(int32_t)> &again);

}  // namespace abic_probe_starved
