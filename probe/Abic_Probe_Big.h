// Internal to the probe: the work a string over 64 KB gets on top of the
// call's bound, for the sweep's near misses and for finalists stopped by
// their share (see Abic_Probe_Big.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace abic_probe_big {

// Strings up to this many bytes get nothing more.
constexpr int32_t from_bytes = 65536;
// Per byte past from_bytes, and the most in all (reached at about 80 KB).
constexpr int64_t per_byte = 16384;
constexpr int64_t most = 270000000;
// Of it, the most for the near-miss pass over the widths cut after the
// 256-byte round; the rest is for a second pass over those cut after the
// 64-byte round.
constexpr int64_t cut_256_most = 150000000;

// The decisions added for a string of coded_size bytes, no more than
// `room` (what a tighter bound leaves above the usual one; 0 or less: none).
int64_t extra_work(int32_t coded_size, int64_t room);

// Finalists decoded again to the end: per byte past from_bytes, and the
// most in all.
constexpr int64_t again_per_byte = 1024;
constexpr int64_t again_most = 100000000;

// The decisions added for that, no more than `room`.
int64_t again_work(int32_t coded_size, int64_t room);

// A decode to the end that its share stopped short of the end.
struct stopped_decode {
    int32_t width;
    int64_t work;   // decisions it took
    int64_t read;   // bytes it read from its own start
    int64_t left;   // bytes from its own start to the string's end
};

// Decodes the stopped ones again, in their order, each on what its rate so
// far says it needs to reach the end (those that would need more than is
// left are passed over), within `work` decisions. `decode(width, cap)`
// decodes one to the end on at most cap decisions and returns the decisions
// it took and whether it ended on the signature. Returns the widths decoded.
struct decode_outcome {
    int64_t decisions;
    bool ended;
};
std::vector<int32_t> decode_stopped_again(const std::vector<stopped_decode> &stopped, int64_t work,
                                          const std::function<decode_outcome(int32_t, int64_t)> &decode);

// Every width up to the first stage's widest, on longer prefixes than the
// rounds before could afford: a string over 64 KB gets deep_most decisions
// more for it, when nothing decoded before ends on the signature.
constexpr int64_t deep_most = 240000000;
// The whole call, this pass included, is held to deep_call_most decisions:
// the pages the pass finds are 64 to a few hundred KB, where the call's
// other work is small, while near 1 MB the bound and the other extras
// already take most of the time a string that size may have (1 MB of
// random bytes, which always comes here, took 1.28 times as long with the
// whole pass). So it runs in full up to about 300 KB, less from there,
// and not at all from about 900 KB on.
constexpr int64_t deep_call_most = 850000000;

// The decisions added for that, given the call's work without it
// (`before`), no more than `room`.
int64_t deep_work(int32_t coded_size, int64_t before, int64_t room);

// A width's score on a prefix.
struct prefix_score {
    int64_t pixels;
    int64_t decisions;
    int32_t bytes;  // bytes it read
};

// Scores `field` on deep_rounds' budgets, cutting it between rounds, and
// decodes the best few to the end, until one ends on the signature, all
// within `work` decisions. `score(width, budget)` scores one on `budget`
// bytes (no more than the string holds) and returns its score;
// `decode(width, cap)` decodes one to the end on at most cap decisions.
// `spent()` is the call's work so far. Returns the widths decoded.
std::vector<int32_t> deep_search(std::vector<int32_t> field, int64_t work, int32_t length,
                                 const std::function<prefix_score(int32_t, int32_t)> &score,
                                 const std::function<decode_outcome(int32_t, int64_t)> &decode,
                                 const std::function<int64_t()> &spent);

}  // namespace abic_probe_big
