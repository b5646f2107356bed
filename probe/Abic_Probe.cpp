// Recovering the width, height and depth of a headerless ABIC coded string.
//
// How it works, and why:
//  - Decoding does not depend on the width until the first set pixel p0
//    turns up in a context: before it every context is 0. At width w the
//    first pixel whose context can see p0 is q_w = p0 + w - 2. So one shared
//    decode that never looks above ("width infinity") gives, at pixel q_w,
//    the exact decoder state of width w; each width starts from its own
//    snapshot and only decodes what is its own.
//  - Scores: the pixels a width decodes from q_w on with a budget of bytes
//    after its own start. The lines above predict the pixels only at the
//    true width; elsewhere the decoder reads noise and spends its code fast.
//    Ranked both as they are and over the square root of the width (wide
//    widths drift into cheap white more), in rounds of growing
//    budgets: first the widths up to 16384, then, only when none of those
//    ends on the signature, the wider ones.
//  - Confirmation: at the true width and height the decoder ends exactly on
//    the string's last byte at a line end, with the code register 0 and the
//    unread bits of the last byte 0. Wrong widths almost never do, so the
//    best-scoring widths (and the common page widths, tried first) are
//    decoded to the end and checked for that signature.
//  - Rescue: when no width kept so far ends on the signature, the widths
//    whose first misread pixel p0 + w - 2 falls in one of the shared
//    decode's longest white runs are ranked on longer prefixes and the best
//    decoded to the end (see rescue_search); pages found before never get
//    there. When that finds nothing either, the widths the sweep's 256-
//    and 1024-byte rounds cut just below the line get the same second look
//    (see near_miss_search).
//  - Degenerate decodes: some wrong widths drift into content that costs no
//    code (long white or black runs, patterns the contexts predict) and
//    decode far more pixels than the true width. Runs of a uniform context
//    (white under white, black under black) are decoded in batches, so
//    they cost next to no work, and every decode has a cap on the decisions
//    it takes one by one. No width is thrown away for what its lines look
//    like: a black background, or the top Gray-code plane of a grey image
//    on white, is long runs of lines equal to a non-white line above.
//  - Work: every call has a budget of decisions (a fixed part and a part per
//    byte), shared out between the common widths, the rounds of the sweep
//    and the confirmations, so that no input takes long.
//  - Depth: see tell_depth.
//
// The reader here returns 0 past its limit and records that it ran out;
// it never prints, and the decoder's process-wide message flag is not
// touched.
#include "Abic_Probe.h"
#include "Abic_Probe_Big.h"
#include "Abic_Probe_Dense.h"
#include "Abic_Probe_Depth.h"
#include "Abic_Probe_Marks.h"
#include "Abic_Probe_Dither.h"
#include "Abic_Probe_Finish.h"
#include "Abic_Probe_Leaders.h"
#include "Abic_Probe_Lost.h"
#include "Abic_Probe_Sparse.h"
#include "Abic_Probe_Starved.h"
#include "Abic_Probe_Wide.h"

#include "Qcoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t width_floor = 0x1000;  // A is kept at or above this
constexpr int context_count = 128;
constexpr int ctxt_shift_mask = 0x3D;
constexpr uint8_t mps_bit = 0x80;  // a packed context: state in bits 0..4, mps in bit 7
constexpr uint8_t state_bits = 0x1F;

// Widths of fax and scanned pages at common resolutions. They only order
// the work: they are decoded to the end first, so that a page at one of
// them is confirmed early, but they are held to the same end signature as
// any other width and never decide an answer.
constexpr int32_t common_widths[] = {1728, 2048, 2432, 864, 1216, 1024, 1275, 1700, 2480, 2550,
                                     3300, 2560, 1280, 2592, 3456, 4096, 640, 800, 512, 256};

// The sweep's first budget, in bytes after a width's own start, and how
// the rounds that follow shrink the field and grow the budget. Each round
// costs about as much as the first; the true width's lead grows with the
// budget (after a few hundred bytes it decodes many times the pixels of any
// wrong width, which by then pays for noise), so the field shrinks slowly.
constexpr int32_t first_budget = 16;
constexpr int budget_growth = 4;
constexpr int field_shrink = 2;
constexpr size_t smallest_field = 16;
// The least work a width of a round is given, per byte of its budget: a
// prefix of 256 or 1024 bytes costs about 9 or 10 decisions a byte on
// average, so this leaves room for widths above the mean without letting
// rounds be cut to a few widths for room they do not need.
constexpr int64_t min_share_per_byte = 16;
// The first stage of the sweep: widths up to this (pages up to 16384
// pixels wide, beyond any page at 600 dpi), from a budget of 64 bytes
// (the true width's lead at 16 bytes is mostly noise), each round keeping a
// quarter, so that every round costs about the same (but half after the
// first, where the true width's place is least sure); and its part of the
// sweep's work when wider widths remain for a second stage.
constexpr int32_t near_widths = 16384;
constexpr int32_t near_first_budget = 64;
constexpr int near_first_shrink = 2;
constexpr int near_shrink = 4;
constexpr int64_t near_share_num = 7;
constexpr int64_t near_share_den = 8;
// Widths are also weighed by their pixels over the square root of their
// width, but not those narrower than this, which are weighed against the
// narrow ones' median instead: a very narrow width decodes many lines a
// byte of anything (noise, a tail of zeros), and weighed by its width it
// would crowd the finalists, where such widths meet an early signature by
// chance now and then; weighed by the plain count alone, a small image's
// true width among them comes too late in a short string's last pass.
constexpr int32_t narrowest_weighed = 256;
// Widths decoded to the end after the rounds, best scores first.
constexpr size_t verified_count = 16;
constexpr int32_t short_string = 4096;
constexpr size_t verified_short = 256;
// Pixels a byte that a width found in a short string's last pass must
// decode to be confident (noise decodes a few dozen).
constexpr int64_t late_pixels_per_byte = 128;
// A short string's last pass: the decisions a byte of each width's first
// turn, and how many pixels of its batched runs are counted as a decision
// (measured on this machine: a pixel of a batched run, its fill, the look
// at the line above and the ring put back, about a fiftieth of a decision's
// time).
constexpr int64_t late_first_per_byte = 64;
constexpr int64_t late_pixels_per_decision = 48;
// Fewer pixels a byte than this after an early end signature: bytes past
// the image's end, decoded as noise.
constexpr int64_t tail_pixels_per_byte = 16;
// The most zero bytes an image's own coded string ends in, with room to
// spare: none of the thousand strings in the seeded sets ended in more
// than one.
constexpr int32_t padding_slack = 2;
// The work of one call, in decisions taken one by one (runs that keep a
// uniform context are taken in batches and cost next to nothing): a fixed
// part and a part per byte of the string. It bounds the time for any input,
// random bytes included; a page that needs more than its share to be
// decoded once is left unsure rather than followed for minutes.
constexpr int64_t work_fixed = 120000000;
constexpr int64_t work_per_byte = 400;
// No image has more lines than this (grey: four planes of 65535).
constexpr int64_t max_rows = 4 * int64_t{65535};
// The lines kept for telling the depth, in bytes (a byte a pixel).
constexpr int64_t max_depth_bytes = int64_t{1} << 26;

struct probe_coder {
    uint32_t C;
    uint32_t A;
    uint32_t current_byte;
    int32_t bits_left;
    int32_t after_ff;
    int32_t read_position;
    int32_t starved;  // a byte at or past the limit was wanted (0 was taken)
};

struct probe_state {
    probe_coder coder;
    uint8_t contexts[context_count];
};

// The string as far as a decode may read it.
struct probe_input {
    const uint8_t *data;
    int32_t limit;
};

// One renormalisation shift; past the limit the code bits are 0.
inline void probe_shift(probe_coder &d, const probe_input &in)
{
    d.A <<= 1;
    if (d.bits_left == 0) {
        uint32_t b = 0;
        if (d.read_position < in.limit)
            b = in.data[d.read_position++];
        else
            d.starved = 1;
        d.current_byte = b;
        if (d.after_ff) {
            d.C += b >> 7;  // the stuffed carry lands on the 0xFF byte's last bit
            d.bits_left = 7;
        } else {
            d.bits_left = 8;
        }
        d.after_ff = b == 0xFF;
    }
    d.bits_left--;
    d.C = (d.C << 1) | ((d.current_byte >> d.bits_left) & 1u);
}

// One decision in a packed context: the same arithmetic and estimator
// update as the codec's decoder, decision for decision.
inline int probe_decide(probe_coder &d, uint8_t &context, const probe_input &in)
{
    const uint32_t state = context & state_bits;
    const int mps = context >> 7;
    const uint32_t qe = qe_table[state];
    int bit;
    int was_mps;
    if (d.C < qe) {
        bit = 1 - mps;
        d.A = qe;
        was_mps = 0;
    } else {
        bit = mps;
        d.C -= qe;
        d.A -= qe;
        if (d.A >= width_floor)
            return bit;
        was_mps = 1;
    }
    do
        probe_shift(d, in);
    while (d.A < width_floor);
    if (!was_mps && state == 0)
        context ^= mps_bit;
    else
        context = static_cast<uint8_t>((context & mps_bit) | next_state_table[was_mps][state]);
    return bit;
}

void probe_start(probe_state &s, const probe_input &in)
{
    std::memset(&s, 0, sizeof s);
    s.coder.A = 1;
    for (int i = 0; i < 12; i++)
        probe_shift(s.coder, in);
}

// Decoding ends on the string's end: everything read, nothing past it,
// the code register 0 and the bits not yet shifted in all 0.
inline bool at_end_signature(const probe_coder &d, int32_t length)
{
    return !d.starved && d.read_position == length && d.C == 0 &&
           (d.current_byte & ((1u << d.bits_left) - 1)) == 0;
}

// How many MPS decisions in a context of Qe `qe` can be taken at once:
// every one keeps C >= Qe before it and A >= width_floor after it, so none
// renormalises and the context does not change.
inline int64_t batch_room(const probe_coder &d, uint32_t qe)
{
    if (d.C < 2 * qe || d.A < width_floor + 2 * qe)
        return 0;
    return std::min<int64_t>(d.C / qe, (d.A - width_floor) / qe);
}

// A ring of decoded pixels, one byte each, indexed by pixel number.
//
// It may keep a byte for each block of 1 << ink_shift slots, 0 only where every
// slot of the block holds 0 (`ink`, null for none): a long white run (a
// wrong width drifting into blank lines, a page whose first ink is a speck
// over thousands of blank lines) then writes no slot that holds 0 already,
// and the search for ink above it skips the blocks that have none, so that
// its cost no longer grows with its pixels. The pixels held are the same
// either way. Whatever writes a 1 into the slots marks their blocks.
struct pixel_ring {
    uint8_t *pixels;
    int64_t mask;
    uint8_t *ink = nullptr;
    static constexpr int ink_shift = 6;
    int pixel(int64_t j) const { return j >= 0 ? pixels[j & mask] : 0; }
    // First position in [from, to) that holds `value`, or `to`.
    int64_t find(int value, int64_t from, int64_t to) const
    {
        while (from < to) {
            const int64_t slot = from & mask;
            const int64_t span = std::min(to - from, mask + 1 - slot);
            const void *hit = nullptr;
            if (!ink || value != 1) {
                hit = std::memchr(pixels + slot, value, static_cast<size_t>(span));
            } else {
                // Only the blocks that may hold a 1.
                const int64_t end = slot + span;
                for (int64_t a = slot; a < end && !hit;) {
                    const int64_t block = a >> ink_shift;
                    const void *marked = std::memchr(ink + block, 1, static_cast<size_t>(((end - 1) >> ink_shift) - block + 1));
                    if (!marked)
                        break;
                    const int64_t b = static_cast<const uint8_t *>(marked) - ink;
                    a = std::max(a, b << ink_shift);
                    const int64_t e = std::min(end, (b + 1) << ink_shift);
                    hit = std::memchr(pixels + a, 1, static_cast<size_t>(e - a));
                    a = e;
                }
            }
            if (hit)
                return from + (static_cast<const uint8_t *>(hit) - (pixels + slot));
            from += span;
        }
        return to;
    }
    void fill(int64_t from, int64_t to, int value)
    {
        while (from < to) {
            const int64_t slot = from & mask;
            const int64_t span = std::min(to - from, mask + 1 - slot);
            if (!ink) {
                std::memset(pixels + slot, value, static_cast<size_t>(span));
            } else if (value) {
                std::memset(pixels + slot, value, static_cast<size_t>(span));
                mark(slot, slot + span);
            } else {
                clear(slot, slot + span);
            }
            from += span;
        }
    }
    // Slots [a, b) are to hold 0: only the marked blocks are written, and
    // those written whole are unmarked.
    void clear(int64_t a, int64_t b)
    {
        while (a < b) {
            const int64_t block = a >> ink_shift;
            const void *marked = std::memchr(ink + block, 1, static_cast<size_t>(((b - 1) >> ink_shift) - block + 1));
            if (!marked)
                return;
            const int64_t m = static_cast<const uint8_t *>(marked) - ink;
            const int64_t s = std::max(a, m << ink_shift);
            const int64_t e = std::min(b, (m + 1) << ink_shift);
            std::memset(pixels + s, 0, static_cast<size_t>(e - s));
            if (s == m << ink_shift && e == (m + 1) << ink_shift)
                ink[m] = 0;
            a = e;
        }
    }
    // Slots [a, b) may hold a 1.
    void mark(int64_t a, int64_t b)
    {
        if (ink && a < b)
            std::memset(ink + (a >> ink_shift), 1, static_cast<size_t>(((b - 1) >> ink_shift) - (a >> ink_shift) + 1));
    }
    // Whether pixels [a, a + count) equal pixels [b, b + count).
    bool same(int64_t a, int64_t b, int64_t count) const
    {
        while (count > 0) {
            const int64_t sa = a & mask, sb = b & mask;
            const int64_t span = std::min({count, mask + 1 - sa, mask + 1 - sb});
            if (std::memcmp(pixels + sa, pixels + sb, static_cast<size_t>(span)) != 0)
                return false;
            a += span;
            b += span;
            count -= span;
        }
        return true;
    }
};

struct run_limits {
    int32_t signature_length;  // check the end signature at line ends (0: do not)
    int64_t max_pixels;        // stop here, whatever is left of the code
    int64_t max_decisions;     // stop after this many decisions taken one by one
    int32_t padding_from;      // an early signature at or past this read position ends on padding
};

struct run_outcome {
    int64_t pixels;      // pixel number reached (decoded pixels up to it)
    int64_t signature_rows;  // lines at the first end signature, or -1
    int32_t read_position;
    bool out_of_work;        // stopped by max_decisions
    int64_t early_rows;      // lines at the first end signature before the string's end, or -1
    int32_t early_position;  //   and the read position there
    int64_t padding_rows;    // lines at the first early signature on the padding, or -1
    int32_t padding_position;
    int64_t decisions;       // decisions taken one by one
    int64_t ones;            // pixels decoded as 1 one by one
    bool starved;            // stopped because the code (or the budget) ran out
};

// The coder of a run, held in locals for its whole length: the same
// registers as probe_coder, with the code bits of the bytes ahead already
// taken in. R holds C in its top 32 bits and, below them, the next `ahead`
// code bits (the rest of the current byte and whole bytes after it), so that
// a renormalisation is one shift of R instead of a loop of one-bit shifts.
// Bytes are taken ahead only while they lie before the limit and the last
// one taken is not 0xFF: the byte after a 0xFF carries a bit into C, which
// must be added when C has been shifted to meet it, as probe_shift adds it.
// So every byte taken ahead but the last is not 0xFF, and the state maps
// back to probe_coder's exactly: the current byte holds ahead % 8 bits still
// to shift, and ahead / 8 whole bytes have been taken beyond it.
struct run_coder {
    uint64_t R;
    uint32_t A;
    int32_t ahead;
    int32_t position;  // bytes taken from the string
    int32_t limit;
    bool after_ff;     // the last byte taken was 0xFF
    bool starved;
    const uint8_t *data;

    uint32_t C() const { return static_cast<uint32_t>(R >> 32); }
    void take(uint32_t v) { R -= uint64_t{v} << 32; }
    // The read position of probe_coder: bytes taken ahead are not read yet.
    int32_t read_position() const { return starved ? position : position - ahead / 8; }
    // probe_coder's unread bits of the current byte are all 0.
    bool rest_clear() const
    {
        const int bits = ahead % 8;
        return bits == 0 || (static_cast<uint32_t>(R) >> (32 - bits)) == 0;
    }
};

run_coder run_coder_from(const probe_coder &d, const probe_input &in)
{
    run_coder r;
    const int bits = d.bits_left;
    const uint32_t rest = d.current_byte & ((1u << bits) - 1);
    r.R = uint64_t{d.C} << 32 | (bits ? uint64_t{rest} << (32 - bits) : 0);
    r.A = d.A;
    r.ahead = bits;
    r.position = d.read_position;
    r.limit = in.limit;
    r.after_ff = d.after_ff != 0;
    r.starved = d.starved != 0;
    r.data = in.data;
    return r;
}

probe_coder probe_coder_from(const run_coder &r)
{
    probe_coder d;
    d.C = r.C();
    d.A = r.A;
    d.starved = r.starved;
    d.bits_left = r.ahead % 8;
    d.read_position = r.read_position();
    // Only the bits still to shift of the current byte are ever looked at.
    d.current_byte = d.bits_left ? static_cast<uint32_t>(r.R) >> (32 - d.bits_left) : 0;
    // The last byte read: a byte taken ahead follows it, so it is no 0xFF.
    d.after_ff = r.ahead >= 8 && !r.starved ? 0 : r.after_ff;
    return d;
}

// ahead is 0: takes the next byte as probe_shift would (its carry after
// 0xFF added to C; past the limit a 0 and the coder starved), then more
// while that is safe. By value in and out, so that the caller's copy stays
// in registers.
__attribute__((noinline)) run_coder run_refill(run_coder r)
{
    uint32_t b = 0;
    if (r.position < r.limit)
        b = r.data[r.position++];
    else
        r.starved = true;
    if (r.after_ff) {
        r.R += uint64_t{b >> 7} << 32;
        r.R |= uint64_t{b & 0x7F} << 25;
        r.ahead = 7;
    } else {
        r.R |= uint64_t{b} << 24;
        r.ahead = 8;
    }
    r.after_ff = b == 0xFF;
    if (r.starved)
        return r;
    while (!r.after_ff && r.ahead <= 24 && r.position < r.limit) {
        b = r.data[r.position++];
        r.R |= uint64_t{b} << (24 - r.ahead);
        r.ahead += 8;
        r.after_ff = b == 0xFF;
    }
    return r;
}

// `shifts` (0 to 12) renormalisation shifts of C; A is shifted by the caller.
inline void run_shift(run_coder &r, int shifts)
{
    if (__builtin_expect(shifts <= r.ahead, 1)) {
        r.R <<= shifts;
        r.ahead -= shifts;
        return;
    }
    while (shifts > 0) {
        if (r.ahead == 0)
            r = run_refill(r);
        const int k = std::min(shifts, r.ahead);
        r.R <<= k;
        r.ahead -= k;
        shifts -= k;
    }
}

// A context as a run keeps it: its whole estimate in one word, so that a
// decision needs one load for all it uses (a packed context byte and then
// its table entry are two loads in a row, on the path from one decision's
// outcome to the next one's context). Bits 0..7 the packed context itself;
// 8..11 the shifts of an LPS; 12 the MPS; 16..31 A after an LPS (Qe shifted
// up to the floor); 32..47 Qe, where the coder's register R (C in its top
// half) is compared with it whole; 48..55 and 56..63 the packed contexts
// after an MPS that renormalises and after an LPS.
using run_context = uint64_t;

struct run_context_table {
    run_context of[256];
    run_context_table() : of()
    {
        for (int mps = 0; mps < 2; mps++)
            for (int state = 0; state < qcoder_state_count; state++) {
                const uint32_t qe = qe_table[state];
                if (qe == 0 || qe > width_floor - width_floor / 4)
                    fatal_error("probe: an estimate outside what run_decide handles");
                const int after_mps = mps << 7 | next_state_table[1][state];
                const int after_lps = state == 0 ? (1 - mps) << 7 : mps << 7 | next_state_table[0][state];
                const int shifts = __builtin_clz(qe) - __builtin_clz(width_floor);
                of[mps << 7 | state] = run_context(mps << 7 | state) | run_context(shifts) << 8 |
                                       run_context(mps) << 12 | run_context{qe << shifts} << 16 |
                                       run_context{qe} << 32 | run_context(after_mps) << 48 |
                                       run_context(after_lps) << 56;
            }
    }
};
const run_context_table run_contexts;

constexpr run_context qe_field = run_context{0xFFFF} << 32;
inline uint32_t context_qe(run_context e) { return static_cast<uint16_t>(e >> 32); }
inline int context_mps(run_context e) { return static_cast<int>(e >> 12) & 1; }
inline uint8_t context_packed(run_context e) { return static_cast<uint8_t>(e); }

// One decision in context e, as probe_decide, without a branch on its
// outcome: decoding noise (what wrong widths mostly do) an LPS comes nearly
// as often as an MPS, and a mispredicted branch costs more than working out
// both ways. Qe is at most 0x0AC1 (the table's constructor checks that it
// is at most 0xC00), so after an MPS A is at least 0x400 and shifts at most
// twice.
inline int run_decide(run_coder &r, run_context &e)
{
    const run_context was = e;
    // Qe in C's place: R < Qe << 32 exactly when C < Qe, whatever the bits
    // ahead below C hold.
    const uint64_t qe_high = was & qe_field;
    const uint64_t lps_mask = uint64_t{0} - uint64_t{r.R < qe_high};
    r.R -= qe_high & ~lps_mask;
    const uint32_t mps_A = r.A - static_cast<uint32_t>(qe_high >> 32);
    // mps_A is below 0x2000 and at least 0x400: 0, 1 or 2 shifts.
    const int mps_shifts = __builtin_clz(mps_A) - __builtin_clz(width_floor);
    const int lps_shifts = static_cast<int>(was >> 8) & 0xF;
    const uint32_t lps32 = static_cast<uint32_t>(lps_mask);
    const int shifts = mps_shifts ^ ((mps_shifts ^ lps_shifts) & static_cast<int>(lps32));
    const uint32_t renormalised = mps_A << mps_shifts;
    r.A = renormalised ^ ((renormalised ^ (static_cast<uint32_t>(was >> 16) & 0xFFFF)) & lps32);
    run_shift(r, shifts);
    const run_context next = run_contexts.of[(was >> (48 + (lps_mask & 8))) & 0xFF];
    const uint64_t keep = uint64_t{0} - uint64_t{shifts == 0};
    e = next ^ ((next ^ was) & keep);
    return context_mps(was) ^ static_cast<int>(lps_mask & 1);
}

inline bool run_at_end_signature(const run_coder &r, int32_t length)
{
    return !r.starved && r.read_position() == length && r.C() == 0 && r.rest_clear();
}

// Whether batch_room is at least 2.
inline bool run_batch_possible(const run_coder &r, uint32_t qe)
{
    return r.C() >= 2 * qe && r.A >= width_floor + 2 * qe;
}

// batch_room, with one division: the smaller quotient is that of the
// smaller dividend.
inline int64_t run_batch_room(const run_coder &r, uint32_t qe)
{
    if (!run_batch_possible(r, qe))
        return 0;
    return std::min(r.C(), r.A - width_floor) / qe;
}

// Zeros for the line above the first one (and for widths 1 and 2, which
// never look above): a stretch reads its up pixels from here.
constexpr int64_t zero_stretch = 256;
const uint8_t zero_pixels[zero_stretch] = {};

// Decodes at `width` from state `s` (left as it ends) before pixel n until the code runs out
// (the input's limit) or a limit of `limits` is reached. The ring holds the
// pixels before n (at least width + 2 of them) and gets the decoded ones.
//
// The decisions taken one by one are decoded in stretches, each with the
// coder, the contexts and two plain pointers (to the pixels it writes and to
// the up pixels it reads) in locals, up to the line's end, the work's end,
// the ring's wrap, or a batch that would reach past the stretch; what is
// checked between decisions of the plain loop (the line end, the work left)
// is checked once a stretch. A batch that ends within the stretch is taken
// in it: a wrong width of a text page decodes mostly white, where leaving
// the stretch for every batch added about a third to the decisions' time.
run_outcome probe_run(probe_state &s, int64_t n, int32_t width, const probe_input &in,
                      pixel_ring &ring, const run_limits &limits)
{
    run_coder d = run_coder_from(s.coder, in);
    run_context contexts[context_count];
    for (int i = 0; i < context_count; i++)
        contexts[i] = run_contexts.of[s.contexts[i]];
    uint8_t *const pixels = ring.pixels;
    const int64_t mask = ring.mask;
    const int64_t ring_size = mask + 1;
    auto pixel = [&](int64_t j) -> int { return j >= 0 ? pixels[j & mask] : 0; };
    const bool above = width >= 3;  // widths 1 and 2 never read the line above
    int ctxt = pixel(n - 1) | pixel(n - 2) << 1;
    if (above)
        ctxt |= pixel(n - width + 2) << 2 | pixel(n - width + 1) << 3 | pixel(n - width) << 4 |
                pixel(n - width - 1) << 5 | pixel(n - width - 2) << 6;
    int64_t x = n % width;
    const int64_t max_pixels = limits.max_pixels;
    const int64_t max_decisions = limits.max_decisions;
    int64_t decisions = 0;
    int64_t ones = 0;
    run_outcome out{0, -1, 0, false, -1, 0, -1, 0, 0, 0, false};
    while (!d.starved && n < max_pixels) {
        // A run of the context's MPS where all seven neighbours hold it
        // too (white under white in context 0, black under black in context
        // 127): as many MPS decisions as keep the context and the interval,
        // up to the line end. A black background costs as little as a
        // white one.
        int64_t k = 0;
        int64_t room = 0;
        const bool white_run = ctxt == 0 && !context_mps(contexts[0]);
        const bool black_run = ctxt == 127 && above && context_mps(contexts[127]);
        if (white_run || black_run) {
            room = run_batch_room(d, context_qe(contexts[ctxt]));
            k = std::min<int64_t>(room, width - x);
        }
        if (k >= 2) {
            if (above) {
                // Pixel n + i keeps the context while pixel n + i - width + 2
                // holds the run's value; positions from n on are the run's own.
                const int64_t from = n - width + 3;
                const int64_t to = std::min<int64_t>(n + k - width + 2, n);
                if (black_run && from < 0)
                    k = 0;  // above the image reads as white
                else if (from < to)
                    k = std::min(k, (white_run ? ring.find(1, std::max<int64_t>(from, 0), to)
                                               : ring.find(0, from, to)) - n + width - 2);
            }
        }
        if (k >= 2 && white_run) {
            // The white batches that follow this one, across line ends where
            // nothing is checked there, taken together: each as the loop
            // would take it (the same lengths, so the same decisions one by
            // one between them), with the pixels written once at the end.
            // Until then the run's own pixels, which later lines read above
            // them, are known to be 0 and not read from the ring.
            const int64_t start = n;
            int64_t taken = 0;
            for (;;) {
                taken += k;
                n += k;
                x += k;
                if (x == width) {
                    if (limits.signature_length)
                        break;  // the line end is checked below
                    x = 0;
                }
                if (n >= max_pixels || room - taken < 2)
                    break;
                if (above) {
                    const int64_t j = n - width + 2;  // the up pixel of pixel n
                    if (j < start && pixel(j))
                        break;
                    // Whole lines under the run's own: each is taken as the
                    // batches of width - 2 and 2 pixels (3 at width 3) that
                    // it would be, while the interval and the pixel cap allow.
                    if (x == 0 && j >= start && !limits.signature_length) {
                        const int64_t lines = std::min((room - taken) / width, (max_pixels - 1 - n) / width);
                        taken += lines * width;
                        n += lines * width;
                        if (room - taken < 2)
                            break;
                    }
                }
                k = std::min<int64_t>(room - taken, width - x);
                if (above) {
                    const int64_t from = n - width + 3;
                    const int64_t to = std::min<int64_t>(n + k - width + 2, n);
                    if (from < to) {
                        const int64_t written = std::min(to, start);  // the ring holds pixels before this
                        const int64_t first = std::max<int64_t>(from, 0);
                        const int64_t hit = first < written ? ring.find(1, first, written) : written;
                        k = std::min(k, (hit < written ? hit : to) - n + width - 2);
                    }
                }
                if (k < 2)
                    break;
            }
            const uint32_t qe = context_qe(contexts[0]);
            d.take(static_cast<uint32_t>(taken) * qe);
            d.A -= static_cast<uint32_t>(taken) * qe;
            ring.fill(start, n, 0);
            ctxt = above ? pixel(n - width + 2) << 2 : 0;
        } else if (k >= 2) {
            const uint32_t qe = context_qe(contexts[ctxt]);
            d.take(static_cast<uint32_t>(k) * qe);
            d.A -= static_cast<uint32_t>(k) * qe;
            ring.fill(n, n + k, 1);
            n += k;
            x += k;
            ctxt = 0x7B | pixel(n - width + 2) << 2;
        } else {
            // A stretch of decisions taken one by one. After pixel n + i
            // the up pixel is n + i - width + 3 (0 above the first line).
            int64_t count = std::min({width - x, max_pixels - n, std::max<int64_t>(1, max_decisions - decisions),
                                      ring_size - (n & mask)});
            const int64_t u = n - width + 3;
            const uint8_t *up;
            if (!above || u < 0) {
                up = zero_pixels;
                count = std::min(count, above ? std::min(-u, zero_stretch) : zero_stretch);
            } else {
                up = pixels + (u & mask);
                count = std::min(count, ring_size - (u & mask));
            }
            uint8_t *put = pixels + (n & mask);
            int64_t i = 0;
            int64_t stretch_ones = 0;
            int64_t batched = 0;  // pixels of the batches taken in the stretch
            int inked = 0;        // a black batch wrote 1s
            for (;;) {
                const int bit = run_decide(d, contexts[ctxt]);
                put[i] = static_cast<uint8_t>(bit);
                stretch_ones += bit;
                ctxt = ((ctxt & ctxt_shift_mask) << 1) | bit | up[i] << 2;
                i++;
                if (i == count || d.starved)
                    break;
                if (__builtin_expect(ctxt == 0 || ctxt == 127, 0) &&
                    (ctxt == 0 ? !context_mps(contexts[0]) : above && context_mps(contexts[127])) &&
                    run_batch_possible(d, context_qe(contexts[ctxt]))) {
                    // A batch that ends within the stretch is taken here,
                    // as the loop above would take it (up to the line end,
                    // the interval, or a pixel above that breaks the run),
                    // so that a wrong width decoding mostly white (or black,
                    // on an inverted page) does not leave the stretch for
                    // every batch. One that reaches past the stretch (whose
                    // end is then not a line end) goes to the loop above.
                    const int run = ctxt == 127;
                    const uint32_t qe = context_qe(contexts[ctxt]);
                    int64_t k = std::min<int64_t>(run_batch_room(d, qe), width - x - i);
                    if (k > count - i)
                        break;
                    if (above) {
                        // Pixel n + i + j (j >= 1) sees up[i + j - 1] first;
                        // from j = width - 2 on that is the batch's own pixel.
                        const int64_t look = std::min<int64_t>(k - 1, width - 3);
                        if (look > 0) {
                            const void *hit = std::memchr(up + i, run ^ 1, static_cast<size_t>(look));
                            if (hit)
                                k = static_cast<const uint8_t *>(hit) - (up + i) + 1;
                        }
                    }
                    if (k < 2)
                        continue;  // a single pixel is decided, as the loop above does
                    std::memset(put + i, run, static_cast<size_t>(k));
                    d.take(static_cast<uint32_t>(k) * qe);
                    d.A -= static_cast<uint32_t>(k) * qe;
                    i += k;
                    batched += k;
                    inked |= run;
                    ctxt = (run ? 0x7B : 0) | up[i - 1] << 2;
                    if (i == count)
                        break;
                }
            }
            if (stretch_ones || inked)
                ring.mark(n & mask, (n & mask) + i);
            n += i;
            x += i;
            ones += stretch_ones;
            decisions += i - batched;
            if (decisions >= max_decisions) {
                out.out_of_work = true;
                break;
            }
        }
        if (x == width) {
            x = 0;
            if (limits.signature_length && out.signature_rows < 0 &&
                run_at_end_signature(d, limits.signature_length))
                out.signature_rows = n / width;
            // The same signature with bytes still to read: where the string
            // would end if what follows is not part of it (a save over a
            // longer old file leaves the old file's tail).
            if (limits.signature_length && out.signature_rows < 0 && out.padding_rows < 0) {
                const int32_t read = d.read_position();
                if (read < limits.signature_length && run_at_end_signature(d, read)) {
                    if (out.early_rows < 0) {
                        out.early_rows = n / width;
                        out.early_position = read;
                    }
                    if (read >= limits.padding_from) {
                        out.padding_rows = n / width;
                        out.padding_position = read;
                    }
                }
            }
        }
    }
    out.pixels = n;
    out.read_position = d.read_position();
    out.starved = d.starved;
    out.decisions = decisions;
    out.ones = ones;
    s.coder = probe_coder_from(d);
    for (int i = 0; i < context_count; i++)  // the caller's state goes on from here
        s.contexts[i] = context_packed(contexts[i]);
    return out;
}

struct width_score {
    int64_t pixels;          // pixels decoded from the width's own start, on `budget` bytes
    int32_t bytes;           // bytes that read
    int64_t decisions;       // decisions taken one by one in it
    int64_t ones;            // of them decoded as 1
    int32_t rank;            // its place by pixels in the sweep's last round, 0 best
    int32_t place;           // the better of that and the round's before
    double weight;           // pixels over the square root of the width
    int32_t key;             // the better of its ranks by pixels and by weight, in turns
    int32_t best_place;      // its best place in any round of the sweep, plus 1 (0: never ranked)
    int64_t first_decisions; // decisions taken one by one in the first stage's first round
    int32_t budget;
    bool late;               // decoded to the end only in a short string's last pass
    bool rescued;            // decoded to the end only by the rescue
    bool verified;           // decoded to the end of the string:
    int64_t full_pixels;     //   pixels decoded from the width's own start
    int64_t signature_rows;  //   lines at the end signature, -1 for none
    bool out_of_work;        //   stopped by its share of the work before the end
    int64_t early_rows;      //   lines at an end signature before the string's end, -1 for none
    int32_t early_position;  //   the string's length if it ends there
    int64_t padding_rows;    //   lines at an end signature where padding begins (or in it), -1 for none
    int32_t padding_position;
    int64_t work;            //   decisions taken one by one
    int32_t read_to;         //   the read position it reached
    bool image_stretch;      //   the stretch after an early signature holds structure (Abic_Probe_Finish.cpp)
};

// Memory of one probing call, released on every path.
struct probe_buffers {
    probe_state *snapshots = nullptr;
    uint8_t *shared = nullptr;
    uint8_t *ring = nullptr;
    uint8_t *ring_ink = nullptr;    // the ring's marked blocks (pixel_ring::ink)
    uint8_t *window_ink = nullptr;  // the blocks where the shared window holds a 1
    uint8_t *raster = nullptr;
    width_score *scores = nullptr;
    int32_t *field = nullptr;
    ~probe_buffers()
    {
        std::free(snapshots);
        std::free(shared);
        std::free(ring);
        std::free(ring_ink);
        std::free(window_ink);
        std::free(raster);
        std::free(scores);
        std::free(field);
    }
};

// Everything one call works with.
struct probe_job {
    const uint8_t *data;
    int32_t length;
    int32_t max_width;
    int64_t p0;                 // first set pixel of the shared decode
    int32_t snapshot_widths;    // widths 3..snapshot_widths have a snapshot
    int64_t shared_pixels;      // pixels of the shared decode kept from p0 on
    probe_buffers buffers;
    pixel_ring ring;
    int64_t work_done;          // decisions taken one by one so far
    int64_t best_signed_work;   // the most work of a width that ended on the signature
    int32_t padding_from;       // where a tail of padding bytes begins (the length if none)
    int64_t prefix_cap;         // pixels a prefix decode may yield a byte of its budget
    // Where a round weighs what its widths decode for structure (indexed
    // by width), or null.
    abic_probe_internal::structure_tally *structure = nullptr;
};

// The shared pixel j (0 before p0 and past what was kept).
inline uint8_t shared_pixel(const probe_job &job, int64_t j)
{
    const int64_t i = j - job.p0;
    return i >= 0 && i < job.shared_pixels ? job.buffers.shared[i] : 0;
}

// The ring holds the shared decode for pixels [p0 - 4, p0 - 4 + size);
// a width's run overwrote the slots of pixels [from, to). Only the slots of
// pixels before p0 + kept matter to the widths still to run, so only those
// are put back.
void restore_ring(probe_job &job, int64_t from, int64_t to)
{
    const int64_t size = job.ring.mask + 1;
    const int64_t window_start = job.p0 - 4;
    const int64_t useful_end = job.p0 + job.shared_pixels;
    auto put_back = [&](int64_t a, int64_t b) {  // window pixels [a, b)
        a = std::max(a, window_start);
        b = std::min(b, useful_end);
        for (int64_t j = a; j < b;) {
            const int64_t slot = j & job.ring.mask;
            const int64_t span = std::min(b - j, size - slot);
            if (j < job.p0) {
                const int64_t zeros = std::min(span, job.p0 - j);
                job.ring.clear(slot, slot + zeros);
                j += zeros;
                continue;
            }
            // Block by block: the blocks of the window with no 1 are
            // cleared, which writes only those a run marked.
            const uint8_t *from_shared = job.buffers.shared + (j - job.p0);
            for (int64_t a = slot; a < slot + span;) {
                const int64_t block = a >> pixel_ring::ink_shift;
                const int64_t e = std::min(slot + span, (block + 1) << pixel_ring::ink_shift);
                if (job.buffers.window_ink[block]) {
                    std::memcpy(job.ring.pixels + a, from_shared + (a - slot), static_cast<size_t>(e - a));
                    job.ring.ink[block] = 1;
                } else if (job.ring.ink[block]) {
                    job.ring.clear(a, e);
                }
                a = e;
            }
            j += span;
        }
    };
    if (to - from >= size) {
        put_back(window_start, useful_end);
        return;
    }
    put_back(from, to);
    put_back(from - size, to - size);  // slots that wrapped round
}

// How many pixels a prefix decode may yield per byte of its budget: far
// more than any page needs (a blank line costs well under a byte), and it
// keeps widths that drift into free white runs from costing much.
constexpr int64_t prefix_pixels_per_byte = 512;
// And how many decisions one by one: a wrong width that drifts into a
// pattern its contexts predict for free is cut short, the true one is not
// (a page's structure costs far more than a bit per 64 such decisions).
constexpr int64_t prefix_decisions_per_byte = 512;
// How far a width that reached the pixel cap on part of its budget is
// credited for the rest, at most.
constexpr int64_t extrapolation_limit = 64;

// Scores width w (3 or more, with a snapshot) on `budget` bytes from its
// own start.
int64_t score_width(probe_job &job, int32_t w, int32_t budget, int64_t max_work, width_score *score)
{
    const probe_state &start = job.buffers.snapshots[w - 3];
    probe_state state = start;
    const int64_t first = job.p0 + w - 2;
    const int64_t limit = std::min<int64_t>(job.length, int64_t{start.coder.read_position} + budget);
    const probe_input in{job.data, static_cast<int32_t>(limit)};
    const run_limits limits{0, std::min(int64_t{w} * max_rows, first + budget * job.prefix_cap),
                            std::max<int64_t>(1, std::min(budget * prefix_decisions_per_byte, max_work)), INT32_MAX};
    const run_outcome o = probe_run(state, first, w, in, job.ring, limits);
    if (job.structure) {
        // The last pixels it decoded, as far as the ring still holds them
        // and the two lines above them.
        const int64_t room = job.ring.mask + 1 - 2 * int64_t{w} - 16;
        const int64_t from = std::max({first, o.pixels - abic_probe_internal::structure_window, o.pixels - room});
        job.structure[w] = abic_probe_internal::weigh_structure(job.ring.pixels, job.ring.mask, w, from, o.pixels);
    }
    restore_ring(job, first, o.pixels);
    score->pixels = o.pixels - first;
    // Stopped by the pixel cap, not by the budget: runs that cost nothing
    // (a black background batched like a white one) reached it early, and
    // what counts is how far the budget would have gone at the rate read.
    const int32_t read = o.read_position - start.coder.read_position;
    if (!o.out_of_work && !o.starved && read < budget)
        score->pixels = score->pixels * std::min<int64_t>(budget / std::max(read, 1), extrapolation_limit);
    score->decisions = o.decisions;
    score->ones = o.ones;
    score->bytes = o.read_position - start.coder.read_position;
    score->budget = budget;
    return o.decisions;
}

// Decodes width w to the end of the string, looking for the end signature,
// on at most `work` decisions taken one by one.
void verify_width(probe_job &job, int32_t w, int64_t work, width_score *score)
{
    if (score->verified)
        return;
    probe_state state = job.buffers.snapshots[w - 3];
    const int64_t first = job.p0 + w - 2;
    const probe_input in{job.data, job.length};
    const run_limits limits{job.length, int64_t{w} * max_rows, work, job.padding_from};
    const run_outcome o = probe_run(state, first, w, in, job.ring, limits);
    // Ending on the last byte after an early signature: whether what it
    // decoded after that holds structure, while the ring still has it.
    score->image_stretch = false;
    if (o.signature_rows >= 0 && o.early_rows >= 0 && o.early_rows < o.signature_rows) {
        const int64_t end = o.signature_rows * w;
        const int64_t room = job.ring.mask + 1 - 2 * int64_t{w} - 16;
        score->image_stretch = abic_probe_finish::stretch_is_image(
            job.ring.pixels, job.ring.mask, w, std::max({first, o.early_rows * int64_t{w}, end - room}), end);
    }
    restore_ring(job, first, o.pixels);
    job.work_done += o.decisions;
    score->verified = true;
    score->full_pixels = o.pixels - first;
    score->out_of_work = o.out_of_work;
    score->signature_rows = o.signature_rows;
    score->early_rows = o.early_rows;
    score->early_position = o.early_position;
    score->padding_rows = o.padding_rows;
    score->padding_position = o.padding_position;
    score->work = o.decisions;
    score->read_to = o.read_position;
}

// The decode shared by all widths, which never looks above: it finds p0,
// keeps a snapshot for every width and the pixels after p0 that the widths
// start from. Widths 1 and 2 decode exactly like it; for them it records
// where it ends on the signature.
struct shared_outcome {
    int64_t end_pixels;  // pixel count at the first end signature, or -1
};

shared_outcome shared_pass(probe_job &job)
{
    const probe_input in{job.data, job.length};
    probe_state s;
    probe_start(s, in);
    shared_outcome out{-1};
    int64_t n = 0;
    int ctxt = 0;
    int64_t kept = 0;  // pixels of the shared buffer filled, from p0 on
    const int64_t keep = int64_t{job.max_width} + 4;
    job.p0 = -1;
    job.snapshot_widths = 2;
    // Widths 1 and 2 have at most 2 x max_rows pixels; nothing needs the
    // shared decode further once the snapshots are taken.
    while (!s.coder.starved && (job.p0 < 0 || kept < keep || n < 2 * max_rows)) {
        if (job.p0 >= 0 && kept < keep) {
            // Before pixel p0 + i the state is that of width i + 2.
            const int64_t w = n - job.p0 + 2;
            if (w >= 3 && w <= job.max_width) {
                job.buffers.snapshots[w - 3] = s;
                job.snapshot_widths = static_cast<int32_t>(w);
            }
        }
        int64_t k = 0;
        if (ctxt == 0 && !(s.contexts[0] & mps_bit) && (job.p0 < 0 || kept >= keep))
            k = batch_room(s.coder, qe_table[s.contexts[0] & state_bits]);
        if (k >= 2) {
            const uint32_t qe = qe_table[s.contexts[0] & state_bits];
            s.coder.C -= static_cast<uint32_t>(k) * qe;
            s.coder.A -= static_cast<uint32_t>(k) * qe;
            n += k;
        } else {
            const int bit = probe_decide(s.coder, s.contexts[ctxt], in);
            ctxt = ((ctxt & ctxt_shift_mask) << 1) | bit;
            if (bit && job.p0 < 0)
                job.p0 = n;
            if (job.p0 >= 0 && kept < keep)
                job.buffers.shared[kept++] = static_cast<uint8_t>(bit);
            n++;
        }
        if (out.end_pixels < 0 && at_end_signature(s.coder, job.length))
            out.end_pixels = n;
    }
    job.shared_pixels = kept;
    return out;
}

// The rescue: a second chance for a string on which no width the sweep
// kept ends on the signature (the probe knows it failed; a page found by
// the sweep never comes here, so it costs those nothing).
//
// Where the true width's own evidence lies: the shared decode is exact up
// to pixel p0 + w - 2 and then decodes with the wrong contexts. Before that
// pixel it is the page's first line of ink and the white margins around
// the line break; after it, the decoder's model (trained on that white)
// decodes long white runs until the misread code yields ink. So p0 + w - 2
// falls, on nearly every page the sweep missed, inside one of the few
// longest white runs of the shared decode: the widths of those runs are
// scored on longer prefixes than the sweep could afford for them all, the
// best of them on longer still, and the best few decoded to the end.
constexpr int rescue_runs = 6;              // the longest white runs looked at
constexpr int64_t rescue_run_margin = 32;   // widths either side of a run
constexpr int64_t rescue_longest_run = 6144;  // longer: the first line says nothing
// The rounds: every candidate on 256 bytes, the best third on 512, the
// best half of those on 1024, the best 96 on 2048, the best 8 decoded
// to the end. The true width's place among the candidates, measured on the
// 13 pages the sweep missed whose run was among them: within the best third
// at 256 bytes in 12 (often a thousand or more down), at 512 in all, in the
// best 32 at 1024 in 9 of 12 and first at 2048 in 9 of 12.
struct rescue_round {
    int32_t budget;
    int keep_den;  // the next round keeps this part of the field
};
constexpr rescue_round rescue_rounds[] = {{256, 3}, {512, 2}, {1024, 0}, {2048, 0}};
constexpr size_t rescue_deep_field = 96;  // the field of the 2048-byte round
constexpr size_t rescue_verified = 8;
// The part of the call's work the first stage's finalists leave to it.
constexpr int64_t rescue_reserve_den = 10;
// The most of the call's work it takes: its decodes are short and cost
// more time a decision than the work counts (a page's, up to 14 ns against
// 7 for the sweep's noise on this machine), so a string that leaves it
// much (a small page the sweep missed) would otherwise take the longest.
// A third let a 64 KB string take 1.9 s here; a quarter found the same.
constexpr int64_t rescue_most_den = 4;
// What a round's width costs on average, in decisions a byte of its budget
// (measured: 9 to 10.5), for planning the field; and the most one may take.
constexpr int64_t rescue_plan_per_byte = 11;
constexpr int64_t rescue_cap_per_byte = 128;

// The widths 3..top whose pixel p0 + w - 2 lies in (or next to) one of the
// longest white runs of the shared decode, not decoded to the end already,
// the longest run's first.
std::vector<int32_t> rescue_candidates(const probe_job &job, const width_score *scores, int32_t top)
{
    struct white_run {
        int64_t from, to;
    };
    std::vector<white_run> runs;
    const int64_t end = std::min<int64_t>(job.shared_pixels, int64_t{top} - 1);  // pixel p0 + i: width i + 2
    for (int64_t i = 1; i < end;) {
        if (job.buffers.shared[i]) {
            i++;
            continue;
        }
        int64_t j = i;
        while (j < end && !job.buffers.shared[j])
            j++;
        if (j - i <= rescue_longest_run)
            runs.push_back({i, j});
        i = j;
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const white_run &a, const white_run &b) { return a.to - a.from > b.to - b.from; });
    if (runs.size() > static_cast<size_t>(rescue_runs))
        runs.resize(rescue_runs);
    std::vector<char> taken(static_cast<size_t>(top) + 1, 0);
    std::vector<int32_t> out;
    for (const white_run &r : runs)
        for (int64_t i = r.from - rescue_run_margin; i < r.to + rescue_run_margin; i++) {
            const int64_t w = i + 2;
            if (w < 3 || w > top || taken[static_cast<size_t>(w)] || scores[w].verified)
                continue;
            taken[static_cast<size_t>(w)] = 1;
            out.push_back(static_cast<int32_t>(w));
        }
    return out;
}

// One round of a second look: the widths of `field` scored on `budget`
// bytes while the work lasts (up to `rounds_stop`); the field is cut to
// those scored and left best first.
void score_round(probe_job &job, std::vector<int32_t> &field, std::vector<width_score> &trial, int32_t budget,
                 int64_t rounds_stop)
{
    size_t scored = 0;
    for (int32_t w : field) {
        if (job.work_done >= rounds_stop)
            break;
        job.work_done += score_width(job, w, budget, rescue_cap_per_byte * budget, &trial[static_cast<size_t>(w)]);
        scored++;
    }
    field.resize(scored);
    std::stable_sort(field.begin(), field.end(), [&](int32_t a, int32_t c) {
        return trial[static_cast<size_t>(a)].pixels > trial[static_cast<size_t>(c)].pixels;
    });
}

// Width w's prefix tally, from its score.
abic_probe_dense::prefix_tally tally_of(int32_t w, const width_score &s)
{
    return {w, s.pixels, s.decisions, s.bytes, s.budget};
}

// The tallies of the widths of `from` as `of` (indexed by width) holds them.
std::vector<abic_probe_dense::prefix_tally> dense_tallies(const std::vector<int32_t> &from, const width_score *of)
{
    std::vector<abic_probe_dense::prefix_tally> t;
    t.reserve(from.size());
    for (int32_t w : from)
        t.push_back(tally_of(w, of[w]));
    return t;
}

// The best rescue_verified widths of a second look's last round, decoded
// to the end in turn until one ends on the signature or `stop` is reached;
// each is appended to `verified` and marked as found by a second look.
void decode_leaders(probe_job &job, const std::vector<int32_t> &field, const std::vector<width_score> &trial,
                    width_score *scores, int64_t stop, std::vector<int32_t> &verified)
{
    for (size_t i = 0; i < field.size() && i < rescue_verified; i++) {
        const int32_t w = field[i];
        const int64_t left = stop - job.work_done;
        if (left <= 0)
            break;
        // A page costs about the same decisions a byte all through (the
        // true width's whole decode is a few times its last round's, per
        // byte); a wrong width that drifts into cheap patterns can take
        // far more, and must not leave nothing for the next.
        const width_score &t = trial[static_cast<size_t>(w)];
        const int64_t like_its_round = 8 * t.decisions * (job.length / std::max(t.bytes, 1) + 1) + 1000000;
        // One its round stopped on its decisions: an equal part at most
        // (see Abic_Probe_Leaders.cpp).
        const bool ran_out = t.bytes < t.budget && t.decisions >= rescue_cap_per_byte * t.budget;
        const int64_t leaders_left = static_cast<int64_t>(std::min(field.size(), rescue_verified) - i);
        verify_width(job, w, abic_probe_leaders::leader_work(left, like_its_round, ran_out, leaders_left), &scores[w]);
        scores[w].rescued = true;
        verified.push_back(w);
        if (scores[w].signature_rows >= 0)
            break;
    }
}

// Scores the candidates in rescue_rounds within three quarters of `work`
// decisions (the field cut beforehand to what that pays for) and decodes
// the best few to the end on the rest. Returns the widths decoded to the end.
std::vector<int32_t> rescue_search(probe_job &job, width_score *scores, int32_t top, int64_t work)
{
    std::vector<int32_t> field = rescue_candidates(job, scores, top);
    std::vector<int32_t> verified;
    if (field.empty() || work <= 0)
        return verified;
    const int64_t stop = job.work_done + work;
    const int64_t rounds_stop = job.work_done + work / 4 * 3;
    // Per candidate of the first round, the rounds cost about
    // 256 + 512 / 3 + 1024 / 6 bytes of budget; the last round a fixed
    // deep_field x 2048, on at most half the rounds' work (a tight bound,
    // such as the fuzz target's, gets a smaller last round).
    const int64_t rounds_work = work / 4 * 3;
    const int64_t per_candidate = rescue_plan_per_byte * (256 + 512 / 3 + 1024 / 6);
    const size_t deep_field = static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(rescue_deep_field), rounds_work / 2 / (rescue_plan_per_byte * 2048)));
    if (deep_field < rescue_verified)
        return verified;
    const int64_t fixed = rescue_plan_per_byte * int64_t{2048} * static_cast<int64_t>(deep_field);
    const int64_t most = (rounds_work - fixed) / per_candidate;
    if (most < static_cast<int64_t>(deep_field))
        return verified;
    if (static_cast<int64_t>(field.size()) > most)
        field.resize(static_cast<size_t>(most));
    std::vector<width_score> trial(static_cast<size_t>(top) + 1);
    for (const rescue_round &round : rescue_rounds) {
        const int32_t budget = std::min(round.budget, job.length);
        score_round(job, field, trial, budget, rounds_stop);
        if (budget >= job.length || job.work_done >= rounds_stop)
            break;
        const size_t next = round.keep_den ? field.size() / static_cast<size_t>(round.keep_den) : deep_field;
        field.resize(std::min(field.size(), std::max(next, rescue_verified)));
    }
    decode_leaders(job, field, trial, scores, stop, verified);
    return verified;
}

// The sweep's near misses, the rescue's second look when its white runs
// found nothing either: the widths the first stage's 256- and 1024-byte
// rounds cut just below the line. A true width whose first lines are
// dense (a landscape render, a table's ruled top, a dithered picture) pays
// for them over the first few hundred bytes while wrong widths drift into
// cheap content, and falls just out: in eight of the pages lost so it was
// placed 2073rd to 2750th of 8191 at 256 bytes (2047 go on), and first or
// nearly at 1024 bytes once kept. So those cut at 256 bytes, in their
// order in that round, then those cut at 1024, as many as the work pays
// for, are scored on 1024 bytes, the best near_miss_deep_field of them on
// 4096, and the best few decoded to the end, as the rescue's are (and
// held to the same rules). Only a string on which nothing found so far
// ends on the signature comes here, so no page found before is changed;
// and a string no image made has used the call's work by then, so it
// costs those nothing either.
constexpr int32_t near_miss_budget = 1024;
constexpr int32_t near_miss_deep_budget = 4096;
constexpr size_t near_miss_deep_field = 64;
// Its part of the call's work, at most.
constexpr int64_t near_miss_most_den = 6;
// The structured pass (see structured_pass below): how many widths it
// decodes to the end at most, each on at most this many times its 1024-byte
// round's decisions a byte, and its part of the call's work at most.
constexpr size_t structured_tries = 4;
constexpr int64_t structured_rate = 4;
constexpr int64_t structured_most_den = 8;

// `cut_256` and `cut_1024`: the widths cut after those rounds, best first,
// none above `top`.
// When it finds nothing, a second look ranked by the decisions the widths'
// bytes buy follows (see Abic_Probe_Dense.cpp), given `dense`: its work,
// the call's end, and the widths the sweep's 4096-byte round cut.
struct dense_look {
    int64_t work;
    int64_t end;
    const int32_t *cut_4096;
    size_t count_4096;
    int64_t *used;  // the work it took, where not null
};
std::vector<int32_t> near_miss_search(probe_job &job, width_score *scores, int32_t top, const int32_t *cut_256,
                                      size_t count_256, const int32_t *cut_1024, size_t count_1024, int64_t work,
                                      const dense_look &dense = {0, 0, nullptr, 0, nullptr},
                                      std::vector<width_score> *kept_1024 = nullptr)
{
    std::vector<int32_t> verified;
    if (work <= 0)
        return verified;
    const int64_t stop = job.work_done + work;
    const int64_t rounds_work = work / 4 * 3;
    const int64_t rounds_stop = job.work_done + rounds_work;
    const int32_t budget = std::min(near_miss_budget, job.length);
    const int32_t deep_budget = std::min(near_miss_deep_budget, job.length);
    const int64_t fixed = budget < job.length ? rescue_plan_per_byte * deep_budget * int64_t{near_miss_deep_field} : 0;
    const int64_t most = (rounds_work - fixed) / (rescue_plan_per_byte * budget);
    if (most < static_cast<int64_t>(near_miss_deep_field))
        return verified;
    std::vector<int32_t> field;
    // Those cut at 256 bytes by their place in that round alone (the
    // sweep kept a width by the better of its places in two rounds, and a
    // dense page's true width was placed badly at 64 bytes).
    std::vector<int32_t> by_256(cut_256, cut_256 + count_256);
    std::stable_sort(by_256.begin(), by_256.end(), [&](int32_t a, int32_t c) { return scores[a].key < scores[c].key; });
    for (size_t i = 0; i < count_256 && static_cast<int64_t>(field.size()) < most; i++)
        if (!scores[by_256[i]].verified)
            field.push_back(by_256[i]);
    std::vector<int32_t> first_field = field;
    for (size_t i = 0; i < count_1024 && static_cast<int64_t>(field.size()) < most; i++)
        if (!scores[cut_1024[i]].verified)
            field.push_back(cut_1024[i]);
    std::vector<width_score> trial(static_cast<size_t>(top) + 1);
    score_round(job, field, trial, budget, rounds_stop);
    if (kept_1024)  // the scores on 1024 bytes, kept for a later pass
        for (int32_t w : field)
            (*kept_1024)[static_cast<size_t>(w)] = trial[static_cast<size_t>(w)];
    const std::vector<abic_probe_dense::prefix_tally> at_1024 = dense_tallies(field, trial.data());
    bool deep_done = false;
    if (budget < job.length && job.work_done < rounds_stop) {
        field.resize(std::min(field.size(), near_miss_deep_field));
        score_round(job, field, trial, deep_budget, rounds_stop);
        deep_done = true;
    }
    decode_leaders(job, field, trial, scores, stop, verified);
    for (int32_t w : verified)
        if (scores[w].signature_rows >= 0)
            return verified;
    // The second look by decisions a byte, on what the call has left: more
    // of the widths cut at 256 bytes, the densest there, on 1024 bytes; of
    // those and the 1024-byte round's, the best by dense weight on 4096;
    // the best of the 4096-byte widths by dense weight decoded to the end.
    const int64_t dense_stop = std::min(job.work_done + dense.work, dense.end);
    if (!deep_done || deep_budget >= job.length || dense_stop <= job.work_done)
        return verified;
    const int64_t dense_from = job.work_done;
    std::vector<int32_t> open;
    for (int32_t w : by_256)
        if (!scores[w].verified)
            open.push_back(w);
    std::vector<int32_t> more =
        abic_probe_dense::added(first_field, abic_probe_dense::by_density(dense_tallies(open, scores)),
                                abic_probe_dense::dense_field);
    score_round(job, more, trial, budget, dense_stop);
    std::vector<abic_probe_dense::prefix_tally> pool = at_1024;
    for (const abic_probe_dense::prefix_tally &t : dense_tallies(more, trial.data()))
        pool.push_back(t);
    std::vector<int32_t> deep =
        abic_probe_dense::added(field, abic_probe_dense::by_dense_weight(pool), abic_probe_dense::dense_deep);
    score_round(job, deep, trial, deep_budget, dense_stop);
    deep.insert(deep.begin(), field.begin(), field.end());
    std::vector<abic_probe_dense::prefix_tally> last = dense_tallies(deep, trial.data());
    for (size_t i = 0; i < dense.count_4096; i++) {
        const int32_t w = dense.cut_4096[i];
        // Only tallies of the same budget compare.
        if (w <= top && !scores[w].verified && scores[w].budget == deep_budget)
            last.push_back(tally_of(w, scores[w]));
    }
    std::vector<int32_t> leaders;
    for (int32_t w : abic_probe_dense::by_dense_weight(last))
        if (!scores[w].verified && leaders.size() < abic_probe_dense::dense_leaders)
            leaders.push_back(w);
    decode_leaders(job, leaders, trial, scores, dense_stop, verified);
    if (dense.used)
        *dense.used = job.work_done - dense_from;
    return verified;
}

// What the four quarters of a raster say about being the Gray-code planes
// of one grey image. Two independent views:
//  - The boundaries: a bi-level page goes on smoothly from one quarter to
//    the next, while the last line of plane p is the bottom of the image
//    and the next line the top of plane p + 1. So the lines across the
//    three quarter boundaries are compared with neighbouring lines inside
//    the quarters. Where the background fills the boundary lines (a grey
//    page inverted has all four planes 0 there) this says nothing.
//  - The alignment: the planes of one image change where the image
//    changes, at the same place in every plane; the quarters of a page are
//    different parts of it. So the edges (a pixel unlike its right
//    neighbour) of quarter p and p + 1 at the same place are counted, and
//    the same with quarter p + 1 moved by half its height, or by a few
//    columns, or by a third of its height: planes line up many times
//    better in place than moved (given enough edges; a small image's
//    pattern can line up by chance), parts
//    of a page (or the planes of an image of vertical or horizontal lines
//    alone) about as well either way.
struct depth_evidence {
    double across;    // share of pixels that differ across the boundaries
    double within;    // the same between neighbouring lines inside the quarters
    int64_t changed;  // pixels that differ across the boundaries
    int64_t aligned;  // edges of quarter p on an edge of quarter p + 1 in place
    int64_t moved;    // the most of the same with quarter p + 1 moved
    int64_t edges;    // edges of the quarters compared
    int64_t steps_in_place;  // level steps between neighbours, quarters merged as planes
    int64_t steps_moved;     // the same with planes 1 to 3 moved
    int blank_quarter[4];    // quarters without one set pixel
    int64_t unbroken_ink;    // ink on both lines of a boundary that goes on across it
    bool one_background;     // the four quarters' backgrounds (their most common value) alike
};

// The lines of a size that telling its depth looks at: those across the
// quarter boundaries, pairs of neighbours inside the quarters, and a sample
// of lines in place and moved. `row_step` spaces the sample.
std::vector<char> depth_rows(int64_t height, int64_t row_step)
{
    std::vector<char> need(static_cast<size_t>(4 * height), 0);
    auto mark = [&](int64_t r) { need[static_cast<size_t>(r)] = 1; };
    for (int p = 1; p < 4; p++) {
        mark(p * height - 1);
        mark(p * height);
    }
    const int64_t step = std::max<int64_t>(1, height / 64);
    for (int p = 0; p < 4; p++)
        for (int64_t r = p * height; r + 1 < (p + 1) * height; r += step) {
            mark(r);
            mark(r + 1);
        }
    const int64_t half = height / 2, third = height / 3;
    for (int64_t r = 0; r < height; r += row_step)
        for (int p = 0; p < 4; p++) {
            mark(p * height + r);
            mark(p * height + (r + half) % height);
            mark(p * height + (r + third) % height);
            mark(p * height + (r + height - third) % height);
        }
    return need;
}

depth_evidence weigh_planes(const std::vector<const uint8_t *> &kept, int32_t width, int64_t rows,
                            int64_t row_step, const int blank_quarter[4])
{
    const int64_t height = rows / 4;
    auto px = [&](int64_t r, int64_t x) { return kept[static_cast<size_t>(r)][x]; };
    auto differing = [&](int64_t a) {  // pixels of line a that differ from line a + 1
        int64_t count = 0;
        for (int32_t x = 0; x < width; x++)
            count += px(a, x) != px(a + 1, x);
        return count;
    };
    depth_evidence e{0, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, 0, true};
    for (int p = 1; p < 4; p++)
        e.changed += differing(p * height - 1);
    // Ink that goes on across a boundary: the lines either side carry the
    // same marks (ink against each quarter's own background, taken from
    // the sample), which a page's marks do when a boundary cuts them. For
    // planes those lines are the image's last line in one plane and its
    // first in the next: they match only where the same marks run from top
    // to bottom in both planes, which then line up in place all down the
    // quarters, or where the line is all one level (a frame).
    bool background[4];
    for (int p = 0; p < 4; p++) {
        int64_t set = 0, seen = 0;
        for (int64_t r = 0; r < height; r += row_step, seen += width)
            for (int32_t x = 0; x < width; x++)
                set += px(p * height + r, x);
        background[p] = 2 * set > seen;
    }
    for (int p = 1; p < 4; p++) {
        const int64_t a = p * height - 1, b = p * height;
        int64_t ink_a = 0, ink_b = 0, both = 0;
        for (int32_t x = 0; x < width; x++) {
            const bool in_a = px(a, x) != background[p - 1], in_b = px(b, x) != background[p];
            ink_a += in_a;
            ink_b += in_b;
            both += in_a && in_b;
        }
        if (8 * differing(a) <= both && 2 * ink_a < width && 2 * ink_b < width)
            e.unbroken_ink = std::max(e.unbroken_ink, both);
        if (background[p - 1] != background[p])
            e.one_background = false;
    }
    e.across = static_cast<double>(e.changed) / (3.0 * width);
    int64_t inside = 0, pairs = 0;
    const int64_t step = std::max<int64_t>(1, height / 64);
    for (int p = 0; p < 4; p++)
        for (int64_t r = p * height; r + 1 < (p + 1) * height; r += step) {
            inside += differing(r);
            pairs++;
        }
    e.within = pairs ? static_cast<double>(inside) / (static_cast<double>(pairs) * width) : 0;

    auto edge = [&](int64_t r, int64_t x) { return x + 1 < width && px(r, x) != px(r, x + 1); };
    constexpr int column_shift = 7;
    const int64_t half = height / 2;
    const int64_t third = height / 3;
    int64_t moved_rows = 0, moved_cols = 0, moved_both = 0, moved_third = 0;

    for (int p = 0; p < 3; p++)
        for (int64_t r = 0; r < height; r += row_step) {
            const int64_t a = p * height + r, b = (p + 1) * height + r;
            const int64_t b_moved = (p + 1) * height + (r + half) % height;
            const int64_t b_third = (p + 1) * height + (r + third) % height;
            for (int64_t x = 0; x + 1 < width; x++) {
                if (!edge(a, x))
                    continue;
                e.edges++;
                e.aligned += edge(b, x);
                moved_rows += edge(b_moved, x);
                moved_cols += edge(b, (x + column_shift) % width);
                moved_both += edge(b_moved, (x + column_shift) % width);
                moved_third += edge(b_third, x);
            }
        }
    e.moved = std::max({moved_rows, moved_cols, moved_both, moved_third});

    // The quarters merged as Gray-code planes into levels, in place and
    // with planes 1 to 3 each moved by a different part of the height: the
    // levels of a real grey image step gently from pixel to pixel in place
    // and jump once the planes are moved apart; a page's quarters merge
    // into jumps either way.
    auto level = [](int g) {
        int v = g ^ (g >> 1);
        return v ^ (v >> 2);
    };
    for (int p = 0; p < 4; p++)
        e.blank_quarter[p] = blank_quarter[p];
    for (int64_t r = 0; r < height; r += row_step) {
        const int64_t at[4] = {r, r, r, r};
        const int64_t moved_at[4] = {r, (r + half) % height, (r + third) % height,
                                     (r + height - third) % height};
        int previous_in_place = -1, previous_moved = -1;
        for (int64_t x = 0; x < width; x++) {
            int g = 0, gm = 0;
            for (int p = 0; p < 4; p++) {
                g = g << 1 | px(p * height + at[p], x);
                gm = gm << 1 | px(p * height + moved_at[p], x);
            }
            const int v = level(g), vm = level(gm);
            if (previous_in_place >= 0) {
                e.steps_in_place += std::abs(v - previous_in_place);
                e.steps_moved += std::abs(vm - previous_moved);
            }
            previous_in_place = v;
            previous_moved = vm;
        }
    }
    return e;
}

// Telling the depth: planes when the alignment says so (or the boundaries
// do, clearly); one page only when both views agree; otherwise not told.
constexpr double plane_break = 4;     // boundary lines differ this many times more than neighbours
constexpr double page_flow = 2;       // ... and no more than this on a page
constexpr int64_t min_boundary_changes = 8;
constexpr double min_plane_break = 0.15;  // unrelated lines differ in a good share of their pixels
constexpr double planes_aligned = 3.5;  // edges meet in place this many times more than moved
constexpr double page_aligned = 0.5;   // ... and at most this much on a page, told by alignment alone
constexpr double planes_smooth = 0.6;  // merged levels step this much less in place than moved
constexpr double page_rough = 0.9;     // ... and about as much on a page
constexpr int64_t min_level_steps = 2000;
constexpr double page_lean = 1.6;      // ... and at most this much for the boundaries' word on a page
constexpr double planes_lean_smooth = 0.75;  // merged levels this much smoother in place, edges leaning
constexpr int64_t min_unbroken_ink = 16;     // ink going on across a boundary, for a page
constexpr int64_t unaligned_share = 8;       // ... whose quarters line up in place on at most 1/8 of the edges
constexpr int64_t min_edges = 64;
constexpr int64_t min_edges_for_planes = 4096;  // a small image's pattern can line up by chance

// Decodes the chosen size once more, on at most `work` decisions, keeping
// the lines it needs, and tells the depth. Sets *known when the planes said
// it clearly.
int32_t tell_depth(probe_job &job, int32_t width, int64_t rows, int64_t work, bool *known)
{
    *known = false;
    if (rows < 4 || rows % 4 != 0) {
        *known = true;  // four planes need a multiple of four lines
        return 1;
    }
    if (width < 3)
        return 1;
    const int64_t height = rows / 4;
    // The sample of lines is thinned until the lines kept fit in
    // max_depth_bytes.
    int64_t row_step = std::max<int64_t>(1, height / 256);
    std::vector<char> need = depth_rows(height, row_step);
    auto kept_count = [&] { return std::count(need.begin(), need.end(), 1); };
    while (kept_count() * int64_t{width} > max_depth_bytes && row_step < height) {
        row_step *= 2;
        need = depth_rows(height, row_step);
    }
    if (kept_count() * int64_t{width} > max_depth_bytes)
        return 1;
    std::vector<const uint8_t *> kept(static_cast<size_t>(rows), nullptr);
    job.buffers.raster = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(kept_count() * width), 1));
    if (!job.buffers.raster)
        return 1;
    // Decoded line by line into a ring, from the width's snapshot; pixels
    // before p0 are 0 and those from p0 up to the width's start are the
    // shared decode's.
    int64_t ring_size = 1;
    while (ring_size < 4 * int64_t{width} + 16)
        ring_size <<= 1;
    std::vector<uint8_t> ring_pixels(static_cast<size_t>(ring_size), 0);
    pixel_ring ring{ring_pixels.data(), ring_size - 1};
    const int64_t first = job.p0 + width - 2;
    for (int64_t j = std::max<int64_t>(0, first - 2 * int64_t{width} - 8); j < first; j++)
        ring.pixels[j & ring.mask] = shared_pixel(job, j);
    const probe_input in{job.data, job.length};
    probe_state state = job.buffers.snapshots[width - 3];
    int blank_quarter[4] = {1, 1, 1, 1};
    abic_probe_marks::quarter_marks marks(width, height);  // a sparse size's few marks
    uint8_t *store = job.buffers.raster;
    for (int64_t r = 0; r < rows; r++) {
        const int64_t start = r * width, end = start + width;
        if (end > first) {
            const run_limits limits{0, end, work, INT32_MAX};
            const run_outcome o = probe_run(state, std::max(start, first), width, in, ring, limits);
            work -= o.decisions;
            if (o.out_of_work) {  // cannot happen for the size that was decoded whole before
                std::free(job.buffers.raster);
                job.buffers.raster = nullptr;
                return 1;
            }
        }
        auto pixel = [&](int64_t j) { return end <= first ? shared_pixel(job, j) : ring.pixels[j & ring.mask]; };
        bool any = false;
        if (end <= first) {
            for (int64_t j = start; j < end && !any; j++)
                any = pixel(j) != 0;
        } else {
            any = ring.find(1, start, end) < end;
        }
        if (any)
            blank_quarter[r / height] = 0;
        if (any && marks.wants(r)) {
            int64_t a = start, z = end - 1;
            while (!pixel(a))
                a++;
            while (!pixel(z))
                z--;
            marks.note(r, static_cast<int32_t>(a - start), static_cast<int32_t>(z - start));
        }
        if (need[static_cast<size_t>(r)]) {
            for (int64_t j = start; j < end; j++)
                store[j - start] = pixel(j);
            kept[static_cast<size_t>(r)] = store;
            store += width;
        }
    }
    const depth_evidence e = weigh_planes(kept, width, rows, row_step, blank_quarter);
    // The kept lines are let go on every return from here on.
    struct release_raster {
        probe_job &job;
        ~release_raster()
        {
            std::free(job.buffers.raster);
            job.buffers.raster = nullptr;
        }
    } release{job};
    const bool boundary_says_planes = e.changed >= min_boundary_changes &&
                                      e.across >= plane_break * e.within && e.across >= min_plane_break;
    const bool boundary_says_page = e.changed >= min_boundary_changes && e.across <= page_flow * e.within;
    const bool enough_edges = e.edges >= min_edges;
    const bool aligned_says_planes =
        e.edges >= min_edges_for_planes && e.aligned >= planes_aligned * std::max<int64_t>(e.moved, 1);
    const bool aligned_says_page = enough_edges && e.moved >= min_edges / 4 && e.aligned <= page_aligned * e.moved;
    const bool aligned_leans_planes = enough_edges && e.aligned > page_lean * e.moved;
    // Three blank quarters: a page with little on it, or a grey image of
    // two levels whose lower planes are empty; nothing tells them apart.
    const int blank = e.blank_quarter[0] + e.blank_quarter[1] + e.blank_quarter[2] + e.blank_quarter[3];
    // Ink in the first quarter only is also what a grey image of two levels
    // looks like (a bi-level page turned to 16 greys, inverted or not: only
    // the top Gray-code plane has ones). Where nothing tells them apart,
    // either reading decodes the same bits and stays a guess, but the four
    // planes are the better one: they hold all the ink in an image a
    // quarter as tall, where the other adds three quarters of nothing. Over
    // twenty seeded sets 7 strings were grey images so against 1 page with
    // its ink in its top quarter.
    const bool top_plane_only =
        !e.blank_quarter[0] && e.blank_quarter[1] && e.blank_quarter[2] && e.blank_quarter[3];
    // Where the views below leave the depth untold, the Gray code's own
    // rule on the planes' edges may still tell it (Abic_Probe_Depth.cpp).
    auto untold = [&] {
        const abic_probe_depth::gray_tally g = abic_probe_depth::weigh_gray_steps(kept.data(), width, rows, row_step);
        // The same few marks in every quarter: light strokes on black
        // (Abic_Probe_Marks.cpp).
        return abic_probe_depth::settle_untold(g, top_plane_only || marks.same_few_marks() ? 4 : 1, known);
    };
    const bool enough_steps = e.steps_moved >= min_level_steps;
    const bool steps_say_planes = enough_steps && blank < 3 && e.steps_in_place <= planes_smooth * e.steps_moved;
    const bool steps_say_page = enough_steps && blank < 3 && e.steps_in_place >= page_rough * e.steps_moved;
    // Light text on black: every plane is 0 over the background, so the
    // boundaries flow like a page's, and lines of text that repeat down the
    // page line up about as well moved as in place; neither the alignment
    // nor the merged levels says planes alone, but both lean to them, which
    // no page of the seeded sets does (where a page's edges lean so, its
    // merged levels are as rough in place as moved).
    const bool both_lean_planes = e.edges >= min_edges_for_planes && aligned_leans_planes && enough_steps &&
                                  blank < 3 && e.steps_in_place <= planes_lean_smooth * e.steps_moved;
    // The boundaries against the merged levels: a page whose line pitch
    // divides a quarter's height can have a line of text begin at every
    // quarter boundary and break there like planes (drawn text at 150 dpi,
    // 1200 lines, was called four planes of 300 with confidence), while the
    // levels say page. No grey image of the seeded sets has the two views
    // disagree so, and either answer could be the wrong one: not told.
    if (boundary_says_planes && steps_say_page && !aligned_says_planes)
        return untold();
    // The same text at 400 or 800 lines (150 and 300 dpi), or cut in the
    // middle of its lines at the boundaries (240 dpi, 800 lines), breaks
    // there as well, while its levels are only a little smoother in place
    // than moved (0.86 to 0.90) and its edges line up no more than 2 times
    // as well in place: called four planes with confidence. The planes of
    // a grey image break at the boundaries mostly where their backgrounds
    // differ (white is 1 in the top plane, 0 below); with one background in
    // every plane (black, light text on black) the boundaries are the
    // image's first and last lines, which break only where marks reach an
    // edge, and those marks show in the other views. Every grey image of
    // the seeded sets that only the boundaries call planes has quarters of
    // two backgrounds. So with nothing but the boundaries for planes and
    // one background: not told.
    const bool only_boundaries =
        boundary_says_planes && !aligned_says_planes && !steps_say_planes && !both_lean_planes;
    if (only_boundaries && e.one_background)
        return untold();
    if (boundary_says_planes || aligned_says_planes || steps_say_planes || both_lean_planes) {
        *known = true;
        return 4;
    }
    // A page: the boundaries say so and the alignment does not lean to
    // planes at all (an inverted grey page's planes meet in background
    // lines that look like a page's, but line up), or the quarters line up far worse in
    // place than moved, as no planes of one image do, or marks go on across
    // a boundary while the quarters do not line up (a page with little on
    // it, where too few pixels change for the other views). Anything else (a
    // grey texture whose planes line up about as well either way, lines of
    // background at the boundaries) is not told.
    const bool ink_goes_on = e.unbroken_ink >= min_unbroken_ink && unaligned_share * e.aligned <= e.edges;
    if ((boundary_says_page && !aligned_leans_planes) || aligned_says_page || steps_say_page || ink_goes_on)
        *known = !(blank >= 3);
    return *known ? 1 : untold();
}

// A blank string decodes to so many 0 pixels at every width; a common
// width that divides them is the best guess there is.
int32_t pick_common_guess(int64_t pixels, int32_t max_width, int32_t *height)
{
    for (int32_t w : common_widths)
        if (w <= max_width && pixels % w == 0 && pixels / w <= max_rows) {
            *height = static_cast<int32_t>(pixels / w);
            return w;
        }
    return 0;
}

void fill_size(abic_probe_size *out, int32_t width, int64_t rows, const width_score &s, int32_t length)
{
    out->width = width;
    out->height = static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
    out->depth = 1;
    out->end_signature = s.signature_rows >= 0;
    out->pixels_per_byte = static_cast<double>(s.full_pixels) / length;
}

}  // namespace

extern "C" {

const char *abic_probe_status_name(int32_t status)
{
    switch (status) {
    case ABIC_PROBE_CONFIDENT: return "confident";
    case ABIC_PROBE_UNSURE: return "unsure";
    case ABIC_PROBE_NOTHING: return "nothing to go on";
    case ABIC_PROBE_BAD_ARGUMENT: return "bad argument";
    case ABIC_PROBE_NO_MEMORY: return "out of memory";
    default: return "unknown status";
    }
}

int32_t abic_probe_decode(const uint8_t *coded, int32_t coded_size, int32_t width, int32_t rows,
                          uint8_t *pixels)
{
    if (coded_size < 0 || (coded_size > 0 && !coded) || width < 1 || rows < 0 || (rows > 0 && !pixels))
        return ABIC_PROBE_BAD_ARGUMENT;
    const int64_t total = int64_t{width} * rows;
    if (total == 0)
        return 0;
    int64_t size = 1;
    while (size < total)
        size <<= 1;
    if (size > (int64_t{1} << 33))
        return ABIC_PROBE_NO_MEMORY;
    uint8_t *ring = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(size), 1));
    if (!ring)
        return ABIC_PROBE_NO_MEMORY;
    const probe_input in{coded, coded_size};
    probe_state s;
    probe_start(s, in);
    pixel_ring whole{ring, size - 1};
    // Where the code runs out (a candidate that is not the true size
    // mostly does) the decode stops and the rest stays 0.
    const run_limits limits{0, total, INT64_MAX, INT32_MAX};
    probe_run(s, 0, width, in, whole, limits);
    std::memcpy(pixels, ring, static_cast<size_t>(total));
    std::free(ring);
    return 0;
}

int32_t abic_probe(const uint8_t *coded, int32_t coded_size, int32_t max_width,
                   abic_probe_result *result)
{
    return abic_probe_bounded(coded, coded_size, max_width, 0, result);
}

int32_t abic_probe_bounded(const uint8_t *coded, int32_t coded_size, int32_t max_width,
                           int64_t max_work, abic_probe_result *result)
{
    if (!result || coded_size < 0 || (coded_size > 0 && !coded) || max_width < 0 ||
        max_width > ABIC_PROBE_MAX_WIDTH || max_work < 0)
        return ABIC_PROBE_BAD_ARGUMENT;
    std::memset(result, 0, sizeof *result);
    if (max_width == 0)
        max_width = ABIC_PROBE_MAX_WIDTH;
    // Fewer than two bytes are all the flush of an image with no lines.
    if (coded_size < 2)
        return ABIC_PROBE_NOTHING;

    probe_job job{};
    job.data = coded;
    job.length = coded_size;
    job.max_width = max_width;
    int64_t ring_size = 1;
    while (ring_size < 2 * int64_t{max_width} + 64)
        ring_size <<= 1;
    probe_buffers &b = job.buffers;
    b.snapshots = static_cast<probe_state *>(std::calloc(static_cast<size_t>(max_width), sizeof(probe_state)));
    b.shared = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(max_width) + 8, 1));
    b.ring = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(ring_size), 1));
    b.ring_ink = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(ring_size >> pixel_ring::ink_shift), 1));
    b.window_ink = static_cast<uint8_t *>(std::calloc(static_cast<size_t>(ring_size >> pixel_ring::ink_shift), 1));
    b.scores = static_cast<width_score *>(std::calloc(static_cast<size_t>(max_width) + 1, sizeof(width_score)));
    b.field = static_cast<int32_t *>(std::calloc(static_cast<size_t>(max_width) + 1, sizeof(int32_t)));
    if (!b.snapshots || !b.shared || !b.ring || !b.ring_ink || !b.window_ink || !b.scores || !b.field)
        return ABIC_PROBE_NO_MEMORY;
    job.ring = pixel_ring{b.ring, ring_size - 1, b.ring_ink};

    const shared_outcome shared = shared_pass(job);
    if (job.p0 < 0) {
        // Not one set pixel: every width decodes the same blank image, and
        // only its pixel count is known.
        if (shared.end_pixels > 0) {
            int32_t h = 0;
            int32_t w = pick_common_guess(shared.end_pixels, max_width, &h);
            if (w) {
                result->best.width = w;
                result->best.height = h;
                result->best.depth = 1;
            }
        }
        return ABIC_PROBE_NOTHING;
    }
    for (int64_t i = 0; i < job.shared_pixels; i++)
        if (b.shared[i])
            b.window_ink[((job.p0 + i) & job.ring.mask) >> pixel_ring::ink_shift] = 1;
    restore_ring(job, job.p0 - 4, job.p0 - 4 + ring_size);  // fills the window
    job.prefix_cap = prefix_pixels_per_byte;
    // A page whose first ink is a speck over blank lines: every width's
    // prefix starts on the same blank, and the first stage's rounds up to
    // 1024 bytes look past it, unless a common width has ended on the
    // signature already (see Abic_Probe_Sparse.cpp).
    const int64_t first_round_cap = abic_probe_sparse::first_round_pixels_per_byte(
        b.shared, job.shared_pixels, coded_size, prefix_pixels_per_byte);

    width_score *scores = b.scores;
    for (int32_t w = 0; w <= max_width; w++)
        scores[w].signature_rows = scores[w].early_rows = scores[w].padding_rows = -1;
    const int32_t last = job.snapshot_widths;
    int64_t work_total = work_fixed + work_per_byte * int64_t{coded_size};
    if (max_work > 0)
        work_total = std::min(work_total, max_work);
    // A string over 64 KB: more for the near misses alone (Abic_Probe_Big.cpp).
    const int64_t big_extra =
        abic_probe_big::extra_work(coded_size, max_work > 0 ? max_work - work_total : INT64_MAX);
    const int64_t again_extra =
        abic_probe_big::again_work(coded_size, max_work > 0 ? max_work - work_total - big_extra : INT64_MAX);
    const int64_t deep_extra =
        abic_probe_big::deep_work(coded_size, work_total + big_extra + again_extra,
                                  max_work > 0 ? max_work - work_total - big_extra - again_extra : INT64_MAX);
    // Where a tail of padding (all 0x00 or all 0xFF) begins, if the string
    // has one: an end signature met there is the image's end.
    {
        int32_t i = coded_size;
        while (i > 0 && coded[i - 1] == 0x00)
            i--;
        if (i == coded_size)
            while (i > 0 && coded[i - 1] == 0xFF)
                i--;
        job.padding_from = i;
    }
    // A width that ends on the signature is not followed further by the
    // others than its own decode took, times this.
    constexpr int64_t rival_work = 4;
    auto verify = [&](int32_t w, int64_t share) {
        int64_t cap = std::max<int64_t>(share, 1);
        if (job.best_signed_work)
            cap = std::min(cap, rival_work * job.best_signed_work + 1000000);
        // A common width decoded first on its small share and stopped by
        // it, met again as a finalist with a larger share: decoded again on
        // that, or a true width at a common width never gets to its end.
        if (scores[w].verified && scores[w].out_of_work && scores[w].signature_rows < 0 &&
            scores[w].padding_rows < 0 && scores[w].work < cap)
            scores[w].verified = false;
        verify_width(job, w, cap, &scores[w]);
        if (scores[w].signature_rows >= 0)
            job.best_signed_work = std::max(job.best_signed_work, scores[w].work);
    };
    auto work_left = [&] { return std::max<int64_t>(0, work_total - job.work_done); };

    // Common page widths first, decoded to the end, each on a small share of
    // the work: one that ends on the signature spares the deep rounds.
    bool common_signed = false;
    for (int32_t w : common_widths)
        if (w >= 3 && w <= last) {
            verify(w, work_total / 100);
            common_signed = common_signed || scores[w].signature_rows >= 0;
        }

    // The sweep, in two stages by width: first the widths up to
    // near_widths, on most of the work; then, only when none of the first
    // stage's finalists ends on the signature, the wider ones on what is
    // left. The order decides only which widths are decoded first: a wider
    // true width is found in the second stage, held to the same test.
    int32_t field_size = 0;
    for (int32_t w = 3; w <= last; w++)
        b.field[field_size++] = w;
    result->widths_tried = field_size;
    const int32_t near_end = std::min(last, near_widths) - 2;  // b.field[0, near_end) is the first stage
    std::vector<double> magnitude(static_cast<size_t>(last) + 1, 1.0);
    for (int32_t w = 3; w <= last; w++)
        magnitude[static_cast<size_t>(w)] = std::sqrt(static_cast<double>(w));
    double narrow_scale = HUGE_VAL;  // narrow widths unweighed until the first round says how
    auto by_pixels = [&](int32_t a, int32_t c) {
        return scores[a].pixels != scores[c].pixels ? scores[a].pixels > scores[c].pixels : a < c;
    };
    auto by_weight = [&](int32_t a, int32_t c) {
        return scores[a].weight != scores[c].weight ? scores[a].weight > scores[c].weight : a < c;
    };
    std::vector<int32_t> finalists;
    std::vector<int32_t> near_round_sizes;  // the first stage's fields, round by round
    const size_t to_verify = coded_size <= short_string ? verified_short : verified_count;
    constexpr size_t common_count = sizeof common_widths / sizeof common_widths[0];
    finalists.reserve(2 * to_verify + common_count);

    // A dithered picture costs many bits a pixel at any width, so the count
    // of pixels tells its true width poorly from the noise wrong widths
    // decode; but what a wrong width decodes is the decoder's own noise,
    // which its seven neighbours explain as well as any wider model can,
    // while a picture's pixels follow farther neighbours too. So the
    // first stage's 1024-byte round weighs each width's last pixels, and
    // when none of its finalists ends on the signature, the widths whose
    // pixels a wider model codes in clearly fewer bits are decoded to the
    // end, the most structured first (a finalist that ran out of its share
    // again, on this one if larger), each on a few times its round's
    // decisions a byte. See Abic_Probe_Dither.cpp.
    std::vector<abic_probe_internal::structure_tally> structure(static_cast<size_t>(std::min(last, near_widths)) + 1);
    auto structured_pass = [&](size_t count) {
        const std::vector<int32_t> picked =
            abic_probe_internal::structured_widths(structure.data(), b.field, count, structured_tries);
        const int64_t stop = job.work_done + std::min(work_left(), work_total / structured_most_den);
        for (int32_t w : picked) {
            const int64_t left = stop - job.work_done;
            if (left <= 0)
                break;
            const width_score &t = scores[w];
            const int64_t cap = std::min(
                left, structured_rate * t.decisions * (job.length / std::max(t.bytes, 1) + 1) + 1000000);
            const bool again = t.verified && t.out_of_work && t.signature_rows < 0 && t.work < cap;
            if (t.verified && !again)
                continue;
            scores[w].verified = false;
            verify_width(job, w, cap, &scores[w]);
            if (!again) {
                scores[w].rescued = true;
                finalists.push_back(w);
            }
            if (scores[w].signature_rows >= 0)
                return true;
        }
        return false;
    };
    // One stage: the widths b.field[from, to) on budgets growing from
    // `budget`, each round keeping a `shrink`-th of the field (the first a
    // `first_shrink`-th), within
    // `sweep_work` in all. Leaves the stage's widths in b.field best first
    // and returns how many made the last round.
    auto sweep = [&](int32_t from, int32_t to, int32_t budget, int first_shrink, int shrink, int64_t sweep_work) {
        int32_t *field = b.field + from;
        int32_t size = to - from;
        bool first_round = true;
        bool first_round_cut = true;
        if (from == 0)
            near_round_sizes.clear();
        while (size > 0) {
            if (from == 0)
                near_round_sizes.push_back(size);
            int64_t round_work = 0;
            // Each width's share of what is left of the sweep's work: the
            // sweep never takes more than its part, whatever the string holds.
            const int64_t share = std::max<int64_t>(1, (sweep_work - job.work_done) / size);
            job.structure = from == 0 && budget == near_miss_budget ? structure.data() : nullptr;
            job.prefix_cap = from == 0 && budget <= near_miss_budget && !common_signed ? first_round_cap : prefix_pixels_per_byte;
            for (int32_t i = 0; i < size; i++)
                round_work += score_width(job, field[i], budget, share, &scores[field[i]]);
            job.structure = nullptr;
            job.prefix_cap = prefix_pixels_per_byte;
            job.work_done += round_work;
            // What a wrong width decodes depends on its magnitude: a wide
            // width starts further into the shared decode's noise and reads
            // mostly white lines above, and a white line costs next to nothing
            // however wide it is, so wide wrong widths drift into many more
            // pixels than narrow ones on the same bytes. Each width is also
            // weighed by its pixels over the square root of its width, which
            // a true width paying for its first lines of ink keeps up with
            // better than with the plain count.
            // The narrow widths are weighed against their own kind instead:
            // against the median of the narrow ones in the stage's first
            // round, put on the scale of the rest by the median weight of
            // those.
            if (first_round) {
                std::vector<double> narrow, wide;
                for (int32_t i = 0; i < size; i++) {
                    const width_score &sc = scores[field[i]];
                    if (field[i] < narrowest_weighed)
                        narrow.push_back(static_cast<double>(sc.pixels));
                    else
                        wide.push_back(static_cast<double>(sc.pixels) / magnitude[static_cast<size_t>(field[i])]);
                }
                auto median = [](std::vector<double> &v) {
                    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
                    return std::max(1e-9, v[v.size() / 2]);
                };
                if (!narrow.empty() && !wide.empty())
                    narrow_scale = median(narrow) / median(wide);
            }
            for (int32_t i = 0; i < size; i++) {
                width_score &sc = scores[field[i]];
                sc.weight = static_cast<double>(sc.pixels) /
                            (field[i] < narrowest_weighed ? narrow_scale : magnitude[static_cast<size_t>(field[i])]);
            }
            // Two rankings, by pixels and by pixels over the root of the
            // width: the weighed measure finds a true width among wide ones
            // drifting into cheap content, the plain count one that decodes
            // its first lines fast enough to lead outright. A width is
            // placed by the better of its two ranks, the two taken in turn.
            std::sort(field, field + size, by_pixels);
            for (int32_t i = 0; i < size; i++)
                scores[field[i]].key = 2 * i + 1;
            std::sort(field, field + size, by_weight);
            for (int32_t i = 0; i < size; i++)
                scores[field[i]].key = std::min(scores[field[i]].key, 2 * i);
            std::sort(field, field + size, [&](int32_t a, int32_t c) {
                return scores[a].key != scores[c].key ? scores[a].key < scores[c].key : a < c;
            });
            // A width keeps the better of its places in this round and the one
            // before: the true width's lead comes and goes while wrong widths
            // drift into cheap content, and one good round must not be lost
            // to a round where some of them drifted past it.
            for (int32_t i = 0; i < size; i++) {
                width_score &sc = scores[field[i]];
                if (first_round && from == 0)
                    sc.first_decisions = sc.decisions;
                sc.best_place = sc.best_place ? std::min(sc.best_place, i + 1) : i + 1;
                sc.place = first_round ? i : std::min(i, sc.rank);
                sc.rank = i;
            }
            first_round = false;
            std::stable_sort(field, field + size,
                             [&](int32_t a, int32_t c) { return scores[a].place < scores[c].place; });
            if (common_signed || static_cast<size_t>(size) <= smallest_field || budget >= coded_size ||
                job.work_done >= sweep_work)
                break;
            const int32_t round_size = size;
            const int32_t round_budget = budget;
            const int64_t round_share = share;
            size = static_cast<int32_t>(std::max<size_t>(smallest_field, static_cast<size_t>(size) / (first_round_cut ? first_shrink : shrink)));
            // The first rounds' costliest widths go on besides: a page
            // whose first lines are dense (see Abic_Probe_Wide.cpp).
            if (from == 0 && near_round_sizes.size() <= static_cast<size_t>(abic_probe_wide::costly_rounds)) {
                std::vector<int64_t> decisions(static_cast<size_t>(round_size));
                for (int32_t i = 0; i < round_size; i++)
                    decisions[static_cast<size_t>(i)] = scores[field[i]].decisions;
                size = abic_probe_wide::pass_on_costly(field, round_size, size, decisions.data());
            }
            first_round_cut = false;
            budget = budget > coded_size / budget_growth ? coded_size : budget * budget_growth;
            // Each width of the next round gets at least min_share_per_byte
            // decisions per byte of its budget, or the round would measure the
            // share rather than the width: the field is cut to what the rest of
            // the sweep's work allows, and the sweep ends when that is too few.
            const int64_t room = (sweep_work - job.work_done) / (min_share_per_byte * budget);
            if (room < static_cast<int64_t>(smallest_field))
                break;
            size = static_cast<int32_t>(std::min<int64_t>(size, room));
            // The best of the widths the cut drops that ran out of their share
            // get a larger one, and go on besides if they then place within
            // the field kept (see Abic_Probe_Starved.cpp).
            if (from == 0 && round_budget >= abic_probe_starved::least_budget) {
                std::vector<char> ran_out(static_cast<size_t>(round_size));
                for (int32_t i = 0; i < round_size; i++) {
                    const width_score &sc = scores[field[i]];
                    ran_out[static_cast<size_t>(i)] = sc.bytes < sc.budget && sc.decisions >= round_share;
                }
                std::vector<int64_t> kept_pixels(static_cast<size_t>(size));
                std::vector<double> kept_weights(static_cast<size_t>(size));
                for (int32_t i = 0; i < size; i++) {
                    kept_pixels[static_cast<size_t>(i)] = scores[field[i]].pixels;
                    kept_weights[static_cast<size_t>(i)] = scores[field[i]].weight;
                }
                std::sort(kept_pixels.begin(), kept_pixels.end(), std::greater<int64_t>());
                std::sort(kept_weights.begin(), kept_weights.end(), std::greater<double>());
                auto again = [&](int32_t w) {
                    width_score &sc = scores[w];
                    job.work_done += score_width(job, w, round_budget, round_share * abic_probe_starved::share_growth, &sc);
                    sc.weight = static_cast<double>(sc.pixels) /
                                (w < narrowest_weighed ? narrow_scale : magnitude[static_cast<size_t>(w)]);
                    // Where it would now stand among the kept, by either count.
                    const auto by_pixels_place = std::lower_bound(kept_pixels.begin(), kept_pixels.end(), sc.pixels, std::greater<int64_t>()) - kept_pixels.begin();
                    const auto by_weight_place = std::lower_bound(kept_weights.begin(), kept_weights.end(), sc.weight, std::greater<double>()) - kept_weights.begin();
                    return std::min(by_pixels_place, by_weight_place) < static_cast<std::ptrdiff_t>(size) * abic_probe_starved::within_num / abic_probe_starved::within_den;
                };
                size = abic_probe_starved::pass_on_starved(field, round_size, size, ran_out.data(), again);
            }
        }
        return size;
    };
    // A stage's finalists, decoded to the end, each on at most half of
    // the work left above `keep` (kept for a stage still to come).
    auto verify_stage = [&](int32_t from, int32_t size, int64_t keep) {
        bool found = false;
        for (int32_t i = 0; i < size && static_cast<size_t>(i) < to_verify; i++) {
            const int32_t w = b.field[from + i];
            finalists.push_back(w);
            verify(w, std::max<int64_t>(0, work_left() - keep) / 2);
            found = found || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
        }
        // Finalists credited for white they never paid for: as many of the
        // next widths decoded in their stead (see Abic_Probe_Lost.cpp).
        if (!found && from == 0) {
            const size_t count = static_cast<size_t>(near_end);
            std::vector<char> sink(count), done(count);
            for (size_t i = 0; i < count; i++) {
                const width_score &sc = scores[b.field[i]];
                sink[i] = abic_probe_lost::is_sink(sc.bytes, sc.budget);
                done[i] = sc.verified;
            }
            const int64_t stop = job.work_done + work_total / abic_probe_lost::stead_most_den;
            const size_t verified = std::min<size_t>(to_verify, static_cast<size_t>(size));
            for (int32_t w : abic_probe_lost::instead_of_sinks(b.field, count, verified, sink.data(), done.data())) {
                const width_score &t = scores[w];
                const int64_t cap = std::min({stop - job.work_done, work_left(),
                                              abic_probe_lost::stead_rate * t.decisions * (job.length / std::max(t.bytes, 1) + 1) + 1000000});
                if (cap <= 0)
                    break;
                verify_width(job, w, cap, &scores[w]);
                scores[w].rescued = true;
                finalists.push_back(w);
                if (scores[w].signature_rows >= 0) {
                    found = true;
                    break;
                }
            }
        }
        return found;
    };
    const bool two_stages = near_end < field_size;
    {
        const int64_t sweep_work = (work_total - job.work_done) * 3 / 5;
        const int64_t near_share = two_stages ? sweep_work * near_share_num / near_share_den : sweep_work;
        const int32_t size = sweep(0, near_end, near_first_budget, near_first_shrink, near_shrink, job.work_done + near_share);
        // What the second stage will need: its sweep and its finalists.
        const int64_t keep = (two_stages ? (sweep_work - near_share) * 2 : 0) + work_total / rescue_reserve_den;
        bool found = verify_stage(0, size, keep) || common_signed;
        if (!found && near_round_sizes.size() >= 3)
            found = structured_pass(static_cast<size_t>(near_round_sizes[2]));
        if (two_stages && !found) {
            // Its own part of the sweep's work, no more: the first stage's
            // rounds took most of the call's time already.
            const int64_t wide_work = job.work_done + std::min((work_total - job.work_done) * 3 / 5, sweep_work - near_share);
            const int32_t wide_size = sweep(near_end, field_size, first_budget, field_shrink, field_shrink, wide_work);
            // And its finalists as much again, no more.
            verify_stage(near_end, wide_size, std::max<int64_t>(0, work_left() - (sweep_work - near_share)));
        }
    }
    // A short string's widths cost little to decode to the end (a wrong
    // one runs out of code after a few dozen pixels a byte), so the rest of
    // the widths are decoded too, in its order, while the work lasts: a small
    // image's true width often has no clear lead over the prefixes the
    // rounds could afford. Each is held to a share that a real image of
    // that string never needs, so that a width drifting into a pattern its
    // contexts predict cannot eat the rest.
    if (coded_size <= short_string) {
        // Not when a width the rounds ranked first already ends, or ends
        // where a tail of padding begins (a padded string has no width
        // ending on its last byte, and would run the pass to its end).
        bool any_signed = false;
        for (int32_t w : finalists)
            any_signed = any_signed || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
        const int64_t extra_cap = prefix_decisions_per_byte * int64_t{coded_size} + 10000;
        // Two turns: every width first on late_first_per_byte decisions a
        // byte (an image's own string takes 80 at most, and wide wrong widths
        // drifting into patterns their contexts predict took up to the whole
        // cap each, a few hundred of them eating the pass), then those cut
        // by that on the full cap, decoded again from their start.
        const int64_t first_cap = late_first_per_byte * int64_t{coded_size} + 10000;
        // b.field holds the widths of each stage, each round's best first.
        // The first stage's are taken by the best place they had in any
        // round: a sparse image's true width may lead at 64 bytes and fall
        // back later, while the widths drifting into cheap content pass it.
        const int32_t all_widths = result->widths_tried;
        std::vector<int32_t> order(b.field, b.field + all_widths);
        std::stable_sort(order.begin(), order.begin() + std::min(all_widths, near_end), [&](int32_t a, int32_t c) {
            const int32_t pa = scores[a].best_place ? scores[a].best_place : INT32_MAX;
            const int32_t pc = scores[c].best_place ? scores[c].best_place : INT32_MAX;
            return pa < pc;
        });
        // Taken in turns with the first stage's widths by the decisions they
        // took one by one in its first round: a text crop's true width
        // pays for its lines of ink on the first 64 bytes (ranked 8953rd
        // to 11112th of 16382 by the rounds' measures on three strings of
        // 1890 to 4043 bytes the pass did not reach), but its pixels are
        // predicted, so it decides far more of them one by one than noise
        // does (36th to 493rd there).
        {
            const int32_t first_stage = std::min(all_widths, near_end);
            std::vector<int32_t> by_decisions(b.field, b.field + first_stage);
            std::stable_sort(by_decisions.begin(), by_decisions.end(), [&](int32_t a, int32_t c) {
                return scores[a].first_decisions > scores[c].first_decisions;
            });
            std::vector<char> taken(static_cast<size_t>(last) + 1, 0);
            std::vector<int32_t> merged;
            merged.reserve(order.size());
            for (int32_t k = 0; k < first_stage; k++)
                for (int32_t w : {order[static_cast<size_t>(k)], by_decisions[static_cast<size_t>(k)]})
                    if (!taken[static_cast<size_t>(w)]) {
                        taken[static_cast<size_t>(w)] = 1;
                        merged.push_back(w);
                    }
            merged.insert(merged.end(), order.begin() + first_stage, order.end());
            order.swap(merged);
        }
        std::vector<int32_t> again;
        for (size_t i = 0; i < order.size() + again.size() && !any_signed; i++) {
            // An eighth of the call's work is kept back: these decodes
            // cost more time per decision than the work counts.
            if (work_left() < std::max(extra_cap, work_total / 8))
                break;
            const bool second_turn = i >= order.size();
            const int32_t w = second_turn ? again[i - order.size()] : order[i];
            if (second_turn)
                scores[w].verified = false;
            else if (scores[w].verified)
                continue;  // a common width or a finalist, decoded already
            verify(w, second_turn ? extra_cap : first_cap);
            scores[w].late = true;
            // Thousands of short decodes: the batched runs (a wrong width
            // drifts into many short ones, each a step of its own) and the
            // setting up count too, or the work would not bound the time.
            job.work_done += scores[w].full_pixels / late_pixels_per_decision + 400;
            if (!second_turn) {
                finalists.push_back(w);
                if (scores[w].out_of_work && scores[w].signature_rows < 0)
                    again.push_back(w);
            }
            any_signed = scores[w].signature_rows >= 0;
        }
    }

    // The rescue, only when nothing so far ends on the signature (nor
    // where a tail of padding begins): see rescue_search.
    {
        bool any_signed = false;
        for (int32_t w : finalists)
            any_signed = any_signed || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
        for (int32_t w : common_widths)
            any_signed = any_signed || (w >= 3 && w <= last && (scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0));
        if (!any_signed)
            for (int32_t w : rescue_search(job, scores, std::min(last, near_widths),
                                           std::min(work_left(), work_total / rescue_most_den))) {
                finalists.push_back(w);
                any_signed = any_signed || scores[w].signature_rows >= 0;
            }
        // A string over 64 KB: the finalists and common widths their share
        // stopped short of the end, decoded again (Abic_Probe_Big.cpp).
        // What the passes after it get is as before: what it leaves of its
        // own work is not passed on.
        const int64_t call_total = work_total;
        // The near-miss passes' scores on 1024 bytes, for the deep pass below.
        std::vector<width_score> near_1024(deep_extra > 0 ? static_cast<size_t>(std::min(last, near_widths)) + 1 : 0);
        if (!any_signed && again_extra > 0) {
            std::vector<abic_probe_big::stopped_decode> stopped;
            auto add = [&](int32_t w) {
                const width_score &s = scores[w];
                const int32_t start = b.snapshots[w - 3].coder.read_position;
                if (s.verified && s.out_of_work && !s.late && !s.rescued && s.signature_rows < 0 && s.padding_rows < 0)
                    stopped.push_back({w, s.work, int64_t{s.read_to} - start, int64_t{coded_size} - start});
            };
            // The first stage's finalists by their place, then the common
            // widths (decoded first on a hundredth of the work each), then
            // the rest: a page wider than near_widths is the rarest.
            for (int32_t w : finalists)
                if (w <= near_widths)
                    add(w);
            for (int32_t w : common_widths)
                if (w >= 3 && w <= last && std::find(finalists.begin(), finalists.end(), w) == finalists.end())
                    add(w);
            for (int32_t w : finalists)
                if (w > near_widths)
                    add(w);
            const int64_t again_from = job.work_done;
            work_total += again_extra;
            for (int32_t w : abic_probe_big::decode_stopped_again(
                     stopped, std::min(work_left(), again_extra), [&](int32_t w, int64_t cap) {
                         const int64_t before = job.work_done;
                         scores[w].verified = false;
                         verify_width(job, w, cap, &scores[w]);
                         scores[w].rescued = true;
                         return abic_probe_big::decode_outcome{job.work_done - before, scores[w].signature_rows >= 0};
                     }))
                any_signed = any_signed || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
            work_total = call_total + (job.work_done - again_from);
        }
        // And when the rescue found nothing either, the sweep's near misses.
        // b.field keeps, past each round's field, the widths cut after it
        // in the order that round left them.
        if (!any_signed && near_round_sizes.size() >= 3) {
            const size_t at_256 = static_cast<size_t>(near_round_sizes[1]);
            const size_t at_1024 = static_cast<size_t>(near_round_sizes[2]);
            const size_t at_4096 = near_round_sizes.size() > 3 ? static_cast<size_t>(near_round_sizes[3]) : at_1024;
            // The widths of the 4096-byte round that the next cut (or the finalists' count) left out.
            const size_t cut_from =
                std::min(at_4096, near_round_sizes.size() > 4 ? static_cast<size_t>(near_round_sizes[4]) : size_t{0});
            const int64_t near_miss_work =
                call_total / near_miss_most_den + std::min(big_extra, abic_probe_big::cut_256_most);
            work_total += big_extra;
            // The dense second look after it: on what the call has left,
            // and on a string over 64 KB on work of its own besides.
            int64_t dense_used = 0;
            const bool big = big_extra > 0;
            for (int32_t w : near_miss_search(job, scores, std::min(last, near_widths), b.field + at_1024,
                                              at_256 - at_1024, b.field + at_4096, at_1024 - at_4096,
                                              std::min(work_left(), near_miss_work),
                                              {call_total / abic_probe_dense::dense_work_den, big ? INT64_MAX : call_total,
                                               b.field + cut_from, at_4096 - cut_from, &dense_used},
                                              deep_extra > 0 ? &near_1024 : nullptr)) {
                finalists.push_back(w);
                any_signed = any_signed || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
            }
            if (big)
                work_total += dense_used;
            // A string over 64 KB, on the rest of its extra work: the same
            // for the widths the 64-byte round cut (Abic_Probe_Big.cpp).
            const size_t at_64 = static_cast<size_t>(near_round_sizes[0]);
            if (!any_signed && big_extra > 0)
                for (int32_t w : near_miss_search(job, scores, std::min(last, near_widths), b.field + at_256,
                                                  at_64 - at_256, nullptr, 0, work_left(), dense_look{},
                                                  deep_extra > 0 ? &near_1024 : nullptr))
                    finalists.push_back(w);
        }
        // A string over 64 KB, when nothing ends yet: every width of the
        // first stage on longer prefixes (Abic_Probe_Big.cpp).
        for (int32_t w : finalists)
            any_signed = any_signed || scores[w].signature_rows >= 0 || scores[w].padding_rows >= 0;
        if (!any_signed && deep_extra > 0) {
            std::vector<int32_t> field;
            for (int32_t w = 3; w <= std::min(last, near_widths); w++)
                if (!scores[w].verified)
                    field.push_back(w);
            std::vector<width_score> &trial = near_1024;
            work_total += deep_extra;
            for (int32_t w : abic_probe_big::deep_search(
                     field, std::min(work_left(), deep_extra), coded_size,
                     [&](int32_t w, int32_t budget) {
                         width_score &t = trial[static_cast<size_t>(w)];
                         // Scored on 1024 bytes by a near-miss pass already: the same score again.
                         if (!(t.budget == budget && budget == near_miss_budget))
                             job.work_done += score_width(job, w, budget, rescue_cap_per_byte * budget, &t);
                         return abic_probe_big::prefix_score{t.pixels, t.decisions, t.bytes};
                     },
                     [&](int32_t w, int64_t cap) {
                         const int64_t before = job.work_done;
                         verify_width(job, w, cap, &scores[w]);
                         scores[w].rescued = true;
                         return abic_probe_big::decode_outcome{job.work_done - before, scores[w].signature_rows >= 0};
                     },
                     [&] { return job.work_done; }))
                finalists.push_back(w);
        }
    }
    for (int32_t w : common_widths)
        if (w >= 3 && w <= last && std::find(finalists.begin(), finalists.end(), w) == finalists.end())
            finalists.push_back(w);
    const size_t finalist_count = finalists.size();
    if (finalist_count == 0)
        return ABIC_PROBE_NOTHING;

    // The winner: the width that ends on the signature and decodes the most
    // pixels; without any, the best of the field.
    auto full_better = [&](int32_t a, int32_t c) {
        const width_score &sa = scores[a], &sc = scores[c];
        if ((sa.signature_rows >= 0) != (sc.signature_rows >= 0))
            return sa.signature_rows >= 0;
        if (sa.signature_rows >= 0)
            return sa.full_pixels != sc.full_pixels ? sa.full_pixels > sc.full_pixels : a < c;
        return by_pixels(a, c);
    };
    // Bytes after the coded string: no width ends on the string's end. A
    // width that meets the signature where a tail of padding (zeros or 0xFF
    // bytes, as a writer padding to a block leaves) begins, or within it, is
    // taken as ending there. Any other early signature is only a guess: the
    // code register passes through 0 at a line end now and then in the
    // middle of an image, so a string cut short meets it too.
    int32_t trailing = 0;
    bool early_guess = false;
    {
        // Wrong widths that decode into a long tail of zeros reach the
        // signature there too once their code register runs down to 0; the
        // image's own end is the first place any width meets it.
        int32_t signed_count = 0, padded = 0, padded_count = 0, early = 0, early_count = 0;
        // Past the first bytes of a run of zeros at the string's end a wrong
        // width meets the signature not by chance but because its code
        // register runs down to 0 as it decodes the zeros, on the string's
        // last byte as readily as before it. The image ends where the run
        // begins or a byte into it, so a signature deeper in is no end.
        if (coded_size - job.padding_from > padding_slack)
            for (size_t i = 0; i < finalist_count; i++) {
                width_score &s = scores[finalists[i]];
                s.signature_rows = -1;
                if (s.padding_rows >= 0 && s.padding_position > job.padding_from + padding_slack)
                    s.padding_rows = -1;
            }
        int32_t first_padding = INT32_MAX;
        // A short string's last pass decodes thousands of widths, and an
        // early signature among so many is no sign of an end: only widths
        // the rounds ranked first are read for one.
        for (size_t i = 0; i < finalist_count; i++) {
            const width_score &s = scores[finalists[i]];
            if (s.padding_rows >= 0 && !s.late && !s.rescued)
                first_padding = std::min(first_padding, s.padding_position);
        }
        for (size_t i = 0; i < finalist_count; i++) {
            const width_score &s = scores[finalists[i]];
            signed_count += s.signature_rows >= 0;
            if (s.late || s.rescued)
                continue;
            if (s.padding_rows >= 0 && s.padding_position == first_padding) {
                padded = finalists[i];
                padded_count++;
            }
            // An early signature of a width that decodes like noise up to
            // it (under tail_pixels_per_byte) is chance, not an image's end.
            if (s.early_rows >= 0 && s.early_rows * finalists[i] >= tail_pixels_per_byte * int64_t{s.early_position}) {
                early = finalists[i];
                early_count++;
            }
        }
        if (signed_count == 0 && padded_count == 1) {
            scores[padded].signature_rows = scores[padded].padding_rows;
            trailing = coded_size - scores[padded].padding_position;
        } else if (signed_count == 0 && padded_count == 0 && early_count == 1) {
            scores[early].signature_rows = scores[early].early_rows;
            trailing = coded_size - scores[early].early_position;
            early_guess = true;
        }
    }
    std::sort(finalists.begin(), finalists.end(), full_better);
    const int32_t winner = finalists[0];
    const width_score &ws = scores[winner];
    const bool signed_end = ws.signature_rows >= 0;
    // The end signature on the last byte, after an earlier one at a line
    // end: an image and bytes after it, whose decode went on and met the
    // signature again by chance, or an image whose code register passed
    // through 0 on the way. Past an image's end the decoder reads noise,
    // a few pixels a byte (random bytes after a small page: under 6). So
    // when the stretch after the first signature decodes under
    // tail_pixels_per_byte and under a quarter of the rate before it, the
    // image ends at the first one, and the rest is a tail: a guess, as any
    // early signature is. (An image's own dense part after a blank top
    // decodes at 38 pixels a byte and more in the sets.)
    if (signed_end && !early_guess && ws.early_rows >= 0 && ws.early_rows < ws.signature_rows) {
        const double after = static_cast<double>(ws.signature_rows - ws.early_rows) * winner /
                             std::max(1, coded_size - ws.early_position);
        const double before = static_cast<double>(ws.early_rows) * winner / std::max(1, ws.early_position);
        if (after < tail_pixels_per_byte && 4 * after < before && !ws.image_stretch) {
            scores[winner].signature_rows = ws.early_rows;
            trailing = coded_size - ws.early_position;
            early_guess = true;
        }
    }
    auto rows_of = [&](int32_t w, const width_score &s) {
        // Without the signature the height is only where the code ran out.
        return s.signature_rows >= 0 ? s.signature_rows : (job.p0 + w - 2 + s.full_pixels) / w;
    };
    const int64_t rows = rows_of(winner, ws);
    fill_size(&result->best, winner, rows, ws, coded_size);
    double ratio = 0;
    int32_t second = 0;
    for (size_t i = 1; i < finalist_count; i++) {
        const int32_t w = finalists[i];
        const width_score &s = scores[w];
        if (!s.verified || (signed_end && s.signature_rows < 0 && s.full_pixels > ws.full_pixels))
            continue;
        const double r = ws.full_pixels > 0 ? static_cast<double>(s.full_pixels) / ws.full_pixels : 1;
        if (!second || s.signature_rows >= 0 || r > ratio) {
            if (second && scores[second].signature_rows >= 0 && s.signature_rows < 0)
                continue;
            second = w;
            ratio = std::min(1.0, r);
        }
    }
    if (second) {
        fill_size(&result->runner_up, second, rows_of(second, scores[second]), scores[second], coded_size);
        result->runner_up_close = ratio >= 0.5 || scores[second].signature_rows >= 0;
    }
    bool depth_known = false;
    // Only a size that ends on the signature is worth the depth's decode;
    // any other is a guess at depth 1, and its decode could be long.
    if (signed_end)
        result->best.depth = tell_depth(job, winner, rows, 2 * ws.work + 1000000, &depth_known);
    else
        depth_known = rows % 4 != 0;  // four planes need a multiple of four lines
    result->depth_known = depth_known;
    if (result->best.depth == 4) {
        result->best.height = static_cast<int32_t>(rows / 4);
        if (second && result->runner_up.height % 4 == 0) {
            result->runner_up.height /= 4;
            result->runner_up.depth = 4;
        }
    }
    if (signed_end) {
        // A wrong width meets the end signature (every byte read, the code
        // register 0 and the unread bits 0, at a line end) by chance only
        // very rarely, so a runner-up that does not meet it weighs little
        // however many pixels it decoded; one that does meet it makes the
        // answer a toss-up.
        result->confidence = 1 - ratio / 5;
        if (result->runner_up.end_signature)
            result->confidence = 0.5;
    } else {
        result->confidence = 0.5 * (1 - ratio / 2);
    }
    // A size whose end is only an early signature, or whose depth the
    // planes did not tell, is a guess however well it ends.
    if (early_guess || !depth_known)
        result->confidence = std::min(result->confidence, 0.6);
    // Of the thousands of widths a short string's last pass decodes, one may
    // meet the end signature by chance, and the pass stops there. A real
    // image decodes many pixels a byte (its lines predict each other); a
    // width that decodes noise to a chance signature pays about a bit a
    // pixel. So a width found only there is confident only when it
    // decoded like an image.
    if (ws.late && ws.full_pixels < late_pixels_per_byte * int64_t{coded_size})
        result->confidence = std::min(result->confidence, 0.6);
    // The signature is some sixteen bits, and hundreds to thousands of
    // widths are decoded to the end, so a wrong one meets it by chance now
    // and then (112 random bytes did at width 7). A size is confident only
    // when its decode is also denser than noise, which decodes a few pixels
    // a byte at any width; the sparsest image of the seeded sets, a
    // dithered photograph, decodes 18.
    if (rows * winner < tail_pixels_per_byte * int64_t{std::max(1, coded_size - trailing)})
        result->confidence = std::min(result->confidence, 0.6);
    if (signed_end)
        result->trailing_bytes = trailing;
    return signed_end && result->confidence >= 0.75 ? ABIC_PROBE_CONFIDENT : ABIC_PROBE_UNSURE;
}

}  // extern "C"
