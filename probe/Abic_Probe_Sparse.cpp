// Pages whose first ink is a speck: the sweep's first round on a larger
// pixel cap.
//
// Why: a width's prefix decode is stopped after 512 pixels a byte of its
// budget, and a width stopped so is credited at the rate it read (so that
// a white or black background, which costs next to nothing, keeps up).
// On a page whose first ink is a dot or two followed by blank lines (a
// page turned a quarter, whose first lines are its left margin; a fax page
// with a speck above its letterhead) every width up to 16384 starts from
// the same blank: the line above holds nothing near, each pixel is decided
// in the all-white context at the same cost whatever the width, and the
// prefix reaches the cap within a few bytes. Measured on three such pages
// the probe missed (landscape fax pages 5713 and 3492 wide, an inverted
// 16-grey picture 1566 wide): 90 to 100 % of the widths of the 64- and
// 256-byte rounds stopped at the cap on 2 to 10 bytes, so those rounds
// ranked them by the bytes a white run took, rounded to a byte, and cut
// the true widths (the 3492's 7721st of 9214 at 256 bytes). On a larger cap
// the true width reads past the blank into its own page and leads.
//
// What it costs: the white runs are taken in batches and cost no work, but
// their pixels are still written, and a page with a speck over thousands of
// blank lines makes every width fill its whole cap: on eight times the cap
// in every round such pages (15 to 17 KB, made for this) took 2.8 to 3.4 s
// against 0.6 to 0.8 s. So only the first stage's first round, the cheapest
// to widen (64 bytes a width), gets the larger cap, 8192 pixels a byte: the
// same pages then take 0.9 to 1.1 s, and the 3492's true width is kept
// (4096 a byte in that round alone does not keep it; the 5713's needs the
// larger cap in the 256- and 1024-byte rounds too, and is not found).
// Since white runs are taken without writing their pixels one by one (see
// docs/probe.md, "Long white runs"), the rounds at 256 and 1024 bytes get
// the larger cap as well: the same pages take 0.9 to 1.1 s with it, and the
// 5713's true width is found.
//
// What tells such a page: the shared decode, which every width follows up
// to its own start, holds at most four set pixels in the 16384 after its
// first one. Of the 1400 strings of the fourteen development sets, 41 start
// so (23 longer than 4 KB); with 5 to 40 set pixels there (87 strings) a
// larger cap changed no answer. Not on strings of at most 4 KB: their last
// pass decodes every width to the end in the order the rounds leave, and a
// sparse picture of 1082 bytes (5738 wide) fell too far back in it on the
// larger cap, with nothing found instead.
#include "Abic_Probe_Sparse.h"

#include <algorithm>

namespace abic_probe_sparse {

bool blank_start(const uint8_t *shared, int64_t kept)
{
    const int64_t end = std::min(kept, looked_at + 1);
    int64_t ink = 0;
    for (int64_t i = 1; i < end; i++)
        ink += shared[i] != 0;
    return end > 1 && ink <= most_ink;
}

int64_t first_round_pixels_per_byte(const uint8_t *shared, int64_t kept, int32_t length, int64_t usual)
{
    if (length < least_length || !blank_start(shared, kept))
        return usual;
    return std::max(usual, blank_pixels_per_byte);
}

}  // namespace abic_probe_sparse
