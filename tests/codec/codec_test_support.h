// Helpers shared by the codec tests: rasters, result blocks and a child
// process for what a test must observe on standard output.
#ifndef KOVA_CODEC_TEST_SUPPORT_H
#define KOVA_CODEC_TEST_SUPPORT_H

#include "Kova_ABIC.h"
#include "Kova_Global_Memory_Control.h"
#include "Kova_Kernel_Control.h"
#include "Child_Stdout.h"
#include "Test_Images.h"
#include "codec_rasters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Fails the test when kernel blocks or global blocks outlive a call.
class NoLeaks : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_blocks_ = kernel_control_live_blocks();
        global_blocks_ = global_memory_live_blocks();
    }
    void TearDown() override
    {
        kernel_control_reset_faults();
        global_memory_fail_at(0);
        EXPECT_EQ(kernel_control_live_blocks(), kernel_blocks_);
        EXPECT_EQ(global_memory_live_blocks(), global_blocks_);
    }

private:
    int kernel_blocks_ = 0;
    int global_blocks_ = 0;
};

#endif
