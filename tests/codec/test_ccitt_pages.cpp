// The eight CCITT fax test pages: exact round trips, and their coded
// lengths pinned so that any change to the coded bytes shows.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct page_case {
    int number;
    int32_t coded_length;
};

class CcittPage : public ::testing::TestWithParam<page_case> {};

TEST_P(CcittPage, RoundTripsWithPinnedLength)
{
    std::ostringstream path;
    path << KOVA_TESTDATA_DIR << "/ccitt" << GetParam().number << ".pbm";
    test_image p;
    ASSERT_TRUE(read_netpbm(path.str(), &p)) << path.str() << " missing: run scripts/fetch-testdata.sh";
    ASSERT_EQ(p.width, 1728);
    ASSERT_EQ(p.height, 2376);
    bytes coded = encode(p.raster, p.width, p.height);
    EXPECT_EQ(int32_t(coded.size()), GetParam().coded_length);
    EXPECT_EQ(decode(coded, p.width, p.height), p.raster);
}

INSTANTIATE_TEST_SUITE_P(Pages, CcittPage,
                         ::testing::Values(page_case{1, 14969}, page_case{2, 8946}, page_case{3, 23466},
                                           page_case{4, 55852}, page_case{5, 26986}, page_case{6, 14032},
                                           page_case{7, 58529}, page_case{8, 15596}),
                         [](const auto &info) { return "ccitt" + std::to_string(info.param.number); });

}  // namespace
