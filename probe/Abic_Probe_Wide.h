// The sweep's costly widths, passed on besides a round's field (internal to
// libKovaprobe; see Abic_Probe_Wide.cpp).
#ifndef ABIC_PROBE_WIDE_H
#define ABIC_PROBE_WIDE_H

#include <cstdint>

namespace abic_probe_wide {

// The first stage's rounds that pass costly widths on (those at 64 and 256
// bytes), and how many: an eighth as many as the round keeps.
constexpr int32_t costly_rounds = 2;
constexpr int32_t costly_part = 8;

// field[0, size) is a round's field in its order, of which the first `kept`
// go on, and decisions[i] what field[i] took one by one on its budget.
// Moves the kept / costly_part widths of field[kept, size) that took the
// most decisions (ties to the first in the order) to field[kept, ...), the
// rest keeping their order after them, and returns how many go on.
int32_t pass_on_costly(int32_t *field, int32_t size, int32_t kept, const int64_t *decisions);

}  // namespace abic_probe_wide

#endif
