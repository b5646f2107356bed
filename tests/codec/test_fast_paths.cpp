// The fast paths held against the plain per-pixel ones: the cases of
// fast_path_cases.cpp, which the 32-bit Windows test program runs too.
// Each runs in a child process, so that the decoder's exhaustion message,
// which one case brings about many times over, stays out of the test's
// output and the once-per-process flag starts fresh.
#include "codec_test_support.h"
#include "fast_path_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

// Names a case in GoogleTest's messages (found by argument lookup).
void PrintTo(const fast_path_case &c, std::ostream *os) { *os << c.name; }

namespace {

class FastPath : public ::testing::TestWithParam<fast_path_case> {};

TEST_P(FastPath, SameBytesAndPixelsAsPlainPath)
{
    const fast_path_case &c = GetParam();
    const std::string out = stdout_of_child([&] {
        fast_path_context context{KOVA_TESTDATA_DIR, [](const std::string &what) {
                                      std::printf("\nDIFFERS: %s\n", what.c_str());
                                  }};
        c.run(context);
        std::printf("\nCASE DONE\n");
    });
    EXPECT_EQ(out.find("DIFFERS"), std::string::npos) << out;
    EXPECT_NE(out.find("CASE DONE"), std::string::npos) << out;
    if (std::string(c.name) == "exhaustion_message_at_the_same_line") {
        EXPECT_NE(out.find("buffer exhausted"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FastPath,
                         ::testing::ValuesIn(fast_path_cases,
                                             fast_path_cases + fast_path_case_count),
                         [](const ::testing::TestParamInfo<fast_path_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
