// Bad arguments and every out-of-memory point of the two exported
// functions: a fitting result code, out-pointers cleared, nothing leaked.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Row of the geometry table: both exported functions get these same sizes and must return
// `expected`, so one row covers encoding and decoding.
struct argument_case {
    const char *name;
    // With `bilevel` 0 the image is grey and codes four plane lines per image line, so height 1 <<
    // 29 already gives 2^31 lines, one more than INT32_MAX.
    int32_t align, width, height, bilevel;
    int32_t expected;
};

// Sizes that cannot be formed or do not fit a signed 32-bit count are
// refused before anything is allocated.
const argument_case geometry_cases[] = {
    {"width_0", 4, 0, 4, 1, RC_NO_MEMORY},
    {"width_negative", 4, -3, 4, 1, RC_NO_MEMORY},
    {"height_0", 4, 32, 0, 1, RC_NO_MEMORY},
    {"height_negative", 4, 32, -1, 0, RC_NO_MEMORY},
    {"align_0", 0, 32, 4, 1, RC_NO_MEMORY},
    {"align_negative", -4, 32, 4, 1, RC_NO_MEMORY},
    {"rows_times_stride_overflows", 4, INT32_MAX, INT32_MAX, 1, RC_NO_MEMORY},
    {"four_times_height_overflows", 4, 8, (1 << 29), 0, RC_NO_MEMORY},
    {"eight_times_align_overflows", (1 << 28), 1, 8, 1, RC_NO_MEMORY},
    {"align_max", INT32_MAX, 1, 2, 1, RC_NO_MEMORY},
};

// NoLeaks already derives from ::testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadGeometry : public NoLeaks, public ::testing::WithParamInterface<argument_case> {};

TEST_P(BadGeometry, EncodeRefusesWithOutputsCleared)
{
    const argument_case &c = GetParam();
    // One byte stands for the whole raster, so the refusal has to come from the sizes alone,
    // before pixels are read.
    uint8_t byte = 0;
    // Both outputs start with values other than the cleared ones, or the checks after the call
    // would prove nothing.
    uint8_t *coded = &byte;
    int32_t size = 99;
    EXPECT_EQ(Kova_EncodeABIC(&byte, c.align, c.width, c.height, &coded, &size, c.bilevel),
              c.expected);
    EXPECT_EQ(coded, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_P(BadGeometry, DecodeRefusesWithOutputCleared)
{
    const argument_case &c = GetParam();
    uint8_t byte = 0;
    uint8_t *raster = &byte;
    EXPECT_EQ(Kova_DecodeABIC(&byte, 1, &raster, c.align, c.width, c.height, c.bilevel),
              c.expected);
    EXPECT_EQ(raster, nullptr);
}

// GoogleTest accepts only letters, digits and underscores in these suffixes, so the `name` fields
// must keep to them and stay unique.
INSTANTIATE_TEST_SUITE_P(Table, BadGeometry, ::testing::ValuesIn(geometry_cases),
                         [](const auto &info) { return std::string(info.param.name); });

class BadPointers : public NoLeaks {};

TEST_F(BadPointers, EncodeNeedsBothOutPointersAndARaster)
{
    uint8_t raster[16] = {};
    uint8_t *coded = raster;
    int32_t size = 7;
    // The one out-pointer that was given must be cleared even though the other is null; the next
    // call checks the reverse.
    EXPECT_EQ(Kova_EncodeABIC(raster, 4, 32, 4, nullptr, &size, 1), RC_NO_MEMORY);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Kova_EncodeABIC(raster, 4, 32, 4, &coded, nullptr, 1), RC_NO_MEMORY);
    EXPECT_EQ(coded, nullptr);
    // The call before left `coded` null, so it is set again for the next check to show a fresh
    // clearing.
    coded = raster;
    // A missing raster counts as unreadable input and has its own code, unlike a missing
    // out-pointer.
    EXPECT_EQ(Kova_EncodeABIC(nullptr, 4, 32, 4, &coded, &size, 1), RC_READ_FAILED);
    EXPECT_EQ(coded, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(BadPointers, DecodeRefusesUnusableInput)
{
    uint8_t byte = 0;
    uint8_t *raster = &byte;
    EXPECT_EQ(Kova_DecodeABIC(&byte, 1, nullptr, 4, 32, 4, 1), RC_NO_MEMORY);
    EXPECT_EQ(Kova_DecodeABIC(&byte, -1, &raster, 4, 32, 4, 1), RC_READ_FAILED);
    EXPECT_EQ(raster, nullptr);
    raster = &byte;
    EXPECT_EQ(Kova_DecodeABIC(nullptr, 5, &raster, 4, 32, 4, 1), RC_READ_FAILED);
    EXPECT_EQ(raster, nullptr);
    // No input at all is a valid, empty coded string.
    EXPECT_EQ(Kova_DecodeABIC(nullptr, 0, &raster, 4, 32, 4, 1), RC_OK);
    // The successful decode hands its block to the caller; kept here, it would fail the block
    // count in TearDown.
    release(raster);
}

// One call of each kind whose every allocation is then failed in turn.
struct memory_case {
    // More than a label: a name containing "growing" makes the test demand more than one global
    // allocation.
    const char *name;
    int32_t width, height, bilevel, align;
    pattern content;
    bool decode;
};

// The tiny growing case starts from a one-byte block, the size of 8 pixels at align 1, while its
// code takes three bytes.
const memory_case memory_cases[] = {
    {"encode_bilevel", 32, 4, 1, 4, pattern::text_runs, false},
    {"encode_grey", 16, 3, 0, 4, pattern::noise, false},
    // Noise outgrows the block, so growth is swept too.
    {"encode_growing", 64, 64, 1, 4, pattern::noise, false},
    {"encode_tiny_growing", 8, 1, 1, 1, pattern::all_0, false},
    {"decode_bilevel", 32, 4, 1, 4, pattern::text_runs, true},
    {"decode_grey", 16, 3, 0, 4, pattern::noise, true},
};

// Prepares the input once in SetUp, so that `run` can repeat the same call and allocation n is the
// same point in each repetition.
class OutOfMemory : public NoLeaks, public ::testing::WithParamInterface<memory_case> {
protected:
    int32_t run(uint8_t **out, int32_t *size)
    {
        const memory_case &c = GetParam();
        if (!c.decode)
            return Kova_EncodeABIC(input_.data(), c.align, c.width, c.height, out, size,
                                   c.bilevel);
        return Kova_DecodeABIC(input_.data(), int32_t(input_.size()), out, c.align, c.width,
                               c.height, c.bilevel);
    }
    void SetUp() override
    {
        // Must come first: it takes the block counts that TearDown compares with, so blocks left
        // by the encode below would show too.
        NoLeaks::SetUp();
        const memory_case &c = GetParam();
        // Grey is prepared as its four planes stacked as bi-level lines: height 3 gives 12 rows.
        int32_t rows = c.bilevel ? c.height : 4 * c.height;
        input_ = make_bilevel(c.content, c.width, rows, c.align, 11);
        // For a grey encode any bytes will do as pixels, so the noise is only cut to the packed
        // size: 16 pixels at 4 bits make 8 bytes a line, 24 bytes for 3 lines instead of 48.
        if (!c.bilevel)
            input_.resize(size_t(stride_of(c.width, 4, c.align)) * c.height);
        // The code of a grey image is that of its stacked planes, so a bi-level encode of all the
        // rows yields valid input for the grey decode.
        if (c.decode)
            input_ = encode(make_bilevel(c.content, c.width, rows, c.align, 11), c.width, rows,
                            1, c.align);
    }
    // The raster when encoding, the coded string when decoding.
    bytes input_;
};

// A clean run counts the allocations of each kind; the call is then repeated once per allocation
// with just that one failing.
TEST_P(OutOfMemory, EveryAllocationFailsCleanly)
{
    uint8_t *out = nullptr;
    int32_t size = 0;
    // The counters run on through the process, so only the difference across the call tells its
    // own allocations.
    long kernel_before = kernel_control_calls(KERNEL_FAULT_ALLOC);
    long global_before = global_memory_calls();
    ASSERT_EQ(run(&out, &size), RC_OK);
    release(out);
    const long kernel_points = kernel_control_calls(KERNEL_FAULT_ALLOC) - kernel_before;
    const long global_points = global_memory_calls() - global_before;
    EXPECT_GT(global_points, 0);
    if (std::string(GetParam().name).find("growing") != std::string::npos) {
        EXPECT_GT(global_points, 1) << "the block should have grown";
    }

    // Counting starts at 1, as n names the nth allocation after arming.
    for (long n = 1; n <= kernel_points; n++) {
        kernel_control_fail_at(KERNEL_FAULT_ALLOC, n);
        // Any address other than null serves as a marker here; it is not read through, only
        // expected to be cleared.
        out = reinterpret_cast<uint8_t *>(&size);
        size = 5;
        EXPECT_EQ(run(&out, &size), RC_NO_MEMORY) << "kernel allocation " << n;
        EXPECT_EQ(out, nullptr);
        // Decoding takes no size out-pointer, so `size` would still hold 5.
        if (!GetParam().decode) {
            EXPECT_EQ(size, 0);
        }
        // Disarmed before the next round, so that each round fails at its own n alone.
        kernel_control_reset_faults();
        // Checked inside the loop as well as in TearDown, so that a leak is reported with the
        // allocation that caused it.
        EXPECT_EQ(kernel_control_live_blocks(), 0) << "kernel allocation " << n;
        EXPECT_EQ(global_memory_live_blocks(), 0) << "kernel allocation " << n;
    }
    for (long n = 1; n <= global_points; n++) {
        global_memory_fail_at(n);
        out = reinterpret_cast<uint8_t *>(&size);
        EXPECT_EQ(run(&out, &size), RC_NO_MEMORY) << "global allocation " << n;
        EXPECT_EQ(out, nullptr);
        // 0 switches the failure off, which is why the loop cannot start there.
        global_memory_fail_at(0);
        EXPECT_EQ(kernel_control_live_blocks(), 0) << "global allocation " << n;
        EXPECT_EQ(global_memory_live_blocks(), 0) << "global allocation " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, OutOfMemory, ::testing::ValuesIn(memory_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
