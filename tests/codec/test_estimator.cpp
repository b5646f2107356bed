// The probability estimator: the update rule and where it applies.
#include "Qcoder.h"

#include <gtest/gtest.h>

namespace {

// The contexts are written as {mps, state}, so {0, 29} is state 29 with mps 0. A was_mps of 0
// stands for an LPS.
struct update_case {
    const char *name;
    Qcoder_Context before;
    int was_mps;
    Qcoder_Context after;
};

class EstimatorUpdate : public ::testing::TestWithParam<update_case> {};

// Calls the update rule directly, without an encoder, so the width plays no part and every call
// here applies the rule.
TEST_P(EstimatorUpdate, MovesAsTheTableSays)
{
    const update_case &c = GetParam();
    Qcoder_Context ctx = c.before;
    qcoder_update_context(&ctx, c.was_mps);
    EXPECT_EQ(ctx.mps, c.after.mps);
    EXPECT_EQ(ctx.state, c.after.state);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EstimatorUpdate,
    ::testing::Values(update_case{"lps_in_state_0_exchanges_mps", {0, 0}, 0, {1, 0}},
                      update_case{"second_lps_exchanges_back", {1, 0}, 0, {0, 0}},
                      update_case{"lps_in_state_1_keeps_mps", {0, 1}, 0, {0, 0}},
                      update_case{"mps_in_state_29_stays", {1, 29}, 1, {1, 29}},
                      update_case{"lps_in_29_goes_to_27", {0, 29}, 0, {0, 27}},
                      update_case{"lps_in_24_goes_to_21", {0, 24}, 0, {0, 21}},
                      update_case{"lps_in_7_goes_to_5", {1, 7}, 0, {1, 5}},
                      update_case{"mps_moves_one_on", {0, 12}, 1, {0, 13}}),
    [](const auto &info) { return std::string(info.param.name); });

// Between decisions the width is at least the minimum, so a Qe below it leaves something over for
// the MPS. It also means that an LPS, whose new width is Qe, always renormalises and so always
// updates its context.
TEST(EstimatorTables, QeFallsStrictlyAndStaysBelowTheMinimumWidth)
{
    for (int s = 0; s < qcoder_state_count; s++) {
        EXPECT_LT(qe_table[s], qcoder_min_width) << "state " << s;
        if (s > 0) {
            EXPECT_LT(qe_table[s], qe_table[s - 1]) << "state " << s;
        }
    }
    EXPECT_EQ(qe_table[0], 0x0AC1);
    EXPECT_EQ(qe_table[29], 0x0001);
}

// The update applies only after a decision that renormalised: the boundary
// is 0x1000 inclusive.
TEST(EstimatorBoundary, WidthExactlyAtMinimumLeavesContextAlone)
{
    uint8_t buffer[8];
    bytestring out{buffer, sizeof buffer, 0, 0, 0};
    Qcoder_Encoder e;
    qcoder_encode_init(&e, &out);

    Qcoder_Context ctx{0, 0};
    // The width is set by hand to land on the boundary: 0x1AC1 - 0x0AC1 is exactly 0x1000, so
    // there is no shift and no update.
    e.A = 0x1AC1;
    qcoder_encode_decision(&e, &ctx, 0);
    EXPECT_EQ(e.A, 0x1000);
    EXPECT_EQ(ctx.state, 0);

    // One less gives 0x0FFF, which does renormalise. Qe is still 0x0AC1 here because the previous
    // decision left the context in state 0.
    e.A = 0x1AC0;
    qcoder_encode_decision(&e, &ctx, 0);
    EXPECT_EQ(e.A, 0x1FFE);  // 0x0FFF after the MPS, then one shift
    EXPECT_EQ(ctx.state, 1);
    EXPECT_EQ(ctx.mps, 0);
}

// Here the width comes from qcoder_encode_init. 0x1000 - 0x0AC1 is 0x053F; one doubling gives
// 0x0A7E, still too narrow, and the second gives 0x14FC. The state moves by one for the decision,
// not once for each shift.
TEST(EstimatorBoundary, FirstMpsAfterStartRenormalisesToState1)
{
    uint8_t buffer[8];
    bytestring out{buffer, sizeof buffer, 0, 0, 0};
    Qcoder_Encoder e;
    qcoder_encode_init(&e, &out);
    Qcoder_Context ctx{0, 0};
    qcoder_encode_decision(&e, &ctx, 0);
    EXPECT_EQ(e.A, 0x053F << 2);  // 0x053F, renormalised by two shifts
    EXPECT_EQ(ctx.state, 1);
    EXPECT_EQ(ctx.mps, 0);
}

}  // namespace
