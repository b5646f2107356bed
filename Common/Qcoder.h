// The arithmetic coding engine: the adaptive probability estimator, the
// encoder and decoder registers, and the byte string they write and read.
//
// Decisions are binary. The interval width A is kept in [0x1000, 0x2000)
// between decisions; the LPS takes the lower Qe of it and the MPS the rest,
// with no conditional exchange. Renormalisation is one bit at a time and a
// bit is stuffed after every 0xFF byte, so a carry never changes a byte
// that has been written.
#ifndef KOVA_QCODER_H
#define KOVA_QCODER_H

#include <cstdint>

// One adaptive estimate: which value is the more probable one, and the
// state (0..29) that gives the LPS width Qe.
struct Qcoder_Context {
    int32_t mps;
    uint8_t state;
};

constexpr int qcoder_state_count = 30;
// The smallest interval width the coder keeps between decisions.
constexpr uint32_t qcoder_min_width = 0x1000;

// LPS width of each state, falling strictly; every value is below
// qcoder_min_width, so an LPS always renormalises.
extern const uint16_t qe_table[qcoder_state_count];
// Row 0: next state after an LPS; row 1: after an MPS.
extern const uint8_t next_state_table[2][qcoder_state_count];

// The estimator update, applied only after a decision that renormalised.
// An LPS in state 0 exchanges the MPS instead of moving.
inline void qcoder_update_context(Qcoder_Context *context, int was_mps)
{
    if (!was_mps && context->state == 0)
        context->mps = 1 - context->mps;
    else
        context->state = next_state_table[was_mps ? 1 : 0][context->state];
}

// A coded byte string being written (append at length, bounded by capacity)
// or read (at read_position, bounded by length). `refused` counts bytes the
// writer could not store because the capacity was reached, so that the
// caller learns that the string is incomplete.
struct bytestring {
    uint8_t *data;
    int32_t capacity;
    int32_t length;
    int32_t read_position;
    int32_t refused;
};

// Appends one byte if length < capacity; otherwise counts it as refused.
void bytestring_put(bytestring *string, uint8_t byte);
// The next byte, or 0 past the end (saying so once per process on stdout;
// a build with KOVA_QCODER_EXHAUSTED_HOOK defined calls that function instead).
uint8_t bytestring_get(bytestring *string);

// Whether a decoder of this process has printed the exhaustion message,
// and a way to set that state: for callers that must leave it as they
// found it, and for tests that need a process as if fresh.
bool qcoder_exhaustion_reported();
void qcoder_set_exhaustion_reported(bool reported);

// Writes `message` and a newline to stderr and ends the process with
// status 1. Only for internal consistency checks that no input can reach.
[[noreturn]] void fatal_error(const char *message);

// Encoder registers. C: low end of the interval plus the settled bits not
// yet written and room for one carry; A: interval width; shift_count: times
// the byte output, a byte being due at the shift that finds it at 19.
struct Qcoder_Encoder {
    uint32_t C;
    uint16_t A;
    int32_t shift_count;
    bytestring *out;
};

void qcoder_encode_init(Qcoder_Encoder *encoder, bytestring *out);
// One renormalisation shift, appending a byte first when one is due.
void qcoder_encode_shift(Qcoder_Encoder *encoder);
// Ends the run: 23 shifts, then the last byte. The coded length is then
// out->length.
void qcoder_encode_flush(Qcoder_Encoder *encoder);

// Codes one decision (bit 0 or 1) in `context`.
inline void qcoder_encode_decision(Qcoder_Encoder *encoder, Qcoder_Context *context, int bit)
{
    uint16_t qe = qe_table[context->state];
    int was_mps = bit == context->mps;
    if (was_mps) {
        encoder->C += qe;
        encoder->A = static_cast<uint16_t>(encoder->A - qe);
    } else {
        encoder->A = qe;
    }
    if (encoder->A >= qcoder_min_width)
        return;
    do
        qcoder_encode_shift(encoder);
    while (encoder->A < qcoder_min_width);
    qcoder_update_context(context, was_mps);
}

// Decoder registers. C: code value minus the interval's low end; A:
// interval width; the byte being shifted in, how many of its bits are left,
// and whether the byte before it was 0xFF (its top bit is then a carry).
struct Qcoder_Decoder {
    uint32_t C;
    uint16_t A;
    uint8_t current_byte;
    int32_t bits_left;
    int32_t after_ff;
    bytestring *in;
};

// Starts a run on `in` (read position 0) and reads the first 12 code bits.
void qcoder_decode_init(Qcoder_Decoder *decoder, bytestring *in);
// One renormalisation shift, taking one code bit from the string.
void qcoder_decode_shift(Qcoder_Decoder *decoder);

// Decodes one decision in `context`; always 0 or 1.
inline int32_t qcoder_decode_decision(Qcoder_Decoder *decoder, Qcoder_Context *context)
{
    uint16_t qe = qe_table[context->state];
    int32_t decoded_bit;
    int was_mps;
    if (decoder->C < qe) {
        decoded_bit = 1 - context->mps;
        decoder->A = qe;
        was_mps = 0;
    } else {
        decoded_bit = context->mps;
        decoder->C -= qe;
        decoder->A = static_cast<uint16_t>(decoder->A - qe);
        was_mps = 1;
    }
    if (decoder->A >= qcoder_min_width)
        return decoded_bit;
    do
        qcoder_decode_shift(decoder);
    while (decoder->A < qcoder_min_width);
    qcoder_update_context(context, was_mps);
    return decoded_bit;
}

#endif
