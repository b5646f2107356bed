// Bit-run helpers shared by the fast encoder and decoder: reading a line
// of packed one-bit pixels 64 at a time without ever touching a byte past
// the line's last pixel, and measuring how far a pixel value repeats.
#ifndef KOVA_ABIC_FAST_BITS_H
#define KOVA_ABIC_FAST_BITS_H

#include <cstdint>
#include <cstring>

// The windows of pixels the per-pixel loops shift from are machine words:
// 64 bits on a 64-bit target, 32 on a 32-bit one (the Windows module),
// where a 64-bit window would take two of its seven registers and every
// shift of it three or four instructions. KOVA_FAST_WORD_BITS set to 32 or
// 64 overrides the choice; the bytes and pixels are the same either way.
#ifndef KOVA_FAST_WORD_BITS
#if UINTPTR_MAX > 0xFFFFFFFFu
#define KOVA_FAST_WORD_BITS 64
#else
#define KOVA_FAST_WORD_BITS 32
#endif
#endif
#if KOVA_FAST_WORD_BITS == 64
using fast_word = uint64_t;
#elif KOVA_FAST_WORD_BITS == 32
using fast_word = uint32_t;
#else
#error "KOVA_FAST_WORD_BITS must be 32 or 64"
#endif
constexpr int fast_word_bits = KOVA_FAST_WORD_BITS;
constexpr fast_word fast_ones = ~fast_word{0};

// Leading zeros of a nonzero window.
inline int fast_clz(fast_word v)
{
    return fast_word_bits == 64 ? __builtin_clzll(v) : __builtin_clz(static_cast<uint32_t>(v));
}

// Pixel x of a packed line (0 or 1); a null line reads as all 0.
inline int fast_pixel(const uint8_t *line, int32_t x)
{
    return line ? (line[x >> 3] >> (7 - (x & 7))) & 1 : 0;
}

// 64 pixels starting at byte `index` of `line`, pixel 0 of that byte in the
// most significant bit. Bytes at or past `bytes` are not read; they come
// back as 0.
inline uint64_t fast_load_pixels(const uint8_t *line, int64_t index, int64_t bytes)
{
    uint64_t v = 0;
    if (index + 8 <= bytes) {
        std::memcpy(&v, line + index, sizeof v);
        return __builtin_bswap64(v);
    }
    for (int i = 0; i < 8; i++) {
        v <<= 8;
        if (index + i < bytes)
            v |= line[index + i];
    }
    return v;
}

// How many pixels from `from` on (up to but not including `end`) are equal
// to `value`. A null line counts as all 0. Padding bits past `end` are never
// counted, whatever they hold.
inline fast_word fast_load_window(const uint8_t *line, int32_t index, int32_t bytes);

#if KOVA_FAST_WORD_BITS == 32
// fast_run_length on a 32-bit target, for one value (a constant, so that
// no register holds a pattern to compare with). 32-bit arithmetic: with
// 64-bit positions and loads a 32-bit target does every step in register
// pairs and spills them, which made this scan about five times slower
// there, relative to the rest, than on a 64-bit one. A line's pixels and
// bytes fit 32 bits.
//
// The decoder calls it for each run that neither its window nor the line
// above loaded again can measure: 5 000 to 27 000 times a page on the
// eight pages, 125 to 750 pixels each on average, so what a call costs
// besides its loop counts. One window at `from`, then whole words in
// memory order 64 pixels at a time, and only the word that differs taken
// apart, with one exit from the loop. (The scan it replaced went back to
// a window after every stretch of whole words, and took 12 to 15 per cent
// of the 32-bit decode of a light page under a profiler, against 9.5 in
// the 64-bit library.)
template <int value>
inline int32_t fast_run_length32(const uint8_t *line, int32_t from, int32_t end)
{
    const uint32_t last = static_cast<uint32_t>(end);
    const uint32_t bytes = (last + 7) >> 3;
    constexpr uint32_t flip = value ? ~uint32_t{0} : 0;
    const uint32_t start = static_cast<uint32_t>(from);
    const int skip = static_cast<int>(start & 7);
    uint32_t i = start >> 3;
    // The window's top 32 - skip bits are the pixels from `from` on, and
    // the shift brings in 0s, which never end the run. Bytes at or past
    // `bytes` read as 0: they end a run of 1s there, and a run of 0s goes
    // on through them, past `last`, where the result is cut.
    const uint32_t first =
        (fast_load_window(line, static_cast<int32_t>(i), static_cast<int32_t>(bytes)) ^ flip) << skip;
    uint32_t at;
    if (first) {
        at = start + static_cast<uint32_t>(__builtin_clz(first));
    } else {
        i += 4;
        auto word = [line](uint32_t byte) {
            uint32_t v;
            std::memcpy(&v, line + byte, sizeof v);
            return v;
        };
        // A word that differs, in memory order, found from byte i on.
        auto differing = [](uint32_t byte, uint32_t v) {
            return (byte << 3) + static_cast<uint32_t>(__builtin_clz(__builtin_bswap32(v ^ flip)));
        };
        for (;;) {
            if (i + 8 <= bytes) {
                const uint32_t a = word(i), b = word(i + 4);
                if (value ? (a & b) == flip : (a | b) == flip) {
                    i += 8;
                    continue;
                }
                at = a != flip ? differing(i, a) : differing(i + 4, b);
            } else if (i + 4 <= bytes) {
                const uint32_t a = word(i);
                if (a == flip) {
                    i += 4;
                    continue;
                }
                at = differing(i, a);
            } else if (i < bytes) {
                const uint32_t v =
                    fast_load_window(line, static_cast<int32_t>(i), static_cast<int32_t>(bytes)) ^ flip;
                at = (i << 3) + (v ? static_cast<uint32_t>(__builtin_clz(v)) : 32);
            } else {
                at = i << 3;
            }
            break;
        }
    }
    return static_cast<int32_t>((at < last ? at : last) - start);
}
#endif

inline int32_t fast_run_length(const uint8_t *line, int32_t from, int32_t end, int value)
{
    if (from >= end)
        return 0;
    if (!line)
        return value ? 0 : end - from;
#if KOVA_FAST_WORD_BITS == 32
    return value ? fast_run_length32<1>(line, from, end) : fast_run_length32<0>(line, from, end);
#else
    const int64_t bytes = (int64_t{end} + 7) >> 3;
    const uint64_t flip = value ? ~uint64_t{0} : 0;
    int64_t x = from;
    while (x < end) {
        const int skip = static_cast<int>(x & 7);
        const uint64_t differs = (fast_load_pixels(line, x >> 3, bytes) ^ flip) << skip;
        // Only the top 64 - skip bits belong to pixels x and on.
        if (differs) {
            const int same = __builtin_clzll(differs);
            if (same < 64 - skip) {
                x += same;
                break;
            }
        }
        x += 64 - skip;
        // x is now at a whole byte: where the run goes on, a word at a
        // time compared as it lies in memory.
        uint64_t word;
        while (x + 64 <= end && (std::memcpy(&word, line + (x >> 3), sizeof word), word == flip))
            x += 64;
    }
    return static_cast<int32_t>((x < end ? x : end) - from);
#endif
}

// A window's worth of pixels starting at byte `index` of `line`, as
// fast_load_pixels. A line's bytes always fit 32 bits ((width + 7) / 8).
inline fast_word fast_load_window(const uint8_t *line, int32_t index, int32_t bytes)
{
#if KOVA_FAST_WORD_BITS == 64
    return fast_load_pixels(line, index, bytes);
#else
    uint32_t v = 0;
    if (index + 4 <= bytes) {
        std::memcpy(&v, line + index, sizeof v);
        return __builtin_bswap32(v);
    }
    for (int i = 0; i < 4; i++) {
        v <<= 8;
        if (index + i < bytes)
            v |= line[index + i];
    }
    return v;
#endif
}

// Sets `count` pixels from `from` on in a zero-based line: the first and
// last bytes by a mask each, the bytes between by memset.
inline void fast_set_run(uint8_t *line, int32_t from, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t end = from + count;
    const int32_t first = from >> 3, last = (end - 1) >> 3;
    const unsigned head = 0xFFu >> (from & 7);
    const unsigned tail = (0xFF00u >> (((end - 1) & 7) + 1)) & 0xFF;
    if (first == last) {
        line[first] = static_cast<uint8_t>(line[first] | (head & tail));
        return;
    }
    line[first] = static_cast<uint8_t>(line[first] | head);
    if (last - first > 1)
        std::memset(line + first + 1, 0xFF, static_cast<size_t>(last - first - 1));
    line[last] = static_cast<uint8_t>(line[last] | tail);
}

// Pixels coded one by one between batches are read from windows of the
// line and the line above, loaded at the first of them: at most this many,
// since a window loaded at a pixel holds fast_word_bits - 7 or more pixels
// from it on (56 in 64 bits, 24 in 32).
constexpr int32_t fast_stretch = fast_word_bits - 8;

// A context stays the same from pixel to pixel only while the two pixels
// before and the five above all keep one value each: 0x00, 0x03, 0x7C or
// 0x7F. Those are the contexts where a run of one value can be coded in a
// batch.
constexpr bool fast_context_repeats(int ctxt)
{
    return ctxt == (ctxt & 1) * 0x03 + ((ctxt >> 2) & 1) * 0x7C;
}

// fast_context_repeats as a table, for the per-pixel loops: one load
// instead of a chain of compares on every pixel.
struct fast_repeats_table {
    bool of[128];
    constexpr fast_repeats_table() : of()
    {
        for (int ctxt = 0; ctxt < 128; ctxt++)
            of[ctxt] = fast_context_repeats(ctxt);
    }
};
constexpr fast_repeats_table fast_repeating;

#endif
