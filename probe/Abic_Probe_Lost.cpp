// The finalists that a round credited for white they never paid for.
//
// A prefix decode that reaches the pixel cap before its budget is read is
// credited at the rate it read (a white or black background costs next to
// nothing, and a true width on one must not lose to its own cheapness). A
// wrong width can drift into the all-white context at the coder's most
// confident state and stay there: it then decodes white lines for a few
// bits a thousand pixels, whatever the code bytes say, so on a 4096-byte
// budget it stops at the cap after 100 to 200 bytes and is credited with
// tens of millions of pixels, ahead of every width that paid for its ink.
// A man page turned to landscape at 119 dpi (1309 wide, 20 549 bytes) had
// five such widths among the first stage's sixteen finalists and its true
// width seventeenth. So when the finalists hold such sinks and none ends on
// the signature, as many of the next widths of the stage, sinks left out,
// are decoded to the end in their stead, each on a few times its own
// round's decisions a byte (a page costs about the same all through).
// A finalist that spent its whole share on a few hundred bytes (a pattern
// its contexts predict for next to nothing, a hundred decisions a byte and
// more, where a page's string takes at most about 80) is taken for one
// too: its pixels were cheap for the same reason.
#include "Abic_Probe_Lost.h"

namespace abic_probe_lost {

std::vector<int32_t> instead_of_sinks(const int32_t *field, size_t count, size_t verified, const char *sink,
                                      const char *done)
{
    std::vector<int32_t> out;
    size_t sinks = 0;
    for (size_t i = 0; i < verified && i < count; i++)
        sinks += sink[i] ? 1 : 0;
    for (size_t i = verified; i < count && out.size() < sinks; i++)
        if (!sink[i] && !done[i])
            out.push_back(field[i]);
    return out;
}

}  // namespace abic_probe_lost
