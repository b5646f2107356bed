/*
 * Encodes an image, probes the coded string and compares the answer with the image, turning any
 * mismatch into a readable test failure.
 */
#include "probe_found.h"

#include "Abic_Probe.h"
#include "probe_test_images.h"

::testing::AssertionResult found_confidently(const test_image &image)
{
    const bytes coded = encode_image(image);
    // Reported apart, so that an encoding failure is not taken for a wrong answer of the probe.
    if (coded.empty())
        return ::testing::AssertionFailure() << "the codec refused the image";
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    // A right size and depth still fail unless the status is confident.
    if (r.best.width == image.width && r.best.height == image.height && r.best.depth == image.bits &&
        status == ABIC_PROBE_CONFIDENT)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << image.width << "x" << image.height << "x" << image.bits
                                         << " answered " << r.best.width << "x" << r.best.height << "x"
                                         << r.best.depth << ", " << abic_probe_status_name(status);
}
