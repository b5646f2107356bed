// Pages whose first ink is a speck: the sweep's prefixes on a larger pixel
// cap.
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
// the probe missed (a landscape fax page 5713 wide, another 3492 wide, an
// inverted 16-grey picture 1566 wide): 90 to 100 % of the widths of the
// 64- and 256-byte rounds stopped at the cap on 2 to 10 bytes, so those
// rounds ranked them by the bytes a white run took, rounded to a byte,
// and cut the true widths (5924th of 9214 at 256 bytes; 655th of 2590 at
// 1024 bytes, where 648 go on). On eight times the cap the true width
// reads past the blank into its own page and leads from 64 or 256 bytes
// on, first or second in every round after.
//
// What tells such a page: the shared decode, which every width follows up
// to its own start, holds at most four set pixels in the 16384 after its
// first one. Of the 1400 strings of the fourteen development sets, 41 start
// so; on 8192 and 16384 a byte the same pages were found as on 4096. Not on
// strings of at most 4 KB: their last pass decodes every width to the end
// in the order the rounds leave, and a sparse picture of 1082 bytes (5738
// wide) fell too far back in it on the larger cap, with nothing found
// instead.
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

int64_t prefix_pixels_per_byte(const uint8_t *shared, int64_t kept, int32_t length, int64_t usual)
{
    if (length < least_length || !blank_start(shared, kept))
        return usual;
    return std::max(usual, blank_pixels_per_byte);
}

}  // namespace abic_probe_sparse
