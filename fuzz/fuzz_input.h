// Drawing call parameters from the front of a fuzz input, so that the
// fuzzer steers sizes and switches with the same bytes it mutates. Bytes
// are taken from the front; once the input runs out every draw is the low
// end of its range, so short inputs stay cheap and deterministic.
#ifndef KOVA_FUZZ_INPUT_H
#define KOVA_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

struct fuzz_input {
    const uint8_t *data;
    size_t size;
};

inline uint32_t fuzz_take_byte(fuzz_input *in)
{
    if (in->size == 0)
        return 0;
    uint32_t b = in->data[0];
    in->data++;
    in->size--;
    return b;
}

// A value in [low, high], from as few bytes as the range needs.
inline int64_t fuzz_take_range(fuzz_input *in, int64_t low, int64_t high)
{
    uint64_t span = static_cast<uint64_t>(high - low) + 1;
    uint64_t v = 0;
    for (uint64_t room = span - 1; room != 0; room >>= 8)
        v = (v << 8) | fuzz_take_byte(in);
    return low + static_cast<int64_t>(v % span);
}

inline bool fuzz_take_flag(fuzz_input *in) { return fuzz_take_byte(in) & 1; }

// A width that lands on the edges that matter (1, 2, 3, byte and word
// boundaries) often, and on any value up to `max_width` otherwise.
inline int32_t fuzz_take_width(fuzz_input *in, int32_t max_width)
{
    static const int32_t edges[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    uint32_t pick = fuzz_take_byte(in);
    if (pick < 128)
        return edges[pick % (sizeof edges / sizeof edges[0])];
    return static_cast<int32_t>(fuzz_take_range(in, 1, max_width));
}

// A height from `low` up to as many lines as `budget` decisions allow at
// `decisions_per_line`, so that one input stays cheap.
inline int32_t fuzz_take_height(fuzz_input *in, int32_t low, int64_t decisions_per_line,
                                int64_t budget)
{
    int64_t most = budget / decisions_per_line;
    if (most < 1)
        most = 1;
    return static_cast<int32_t>(fuzz_take_range(in, low, most));
}

// Stops the run with a message libFuzzer shows beside the crash input.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,      \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

#endif
