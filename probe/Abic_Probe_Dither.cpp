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

struct bit_counts {
    uint8_t zeros, ones;
};

// -log2 of the estimate (k + 0.4) / (n + 0.8), by table.
struct cost_table {
    float of_count[2 * count_cap + 4];
    float of_total[2 * count_cap + 4];
    cost_table()
    {
        for (int i = 0; i < 2 * count_cap + 4; i++) {
            of_count[i] = static_cast<float>(-std::log2(i + 0.4));
            of_total[i] = static_cast<float>(std::log2(i + 0.8));
        }
    }
};
const cost_table costs;

inline float code(bit_counts &c, int bit)
{
    const int n = c.zeros + c.ones;
    const float bits = costs.of_total[n] + costs.of_count[bit ? c.ones : c.zeros];
    if (bit)
        c.ones++;
    else
        c.zeros++;
    if (n + 1 > count_cap) {
        c.zeros = static_cast<uint8_t>((c.zeros + 1) / 2);
        c.ones = static_cast<uint8_t>((c.ones + 1) / 2);
    }
    return bits;
}

}  // namespace

structure_tally weigh_structure(const uint8_t *ring, int64_t mask, int32_t width, int64_t from, int64_t to)
{
    structure_tally t{0, 0, 0};
    if (width < 8 || to <= from)
        return t;
    std::vector<bit_counts> plain(128, bit_counts{0, 0}), wide(1 << 14, bit_counts{0, 0});
    const int64_t w = width;
    // Pixel j - dy * w + dx for a pixel j at column x: 0 off the line's
    // ends and above the first line.
    auto at = [&](int64_t j, int64_t x, int64_t dy, int64_t dx) -> uint32_t {
        const int64_t xx = x + dx, i = j - dy * w + dx;
        return xx < 0 || xx >= w || i < 0 ? 0 : ring[i & mask];
    };
    auto fast = [&](int64_t j, int64_t dy, int64_t dx) -> uint32_t { return ring[(j - dy * w + dx) & mask]; };
    double a = 0, b = 0;
    int64_t x = from % w;
    for (int64_t j = from; j < to; j++, x = x + 1 == w ? 0 : x + 1) {
        uint32_t c, e;
        if (x >= 4 && x + 3 < w && j >= 2 * w + 4) {
            c = fast(j, 0, -1) | fast(j, 0, -2) << 1 | fast(j, 1, 2) << 2 | fast(j, 1, 1) << 3 | fast(j, 1, 0) << 4 |
                fast(j, 1, -1) << 5 | fast(j, 1, -2) << 6;
            e = c | fast(j, 0, -3) << 7 | fast(j, 0, -4) << 8 | fast(j, 1, -3) << 9 | fast(j, 1, 3) << 10 |
                fast(j, 2, -1) << 11 | fast(j, 2, 0) << 12 | fast(j, 2, 1) << 13;
        } else {
            c = at(j, x, 0, -1) | at(j, x, 0, -2) << 1 | at(j, x, 1, 2) << 2 | at(j, x, 1, 1) << 3 |
                at(j, x, 1, 0) << 4 | at(j, x, 1, -1) << 5 | at(j, x, 1, -2) << 6;
            e = c | at(j, x, 0, -3) << 7 | at(j, x, 0, -4) << 8 | at(j, x, 1, -3) << 9 | at(j, x, 1, 3) << 10 |
                at(j, x, 2, -1) << 11 | at(j, x, 2, 0) << 12 | at(j, x, 2, 1) << 13;
        }
        const int bit = ring[j & mask];
        a += code(plain[c], bit);
        b += code(wide[e], bit);
    }
    t.plain_bits = a;
    t.wide_bits = b;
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
