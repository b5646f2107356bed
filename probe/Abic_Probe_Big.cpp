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
#include <cmath>

namespace abic_probe_big {

int64_t extra_work(int32_t coded_size, int64_t room)
{
    if (coded_size <= from_bytes || room <= 0)
        return 0;
    return std::min({most, per_byte * (int64_t{coded_size} - from_bytes), room});
}

// Finalists stopped by their share. The first stage's finalists are
// decoded to the end each on half of what the one before left, so the
// eighth gets a 256th of it; a common width gets a hundredth of the call's
// work. A page costs about the same decisions a byte all through, and a
// dithered picture many (14 a byte for the photograph dithered at 4546 x
// 5521, 1.33 MB: 18 million to its end), so on a long string a true width
// placed a few finalists down stops short of the end: that picture's width
// was the eighth finalist and stopped on 0.9 million decisions, 67 KB into
// its string, while the first wrong ones had taken 63 and 39 million; the
// same picture at 3546 x 5168 (993 KB), the ninth, on 2.1 million. The
// photograph dithered at 1728 x 1800 (176 KB) leads no round of the sweep
// (its width is cut after the 256-byte round), and as a common width it
// stopped on 1.9 million decisions, 148 KB in, short of the 2.3 million it
// needs. So, when nothing decoded ends on the signature and before the
// near-miss passes, a string over 64 KB decodes those again, the first stage's finalists by their place, then the common
// widths, then the second stage's finalists, each on its own rate so far
// carried to the end and an eighth more (those that would take more than
// half of what is left are passed over: a wrong width drifting into cheap
// patterns had read 4.8 KB on 19 million decisions), on work of its own on
// top of the rest (again_per_byte a byte past 64 KB, at most again_most,
// reached at about 160 KB); what it leaves is not passed on, so the
// near-miss passes get what they got before. A string no image made uses
// it all: 0.6 to 1.0 s more for a million random bytes here (twice as much
// took 1.2 to 2.6 s more: these decodes to the end cost more time a
// decision than the sweep's). The two pictures above used 45 and 14
// million of it, the photograph at 1728 x 1800 22 million.
int64_t again_work(int32_t coded_size, int64_t room)
{
    if (coded_size <= from_bytes || room <= 0)
        return 0;
    return std::min({again_most, again_per_byte * (int64_t{coded_size} - from_bytes), room});
}

std::vector<int32_t> decode_stopped_again(const std::vector<stopped_decode> &stopped, int64_t work,
                                          const std::function<decode_outcome(int32_t, int64_t)> &decode)
{
    std::vector<int32_t> decoded;
    for (const stopped_decode &s : stopped) {
        if (s.read <= 0 || s.left <= s.read)
            continue;
        // Its rate so far, carried to the end, and an eighth more.
        const double need = static_cast<double>(s.work) * static_cast<double>(s.left) / static_cast<double>(s.read);
        const int64_t cap = static_cast<int64_t>(need * 9 / 8) + 1000000;
        if (cap > work / 2)
            continue;
        const decode_outcome o = decode(s.width, cap);
        work -= o.decisions;
        decoded.push_back(s.width);
        if (o.ended)
            break;
    }
    return decoded;
}

// The deep pass. What the near-miss passes measure a width by, its pixels
// on 1024 bytes, does not place a dense true width among the few they go
// on with: over the eleven pages and pictures over 64 KB the probe still
// lost (traced with a temporary dump, not kept), the true width placed 0th
// to 8396th of the 16382 by pixels at 1024 bytes and 4th to 1394th by
// pixels over the root of its width. On 4096 bytes it placed 0th to 235th
// of the best 4096, and first or nearly in seven, ahead of all but wrong
// widths drifting into a cheap pattern (a white or black line repeated),
// which run into the pixel cap or the decisions' cap before the end of
// their prefix while every true width read its whole prefix. So, when
// nothing decoded before ends on the signature, a string over 64 KB takes
// the first stage's widths not yet decoded to the end, by their scores on
// 1024 bytes (the near-miss passes' own, reused where they scored the
// width: the same decode on the same bytes), keeps the best 512 by pixels
// and 1536 by pixels over the root of the width for 4096 bytes, the best
// 160 and 64 of those for 16384, and decodes the best 16 by pixels to the
// end, each on twice its rate in that round carried to the end; from the
// 4096-byte round on, the widths that read their whole prefix rank first.
// Ranked by pixels alone, the leaders at 16384 bytes were such sinks, and
// the first of them took 40 to 114 million decisions to the end on eight
// times its rate; four of the eleven were found so, nine with the rule.
// Its work is up to deep_most on top of the rest: a string no image made
// comes here and uses all it gets, about 2 s more on a core of this machine
// at the most.
namespace {
struct deep_round {
    int32_t budget;    // bytes from each width's own start
    size_t by_pixels;  // the best by pixels that go on to the next round (the last: decoded to the end)
    size_t by_weight;  // and by pixels over the root of the width
};
constexpr int32_t whole_from = 4096;
constexpr deep_round deep_rounds[] = {{1024, 512, 1536}, {4096, 160, 64}, {16384, 16, 0}};
}  // namespace

int64_t deep_work(int32_t coded_size, int64_t before, int64_t room)
{
    if (coded_size <= from_bytes || room <= 0)
        return 0;
    return std::max(int64_t{0}, std::min({deep_most, room, deep_call_most - before}));
}

std::vector<int32_t> deep_search(std::vector<int32_t> field, int64_t work, int32_t length,
                                 const std::function<prefix_score(int32_t, int32_t)> &score,
                                 const std::function<decode_outcome(int32_t, int64_t)> &decode,
                                 const std::function<int64_t()> &spent)
{
    std::vector<int32_t> decoded;
    if (work <= 0 || field.empty())
        return decoded;
    const int64_t stop = spent() + work;
    const int64_t rounds_stop = spent() + work / 4 * 3;
    std::vector<prefix_score> trial(static_cast<size_t>(*std::max_element(field.begin(), field.end())) + 1);
    auto at = [&](int32_t w) -> prefix_score & { return trial[static_cast<size_t>(w)]; };
    for (const deep_round &round : deep_rounds) {
        const int32_t budget = std::min(round.budget, length);
        size_t scored = 0;
        for (int32_t w : field) {
            if (spent() >= rounds_stop)
                break;
            at(w) = score(w, budget);
            scored++;
        }
        field.resize(scored);
        // From the 4096-byte round on, the widths that read their whole
        // budget come first: one stopped short by the pixel cap or by its
        // decisions has drifted into a cheap pattern or into costly noise.
        const bool whole_first = budget >= whole_from;
        auto whole = [&](int32_t w) { return whole_first && at(w).bytes >= budget; };
        std::vector<int32_t> by_pixels(field), by_weight(field);
        std::stable_sort(by_pixels.begin(), by_pixels.end(), [&](int32_t a, int32_t c) {
            return whole(a) != whole(c) ? whole(a) : at(a).pixels > at(c).pixels;
        });
        std::stable_sort(by_weight.begin(), by_weight.end(), [&](int32_t a, int32_t c) {
            return whole(a) != whole(c) ? whole(a)
                                        : static_cast<double>(at(a).pixels) / std::sqrt(static_cast<double>(a)) >
                                              static_cast<double>(at(c).pixels) / std::sqrt(static_cast<double>(c));
        });
        const bool last_round = &round == &deep_rounds[sizeof deep_rounds / sizeof deep_rounds[0] - 1];
        if (last_round || budget >= length || spent() >= rounds_stop) {
            field.swap(by_pixels);
            break;
        }
        std::vector<char> taken(trial.size(), 0);
        std::vector<int32_t> next;
        for (size_t i = 0; i < field.size() && (i < round.by_pixels || i < round.by_weight); i++)
            for (int32_t w : {i < round.by_pixels ? by_pixels[i] : 0, i < round.by_weight ? by_weight[i] : 0})
                if (w && !taken[static_cast<size_t>(w)]) {
                    taken[static_cast<size_t>(w)] = 1;
                    next.push_back(w);
                }
        field.swap(next);
    }
    const size_t leaders = std::min(field.size(), deep_rounds[sizeof deep_rounds / sizeof deep_rounds[0] - 1].by_pixels);
    for (size_t i = 0; i < leaders; i++) {
        const int32_t w = field[i];
        const int64_t left = stop - spent();
        if (left <= 0)
            break;
        const prefix_score &t = at(w);
        const int64_t like_its_round = 2 * t.decisions * (length / std::max(t.bytes, 1) + 1) + 1000000;
        const decode_outcome o = decode(w, std::max<int64_t>(1, std::min(left, like_its_round)));
        decoded.push_back(w);
        if (o.ended)
            break;
    }
    return decoded;
}

}  // namespace abic_probe_big
