// The fast raster decoder: the same decisions in the same contexts as
// abic_decode_raster, with the decoder registers in locals for the whole
// run, a code register that holds up to 32 code bits ahead, each context
// held as its whole estimate entry, the template's up pixels taken from a
// window of the line above and the decoded pixels gathered in the same
// word, and runs of the more probable symbol in a repeating context decoded
// as batches with the renormalising MPS between them.
#include "Abic_Fast.h"
#include "Abic_Fast_Bits.h"
#include "Abic_Fast_Model.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int min_width_clz = 19;  // clz of qcoder_min_width
// How far ahead the run above is measured at most: a batch keeps A at or
// above 0x1000 and A stays below 0x2000, and every Qe is at least 1, so a
// batch is fewer decisions than this. A run that an LPS ends soon after
// then costs no more than that to measure.
constexpr int32_t max_batch = 0x1000;

// The decoder's registers and the read end of its byte string, in locals
// for the run. R holds the plain decoder's C in its top 32 bits and, below
// them, the next `ahead` code bits, already taken from the string. Bytes
// are read ahead only while they lie inside the string and the last one
// read is not 0xFF (whose follower's carry must be added at the moment the
// plain decoder adds it, to C as it then is); a byte past the end is asked
// of bytestring_get exactly when a shift needs it, so the once-per-process
// message comes when the plain decoder would print it.
//
// On a 32-bit target R is two words, C and the bits read ahead below it,
// so that a shift is two instructions on registers known to shift by less
// than 32 (a 64-bit R there would be a register pair with a test for
// shifts of 32 or more on every shift). The two layouts hold the same bits.
struct decoder_state {
#if KOVA_FAST_WORD_BITS == 64
    uint64_t R;
#else
    uint32_t high;  // C
    uint32_t low;   // the bits read ahead, from the top down
#endif
    int32_t ahead;
    uint32_t A;
    bool after_ff;  // the last byte read was 0xFF
    const uint8_t *data;
    int32_t position;
    int32_t length;
    bytestring *in;

#if KOVA_FAST_WORD_BITS == 64
    uint32_t C() const { return static_cast<uint32_t>(R >> 32); }
    void take(uint32_t v) { R -= uint64_t{v} << 32; }
    void add_to_C(uint32_t v) { R += uint64_t{v} << 32; }
    // ORs v in below C, shifted up by `at` (v << at below 2^32).
    void put_ahead(uint32_t v, int at) { R |= uint64_t{v} << at; }
    // k in 1 .. 31 shifts of C and the bits below it.
    void shift(int k) { R <<= k; }
#else
    uint32_t C() const { return high; }
    void take(uint32_t v) { high -= v; }
    void add_to_C(uint32_t v) { high += v; }
    void put_ahead(uint32_t v, int at) { low |= v << at; }
    void shift(int k)
    {
        high = high << k | low >> (32 - k);
        low <<= k;
    }
#endif
};

// ahead is 0: reads the next byte as qcoder_decode_shift would (its carry
// after 0xFF added to C), then more bytes while that is safe.
// The state goes in and out by value, so that the caller's copy never has
// its address taken and can stay in registers for the run.
__attribute__((noinline)) decoder_state read_ahead(decoder_state d)
{
    uint32_t b;
    if (d.position < d.length) {
        b = d.data[d.position++];
    } else {
        d.in->read_position = d.position;
        b = bytestring_get(d.in);
    }
    if (d.after_ff) {
        d.add_to_C(b >> 7);
        d.put_ahead(b & 0x7F, 25);
        d.ahead = 7;
    } else {
        d.put_ahead(b, 24);
        d.ahead = 8;
    }
    d.after_ff = b == 0xFF;
    while (!d.after_ff && d.ahead <= 24 && d.position < d.length) {
        b = d.data[d.position++];
        d.put_ahead(b, 24 - d.ahead);
        d.ahead += 8;
        d.after_ff = b == 0xFF;
    }
    return d;
}

// `shifts` shifts of qcoder_decode_shift. A is shifted by the caller.
inline void shift_in(decoder_state &d, int shifts)
{
    // Every renormalisation shifts at least once (A is below 0x1000, or
    // Qe is), and at most 12 times.
    if (__builtin_expect(shifts <= d.ahead, 1)) {
        d.shift(shifts);
        d.ahead -= shifts;
        return;
    }
    while (shifts > 0) {
        if (d.ahead == 0)
            d = read_ahead(d);
        const int k = std::min(shifts, d.ahead);
        d.shift(k);
        d.ahead -= k;
        shifts -= k;
    }
}

// One decision, as qcoder_decode_decision, in the context *s.
#if KOVA_FAST_WORD_BITS == 32
// With seven registers, Qe and the MPS are read first and the rest of the
// entry only on the paths that use it: the whole entry read at once keeps
// four registers busy and pushes A and the window out to memory.
inline int decode_decision(decoder_state &d, fast_estimate *s)
{
    const uint32_t qe = s->qe;
    const int mps = s->mps;
    if (__builtin_expect(d.C() >= qe, 1)) {
        d.take(qe);
        d.A -= qe;
        if (__builtin_expect(d.A >= qcoder_min_width, 1))
            return mps;
        const int shifts = __builtin_clz(d.A) - min_width_clz;
        d.A <<= shifts;
        shift_in(d, shifts);
        *s = fast_estimates.of[s->after_mps];
        return mps;
    }
    const int lps_shifts = s->lps_shifts;
    d.A = qe << lps_shifts;
    shift_in(d, lps_shifts);
    *s = fast_estimates.of[s->after_lps];
    return mps ^ 1;
}
#else
inline int decode_decision(decoder_state &d, fast_estimate *s)
{
    const fast_estimate e = *s;
    const uint32_t qe = e.qe;
    const int mps = e.mps;
    if (__builtin_expect(d.C() >= qe, 1)) {
        d.take(qe);
        d.A -= qe;
        if (__builtin_expect(d.A >= qcoder_min_width, 1))
            return mps;
        const int shifts = __builtin_clz(d.A) - min_width_clz;
        d.A <<= shifts;
        shift_in(d, shifts);
        *s = fast_estimates.of[e.after_mps];
        return mps;
    }
    d.A = qe << e.lps_shifts;
    shift_in(d, e.lps_shifts);
    *s = fast_estimates.of[e.after_lps];
    return mps ^ 1;
}
#endif

// Decodes up to `run` more probable symbols in `*s`: as many at a time as
// keep both C at or above Qe (each is then an MPS) and A at or above
// 0x1000 (none renormalises); then, where C is still at or above Qe, the
// next one is an MPS that renormalises, which moves the context to its
// next estimate, and so on. Stops before the first LPS, or after `run`.
// Returns how many were decoded. Knowing that the MPS after a batch
// renormalises saves the branch that would mispredict on it.
inline int32_t decode_mps_run(decoder_state &d, fast_estimate *s, int32_t run)
{
    int32_t done = 0;
    for (;;) {
        const uint32_t qe = s->qe;
        const uint32_t room = std::min(d.C(), d.A - qcoder_min_width) / qe;
        if (static_cast<uint32_t>(run - done) <= room) {
            const uint32_t total = static_cast<uint32_t>(run - done) * qe;
            d.take(total);
            d.A -= total;
            return run;
        }
        const uint32_t total = room * qe;
        d.take(total);
        d.A -= total;
        done += static_cast<int32_t>(room);
        if (d.C() < qe)
            return done;
        d.take(qe);
        d.A -= qe;
        const int shifts = __builtin_clz(d.A) - min_width_clz;
        d.A <<= shifts;
        shift_in(d, shifts);
        *s = fast_estimates.of[s->after_mps];
        if (++done == run)
            return done;
    }
}

// A run is tried only where the context repeats and the next up_ahead
// pixels above keep its up value (the decoded ones cannot be known
// ahead), and C is at or above Qe, so that its first decision is an MPS:
// measuring the run costs more than a few single decisions. Six measured
// best (two and four 2 to 4 per cent slower, eight the same with a
// larger table; asking for room for two decisions in C and A as before,
// instead of C alone, 4 per cent slower). The decisions are the same
// either way.
constexpr int up_ahead = 6;

// Whether a run may start: the context repeats and the up_ahead pixels
// above from the next up pixel on keep its up value, as one table load of
// the context and those pixels.
struct run_ahead_table {
    bool of[128 << up_ahead];
    constexpr run_ahead_table() : of()
    {
        for (int ctxt = 0; ctxt < 128; ctxt++)
            if (fast_context_repeats(ctxt))
                of[ctxt << up_ahead | (((ctxt >> 2) & 1) ? (1 << up_ahead) - 1 : 0)] = true;
    }
};
constexpr run_ahead_table run_ahead;

// fast_run_length out of line: a run above that reaches past the window
// is rare on most pages, and the scan inlined makes the decision loop
// around it slower.
__attribute__((noinline)) int32_t run_above(const uint8_t *line, int32_t from, int32_t end,
                                            int value)
{
    return fast_run_length(line, from, end, value);
}

// The pixels of `line` from `from` on that differ from `value`, in a window
// loaded at `from` (the bits shifted in at the bottom never differ); the
// window's bytes must lie inside the line.
inline fast_word fresh_differs(const uint8_t *line, int32_t from, int value)
{
    fast_word v;
    std::memcpy(&v, line + (from >> 3), sizeof v);
#if KOVA_FAST_WORD_BITS == 64
    v = __builtin_bswap64(v);
#else
    v = __builtin_bswap32(v);
#endif
    return (v ^ (value ? fast_ones : 0)) << (from & 7);
}

uint8_t *line_at(uint8_t *block, int32_t stride, int32_t k, abic_line_order order,
                 int32_t height)
{
    int64_t slot = k;
    if (order == abic_line_order::interleaved)
        slot = 4 * int64_t{k % height} + k / height;
    return block + slot * stride;
}

// Widths 1 and 2: no pixel above ever counts, only the two before.
void decode_narrow(decoder_state &d, fast_estimate *contexts, uint8_t *block, int32_t stride,
                   int32_t width, int32_t rows, abic_line_order order, int32_t height)
{
    int ctxt = 0;
    for (int32_t k = 0; k < rows; k++) {
        uint8_t *line = line_at(block, stride, k, order, height);
        for (int32_t x = 0; x < width; x++) {
            const int bit = decode_decision(d, &contexts[ctxt]);
            if (bit)
                line[0] = static_cast<uint8_t>(line[0] | (0x80 >> x));
            ctxt = ((ctxt & 1) << 1) | bit;
        }
    }
}

// ORs the pixels gathered in `word` (pixel `base` in the top bit, base a
// multiple of 8) from `base` up to but not including `end` into the line.
inline void put_pixels(uint8_t *line, int32_t stride, int32_t base, int32_t end, fast_word word)
{
    // Pixels past `end` are 0 in the word, so where the line has a word's
    // bytes from the first one on, one word is ORed in at once.
    if (__builtin_expect(int64_t{base >> 3} + int64_t{sizeof word} <= stride, 1)) {
        fast_word v;
        std::memcpy(&v, line + (base >> 3), sizeof v);
#if KOVA_FAST_WORD_BITS == 64
        v |= __builtin_bswap64(word);
#else
        v |= __builtin_bswap32(word);
#endif
        std::memcpy(line + (base >> 3), &v, sizeof v);
        return;
    }
    for (int32_t i = base >> 3; word && i <= (end - 1) >> 3; i++, word <<= 8)
        line[i] = static_cast<uint8_t>(line[i] | (word >> (fast_word_bits - 8)));
}

}  // namespace

void abic_decode_raster_fast(const uint8_t *coded, int32_t coded_size, uint8_t *block,
                             int32_t align, int32_t width, int32_t rows, abic_line_order order,
                             int32_t height)
{
    const int32_t stride = abic_stride(align, width, 1);
    bytestring in{const_cast<uint8_t *>(coded), coded_size, coded_size, 0, 0};
    Qcoder_Decoder start;
    qcoder_decode_init(&start, &in);
    // The bits of the current byte not yet shifted in are the first read
    // ahead.
    const uint32_t rest = start.current_byte & ((1u << start.bits_left) - 1);
#if KOVA_FAST_WORD_BITS == 64
    decoder_state d{uint64_t{start.C} << 32 | uint64_t{rest} << (32 - start.bits_left),
#else
    decoder_state d{start.C,
                    start.bits_left ? rest << (32 - start.bits_left) : 0,
#endif
                    start.bits_left,
                    start.A,
                    start.after_ff != 0,
                    coded,
                    in.read_position,
                    in.length,
                    &in};
    // Every context starts in state 0 with MPS 0.
    fast_estimate contexts[abic_context_count];
    for (fast_estimate &c : contexts)
        c = fast_estimates.of[0];

    if (width < 3) {
        decode_narrow(d, contexts, block, stride, width, rows, order, height);
        return;
    }

    // ctxt is carried across line ends. After pixel x the up pixel is
    // q - width + 3: pixel x + 3 of the line above until x = width - 4
    // (0 above the first line), then pixels 0, 1, 2 of this line.
    int ctxt = 0;
    const int32_t last_above = width - 4;
    const int32_t above_bytes = static_cast<int32_t>((int64_t{width} + 7) >> 3);
    const uint8_t *previous = nullptr;
    for (int32_t k = 0; k < rows; k++) {
        uint8_t *line = line_at(block, stride, k, order, height);
        // The last run measured in the line above: from `from` on its
        // pixels keep `value` up to `stop`, where one differs (`differs`)
        // or where that scan was asked to end. A run that starts inside it
        // is read from it: on a page of text the line above is often white
        // to its end while this line's runs end at every letter, and
        // measuring it again from each made the scans about a third of
        // the decode on the light pages in the 32-bit module.
        struct {
            int32_t from, stop;
            int value;
            bool differs;
        } scanned = {0, -1, 0, false};
        auto up_after = [&](int32_t x) {
            return x <= last_above ? fast_pixel(previous, x + 3)
                                   : fast_pixel(line, x - last_above - 1);
        };

        int32_t x = 0;
        while (x <= last_above) {
            // One stretch: pixels decoded one at a time, the up pixels
            // shifted out of a window of the line above and the decoded
            // ones shifted into it, and stored once. A batch that runs past
            // the window ends it; a shorter one is shifted past.
            const int32_t base = x & ~7;
            // x + fast_stretch is at most base + fast_word_bits - 1, so
            // the decoded pixels fit the window. Written so that nothing
            // overflows near the top of the 32-bit range, and without
            // 64-bit arithmetic, which a 32-bit target does in pairs.
            const int32_t end = last_above - x >= fast_stretch ? x + fast_stretch : last_above + 1;
            // One window holds both: the pixels of the line above still to
            // come at the top, the next up pixel in the top bit, and the
            // pixels decoded in this stretch shifted in at the bottom. Both
            // move one place per pixel, and one register for the two
            // leaves the decision loop enough registers for the rest.
            fast_word window = 0;
            if (previous)
                window = fast_load_window(previous, (x + 3) >> 3, above_bytes) << ((x + 3) & 7);
            // The window holds the pixels of the line above up to here (0
            // past the line's end, where a decoded line's padding is 0 too).
            const int32_t start = x;
            // How many pixels of the line above the window held when
            // loaded, from x + 3 on; each pixel decoded since has shifted
            // one out.
            const int32_t window_held = fast_word_bits - ((x + 3) & 7);
            // The pixels decoded in this stretch, from the bottom of the
            // window, placed for put_pixels.
            auto decoded = [&] {
                const int32_t k = x - start;
                const fast_word word = k ? window & (fast_ones >> (fast_word_bits - k)) : 0;
                return word << (fast_word_bits - 1 - (x - 1 - base));
            };
            bool batched = false;
            // On a 32-bit target the loop counts the pixels left in the
            // stretch, and x is brought up to date only where it is
            // needed: one live value fewer in the decision loop. A 64-bit
            // target, with registers to spare, was 2 to 3 per cent slower
            // that way and counts x.
            constexpr bool count_left = fast_word_bits == 32;
            int32_t left = end - x;
            while (count_left ? left > 0 : x < end) {
                fast_estimate *s = &contexts[ctxt];
                const int m = ctxt & 1;
                // Near a stretch's end the window's top holds decoded
                // pixels instead of ones above; the run is measured
                // properly below, so only the guess suffers.
                //
                // On a 32-bit target the test reads the MPS from its other
                // byte (mps_top): with the same byte as the decision's, GCC
                // loads it once and keeps it through the decision, and with
                // seven registers that pushed A and the MPS to the stack.
                // Read apart, A and the MPS stay in registers and only the
                // window and the count are on the stack: +2 per cent on the
                // set's decode (in-process pairs both ways, six of them).
                if (run_ahead.of[ctxt << up_ahead | int(window >> (fast_word_bits - up_ahead))] &&
                    (fast_word_bits == 32 ? s->mps_top == m << 7 : s->mps == m) &&
                    d.C() >= uint32_t{s->qe}) {
                    if (count_left)
                        x = end - left;
                    // The context holds while the decisions keep giving m
                    // and the line above keeps the up value, up to
                    // x = width - 3. The run above is measured no further
                    // than max_batch pixels: an LPS may end the run soon,
                    // and measuring to the line end each time would make a
                    // wide line cost its width squared.
                    // Most runs above end inside the window already held
                    // (the decoded pixels below them are never reached:
                    // a run that gets that far is measured in the line).
                    const fast_word differs = window ^ (((ctxt >> 2) & 1) ? fast_ones : 0);
                    const int32_t in_window = differs ? fast_clz(differs) : fast_word_bits;
                    int32_t same_above;
                    if (in_window < window_held - (x - start)) {
                        same_above = std::min(in_window, width - (x + 3));
                    } else {
                        const int64_t scan_end = int64_t{x} + 3 + max_batch;
                        const int32_t from = x + 3;  // below width, as x <= last_above
                        const int32_t limit = scan_end < width ? int32_t(scan_end) : width;
                        const int up = (ctxt >> 2) & 1;
                        if (up == scanned.value && from >= scanned.from && from <= scanned.stop &&
                            (scanned.differs || limit <= scanned.stop)) {
                            same_above = std::min(scanned.stop, limit) - from;
                        } else if (fast_word_bits == 32 && previous &&
                                   (from >> 3) + int32_t{sizeof(fast_word)} <= above_bytes &&
                                   fresh_differs(previous, from, up)) {
                            // A 32-bit window holds fewer pixels ahead than
                            // a 64-bit one, so the scan was called 15 to 45
                            // per cent more often on the eight pages; the
                            // line above loaded again at `from` brings the
                            // calls down to about the 64-bit decoder's
                            // (ccitt8: 28 500 to 26 800, 21 700 in 64 bits).
                            same_above = std::min(fast_clz(fresh_differs(previous, from, up)),
                                                  width - from);
                        } else {
                            same_above = run_above(previous, from, limit, up);
                            scanned = {from, from + same_above, up, from + same_above < limit};
                        }
                    }
                    const int32_t n = decode_mps_run(d, s, same_above + 1);
                    if (n > 0 && n < end - x) {
                        // The run ends inside this stretch's window (most
                        // do in a photograph's planes): the stretch goes
                        // on, the window shifted past the run, instead of
                        // being stored and started again.
                        const int up = int((window << (n - 1)) >> (fast_word_bits - 1));
                        window = window << n | (m ? (fast_word{1} << n) - 1 : 0);
                        left -= n;
                        x += count_left ? 0 : n;
                        ctxt = ((ctxt & 0x3D) << 1) | up << 2 | m;
                        continue;
                    }
                    if (n > 0) {
                        if (x > base)
                            put_pixels(line, stride, base, x, decoded());
                        if (m)
                            fast_set_run(line, x, n);
                        x += n;
                        ctxt = ((ctxt & 0x3D) << 1) | up_after(x - 1) << 2 | m;
                        batched = true;
                        left = 0;
                        break;
                    }
                }
                const int bit = decode_decision(d, s);
                ctxt = ((ctxt & 0x3D) << 1) | int(window >> (fast_word_bits - 1)) << 2 | bit;
                window = window << 1 | fast_word(bit);
                left--;
                x += count_left ? 0 : 1;
            }
            if (!batched) {
                if (count_left)
                    x = end - left;
                put_pixels(line, stride, base, x, decoded());
            }
        }
        // The last pixels: the up pixel comes from this line.
        for (; x < width; x++) {
            const int bit = decode_decision(d, &contexts[ctxt]);
            if (bit)
                line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (0x80 >> (x & 7)));
            ctxt = ((ctxt & 0x3D) << 1) | up_after(x) << 2 | bit;
        }
        previous = line;
    }
}
