// The decoder's "buffer exhausted" message: exactly this text, on standard
// output, once per process however many decoders run out and on however
// many threads.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const char message[] = "bytestring_get: buffer exhausted, assuming 0\n";

TEST(ExhaustionMessage, OncePerProcessAcrossThreads)
{
    std::string printed = stdout_of_child([] {
        auto run_short = [] {
            for (int i = 0; i < 20; i++)
                decode({0x2B, 0x00}, 32, 4);
        };
        std::thread a(run_short), b(run_short);
        a.join();
        b.join();
        decode({}, 8, 8, 0);
    });
    EXPECT_EQ(printed, message);
}

TEST(ExhaustionMessage, GoesToStandardOutputOnly)
{
    // The child's stdout is captured; the message must be there even when
    // stderr is closed.
    std::string printed = stdout_of_child([] {
        std::fclose(stderr);
        decode({}, 32, 4);
    });
    EXPECT_EQ(printed, message);
}

}  // namespace
