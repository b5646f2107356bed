// The sweep's near misses of a page whose lines are predicted: a second
// look ranked by the decisions their bytes buy.
//
// Why: a text page (a document or a man page rendered and thresholded,
// often landscape) whose first lines of ink are dense pays for them over
// the sweep's first rounds while wrong widths drift into cheap white, and
// its true width is cut after the 256-byte round (or later); the near-miss
// pass then takes those cut at 256 bytes by their place there (pixels),
// where it stood 1000th to 6000th, and ranks its own rounds by pixels
// alone, where wrong widths drifting into cheap content pass it again. But
// its pixels are predicted by the lines above: each byte buys it many
// decisions (12 to 33 a byte at 1024 bytes on the pages measured, against 9
// to 10 for a wrong width decoding noise), while a wrong width drifting
// into white takes its runs in batches and one caught in a pattern its
// contexts predict takes hundreds a byte on a few bytes.
//
// So when the near-miss pass finds nothing, a second look follows on what
// the call has left (at most a 24th of its work; a string over 64 KB gets
// that on top): the dense_field widths cut at 256 bytes with the most
// decisions a byte there that the pass did not score, on 1024 bytes; of
// those and the pass's own 1024-byte round, the dense_deep best by the
// pixels over the root of the width times the square of the decisions a
// byte (noise has neither, a pattern gains decisions and loses pixels, a
// page has both) that the pass did not take on, on 4096 bytes; and of all
// the 4096-byte tallies (the pass's, these, and the widths the sweep's own
// 4096-byte round cut), the dense_leaders best by that weight, decoded to
// the end as the pass's leaders are. Widths over most_per_byte decisions a
// byte, or that read less than a quarter of their budget, are not ranked
// so. Nothing the near-miss pass did is changed or displaced: it only adds.
//
// Measured (every width up to 16384 scored on 64, 256, 1024 and 4096 bytes
// with the sweep's shares, by a temporary dump not kept): on 14 text pages
// the probe missed, the true width's place among all 16382 at 1024 bytes
// by pixels was 0th to 11658th (eight past the 1000th), by that dense
// weight 0th to 45th in 12 of them (the other two read less than a quarter
// of their budget); on 45 text pages the probe finds, 0th to 20th in 39
// (the other six read short or are narrower than 256).
#include "Abic_Probe_Dense.h"

#include <algorithm>
#include <cmath>

namespace abic_probe_dense {

namespace {

bool ranked(const prefix_tally &t)
{
    return t.width >= narrowest && t.bytes > 0 && 4 * int64_t{t.bytes} >= t.budget &&
           t.decisions <= most_per_byte * t.bytes;
}

double density(const prefix_tally &t) { return static_cast<double>(t.decisions) / t.bytes; }

std::vector<int32_t> ordered(const std::vector<prefix_tally> &tallies, double (*key)(const prefix_tally &))
{
    std::vector<const prefix_tally *> kept;
    for (const prefix_tally &t : tallies)
        if (ranked(t))
            kept.push_back(&t);
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const prefix_tally *a, const prefix_tally *c) { return key(*a) > key(*c); });
    std::vector<int32_t> out;
    out.reserve(kept.size());
    for (const prefix_tally *t : kept)
        out.push_back(t->width);
    return out;
}

}  // namespace

std::vector<int32_t> by_density(const std::vector<prefix_tally> &tallies) { return ordered(tallies, density); }

std::vector<int32_t> by_dense_weight(const std::vector<prefix_tally> &tallies)
{
    return ordered(tallies, [](const prefix_tally &t) {
        const double d = density(t);
        return static_cast<double>(t.pixels) / std::sqrt(static_cast<double>(t.width)) * d * d;
    });
}

std::vector<int32_t> added(const std::vector<int32_t> &kept, const std::vector<int32_t> &more, size_t count)
{
    int32_t top = 0;
    for (const std::vector<int32_t> *v : {&kept, &more})
        for (int32_t w : *v)
            top = std::max(top, w);
    std::vector<char> seen(static_cast<size_t>(top) + 1, 0);
    for (int32_t w : kept)
        seen[static_cast<size_t>(w)] = 1;
    std::vector<int32_t> out;
    for (size_t i = 0; i < more.size() && out.size() < count; i++)
        if (!seen[static_cast<size_t>(more[i])]) {
            seen[static_cast<size_t>(more[i])] = 1;
            out.push_back(more[i]);
        }
    return out;
}

}  // namespace abic_probe_dense
