// The fast raster decoder: the same decisions in the same contexts as
// abic_decode_raster, with the decoder registers in locals for the whole
// run, renormalisation several bits at a time, and runs of the more
// probable symbol in a repeating context decoded as one batch.
#include "Abic_Fast.h"
#include "Abic_Fast_Bits.h"

#include <algorithm>

namespace {

constexpr int min_width_clz = 19;  // clz of qcoder_min_width
// A batch keeps A at or above 0x1000 and A stays below 0x2000, and every Qe
// is at least 1, so a batch is fewer decisions than this.
constexpr int32_t max_batch = 0x1000;

// The decoder's registers and the read end of its byte string, in locals
// for the run. `in` is kept for the reads past the end, which go through
// bytestring_get for its once-per-process message.
struct decoder_state {
    uint32_t C;
    uint32_t A;
    uint32_t current_byte;
    int32_t bits_left;
    int32_t after_ff;
    const uint8_t *data;
    int32_t position;
    int32_t length;
    bytestring *in;
};

// `shifts` shifts of qcoder_decode_shift at once: the code bits come from
// current_byte a group at a time, and a new byte (with its stuffed carry
// after 0xFF) is fetched exactly where a single shift would fetch it. A is
// shifted by the caller.
inline void shift_in(decoder_state &d, int shifts)
{
    while (shifts > 0) {
        if (d.bits_left == 0) {
            uint32_t b;
            if (d.position < d.length) {
                b = d.data[d.position++];
            } else {
                d.in->read_position = d.position;
                b = bytestring_get(d.in);
            }
            d.current_byte = b;
            if (d.after_ff) {
                d.C += b >> 7;
                d.bits_left = 7;
            } else {
                d.bits_left = 8;
            }
            d.after_ff = b == 0xFF;
        }
        const int k = shifts < d.bits_left ? shifts : d.bits_left;
        d.bits_left -= k;
        d.C = (d.C << k) | ((d.current_byte >> d.bits_left) & ((1u << k) - 1));
        shifts -= k;
    }
}

// One decision, as qcoder_decode_decision.
inline int decode_decision(decoder_state &d, Qcoder_Context *cx)
{
    const uint32_t qe = qe_table[cx->state];
    if (d.C >= qe) {
        d.C -= qe;
        d.A -= qe;
        if (d.A >= qcoder_min_width)
            return cx->mps;
        const int shifts = __builtin_clz(d.A) - min_width_clz;
        d.A <<= shifts;
        shift_in(d, shifts);
        cx->state = next_state_table[1][cx->state];
        return cx->mps;
    }
    const int bit = 1 - cx->mps;
    const int shifts = __builtin_clz(qe) - min_width_clz;
    d.A = qe << shifts;
    shift_in(d, shifts);
    qcoder_update_context(cx, 0);
    return bit;
}

// Decodes up to `run` more probable symbols in `cx` at once: as many as
// keep both C at or above Qe (each is then an MPS) and A at or above
// 0x1000 (none renormalises). Returns how many; 0 when the next decision
// is an LPS or renormalises.
inline int32_t decode_mps_batch(decoder_state &d, const Qcoder_Context *cx, int32_t run)
{
    const uint32_t qe = qe_table[cx->state];
    const uint32_t room = std::min(d.C, d.A - qcoder_min_width);
    int64_t n = run;
    if (n * qe > room)
        n = room / qe;
    const uint32_t total = static_cast<uint32_t>(n) * qe;
    d.C -= total;
    d.A -= total;
    return static_cast<int32_t>(n);
}

// Widths 1 and 2: no pixel above ever counts, only the two before.
void decode_narrow(decoder_state &d, Qcoder_Context *contexts, uint8_t *block, int32_t stride,
                   int32_t width, int32_t rows, abic_line_order order, int32_t height)
{
    int ctxt = 0;
    for (int32_t k = 0; k < rows; k++) {
        int64_t slot = k;
        if (order == abic_line_order::interleaved)
            slot = 4 * int64_t{k % height} + k / height;
        uint8_t *line = block + slot * stride;
        for (int32_t x = 0; x < width; x++) {
            const int bit = decode_decision(d, &contexts[ctxt]);
            if (bit)
                line[0] = static_cast<uint8_t>(line[0] | (0x80 >> x));
            ctxt = ((ctxt & 1) << 1) | bit;
        }
    }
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
    decoder_state d{start.C, start.A,           start.current_byte, start.bits_left, start.after_ff,
                    coded,   in.read_position, in.length,          &in};
    Qcoder_Context contexts[abic_context_count];
    for (auto &cx : contexts)
        cx = Qcoder_Context{0, 0};

    if (width < 3) {
        decode_narrow(d, contexts, block, stride, width, rows, order, height);
        return;
    }

    // ctxt is carried across line ends. After pixel x the up pixel is
    // q - width + 3: pixel x + 3 of the line above until x = width - 4
    // (0 above the first line), then pixels 0, 1, 2 of this line.
    int ctxt = 0;
    const int32_t last_above = width - 4;
    const uint8_t *previous = nullptr;
    for (int32_t k = 0; k < rows; k++) {
        int64_t slot = k;
        if (order == abic_line_order::interleaved)
            slot = 4 * int64_t{k % height} + k / height;
        uint8_t *line = block + slot * stride;
        auto up_after = [&](int32_t x) {
            return x <= last_above ? fast_pixel(previous, x + 3)
                                   : fast_pixel(line, x - last_above - 1);
        };

        int32_t x = 0;
        while (x < width) {
            Qcoder_Context *cx = &contexts[ctxt];
            const int m = ctxt & 1;
            if (x <= width - 3 && fast_context_repeats(ctxt) && cx->mps == m) {
                // The context holds while the decisions keep giving m and
                // the line above keeps the up value, up to x = width - 3.
                // No batch is longer than A - 0x1000 < 0x1000 decisions, so
                // the run above is measured no further: measuring to the
                // line end each time would make a wide uniform line cost
                // its width squared.
                const int64_t scan_end = int64_t{x} + 3 + max_batch;
                const int32_t same_above = fast_run_length(
                    previous, x + 3, scan_end < width ? int32_t(scan_end) : width, (ctxt >> 2) & 1);
                const int32_t n = decode_mps_batch(d, cx, same_above + 1);
                if (n > 0) {
                    if (m)
                        fast_set_run(line, x, n);
                    x += n;
                    ctxt = ((ctxt & 0x3D) << 1) | up_after(x - 1) << 2 | m;
                    continue;
                }
            }
            const int bit = decode_decision(d, cx);
            if (bit)
                line[x >> 3] = static_cast<uint8_t>(line[x >> 3] | (0x80 >> (x & 7)));
            ctxt = ((ctxt & 0x3D) << 1) | up_after(x) << 2 | bit;
            x++;
        }
        previous = line;
    }
}
