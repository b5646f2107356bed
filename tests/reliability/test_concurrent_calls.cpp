// Many threads coding at once. Every call must give exactly what it gives
// alone (calls share nothing but the once-per-process message flag), and
// the exhaustion message must still come out once however many decoders
// on however many threads run short at the same moment. Built with the
// tsan preset this is where a data race in the codec shows.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 8;
constexpr int rounds = 20;

struct coding_job {
    bool decode;
    bytes input;
    int32_t width, height, bilevel, align;
    bytes expected;  // computed on one thread first
};

bytes run(const coding_job &job)
{
    return job.decode ? decode(job.input, job.width, job.height, job.bilevel, job.align)
                      : encode(job.input, job.width, job.height, job.bilevel, job.align);
}

std::vector<coding_job> jobs()
{
    std::vector<coding_job> all;
    auto add = [&](pattern kind, int32_t width, int32_t height, int32_t bilevel, int32_t align) {
        int32_t rows = bilevel ? height : 4 * height;
        bytes raster = make_bilevel(kind, width, rows, align, uint32_t(width * 31 + height));
        raster.resize(size_t(stride_of(width, bilevel ? 1 : 4, align)) * height);
        all.push_back({false, raster, width, height, bilevel, align, {}});
        all.push_back({true, encode(raster, width, height, bilevel, align), width, height,
                       bilevel, align, {}});
    };
    add(pattern::text_runs, 200, 60, 1, 4);
    add(pattern::noise, 64, 64, 1, 4);  // outgrows its first block
    add(pattern::noise, 40, 12, 0, 4);
    add(pattern::sparse, 3, 50, 1, 1);
    add(pattern::text_runs, 1, 90, 1, 2);
    // A string far too short for its image: every decode runs out.
    all.push_back({true, {0x2B, 0x00}, 32, 40, 1, 4, {}});
    for (auto &job : all)
        job.expected = run(job);
    return all;
}

TEST(ConcurrentCalls, EveryThreadGetsWhatOneThreadGets)
{
    const std::vector<coding_job> all = jobs();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; t++) {
        threads.emplace_back([&, t] {
            // Each thread walks the jobs from its own starting point, so
            // different kinds of call overlap.
            for (int r = 0; r < rounds; r++)
                for (size_t i = 0; i < all.size(); i++) {
                    const coding_job &job = all[(i + size_t(t)) % all.size()];
                    if (run(job) != job.expected)
                        mismatches++;
                }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(kernel_control_live_blocks(), 0);
    EXPECT_EQ(global_memory_live_blocks(), 0);
}

TEST(ConcurrentCalls, ExhaustionMessageOnceWhileAllThreadsRunShort)
{
    const std::vector<coding_job> all = jobs();
    std::string printed = stdout_of_child([&] {
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; t++) {
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();
                for (const coding_job &job : all)
                    run(job);
            });
        }
        go.store(true);
        for (auto &th : threads)
            th.join();
    });
    EXPECT_EQ(printed, "bytestring_get: buffer exhausted, assuming 0\n");
}

}  // namespace
