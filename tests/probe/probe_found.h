// One check shared by the tests of the probe's passes: an image, coded,
// is found at its own size and depth with confidence.
#ifndef KOVA_PROBE_FOUND_H
#define KOVA_PROBE_FOUND_H

#include "Test_Images.h"

#include <gtest/gtest.h>

// Codes `image` and probes the string; fails with the probe's answer
// spelled out when it is not `image`'s size and depth, called confident.
::testing::AssertionResult found_confidently(const test_image &image);

#endif
