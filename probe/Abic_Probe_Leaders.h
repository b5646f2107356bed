// Internal to the probe: how much of what is left a second look's leader
// gets for its decode to the end (see Abic_Probe_Leaders.cpp).
#ifndef KOVA_ABIC_PROBE_LEADERS_H
#define KOVA_ABIC_PROBE_LEADERS_H

#include <cstdint>

namespace abic_probe_leaders {

// The decisions a leader of the rescue or of the near misses may take in
// its decode to the end: at most `like_its_round` (its last round's
// decisions a byte, a few times over, for the whole string) and what is
// `left`; and when that round stopped it on its decisions before it had
// read its budget (`ran_out`), at most an equal part of `left` among the
// `leaders_left` leaders still to decode, this one included.
int64_t leader_work(int64_t left, int64_t like_its_round, bool ran_out, int64_t leaders_left);

}  // namespace abic_probe_leaders

#endif
