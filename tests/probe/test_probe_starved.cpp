// The sweep's starved widths: the widths a round cuts that ran out of their
// share of its work get a second, larger share and go on only if they then
// place within the field kept; nothing the round keeps is displaced.
#include "Abic_Probe_Starved.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct starved_case {
    const char *name;
    int32_t size, kept;
    std::vector<int32_t> ran_out;    // positions that ran out of their share
    std::set<int32_t> goes_on;       // widths `again` lets go on
    std::vector<int32_t> offered;    // widths expected to be offered, in order
    int32_t new_kept;                // the kept field's size after the call
    std::vector<int32_t> new_field;  // the field's first entries after the call
};

class StarvedWidths : public ::testing::TestWithParam<starved_case> {};

TEST_P(StarvedWidths, ArePassedOnBehindTheKeptField)
{
    const starved_case &c = GetParam();
    std::vector<int32_t> field(static_cast<size_t>(c.size));
    for (int32_t i = 0; i < c.size; i++)
        field[static_cast<size_t>(i)] = 1000 + i;  // width 1000 + its position
    std::vector<char> ran_out(static_cast<size_t>(c.size), 0);
    for (int32_t i : c.ran_out)
        ran_out[static_cast<size_t>(i)] = 1;
    std::vector<int32_t> offered;
    const int32_t kept = abic_probe_starved::pass_on_starved(field.data(), c.size, c.kept, ran_out.data(), [&](int32_t w) {
        offered.push_back(w);
        return c.goes_on.count(w) > 0;
    });
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(kept, c.new_kept);
    ASSERT_GE(field.size(), c.new_field.size());
    EXPECT_EQ(std::vector<int32_t>(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(c.new_field.size())), c.new_field);
    // The widths are the same, moved only.
    EXPECT_EQ(std::set<int32_t>(field.begin(), field.end()).size(), static_cast<size_t>(c.size));
}

starved_case many_ran_out()
{
    starved_case c{"at_most_sixteen_offered", 64, 2, {}, {}, {}, 2, {1000, 1001, 1002}};
    for (int32_t i = 2; i < 64; i++)
        c.ran_out.push_back(i);
    for (int32_t w = 1002; w < 1018; w++)
        c.offered.push_back(w);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StarvedWidths,
    ::testing::Values(
        // Kept widths that ran out are not offered; cut ones are, best first,
        // and those let through follow the kept field in their order.
        starved_case{"cut_ones_go_on_behind", 64, 3, {1, 4, 6, 9}, {1006, 1009}, {1004, 1006, 1009}, 5,
                     {1000, 1001, 1002, 1006, 1009, 1003, 1004}},
        starved_case{"none_let_through", 64, 3, {4, 6}, {}, {1004, 1006}, 3, {1000, 1001, 1002, 1003, 1004}},
        starved_case{"nothing_cut", 8, 8, {2, 5}, {1002}, {}, 8, {1000, 1001, 1002}},
        many_ran_out()),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
