// The sweep's costly widths: in the first stage's first rounds, the widths
// that took the most decisions one by one on the round's budget go on to
// the next round besides the field the round keeps.
//
// Why: a page whose first lines are dense (a page turned a quarter, whose
// first line of ink crosses every line of text; a table's ruled top; a
// page rendered wide) pays for them over the first rounds' budgets while
// wrong widths drift into white that costs nothing, so by pixels, plain or
// weighed, its true width falls in the second half at 64 bytes and is cut
// there, where neither the rescue nor the near misses look. Its lines are
// well predicted, though: the bytes buy many decisions, each cheap, while a
// wrong width decoding noise pays near a bit a decision and one drifting
// into white takes its runs in batches. Measured on eighteen such pages the
// probe missed (every width up to 16384 scored on 64 bytes): by pixels the
// true width was 10 000th or worse in eight, by decisions it was in the best
// 200 in eleven of the eighteen (3rd to 185th where pixels lost it). On 100
// pages the probe finds, the true width by decisions is in the best 1024 in
// only 10: the count is evidence only for this kind of page.
//
// So the costly widths are passed on in addition and nothing a round keeps
// is displaced. Taking turns with the pixel rankings instead (a fifth of the
// places in every round) found 13 more pages on the eleven kept sets but
// lost 9 found before, just below the line at 64 bytes or short of work at
// the end. An eighth as many again, passed on after the rounds at 64 and
// 256 bytes, found 8 and lost 2 (strings of 66 KB and 358 KB whose true
// width uses up its share in every round: the extra widths take part of
// the sweep's work); after the 1024-byte round too, 7 and 3. Widths that used all the decisions allowed them are passed
// on too: the true width of a dense page often needs more than a round's
// share (15 to 75 decisions a byte, against 16 to 24 from the 256-byte
// round on).
#include "Abic_Probe_Wide.h"

#include <algorithm>
#include <vector>

namespace abic_probe_wide {

int32_t pass_on_costly(int32_t *field, int32_t size, int32_t kept, const int64_t *decisions)
{
    const int32_t extra = kept / costly_part;
    if (kept >= size || extra <= 0)
        return kept;
    std::vector<int32_t> order(static_cast<size_t>(size - kept));  // positions in field[kept, size)
    for (int32_t i = kept; i < size; i++)
        order[static_cast<size_t>(i - kept)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t c) { return decisions[a] > decisions[c]; });
    const size_t take = std::min(order.size(), static_cast<size_t>(extra));
    std::vector<char> chosen(static_cast<size_t>(size - kept), 0);
    for (size_t k = 0; k < take; k++)
        chosen[static_cast<size_t>(order[k] - kept)] = 1;
    std::vector<int32_t> moved;
    moved.reserve(static_cast<size_t>(size - kept));
    for (int32_t i = kept; i < size; i++)
        if (chosen[static_cast<size_t>(i - kept)])
            moved.push_back(field[i]);
    for (int32_t i = kept; i < size; i++)
        if (!chosen[static_cast<size_t>(i - kept)])
            moved.push_back(field[i]);
    std::copy(moved.begin(), moved.end(), field + kept);
    return kept + static_cast<int32_t>(take);
}

}  // namespace abic_probe_wide
