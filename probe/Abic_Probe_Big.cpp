// Strings over 64 KB: more work for the sweep's near misses.
//
// The time allowed is 2 s for a string up to 64 KB and 10 s up to 1 MB,
// while the call's bound (1.2 x 10^8 decisions plus 400 a byte) gave a
// string no image made ~1.1 s at 64 KB and ~3.8 s at 1 MB on this machine:
// the strings between used well under half of their time. Many pages the
// probe lost there are large renders (a page at 462 to 525 dpi, 94 to 254
// KB) whose true width the first stage's 256-byte round placed 5900th to
// 8716th of 9214 and cut (about 2300 go on): their first lines are dense
// and wrong widths drift into cheap content meanwhile. The near-miss pass
// scores exactly those cut widths on 1024 bytes, but on a sixth of the
// bound it reaches only the first ~2200 of the 6500 to 8800 cut there.
//
// So a string over 64 KB gets, for that pass alone, per_byte decisions a
// byte past 64 KB, at most `most` (enough to score all the widths cut at
// 256 bytes on 1024: about 12 decisions a byte each, measured), on top of
// the bound. Where the work goes was measured on five such pages, each
// with 5 x 10^7, 10^8 and 2 x 10^8 decisions added: 0, 3 and 3 found (the
// true width placed 0 to 8th of the near-miss field at 1024 bytes once
// scored). Scaling the whole bound instead found them only at 4 times it
// (the added work then goes mostly to the sweep's later rounds, whose
// fields hold no lost width), which would take about 15 s at 1 MB.
//
// It costs a page found before nothing: the pass runs only when nothing
// the sweep, the structured pass and the rescue decoded ends on the
// signature. A string no image made reaches it and uses it all: about a
// second more at 1 MB. It stops growing at 128 KB, so it adds the same to
// any longer string; the bound's own 400 a byte is left as it was (a
// string of many megabytes needs it to decode its finalists to the end).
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
