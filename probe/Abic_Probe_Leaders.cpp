// The rescue's and the near misses' leaders: their decodes to the end.
//
// Each of the best few widths of a second look's last round is decoded to
// the end on what its round says it costs: its decisions a byte there, a
// few times over, for the whole string. A page costs about the same
// decisions a byte all through, so the true width needs no more; a wrong
// width drifting into a cheap pattern can take far more, and must not leave
// nothing for the next.
//
// That estimate fails on a width the round stopped on its decisions before
// it had read its budget: a wrong width caught in a pattern its contexts
// predict decodes a pixel a decision and reads almost no code, so its
// decisions a byte (taken over the few bytes read) are huge, and so is its
// estimate. Ranked by pixels, such widths lead the round. A dithered
// picture 403 wide in 6816 bytes (a printer icon, n66260 img010): the
// rescue's 2048-byte round placed width 397 first (262 144 decisions, its
// whole share, on 453 bytes), 6 second and the true width third (27 976
// decisions on 2048 bytes); 397's estimate was 34 million decisions, more
// than the 17 million left, so it took them all and ran out, and the two
// after it were never decoded. The probe answered with a width of 3 that
// met the end signature after 22 bytes (a guess, "the last 6794 bytes are
// not part of the coded image"). Such a leader now gets at most an equal
// part of what is left among the leaders still to decode (397 then took
// 2.2 million, and 403 ended on the signature after 0.1 million: 403 x 428,
// confident). A leader that read its budget keeps its estimate: a page
// found today by its first leader is decoded on the same work as before.
#include "Abic_Probe_Leaders.h"

#include <algorithm>

namespace abic_probe_leaders {

int64_t leader_work(int64_t left, int64_t like_its_round, bool ran_out, int64_t leaders_left)
{
    int64_t work = std::min(left, like_its_round);
    if (ran_out && leaders_left > 1)
        work = std::min(work, left / leaders_left);
    return std::max<int64_t>(1, work);
}

}  // namespace abic_probe_leaders
