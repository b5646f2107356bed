// The Gray code's mark on the four planes of a grey image.
//
// A grey image is coded as the four Gray-code planes of its levels stacked,
// top plane first, so the same bits decode as a bi-level page four times as
// tall. Where the views of tell_depth (the quarter boundaries, the edges
// lining up, the quarters merged into levels) say nothing clearly, the
// planes of a small or sparse grey image still carry the code's own rule.
// In a Gray code one step of level flips exactly one plane, and plane k
// (0 the top) flips only between levels whose lower planes read 1 0 ... 0:
// the top plane between 7 and 8 (planes 1 to 3 read 1 0 0 on both sides),
// plane 1 between 3 and 4 or 11 and 12 (planes 2 and 3 read 1 0), plane 2
// between 1 and 2, 5 and 6, 9 and 10, 13 and 14 (plane 3 reads 1). So where
// an image steps one level at a time (antialiased strokes, shading, the
// bands of a posterised picture) every edge of planes 0 to 2 has the plane
// below it 1 on both sides and the planes under that 0, in place. The edges
// of different planes never meet there, which is why the edges' alignment
// says nothing for such images. A jump of several levels (a stroke from
// black to white in one pixel) breaks the rule; so does the same test on the
// quarters of a page, which are different parts of it: whether the quarter
// below holds ink on both sides of an edge has nothing to do with the edge.
//
// So the edges of quarters 0 to 2 of the kept lines are counted with the
// rule broken, with the quarters below in place and moved together (by 16
// spreads of lines of the sample, and across by a half, a third and a fifth
// of the width); planes break it far less in place than moved, a page's
// quarters about as often either way (measured over the twenty development
// sets, docs/probe.md: the 369 bi-level pages with 16 or more breaks in the
// best move broke it at least 0.95 times as often in place, while 107 of
// the 562 grey images broke it at most half as often, 42 never).
#include "Abic_Probe_Depth.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace abic_probe_depth {

namespace {

// The moves: lines of the sample moved by `spreads` amounts between a
// sixteenth of the sample and all of it less that, and columns moved by
// these parts of the width (only where that is at least min_column_move).
constexpr int spreads = 16;
constexpr int column_parts[] = {2, 3, 5};
constexpr int32_t min_column_move = 8;

// Planes in place break the rule at most this part of the best move's
// count (a page's quarters never under 0.95 in the sets), on at least so
// many breaks in the best move; and clearly so, for a depth told: a
// quarter of it, on at least 32, with every move tried.
constexpr int64_t guess_share = 2;
constexpr int64_t guess_least_moved = 16;
constexpr int64_t told_share = 4;
constexpr int64_t told_least_moved = 32;
constexpr int told_least_moves = spreads + 3;

// The most edges weighed (see weigh_gray_steps).
constexpr int64_t most_edges = int64_t{1} << 18;

}  // namespace

gray_tally weigh_gray_steps(const uint8_t *const *kept, int32_t width, int64_t rows, int64_t row_step)
{
    gray_tally t{0, 0, 0, 0};
    const int64_t height = rows / 4;
    if (width < 2 || height < 1 || row_step < 1 || rows % 4 != 0)
        return t;
    const int64_t n = (height + row_step - 1) / row_step;
    for (int p = 0; p < 4; p++)
        for (int64_t i = 0; i < n; i++)
            if (!kept[p * height + i * row_step])
                return t;
    auto line = [&](int p, int64_t i) { return kept[p * height + i * row_step]; };

    // The moves, in place first: (sample lines, columns).
    std::vector<std::pair<int64_t, int32_t>> moves{{0, 0}};
    const int64_t low = std::max<int64_t>(1, n / 16);
    for (int s = 0; s < spreads && n - low > low; s++) {
        const int64_t k = low + (n - 2 * low) * s / (spreads - 1);
        if (std::find(moves.begin(), moves.end(), std::make_pair(k, int32_t{0})) == moves.end())
            moves.emplace_back(k, 0);
    }
    for (int part : column_parts)
        if (width / part >= min_column_move)
            moves.emplace_back(0, width / part);
    std::vector<int64_t> broken(moves.size(), 0);

    // A dense picture has edges at every other pixel of a wide line: past
    // most_edges, only every so many lines of the sample are weighed, so that
    // the tally costs at most some 40 million look-ups.
    auto edge_count = [&](const uint8_t *a) {
        int64_t count = 0;
        for (int32_t x = 0; x + 1 < width; x++)
            count += a[x] != a[x + 1];
        return count;
    };
    int64_t all_edges = 0;
    for (int k = 0; k < 3; k++)
        for (int64_t i = 0; i < n; i++)
            all_edges += edge_count(line(k, i));
    const int64_t line_stride = std::max<int64_t>(1, (all_edges + most_edges - 1) / most_edges);

    std::vector<int32_t> edges;
    for (int k = 0; k < 3; k++)
        for (int64_t i = 0; i < n; i += line_stride) {
            const uint8_t *a = line(k, i);
            edges.clear();
            for (int32_t x = 0; x + 1 < width; x++)
                if (a[x] != a[x + 1])
                    edges.push_back(x);
            t.edges += static_cast<int64_t>(edges.size());
            for (size_t m = 0; m < moves.size(); m++) {
                const int64_t i2 = (i + moves[m].first) % n;
                const int32_t dx = moves[m].second;
                int64_t count = 0;
                for (int32_t x : edges) {
                    const int32_t x1 = (x + dx) % width, x2 = (x + 1 + dx) % width;
                    bool ok = true;
                    for (int j = k + 1; j < 4 && ok; j++) {
                        const uint8_t want = j == k + 1;
                        const uint8_t *l = line(j, i2);
                        ok = l[x1] == want && l[x2] == want;
                    }
                    count += !ok;
                }
                broken[m] += count;
            }
        }
    t.broken_in_place = broken[0];
    t.moves = static_cast<int>(moves.size()) - 1;
    t.broken_moved = t.moves > 0 ? *std::min_element(broken.begin() + 1, broken.end()) : 0;
    return t;
}

int32_t settle_untold(const gray_tally &t, int32_t fallback, bool *known)
{
    if (t.moves >= told_least_moves && t.broken_moved >= told_least_moved &&
        told_share * t.broken_in_place <= t.broken_moved) {
        *known = true;
        return 4;
    }
    if (t.moves > 0 && t.broken_moved >= guess_least_moved && guess_share * t.broken_in_place <= t.broken_moved)
        return 4;
    return fallback;
}

}  // namespace abic_probe_depth
