// The fast line encoder: the same decisions in the same contexts as
// abic_encode_line, with the coder registers in locals, renormalisation in
// one step, and runs of the more probable symbol in a repeating context
// coded as a whole: batches of decisions with the renormalisations between
// them.
#include "Abic_Fast.h"
#include "Abic_Fast_Bits.h"
#include "Abic_Fast_Model.h"

#include <cstring>

namespace {

constexpr int byte_due = 19;  // shift_count at which the next shift writes a byte
constexpr uint32_t carry_bit = 0x80000000u;
constexpr uint32_t byte_bits = 0xFF800000u;
constexpr uint32_t all_ones_byte = 0x7F800000u;
constexpr uint32_t low_bits = 0x007FFFFFu;
constexpr uint32_t stuffed_carry = 0x00800000u;
// clz of qcoder_min_width: a width with more leading zeros needs shifts.
constexpr int min_width_clz = 19;

// The encoder's registers and the write end of its byte string, copied
// into locals for one line and written back once at its end. Between
// renormalisations the state holds S = C + A (modulo 2^32) instead of C:
// an MPS adds Qe to C and takes it from A, so it leaves S as it is and the
// decision loop updates A alone, one value fewer to keep in registers
// (which a 32-bit target, with seven, notices most). C is S - A; it is
// formed where a renormalisation or an LPS needs it and folded back after.
struct encoder_state {
    uint32_t S;
    uint32_t C;  // valid only from c_from_s() to s_from_c()
    uint32_t A;
    int32_t shift_count;
    uint8_t *data;
    int32_t length;
    int32_t capacity;
    int32_t refused;
};

inline void c_from_s(encoder_state &e) { e.C = e.S - e.A; }
inline void s_from_c(encoder_state &e) { e.S = e.C + e.A; }

inline void put_byte(encoder_state &e, uint8_t byte)
{
    if (e.length < e.capacity)
        e.data[e.length++] = byte;
    else
        e.refused++;
}

// `shifts` renormalisation shifts at once. Plain shifts only move C and
// count; the shift that finds shift_count at 19 writes a byte first, in the
// three cases of qcoder_encode_shift. A is shifted by the caller.
inline void shift_out(encoder_state &e, int shifts)
{
    for (;;) {
        const int plain = byte_due - e.shift_count;
        if (shifts <= plain) {
            e.C <<= shifts;
            e.shift_count += shifts;
            return;
        }
        e.C <<= plain;
        shifts -= plain;
        const uint32_t C = e.C;
        if (C & carry_bit) {
            put_byte(e, 0xFF);
            e.C = ((C & low_bits) | stuffed_carry) << 1;
            e.shift_count = 13;
        } else if ((C & byte_bits) == all_ones_byte) {
            put_byte(e, 0xFF);
            e.C = (C & low_bits) << 1;
            e.shift_count = 13;
        } else {
            put_byte(e, static_cast<uint8_t>(C >> 23));
            e.C = (C & low_bits) << 1;
            e.shift_count = 12;
        }
        if (--shifts == 0)
            return;
    }
}

// One decision, as qcoder_encode_decision, in the context *cx.
inline void encode_decision(encoder_state &e, fast_estimate *cx, int bit)
{
#if KOVA_FAST_WORD_BITS == 32
    // With seven registers, Qe and the MPS are read first and the rest of
    // the entry only on the paths that use it: the whole entry read at
    // once keeps registers busy and pushes the windows out to memory.
    const fast_estimate &s = *cx;
#else
    const fast_estimate s = *cx;
#endif
    const uint32_t qe = s.qe;
    if (__builtin_expect(bit == s.mps, 1)) {
        e.A -= qe;  // and C += qe, which leaves S as it is
        if (__builtin_expect(e.A >= qcoder_min_width, 1))
            return;
        c_from_s(e);
        const int shifts = __builtin_clz(e.A) - min_width_clz;
        e.A <<= shifts;
        shift_out(e, shifts);
        s_from_c(e);
        *cx = fast_estimates.of[s.after_mps];
    } else {
        c_from_s(e);
        e.A = qe << s.lps_shifts;
        shift_out(e, s.lps_shifts);
        s_from_c(e);
        *cx = fast_estimates.of[s.after_lps];
    }
}

// Codes `run` more probable symbols in `*cx`, all known to be MPS: as
// many at a time as keep A at or above 0x1000 (the sum of the additions
// to C is the same whether made one at a time or at once, and no shift
// comes between them), then the one that renormalises, which moves the
// context to its next estimate (an MPS never exchanges it), and so on to
// the run's end. Knowing that the decision after each batch renormalises
// saves the branch that would mispredict on it.
inline void encode_mps_run(encoder_state &e, fast_estimate *cx, int32_t run)
{
    for (;;) {
        const uint32_t qe = cx->qe;
        const uint32_t room = (e.A - qcoder_min_width) / qe;
        if (static_cast<uint32_t>(run) <= room) {
            e.A -= static_cast<uint32_t>(run) * qe;  // S stays
            return;
        }
        e.A -= (room + 1) * qe;
        c_from_s(e);
        const int shifts = __builtin_clz(e.A) - min_width_clz;
        e.A <<= shifts;
        shift_out(e, shifts);
        s_from_c(e);
        *cx = fast_estimates.of[cx->after_mps];
        run -= static_cast<int32_t>(room) + 1;
        if (run == 0)
            return;
    }
}

// A run is coded as such only when the next this many pixels of the line
// keep the context's value: measuring it and starting the next stretch
// costs more than a few single decisions. Since a run goes on through its
// renormalisations, six measured best (two and three 3 to 6 per cent
// slower on ccitt4, four 3 per cent, seven and eight the same as six with
// a larger table). The bytes are the same either way.
constexpr int batch_min = 6;
constexpr uint64_t batch_ones = (uint64_t{1} << batch_min) - 1;

// Whether a run may be coded as such: the context repeats and the next
// batch_min pixels keep it, as one table load of the context and those pixels.
struct batch_ahead_table {
    bool of[128 << batch_min];
    constexpr batch_ahead_table() : of()
    {
        for (int ctxt = 0; ctxt < 128; ctxt++)
            if (fast_context_repeats(ctxt))
                of[ctxt << batch_min | ((ctxt & 1) ? int(batch_ones) : 0)] = true;
    }
};
constexpr batch_ahead_table batch_ahead;

// On a 32-bit x86 target built without position-independent code (the
// Windows module), the stretch loop below runs its single decisions in a
// few lines of assembly. GCC, with seven registers, keeps both windows, A
// and the count of pixels left on the stack there, and every
// renormalisation reloads and stores back the coder's state around it;
// here the five values a pixel needs stay in registers throughout, and a
// renormalisation that writes no byte or one byte is done in place.
// Elsewhere the C++ loop is the whole of it.
#if defined(__i386__) && defined(__GNUC__) && !defined(__PIC__) && KOVA_FAST_WORD_BITS == 32
#define KOVA_FAST_ENCODE_ASM 1
#else
#define KOVA_FAST_ENCODE_ASM 0
#endif

#if KOVA_FAST_ENCODE_ASM
// Codes pixels of the stretch one at a time, exactly as encode_decision
// does, for as long as no run may start at the pixel and its decision
// writes at most one byte; stops with `left` at 0, or at the first pixel
// that is not of that kind, which it leaves to the caller untouched.
// Registers:
//   ctxt   the template's context (0 .. 127), carried as in the C++ loop
//   here   the window of this line, the next pixel in the top bit
//   above  the window of the line above, the next up pixel in the top bit
//   A      the interval width
//   left   the pixels left in the stretch
//   t1     the context's entry (its address), or the run table's index
//   shift  ecx: the renormalisation's shift count, or scratch
// S and shift_count stay in memory: a renormalisation without a byte only
// shifts S (S = C + A, and C and A shift alike) and adds to the count. An
// LPS makes S = (S - A + Qe) << k and A = Qe << k. With a byte, the
// windows are stored in stack slots meanwhile and their registers hold C
// and the shifts after the byte; the byte string's end, capacity and
// refused count are read and written in the caller's encoder_state. The
// context's new entry is copied as two words through the stack (push and
// pop of memory), as no register is left for it; nothing stack-relative
// is used between a push and its pop.
inline void encode_plain_pixels(int &ctxt, fast_word &here, fast_word &above, int32_t &left,
                                encoder_state &e, const fast_estimate *contexts)
{
    uint32_t t1, shift, save_here, save_above, next;
    asm volatile(
        "1:\n\t"
        // A run may start here (batch_ahead[ctxt << 6 | next 6 pixels]):
        // the caller decides.
        "movl   %[here], %[t1]\n\t"
        "shrl   $26, %[t1]\n\t"
        "movl   %[ctxt], %[shift]\n\t"
        "shll   $6, %[shift]\n\t"
        "cmpb   $0, %c[batch](%[shift],%[t1])\n\t"
        "jne    9f\n\t"
        // The pixel against the context's MPS: the sign of here XOR
        // mps_top (sign-extended) is set for an LPS.
        "movl   %[contexts], %[t1]\n\t"
        "leal   (%[t1],%[ctxt],8), %[t1]\n\t"
        "movsbl 6(%[t1]), %[shift]\n\t"
        "xorl   %[here], %[shift]\n\t"
        "js     4f\n\t"
        // An MPS: A -= Qe; below 0x1000 it renormalises.
        "movzwl (%[t1]), %[shift]\n\t"
        "subl   %[shift], %[A]\n\t"
        "cmpl   $0x1000, %[A]\n\t"
        "jb     3f\n"
        // The next context: (ctxt & 0x3D) << 1 | up << 2 | pixel.
        "2:\n\t"
        "movl   %[here], %[shift]\n\t"
        "shrl   $31, %[shift]\n\t"
        "andl   $0x3D, %[ctxt]\n\t"
        "leal   (%[shift],%[ctxt],2), %[ctxt]\n\t"
        "movl   %[above], %[shift]\n\t"
        "shrl   $31, %[shift]\n\t"
        "leal   (%[ctxt],%[shift],4), %[ctxt]\n\t"
        "addl   %[here], %[here]\n\t"
        "addl   %[above], %[above]\n\t"
        "subl   $1, %[left]\n\t"
        "jnz    1b\n\t"
        "jmp    9f\n"
        // An MPS that renormalises: k = clz(A) - 19 = 12 - bsr(A) shifts,
        // in place unless they reach a byte (shift_count + k above 19).
        "3:\n\t"
        "bsrl   %[A], %[shift]\n\t"
        "negl   %[shift]\n\t"
        "addl   $12, %[shift]\n\t"
        "addl   %[shift], %[count]\n\t"
        "cmpl   $19, %[count]\n\t"
        "jg     7f\n\t"
        "shll   %%cl, %[A]\n\t"
        "shll   %%cl, %[S]\n\t"
        "movzbl 2(%[t1]), %[shift]\n\t"
        "pushl  %c[estimates](,%[shift],8)\n\t"
        "popl   (%[t1])\n\t"
        "pushl  %c[estimates]+4(,%[shift],8)\n\t"
        "popl   4(%[t1])\n\t"
        "jmp    2b\n"
        // A byte is due: back to the caller, with A and the count as
        // they were.
        "5:\n\t"
        "subl   %[shift], %[count]\n\t"
        "movzwl (%[t1]), %[shift]\n\t"
        "addl   %[shift], %[A]\n\t"
        "jmp    9f\n"
        // An LPS: k = lps_shifts, in place unless they reach a byte.
        "4:\n\t"
        "movzbl 4(%[t1]), %[shift]\n\t"
        "addl   %[shift], %[count]\n\t"
        "cmpl   $19, %[count]\n\t"
        "jg     8f\n\t"
        "subl   %[A], %[S]\n\t"
        "movzwl (%[t1]), %[A]\n\t"
        "addl   %[A], %[S]\n\t"
        "shll   %%cl, %[S]\n\t"
        "shll   %%cl, %[A]\n\t"
        "movzbl 3(%[t1]), %[shift]\n\t"
        "pushl  %c[estimates](,%[shift],8)\n\t"
        "popl   (%[t1])\n\t"
        "pushl  %c[estimates]+4(,%[shift],8)\n\t"
        "popl   4(%[t1])\n\t"
        "jmp    2b\n"
        "6:\n\t"
        "subl   %[shift], %[count]\n\t"
        "jmp    9f\n"
        // A renormalisation that writes one byte (two, from a count above
        // 26, go back to the caller). The windows go to the stack for it,
        // their registers holding C and the shifts left; the context's
        // new entry, and A, are settled first. MPS: C = S - A, then A <<= k.
        "7:\n\t"
        "cmpl   $26, %[count]\n\t"
        "jg     5b\n\t"
        "movl   %[here], %[save_here]\n\t"
        "movl   %[above], %[save_above]\n\t"
        "movzbl 2(%[t1]), %[here]\n\t"
        "movl   %[here], %[next]\n\t"
        "movl   %[S], %[here]\n\t"
        "subl   %[A], %[here]\n\t"
        "shll   %%cl, %[A]\n\t"
        "jmp    10f\n"
        // LPS: C = S - A, then A = Qe << k.
        "8:\n\t"
        "cmpl   $26, %[count]\n\t"
        "jg     6b\n\t"
        "movl   %[here], %[save_here]\n\t"
        "movl   %[above], %[save_above]\n\t"
        "movzbl 3(%[t1]), %[here]\n\t"
        "movl   %[here], %[next]\n\t"
        "movl   %[S], %[here]\n\t"
        "subl   %[A], %[here]\n\t"
        "movzwl (%[t1]), %[A]\n\t"
        "shll   %%cl, %[A]\n"
        // here = C, ecx = k, count = the old count + k. The shifts before
        // the byte: 19 - the old count; after it, k less those less one.
        "10:\n\t"
        "movl   %[shift], %[above]\n\t"
        "movl   $19, %[shift]\n\t"
        "subl   %[count], %[shift]\n\t"
        "addl   %[above], %[shift]\n\t"
        "shll   %%cl, %[here]\n\t"
        "subl   %[shift], %[above]\n\t"
        "subl   $1, %[above]\n\t"
        // The byte, as shift_out: a carry out of C gives 0xFF and the
        // carry stuffed into the next byte; 0xFF in C's byte bits gives
        // 0xFF; otherwise C's byte. The count restarts at 13 after 0xFF,
        // 12 otherwise.
        "testl  %[here], %[here]\n\t"
        "js     12f\n\t"
        "movl   %[here], %[shift]\n\t"
        "andl   $0xFF800000, %[shift]\n\t"
        "cmpl   $0x7F800000, %[shift]\n\t"
        "je     11f\n\t"
        "movl   %[here], %[shift]\n\t"
        "shrl   $23, %[shift]\n\t"
        "andl   $0x7FFFFF, %[here]\n\t"
        "addl   %[here], %[here]\n\t"
        "movl   $12, %[count]\n\t"
        "jmp    13f\n"
        "11:\n\t"
        "movl   $0xFF, %[shift]\n\t"
        "andl   $0x7FFFFF, %[here]\n\t"
        "addl   %[here], %[here]\n\t"
        "movl   $13, %[count]\n\t"
        "jmp    13f\n"
        "12:\n\t"
        "movl   $0xFF, %[shift]\n\t"
        "andl   $0x7FFFFF, %[here]\n\t"
        "orl    $0x800000, %[here]\n\t"
        "addl   %[here], %[here]\n\t"
        "movl   $13, %[count]\n"
        // put_byte: stored while the block has room, else counted as
        // refused (the caller then grows the block and codes the line
        // again).
        "13:\n\t"
        "movl   %[length], %[t1]\n\t"
        "cmpl   %[capacity], %[t1]\n\t"
        "jge    14f\n\t"
        "addl   %[data], %[t1]\n\t"
        "movb   %%cl, (%[t1])\n\t"
        "addl   $1, %[length]\n\t"
        "jmp    15f\n"
        "14:\n\t"
        "addl   $1, %[refused]\n"
        // The shifts after the byte, S = C + A, the windows back, and the
        // context's new entry.
        "15:\n\t"
        "movl   %[above], %[shift]\n\t"
        "shll   %%cl, %[here]\n\t"
        "addl   %[shift], %[count]\n\t"
        "addl   %[A], %[here]\n\t"
        "movl   %[here], %[S]\n\t"
        "movl   %[save_here], %[here]\n\t"
        "movl   %[save_above], %[above]\n\t"
        "movl   %[contexts], %[t1]\n\t"
        "leal   (%[t1],%[ctxt],8), %[t1]\n\t"
        "movl   %[next], %[shift]\n\t"
        "pushl  %c[estimates](,%[shift],8)\n\t"
        "popl   (%[t1])\n\t"
        "pushl  %c[estimates]+4(,%[shift],8)\n\t"
        "popl   4(%[t1])\n\t"
        "jmp    2b\n"
        "9:"
        : [ctxt] "+r"(ctxt), [here] "+r"(here), [above] "+r"(above), [A] "+r"(e.A),
          [left] "+r"(left), [t1] "=&r"(t1), [shift] "=&c"(shift), [S] "+m"(e.S),
          [count] "+m"(e.shift_count), [length] "+m"(e.length), [refused] "+m"(e.refused),
          [save_here] "=m"(save_here), [save_above] "=m"(save_above), [next] "=m"(next)
        : [contexts] "m"(contexts), [batch] "i"(batch_ahead.of),
          [estimates] "i"(fast_estimates.of), [data] "m"(e.data), [capacity] "m"(e.capacity)
        // The contexts' entries are read and written through their
        // address.
        : "cc", "memory");
}
#endif

// How many pixels from x on are coded in one repeating context: while
// this line keeps value m from x on and the line above keeps value `up`
// from x + 2 on (the context's own up pixel), and no further than
// width - 3, after which the up pixel comes from this line. Each pass
// reads 64 pixels of both lines, so a run costs its length over 57 passes
// whichever line ends it first; where both lines are uniform, a word of
// each is compared at a time. A missing line above reads as 0. Out of
// line: most runs end inside the windows already held, and the stretch
// loop is faster without this inlined into it.
__attribute__((noinline)) int32_t context_run(const uint8_t *line, const uint8_t *previous,
                                              int32_t x, int m, int up, int32_t width,
                                              int64_t line_bytes)
{
#if KOVA_FAST_WORD_BITS == 32
    // The same measurement in 32-bit arithmetic, for the reason given at
    // fast_run_length: 32-bit positions (i stays below width + 64) and
    // windows, whole words still compared 64 pixels at a time.
    (void)line_bytes;
    const int32_t window_bytes = static_cast<int32_t>((static_cast<uint32_t>(width) + 7) >> 3);
    const uint32_t last = static_cast<uint32_t>(width) - 2;
    const uint32_t here_flip = m ? ~uint32_t{0} : 0;
    const uint32_t above_flip = up ? ~uint32_t{0} : 0;
    const uint64_t here_flip64 = m ? ~uint64_t{0} : 0;
    const uint64_t above_flip64 = up ? ~uint64_t{0} : 0;
    uint32_t i = static_cast<uint32_t>(x);
    while (i < last) {
        const int skip = static_cast<int>(i & 7);
        const int above_skip = static_cast<int>((i + 2) & 7);
        uint32_t differs =
            (fast_load_window(line, static_cast<int32_t>(i >> 3), window_bytes) << skip) ^ here_flip;
        const uint32_t above =
            previous ? fast_load_window(previous, static_cast<int32_t>((i + 2) >> 3), window_bytes)
                           << above_skip
                     : 0;
        differs |= above ^ above_flip;
        const int valid = 32 - (skip > above_skip ? skip : above_skip);
        const int same = differs ? __builtin_clz(differs) : 32;
        if (same < valid) {
            i += static_cast<uint32_t>(same);
            break;
        }
        // As below: on from a whole byte, words of both lines compared.
        i = (i + static_cast<uint32_t>(valid)) & ~uint32_t{7};
        const uint32_t first = i;
        while (i + 64 <= last) {
            uint64_t here_word, above_word = 0;
            std::memcpy(&here_word, line + (i >> 3), sizeof here_word);
            if (previous)
                std::memcpy(&above_word, previous + (i >> 3), sizeof above_word);
            if (here_word != here_flip64 || above_word != above_flip64)
                break;
            i += 64;
        }
        if (i > first)
            i -= 2;
    }
    return static_cast<int32_t>((i < last ? i : last) - static_cast<uint32_t>(x));
#else
    const int64_t last = int64_t{width} - 2;
    const uint64_t here_flip = m ? ~uint64_t{0} : 0;
    const uint64_t above_flip = up ? ~uint64_t{0} : 0;
    int64_t i = x;
    while (i < last) {
        const int skip = static_cast<int>(i & 7);
        const int above_skip = static_cast<int>((i + 2) & 7);
        uint64_t differs = (fast_load_pixels(line, i >> 3, line_bytes) << skip) ^ here_flip;
        const uint64_t above =
            previous ? fast_load_pixels(previous, (i + 2) >> 3, line_bytes) << above_skip : 0;
        differs |= above ^ above_flip;
        const int valid = 64 - (skip > above_skip ? skip : above_skip);
        const int same = differs ? __builtin_clzll(differs) : 64;
        if (same < valid) {
            i += same;
            break;
        }
        // On from a whole byte (some of the pixels just read are read
        // again), so that both lines can be compared a word at a time,
        // the same byte of each: the pixels above from i + 2 on are
        // wanted, so after the last whole word the two above at its end
        // are not yet known and the pass after it starts two pixels back.
        i = (i + valid) & ~int64_t{7};
        const int64_t first = i;
        while (i + 64 <= last) {
            uint64_t here_word, above_word = 0;
            std::memcpy(&here_word, line + (i >> 3), sizeof here_word);
            if (previous)
                std::memcpy(&above_word, previous + (i >> 3), sizeof above_word);
            if (here_word != here_flip || above_word != above_flip)
                break;
            i += 64;
        }
        if (i > first)
            i -= 2;
    }
    return static_cast<int32_t>((i < last ? i : last) - x);
#endif
}

}  // namespace

int32_t abic_encode_line_fast(Abic_Encoder *run, const uint8_t *line, const uint8_t *previous,
                              const uint8_t *before_previous)
{
    if (before_previous && !previous)
        fatal_error("previous line undefined");
    const int32_t width = run->width;
    if (width < 3)
        return abic_encode_line(run, line, previous, before_previous);

    fast_estimate *contexts = run->fast_contexts;
    encoder_state e{run->coder.C + run->coder.A,
                    0,
                    run->coder.A,
                    run->coder.shift_count,
                    run->out.data,
                    run->out.length,
                    run->out.capacity,
                    run->out.refused};

    // Row start: the template at x = 0 from the two lines above (0 where
    // there is none).
    int ctxt = fast_pixel(previous, width - 1) | fast_pixel(previous, width - 2) << 1 |
               fast_pixel(previous, 2) << 2 | fast_pixel(previous, 1) << 3 |
               fast_pixel(previous, 0) << 4 | fast_pixel(before_previous, width - 1) << 5 |
               fast_pixel(before_previous, width - 2) << 6;

    // After pixel x the template's up pixel is q - width + 3: pixel x + 3 of
    // the line above until x = width - 4, then pixels 0, 1, 2 of this line.
    const int32_t last_above = width - 4;
    auto up_after = [&](int32_t x) {
        return x <= last_above ? fast_pixel(previous, x + 3) : fast_pixel(line, x - last_above - 1);
    };

    int32_t x = 0;
    const int64_t line_bytes = (int64_t{width} + 7) >> 3;
    const int32_t window_bytes = static_cast<int32_t>(line_bytes);
    while (x <= last_above) {
        // One stretch: pixels coded one at a time, each with its up pixel,
        // shifted out of windows of this line and the line above. A run
        // coded as a whole ends it.
        // Written so that nothing overflows near the top of the 32-bit
        // range, and without 64-bit arithmetic, which a 32-bit target does
        // in pairs.
        const int32_t end = last_above - x >= fast_stretch ? x + fast_stretch : last_above + 1;
        fast_word here = fast_load_window(line, x >> 3, window_bytes) << (x & 7);
        fast_word above = 0;
        if (previous)
            above = fast_load_window(previous, (x + 3) >> 3, window_bytes) << ((x + 3) & 7);
        // The pixels the two windows held when loaded (any past the line's
        // end are cut off where they are used); each pixel coded since
        // then has been shifted out.
        const int32_t here_held = fast_word_bits - (x & 7);
        const int32_t above_held = fast_word_bits - ((x + 3) & 7);
        const int32_t start = x;
        // The loop counts the pixels left in the stretch; x is brought up
        // to date only where a run starts and where the stretch ends, so
        // that the decision loop keeps one value fewer live.
        int32_t left = end - x;
        while (left > 0) {
#if KOVA_FAST_ENCODE_ASM
            encode_plain_pixels(ctxt, here, above, left, e, contexts);
            if (left == 0)
                break;
#endif
            fast_estimate *cx = &contexts[ctxt];
            const int m = ctxt & 1;
            // A run also needs the next up pixel to keep the context's:
            // one that ends after its first pixel is not worth measuring
            // (4 per cent on the pages; asking for two or more pixels
            // above, 2 per cent less).
            if (batch_ahead.of[ctxt << batch_min | int(here >> (fast_word_bits - batch_min))] &&
                cx->mps == m && int(above >> (fast_word_bits - 1)) == ((ctxt >> 2) & 1)) {
                x = end - left;
                // The context holds while this line keeps value m and the
                // line above keeps the up value. Every pixel of that run is
                // an MPS, so the whole run is coded here, and it is
                // measured once. Most runs end inside the windows already
                // held; only one that reaches a window's end is measured in
                // the lines.
                const int up = (ctxt >> 2) & 1;
                const fast_word differs = (here ^ (m ? fast_ones : 0)) |
                                          ((above ^ (up ? fast_ones : 0)) >> 1);
                const int32_t here_valid = here_held - (x - start);
                const int32_t above_valid =
                    previous ? above_held - (x - start) + 1 : fast_word_bits;
                const int32_t valid = here_valid < above_valid ? here_valid : above_valid;
                const int32_t same = differs ? fast_clz(differs) : fast_word_bits;
                int32_t limit;
                if (same < valid)
                    limit = same < width - 2 - x ? same : width - 2 - x;
                else
                    limit = context_run(line, previous, x, m, up, width, line_bytes);
                encode_mps_run(e, cx, limit);
                x += limit;
                ctxt = ((ctxt & 0x3D) << 1) | up_after(x - 1) << 2 | m;
                left = -1;  // x is up to date
                break;
            }
            const int bit = int(here >> (fast_word_bits - 1));
            encode_decision(e, cx, bit);
            ctxt = ((ctxt & 0x3D) << 1) | int(above >> (fast_word_bits - 1)) << 2 | bit;
            here <<= 1;
            above <<= 1;
            left--;
        }
        if (left == 0)
            x = end;
    }
    // The last pixels: the up pixel comes from this line.
    for (; x < width; x++) {
        const int bit = fast_pixel(line, x);
        encode_decision(e, &contexts[ctxt], bit);
        ctxt = ((ctxt & 0x3D) << 1) | up_after(x) << 2 | bit;
    }

    run->coder.C = e.S - e.A;
    run->coder.A = static_cast<uint16_t>(e.A);
    run->coder.shift_count = e.shift_count;
    run->out.length = e.length;
    run->out.refused = e.refused;
    return RC_OK;
}
