// The probe's second chance, when no width the sweep kept ends on the end
// signature. A page of small type at 100 dpi (a pixel a glyph cell) whose
// first line of ink is a line of text: over the sweep's short prefixes its
// true width ranks among thousands of wrong ones (the first line costs
// much before the lines below pay it back), and none of the sweep's
// finalists ends on the signature. The rescue finds the width from the
// white run of the shared decode that the true width's first misread
// pixel falls in, ranks those widths on longer prefixes, and the end
// signature confirms it.
#include "probe_test_images.h"

#include "Abic_Probe.h"

#include <gtest/gtest.h>

namespace {

TEST(Rescue, FindsAPageTheSweepRanksLow)
{
    const test_image page = render_text_page(2738, 1658, 100, 2);
    const bytes coded = encode_image(page);
    ASSERT_FALSE(coded.empty());
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    EXPECT_EQ(r.best.width, page.width);
    EXPECT_EQ(r.best.height, page.height);
    EXPECT_EQ(r.best.depth, 1);
    EXPECT_TRUE(r.best.end_signature);
    EXPECT_EQ(status, ABIC_PROBE_CONFIDENT) << abic_probe_status_name(status);
}

}  // namespace
