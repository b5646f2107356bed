// Telling a width's decoded pixels from the decoder's own noise.
//
// At a wrong width the decoder reads code that was written for other
// contexts, so the pixels it produces are, near enough, draws from its own
// adaptive model: each pixel depends on the seven neighbours of its
// context and on nothing else. A real image's pixels also follow farther
// neighbours (a dither's dots repeat a few pixels apart, strokes and edges
// go on for more than two pixels, lines two above resemble the one above).
// So both are coded once more here, with fresh adaptive counts: under the
// coder's seven neighbours, and under those and seven more (x - 3, x - 4 on
// the line, x - 3 and x + 3 above, x - 1 to x + 1 two lines above). On the
// decoder's noise the wider model gains nothing and pays for learning
// 128 times as many contexts; on an image it saves a good share of the bits.
//
// This matters for dithered pictures: they cost many code bits a pixel at
// any width, so the pixels a prefix decodes separate the true width from
// wrong ones weakly, while this measure puts it first among the two
// thousand widths of the sweep's 1024-byte round (measured on the eleven
// development sets' dithered misses; see docs/probe.md).
#include "Abic_Probe_Dither.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace abic_probe_internal {

namespace {

constexpr int count_cap = 60;

// A context's counts (zeros, ones), each 0..count_cap, as one number.
constexpr int count_states = (count_cap + 1) * (count_cap + 1);

// -log2 of the estimate (k + 0.4) / (n + 0.8) of a bit after counts of k
// of its kind in n, in 1/65536 bits (integers: a sum of floating-point
// costs is one long chain of additions), and the counts after it: halved
// once they pass count_cap, so that the estimate follows what changes. One
// load of each table a pixel and model.
constexpr double fraction_bits = 65536.0;

struct count_tables {
    int32_t cost[count_states][2];
    uint16_t next[count_states][2];
    count_tables()
    {
        for (int zeros = 0; zeros <= count_cap; zeros++)
            for (int ones = 0; ones <= count_cap; ones++) {
                const int state = zeros * (count_cap + 1) + ones;
                for (int bit = 0; bit < 2; bit++) {
                    const int n = zeros + ones;
                    cost[state][bit] = n > count_cap ? 0
                                                     : static_cast<int32_t>(std::lround(std::log2(n + 0.8) * fraction_bits)) +
                                                           static_cast<int32_t>(std::lround(-std::log2((bit ? ones : zeros) + 0.4) * fraction_bits));
                    int z = zeros + (bit == 0), o = ones + (bit == 1);
                    if (n + 1 > count_cap) {
                        z = (z + 1) / 2;
                        o = (o + 1) / 2;
                    }
                    next[state][bit] = static_cast<uint16_t>(n > count_cap ? 0 : z * (count_cap + 1) + o);
                }
            }
    }
};
const count_tables counts;

inline int32_t code(uint16_t &state, uint32_t bit)
{
    const int32_t bits = counts.cost[state][bit];
    state = counts.next[state][bit];
    return bits;
}

}  // namespace

structure_tally weigh_structure(const uint8_t *ring, int64_t mask, int32_t width, int64_t from, int64_t to)
{
    structure_tally t{0, 0, 0};
    if (width < 8 || to <= from)
        return t;
    std::vector<uint16_t> plain(128, 0), wide(1 << 14, 0);
    const int64_t w = width;
    // Pixel j - dy * w + dx for a pixel j at column x: 0 off the line's
    // ends and above the first line.
    auto at = [&](int64_t j, int64_t x, int64_t dy, int64_t dx) -> uint32_t {
        const int64_t xx = x + dx, i = j - dy * w + dx;
        return xx < 0 || xx >= w || i < 0 ? 0 : ring[i & mask];
    };
    // The neighbours, shifted along as the pixel moves on: bit k of `line`
    // is pixel x - 1 - k of its own line, of `above` pixel x + 3 - k of the
    // line above, of `two_above` pixel x + 1 - k two lines up.
    uint32_t line = 0, above = 0, two_above = 0;
    auto load = [&](int64_t j, int64_t x) {
        line = 0;
        for (int k = 0; k < 4; k++)
            line |= at(j, x, 0, -1 - k) << k;
        above = 0;
        for (int k = 0; k < 7; k++)
            above |= at(j, x, 1, 3 - k) << k;
        two_above = 0;
        for (int k = 0; k < 3; k++)
            two_above |= at(j, x, 2, 1 - k) << k;
    };
    int64_t a = 0, b = 0;
    int64_t x = from % w;
    load(from, x);
    for (int64_t j = from; j < to;) {
        const uint32_t c = (line & 3) | ((above >> 1) & 0x1F) << 2;
        const uint32_t e = c | ((line >> 2) & 3) << 7 | ((above >> 6) & 1) << 9 | (above & 1) << 10 |
                           ((two_above >> 2) & 1) << 11 | ((two_above >> 1) & 1) << 12 | (two_above & 1) << 13;
        const uint32_t bit = ring[j & mask];
        a += code(plain[c], bit);
        b += code(wide[e], bit);
        j++;
        if (++x == w) {
            x = 0;
            if (j < to)
                load(j, x);
            continue;
        }
        line = ((line << 1) | bit) & 0xF;
        above = ((above << 1) | at(j, x, 1, 3)) & 0x7F;
        two_above = ((two_above << 1) | at(j, x, 2, 1)) & 7;
    }
    t.plain_bits = static_cast<double>(a) / fraction_bits;
    t.wide_bits = static_cast<double>(b) / fraction_bits;
    t.pixels = to - from;
    return t;
}

namespace {
// The least share of the plain model's bits the wider one must save.
constexpr double least_gain = 0.01;
// Fewer pixels than this say nothing either way.
constexpr int64_t least_pixels = 1024;

double gain_of(const structure_tally &t)
{
    return t.pixels >= least_pixels && t.plain_bits > 0 ? (t.plain_bits - t.wide_bits) / t.plain_bits : -1;
}
}  // namespace

std::vector<int32_t> structured_widths(const structure_tally *tally, const int32_t *field, size_t count,
                                       size_t most)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < count; i++)
        if (gain_of(tally[field[i]]) >= least_gain)
            out.push_back(field[i]);
    std::stable_sort(out.begin(), out.end(),
                     [&](int32_t a, int32_t c) { return gain_of(tally[a]) > gain_of(tally[c]); });
    if (out.size() > most)
        out.resize(most);
    return out;
}

}  // namespace abic_probe_internal
