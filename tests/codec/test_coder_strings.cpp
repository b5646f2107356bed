// The arithmetic encoder and decoder on short decision sequences in one
// context: the exact bytes, the carry and stuffing cases, the capacity
// bound, and decoding back without reading past the end.
#include "Qcoder.h"
#include "codec_test_support.h"

#include <gtest/gtest.h>

namespace {

// Appends the runs in the order given, so {{0, 4}, {1, 5}} becomes four 0s followed by five 1s. A
// run with count 0 adds nothing.
std::vector<int> repeat(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<int> out;
    for (auto [bit, count] : runs)
        out.insert(out.end(), size_t(count), bit);
    return out;
}

// Encodes all decisions in one context that starts at state 0 with mps 0, flushes, and returns
// just the bytes that were stored. The refused count is read after the flush, since the flush can
// itself run into the capacity.
bytes encode_decisions(const std::vector<int> &decisions, int32_t capacity, int32_t *refused,
                       Qcoder_Context *final_context = nullptr)
{
    // The extra byte lies just past the capacity given to the encoder. It must still be 0xEE at
    // the end, which shows that no write went beyond the bound.
    bytes buffer(size_t(capacity) + 1, 0xEE);
    bytestring out{buffer.data(), capacity, 0, 0, 0};
    Qcoder_Encoder e;
    qcoder_encode_init(&e, &out);
    Qcoder_Context ctx{0, 0};
    for (int bit : decisions)
        qcoder_encode_decision(&e, &ctx, bit);
    qcoder_encode_flush(&e);
    *refused = out.refused;
    if (final_context)
        *final_context = ctx;
    EXPECT_EQ(buffer[size_t(capacity)], 0xEE) << "wrote past the capacity";
    return bytes(buffer.begin(), buffer.begin() + out.length);
}

// One sequence and its complete coded string, flush bytes included. The name becomes part of the
// GoogleTest test name, so it must be unique and made of letters, digits and underscores.
struct string_case {
    const char *name;
    std::vector<int> decisions;
    bytes coded;
};

// A single 0 adds Qe of state 0, 0x0AC1, to the code, and those twelve bits followed by zeros are
// 0xAC 0x10. A single 1 adds nothing and leaves 0x00 0x00. After a 0xFF the next byte holds seven
// code bits below a carry bit: 0x7F, 0x72 and 0x0C have that top bit clear, while the 0x80 in the
// last case has it set.
const string_case string_cases[] = {
    {"no_decisions", {}, {0x00, 0x00}},
    {"one_mps", {0}, {0xAC, 0x10}},
    {"one_lps", {1}, {0x00, 0x00}},
    {"eight_zeros", repeat({{0, 8}}), {0xFD, 0x58, 0x80}},
    {"zeros_1280_two_stuffed_ff", repeat({{0, 1280}}), {0xFF, 0x7F, 0xFF, 0x72, 0x63, 0x80}},
    {"ff_without_carry", {0, 0, 0, 0, 1, 1, 0, 0}, {0xF3, 0xFF, 0x0C}},
    {"ff_from_carry", repeat({{0, 4}, {1, 5}, {0, 8}, {1, 2}, {0, 18}}),
     {0xF3, 0x2B, 0xFF, 0x80, 0x26, 0x00}},
};

class CoderStrings : public ::testing::TestWithParam<string_case> {};

TEST_P(CoderStrings, EncodeGivesExactBytes)
{
    int32_t refused = -1;
    EXPECT_EQ(encode_decisions(GetParam().decisions, 64, &refused), GetParam().coded);
    EXPECT_EQ(refused, 0);
}

TEST_P(CoderStrings, DecodeGivesDecisionsBackAndReadsEveryByteOnce)
{
    const string_case &c = GetParam();
    // The decoding runs in a child process, where a failed expectation would not reach the
    // parent's results. Differences are therefore printed, and empty output means success.
    std::string printed = stdout_of_child([&] {
        bytes coded = c.coded;
        bytestring in{coded.data(), int32_t(coded.size()), int32_t(coded.size()), 0, 0};
        Qcoder_Decoder d;
        qcoder_decode_init(&d, &in);
        Qcoder_Context ctx{0, 0};
        for (size_t i = 0; i < c.decisions.size(); i++)
            if (qcoder_decode_decision(&d, &ctx) != c.decisions[i])
                std::printf("decision %zu differs\n", i);
        // A position short of the length would mean that the encoder wrote bytes the decoder has
        // no use for.
        if (in.read_position != in.length)
            std::printf("read position %d of %d\n", in.read_position, in.length);
    });
    // Decoding exactly what was coded never reaches past the end, so the
    // exhaustion message must not appear either.
    EXPECT_EQ(printed, "");
}

INSTANTIATE_TEST_SUITE_P(Examples, CoderStrings, ::testing::ValuesIn(string_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// From state 0 an MPS narrows the width to 0x1000 - 0x0AC1 = 0x053F, which forces a
// renormalisation and so a move to state 1. An LPS in state 0 keeps the state and exchanges the
// mps instead. Each call starts from a fresh context, so the second result does not build on the
// first.
TEST(CoderContexts, SingleDecisionLeavesContextAsExpected)
{
    int32_t refused;
    Qcoder_Context ctx;
    encode_decisions({0}, 8, &refused, &ctx);
    EXPECT_EQ(ctx.state, 1);
    EXPECT_EQ(ctx.mps, 0);
    encode_decisions({1}, 8, &refused, &ctx);
    EXPECT_EQ(ctx.state, 0);
    EXPECT_EQ(ctx.mps, 1);
}

// The register holds back its first bits, so nothing comes out for 19 shifts. The twentieth
// releases a byte, and the count drops by the eight bits that left: 20 - 8 = 12.
TEST(CoderShifts, FirstByteComesWithTheTwentiethShift)
{
    uint8_t buffer[4];
    bytestring out{buffer, 4, 0, 0, 0};
    Qcoder_Encoder e;
    qcoder_encode_init(&e, &out);
    for (int i = 0; i < 19; i++)
        qcoder_encode_shift(&e);
    EXPECT_EQ(out.length, 0);
    qcoder_encode_shift(&e);
    EXPECT_EQ(out.length, 1);
    EXPECT_EQ(e.shift_count, 12);
}

// The full string is six bytes long. With room for five, the first five must be unchanged and the
// sixth counted as refused, so a caller can tell a cut string from a complete one.
TEST(CoderCapacity, ExactCapacityHoldsAllAndOneLessRefusesTheLastByte)
{
    const auto decisions = repeat({{0, 1280}});
    const bytes full = {0xFF, 0x7F, 0xFF, 0x72, 0x63, 0x80};
    int32_t refused;
    EXPECT_EQ(encode_decisions(decisions, 6, &refused), full);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(encode_decisions(decisions, 5, &refused), bytes(full.begin(), full.end() - 1));
    EXPECT_EQ(refused, 1);
}

// The start loads twelve bits: 0xAC shifted up by four, plus the upper half of 0x10, gives 0x0AC1
// and leaves four bits unread. The MPS then subtracts Qe from C, leaving 0, and two shifts bring
// the width from 0x053F to 0x14FC.
TEST(DecoderRegisters, StartAndFirstDecisionOnAC10)
{
    bytes coded = {0xAC, 0x10};
    bytestring in{coded.data(), 2, 2, 0, 0};
    Qcoder_Decoder d;
    qcoder_decode_init(&d, &in);
    EXPECT_EQ(d.C, 0x0AC1u);
    EXPECT_EQ(d.bits_left, 4);
    EXPECT_EQ(d.A, 0x1000);
    Qcoder_Context ctx{0, 0};
    EXPECT_EQ(qcoder_decode_decision(&d, &ctx), 0);  // C equal to Qe is an MPS
    EXPECT_EQ(d.C, 0u);
    EXPECT_EQ(d.A, 0x053F << 2);
    EXPECT_EQ(d.bits_left, 2);  // exactly two shifts
    EXPECT_EQ(ctx.state, 1);
}

// The byte after 0xFF is added in three places lower, not merely appended, which is how its top
// bit can carry. 0xFF0 + (0x7F >> 3) is 0xFFF, and 0xFF0 + (0x80 >> 3) is 0x1000. Seven bits
// arrive and four are used, so three remain.
TEST(DecoderRegisters, StuffedCarryAfterFF)
{
    struct carry_case {
        bytes coded;
        uint32_t C;
    } cases[] = {
        {{0xFF, 0x7F}, 0xFFF},   // no carry; the 7 low bits follow
        {{0xFF, 0x80}, 0x1000},  // the carry adds one to the 0xFF byte
    };
    for (auto &c : cases) {
        bytestring in{c.coded.data(), 2, 2, 0, 0};
        Qcoder_Decoder d;
        qcoder_decode_init(&d, &in);
        EXPECT_EQ(d.C, c.C) << std::hex << int(c.coded[1]);
        EXPECT_EQ(d.bits_left, 3);
    }
}

// C is 0, below Qe, so the first decision is an LPS: the bit is 1 and the mps is exchanged. The
// width becomes 0x0AC1 = 2753, and one shift doubles it to 5506. The read position stays at 0
// because the assumed zeros are not counted as bytes read.
TEST(DecoderExhaustion, EmptyStringReadsZerosAndSaysSo)
{
    std::string printed = stdout_of_child([] {
        bytestring in{nullptr, 0, 0, 0, 0};
        Qcoder_Decoder d;
        qcoder_decode_init(&d, &in);
        Qcoder_Context ctx{0, 0};
        int bit = qcoder_decode_decision(&d, &ctx);
        std::printf("C=%u A=%u pos=%d bit=%d mps=%d\n", d.C, d.A, in.read_position, bit, ctx.mps);
    });
    EXPECT_EQ(printed,
              "bytestring_get: buffer exhausted, assuming 0\n"
              "C=0 A=5506 pos=0 bit=1 mps=1\n");
}

TEST(DecoderExhaustion, OneByteStringRunsOutAtTheNinthShift)
{
    for (int shifts : {8, 9}) {
        std::string printed = stdout_of_child([&] {
            uint8_t byte = 0x5A;
            bytestring in{&byte, 1, 1, 0, 0};
            // The decoder is set up by hand because qcoder_decode_init takes twelve bits at once
            // and would already exhaust a single byte. Here the first shift fetches the byte,
            // eight shifts use it up, and the ninth asks for another.
            Qcoder_Decoder d{0, 1, 0, 0, 0, &in};
            for (int i = 0; i < shifts; i++)
                qcoder_decode_shift(&d);
        });
        EXPECT_EQ(printed, shifts == 9 ? "bytestring_get: buffer exhausted, assuming 0\n" : "")
            << shifts << " shifts";
    }
}

}  // namespace
