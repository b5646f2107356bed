// The arithmetic coding engine: tables, byte string access, and the
// renormalisation and flush of the encoder and decoder.
#include "Qcoder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

const uint16_t qe_table[qcoder_state_count] = {
    0x0AC1, 0x0A81, 0x0A01, 0x0901, 0x0701, 0x0681, 0x0601, 0x0501, 0x0481, 0x0441,
    0x0381, 0x0301, 0x02C1, 0x0281, 0x0241, 0x0181, 0x0121, 0x00E1, 0x00A1, 0x0071,
    0x0059, 0x0053, 0x0027, 0x0017, 0x0013, 0x000B, 0x0007, 0x0005, 0x0003, 0x0001,
};

const uint8_t next_state_table[2][qcoder_state_count] = {
    // after an LPS
    {0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10, 11, 12,
     13, 14, 15, 16, 17, 18, 19, 20, 21, 21, 23, 23, 25, 25, 27},
    // after an MPS
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 29},
};

#ifdef KOVA_QCODER_EXHAUSTED_HOOK
extern "C" void KOVA_QCODER_EXHAUSTED_HOOK(void);
#endif

namespace {

// The "buffer exhausted" message is printed once per process, whichever
// thread runs out first.
std::atomic<int> exhausted_reported{0};

constexpr int byte_due = 19;          // shift_count at which a byte goes out
constexpr uint32_t carry_bit = 0x80000000u;
constexpr uint32_t byte_bits = 0xFF800000u;  // bits 23..31 of C
constexpr uint32_t all_ones_byte = 0x7F800000u;
constexpr uint32_t low_bits = 0x007FFFFFu;
constexpr uint32_t stuffed_carry = 0x00800000u;

}  // namespace

void bytestring_put(bytestring *string, uint8_t byte)
{
    if (string->length < string->capacity)
        string->data[string->length++] = byte;
    else
        string->refused++;
}

uint8_t bytestring_get(bytestring *string)
{
    if (string->read_position < string->length)
        return string->data[string->read_position++];
#ifdef KOVA_QCODER_EXHAUSTED_HOOK
    // A host that compiles the coder into itself (the Python extension) is
    // told of every read past the end, on the decoding thread, and says so
    // in its own way; standard output stays untouched. The module's own
    // builds never define the hook and print the message as always.
    KOVA_QCODER_EXHAUSTED_HOOK();
#else
    if (exhausted_reported.exchange(1) == 0) {
        std::fputs("bytestring_get: buffer exhausted, assuming 0\n", stdout);
        std::fflush(stdout);
    }
#endif
    return 0;
}

bool qcoder_exhaustion_reported() { return exhausted_reported.load() != 0; }

void qcoder_set_exhaustion_reported(bool reported) { exhausted_reported.store(reported ? 1 : 0); }

void fatal_error(const char *message)
{
    std::fprintf(stderr, "%s\n", message);
    std::exit(1);
}

void qcoder_encode_init(Qcoder_Encoder *encoder, bytestring *out)
{
    encoder->C = 0;
    encoder->A = qcoder_min_width;
    encoder->shift_count = 0;
    encoder->out = out;
}

void qcoder_encode_shift(Qcoder_Encoder *encoder)
{
    encoder->A = static_cast<uint16_t>(encoder->A << 1);
    if (encoder->shift_count != byte_due) {
        encoder->shift_count++;
        encoder->C <<= 1;
        return;
    }
    uint32_t C = encoder->C;
    if (C & carry_bit) {
        // A carry ran out of the pending byte into the 0xFF-free bytes
        // already written; it becomes the stuffed bit of the next byte.
        bytestring_put(encoder->out, 0xFF);
        encoder->C = ((C & low_bits) | stuffed_carry) << 1;
        encoder->shift_count = 13;
    } else if ((C & byte_bits) == all_ones_byte) {
        bytestring_put(encoder->out, 0xFF);
        encoder->C = (C & low_bits) << 1;
        encoder->shift_count = 13;
    } else {
        bytestring_put(encoder->out, static_cast<uint8_t>(C >> 23));
        encoder->C = (C & low_bits) << 1;
        encoder->shift_count = 12;
    }
}

void qcoder_encode_flush(Qcoder_Encoder *encoder)
{
    // Move the whole low end of the interval above bit 22, then write the
    // bits that are left; bit shift_count + 12 is zero here, so no carry
    // is lost.
    for (int i = 0; i < 23; i++)
        qcoder_encode_shift(encoder);
    bytestring_put(encoder->out, static_cast<uint8_t>(encoder->C >> (encoder->shift_count + 4)));
}

void qcoder_decode_init(Qcoder_Decoder *decoder, bytestring *in)
{
    decoder->in = in;
    decoder->after_ff = 0;
    decoder->C = 0;
    decoder->bits_left = 0;
    decoder->current_byte = 0;
    decoder->A = 1;
    for (int i = 0; i < 12; i++)
        qcoder_decode_shift(decoder);
}

void qcoder_decode_shift(Qcoder_Decoder *decoder)
{
    decoder->A = static_cast<uint16_t>(decoder->A << 1);
    if (decoder->bits_left == 0) {
        uint8_t b = bytestring_get(decoder->in);
        decoder->current_byte = b;
        if (decoder->after_ff) {
            // The top bit after a 0xFF is the encoder's carry; it lands on
            // the last code bit of the 0xFF byte, before C is shifted.
            decoder->C += b >> 7;
            decoder->bits_left = 7;
        } else {
            decoder->bits_left = 8;
        }
        decoder->after_ff = b == 0xFF;
    }
    decoder->bits_left--;
    decoder->C = (decoder->C << 1) | ((decoder->current_byte >> decoder->bits_left) & 1u);
}
