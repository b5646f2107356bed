// The probability estimator packed for the fast paths: one table entry per
// estimate (named by a byte, mps << 7 | state) giving the LPS width, the
// MPS, both successors (the exchange of the MPS in state 0 included) and
// the shifts of an LPS. The fast coders keep each context as its entry
// itself, so that a decision needs one load for its estimate instead of a
// load of the state followed by loads of Qe and of the next state.
#ifndef KOVA_ABIC_FAST_MODEL_H
#define KOVA_ABIC_FAST_MODEL_H

#include "Qcoder.h"

#include <cstddef>
#include <cstdint>

// A packed context: mps << 7 | state.
using fast_context = uint8_t;

inline fast_context fast_pack(const Qcoder_Context &cx)
{
    return static_cast<fast_context>(cx.mps << 7 | cx.state);
}

// The decoder keeps each context as its whole entry, so that one 8-byte
// load gives all a decision needs: after a mispredicted decision the next
// one then waits on one load instead of two.
struct alignas(8) fast_estimate {
    uint16_t qe;
    fast_context after_mps;  // the context after an MPS that renormalised
    fast_context after_lps;  // the context after an LPS
    uint8_t lps_shifts;      // renormalisation shifts of an LPS: Qe up to 0x1000 or more
    uint8_t mps;
    // The MPS in the top bit (mps << 7): the 32-bit encoder's assembly loop
    // tests a pixel against it by the sign of one XOR with its window.
    uint8_t mps_top;
};
static_assert(sizeof(fast_estimate) == 8, "an entry is one 8-byte load");
static_assert(offsetof(fast_estimate, qe) == 0 && offsetof(fast_estimate, after_mps) == 2 &&
                  offsetof(fast_estimate, after_lps) == 3 &&
                  offsetof(fast_estimate, lps_shifts) == 4 && offsetof(fast_estimate, mps_top) == 6,
              "the 32-bit encoder's assembly loop reads the entry at these offsets");

struct fast_estimate_table {
    fast_estimate of[256];
    fast_estimate_table() : of()
    {
        for (int mps = 0; mps < 2; mps++)
            for (int state = 0; state < qcoder_state_count; state++) {
                Qcoder_Context after_mps{mps, uint8_t(state)}, after_lps{mps, uint8_t(state)};
                qcoder_update_context(&after_mps, 1);
                qcoder_update_context(&after_lps, 0);
                const uint32_t qe = qe_table[state];
                fast_estimate &e = of[mps << 7 | state];
                e.qe = static_cast<uint16_t>(qe);
                e.after_mps = fast_pack(after_mps);
                e.after_lps = fast_pack(after_lps);
                e.lps_shifts = static_cast<uint8_t>(__builtin_clz(qe) - __builtin_clz(qcoder_min_width));
                e.mps = static_cast<uint8_t>(mps);
                e.mps_top = static_cast<uint8_t>(mps << 7);
            }
    }
};

// Built from qe_table and next_state_table, which are constant-initialised
// and so ready before this.
inline const fast_estimate_table fast_estimates;

#endif
