// The sweep's starved widths: in the first stage's rounds from 1024 bytes
// on, the best sixteen of the widths a round cuts that ran out of their
// share of its work are scored again on four times that share, and go on to
// the next round besides the field it keeps if they then place within the
// best half of that field by pixels or by pixels over the root of the width.
//
// Why: the true width of a dense page (a dithered landscape document, whose
// filled areas are decided pixel by pixel) costs 15 to 75 decisions a byte,
// while from the 256-byte round on a round gives each width 16 to 24. Such a
// width stops on part of its budget and is ranked on the pixels of those few
// bytes: n57721's dithered document 4900 wide (358 KB) read 577 of its 1024
// bytes, was placed 526th of 2590 and cut at 458. On its whole budget it is
// placed 246th, and with the same second share at 4096 bytes it leads the
// 16384-byte round and is confirmed. Scoring widths stopped so at the rate
// they read instead (as one stopped by the pixel cap) found none of such
// pages; re-ranking the whole round after the second shares found this page
// but lost a short page whose finalists' decodes then went first to wrong
// widths drifting into cheap patterns (each finalist is decoded on half of
// what is left), so nothing the round keeps is displaced: the widths passed
// on come after it, and at the sweep's last round, which has no cut, nothing
// is done. Their work is counted in the sweep's like any other width's.
#include "Abic_Probe_Starved.h"

#include <algorithm>
#include <vector>

namespace abic_probe_starved {

int32_t pass_on_starved(int32_t *field, int32_t size, int32_t kept, const char *ran_out,
                        const std::function<bool(int32_t)> &again)
{
    if (kept >= size)
        return kept;
    std::vector<int32_t> on, rest;
    int32_t offered = 0;
    for (int32_t i = kept; i < size; i++) {
        if (ran_out[i] && offered < second_shares) {
            offered++;
            if (again(field[i])) {
                on.push_back(field[i]);
                continue;
            }
        }
        rest.push_back(field[i]);
    }
    std::copy(on.begin(), on.end(), field + kept);
    std::copy(rest.begin(), rest.end(), field + kept + static_cast<int32_t>(on.size()));
    return kept + static_cast<int32_t>(on.size());
}

}  // namespace abic_probe_starved
