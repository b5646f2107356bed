// Strings over 64 KB: more work for the sweep's near misses.
//
// The time allowed is 2 s for a string up to 64 KB and 10 s up to 1 MB,
// while the call's bound (1.2 x 10^8 decisions plus 400 a byte) gave a
// string no image made about 1.2 s at 64 KB and 3.2 s at 1 MB on this
// machine: the strings between used well under half of their time. Many
// pages the probe lost there are large renders (pages at 433 to 525 dpi,
// 94 to 254 KB) whose true width the first stage cut in its first two
// rounds: placed 5900th to 8716th of 9214 at 256 bytes (about 2300 go on),
// or 12000th to 13200th of 16382 at 64 bytes (9214 go on); their first
// lines are dense and wrong widths drift into cheap content meanwhile. The
// near-miss pass scores the widths cut at 256 bytes on 1024, but on a sixth
// of the bound it reaches only the first ~2200 of the 6500 to 8800 cut there.
//
// So a string over 64 KB gets per_byte decisions a byte past 64 KB, at
// most `most`, on top of the bound, for two things only, and only when
// nothing decoded before ends on the signature (so a page found before is
// found as before, at no cost): the near-miss pass, up to cut_256_most more
// (enough to score all the widths cut at 256 bytes on 1024, about 10 to 12
// decisions a byte each, measured), and when that finds nothing either, a
// second near-miss pass, the same over the widths the 64-byte round cut
// (about 7000), on all the call has left. The two passes are kept apart:
// scored in one field, the widths cut at 64 bytes (some of them drifting
// into cheap content over 1024 bytes too) crowded the true widths cut at
// 256 out of the 64 that go on to 4096 bytes, and two of the three pages
// found with the first pass alone were lost.
//
// Where the work goes was measured on five pages lost at 256 bytes, with
// 5 x 10^7, 10^8 and 2 x 10^8 decisions added to the near-miss pass: 0, 3
// and 3 found (the true width then placed 0th to 9th of the pass at 1024
// bytes). Scaling the whole bound instead found two of those three only at
// 4 times it and the third at 8 (the work then goes mostly to the sweep's
// later rounds, whose fields hold no lost width); 4 times would take about
// 15 s at 1 MB.
//
// A string no image made reaches both passes and uses it all: about 2 s
// more, from 80 KB on (the ramp from 64 KB keeps the time from jumping
// there). It stops growing at 80 KB, so it adds the same to any longer
// string; the bound's own 400 a byte is left as it was (a string of many
// megabytes needs it to decode its finalists to the end).
#include "Abic_Probe_Big.h"

#include <algorithm>

namespace abic_probe_big {

int64_t extra_work(int32_t coded_size, int64_t room)
{
    if (coded_size <= from_bytes || room <= 0)
        return 0;
    return std::min({most, per_byte * (int64_t{coded_size} - from_bytes), room});
}

}  // namespace abic_probe_big
