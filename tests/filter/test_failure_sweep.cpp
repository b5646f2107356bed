// Every kernel service that can fail, failed at each of its calls in turn
// during a load and during a save: the call must end with that failure's
// code (or, for a seek whose result is not needed, succeed with the right
// image), and leave no block live and no file open.
#include "filter_test_support.h"

#include <functional>
#include <map>
#include <tuple>

#include <unistd.h>

namespace {

struct outcome {
    int32_t rc;
    // On success the lines delivered, or the file written, are the image;
    // on failure no line was delivered, or the old file is as it was (but
    // for a short write, which leaves what it wrote).
    bool output_right;
};

struct sweep_case {
    const char *name;
    std::function<outcome()> run;
    int32_t codes[KERNEL_FAULT_COUNT];  // what a failure of each kind must give
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const sweep_case &c, std::ostream *os) { *os << c.name; }

constexpr int32_t none = 0;  // a kind the call never uses

// An image with some of everything, and its coded string. Made once per
// size, outside the runs whose kernel calls are counted.
struct sample {
    lines image;
    bytes coded;
    std::string file;  // holds the coded string, for the loads
};

const sample &sample_of(int32_t width, int32_t height, int32_t bits)
{
    static std::map<std::tuple<int32_t, int32_t, int32_t>, sample> made;
    auto found = made.find({width, height, bits});
    if (found != made.end())
        return found->second;
    sample s;
    s.image = varied_lines(width, height, bits);
    s.coded = coded_of(s.image, width, bits);
    s.file = temp_path("sweep_load.abic");
    write_file(s.file, s.coded);
    return made.emplace(std::make_tuple(width, height, bits), s).first->second;
}

outcome load_sample(int32_t width, int32_t height, int32_t bits)
{
    const sample &s = sample_of(width, height, bits);
    load_host host(s.file, width, height, bits);
    host.options.flags = LOAD_OPTION_START_OFFSET;
    host.options.start_offset = 3;
    const int32_t rc = host.load();
    return {rc, rc == RC_OK ? host.delivered == s.image : host.delivered.empty()};
}

// Saves over a short existing file, so that a failed save shows whether
// it left the old bytes alone.
outcome save_sample(int32_t width, int32_t height, int32_t bits)
{
    const sample &s = sample_of(width, height, bits);
    save_host host(temp_path("sweep_save.abic"), width, bits, s.image);
    host.options.flags = SAVE_OPTION_OUTPUT_OFFSET;
    host.options.output_offset = 11;
    const bytes old(3, 0x77);
    write_file(host.path, old);
    const int32_t rc = host.save();
    const bytes written = read_file(host.path);
    unlink(host.path.c_str());
    bool right = host.closes == 1;
    if (rc == RC_OK)
        right = right && written == s.coded;
    else if (rc != RC_WRITE_FAILED)
        right = right && written == old;
    return {rc, right};
}

class FailureSweep : public FilterTest, public ::testing::WithParamInterface<sweep_case> {};

// Runs the call once cleanly and returns how often it used each kind of
// service (the last slot: global memory allocations).
std::vector<long> calls_of_a_clean_run(const sweep_case &c)
{
    c.run();  // makes the sample outside the counted run
    std::vector<long> before, after;
    for (int kind = 0; kind < KERNEL_FAULT_COUNT; kind++)
        before.push_back(kernel_control_calls(kernel_fault(kind)));
    before.push_back(global_memory_calls());
    const outcome clean = c.run();
    for (int kind = 0; kind < KERNEL_FAULT_COUNT; kind++)
        after.push_back(kernel_control_calls(kernel_fault(kind)));
    after.push_back(global_memory_calls());
    EXPECT_EQ(clean.rc, RC_OK);
    EXPECT_TRUE(clean.output_right);
    std::vector<long> counts;
    for (size_t i = 0; i < before.size(); i++)
        counts.push_back(after[i] - before[i]);
    return counts;
}

void expect_nothing_left(int kernel_blocks, int global_blocks)
{
    EXPECT_EQ(kernel_control_live_blocks(), kernel_blocks);
    EXPECT_EQ(global_memory_live_blocks(), global_blocks);
    EXPECT_EQ(kernel_control_open_handles(), 0);
}

TEST_P(FailureSweep, EachFailureIsReportedAndCleanedUp)
{
    const sweep_case &c = GetParam();
    kernel_control_log_stop();
    const int kernel_blocks = kernel_control_live_blocks();
    const int global_blocks = global_memory_live_blocks();
    const std::vector<long> counts = calls_of_a_clean_run(c);

    for (int kind = 0; kind < KERNEL_FAULT_COUNT; kind++) {
        if (c.codes[kind] == none) {
            EXPECT_EQ(counts[size_t(kind)], 0) << "kind " << kind << " is used after all";
            continue;
        }
        EXPECT_GT(counts[size_t(kind)], 0) << "kind " << kind << " is never used";
        int failures_reported = 0;
        for (long n = 1; n <= counts[size_t(kind)]; n++) {
            SCOPED_TRACE(::testing::Message() << "kind " << kind << ", call " << n);
            kernel_control_fail_at(kernel_fault(kind), n);
            const outcome o = c.run();
            kernel_control_reset_faults();
            if (o.rc == RC_OK) {
                // Only a seek whose answer is not needed may fail unseen,
                // and then the image must still come through whole.
                EXPECT_EQ(kind, KERNEL_FAULT_SEEK);
                EXPECT_TRUE(o.output_right);
            } else {
                EXPECT_EQ(o.rc, c.codes[kind]);
                EXPECT_TRUE(o.output_right) << "output after the failure";
                failures_reported++;
            }
            expect_nothing_left(kernel_blocks, global_blocks);
        }
        EXPECT_GT(failures_reported, 0) << "no failure of kind " << kind << " is seen";
    }

    for (long n = 1; n <= counts.back(); n++) {
        SCOPED_TRACE(::testing::Message() << "global allocation " << n);
        global_memory_fail_at(n);
        const outcome o = c.run();
        global_memory_fail_at(0);
        EXPECT_EQ(o.rc, RC_NO_MEMORY);
        EXPECT_TRUE(o.output_right) << "output after the failure";
        expect_nothing_left(kernel_blocks, global_blocks);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, FailureSweep,
    ::testing::Values(
        sweep_case{"load_bilevel", [] { return load_sample(45, 9, 1); },
                   {RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED, none, RC_READ_FAILED,
                    KERNEL_PALETTE_FAILURE}},
        sweep_case{"load_grey", [] { return load_sample(13, 6, 4); },
                   {RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED, none, RC_READ_FAILED,
                    KERNEL_PALETTE_FAILURE}},
        sweep_case{"save_bilevel", [] { return save_sample(45, 9, 1); },
                   {RC_NO_MEMORY, RC_CREATE_FAILED, none, RC_WRITE_FAILED, RC_SEEK_FAILED,
                    none}},
        sweep_case{"save_grey", [] { return save_sample(13, 6, 4); },
                   {RC_NO_MEMORY, RC_CREATE_FAILED, none, RC_WRITE_FAILED, RC_SEEK_FAILED,
                    none}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
