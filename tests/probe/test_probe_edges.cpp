// The probe's edges: arguments it refuses, strings with nothing to go on,
// the width bound, small images, and the decoder's exhaustion message,
// which probing must neither print nor mark as printed.
#include "probe_found_strings.h"
#include "probe_test_images.h"

#include "Abic_Probe.h"
#include "Abic_Probe_Big.h"
#include "Child_Stdout.h"
#include "Qcoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstdio>

namespace {

TEST(ProbeArguments, BadOnesAreRefusedWithoutTouchingTheResult)
{
    const uint8_t two[2] = {0, 0};
    abic_probe_result r;
    EXPECT_EQ(abic_probe(two, 2, 0, nullptr), ABIC_PROBE_BAD_ARGUMENT);
    EXPECT_EQ(abic_probe(nullptr, 2, 0, &r), ABIC_PROBE_BAD_ARGUMENT);
    EXPECT_EQ(abic_probe(two, -1, 0, &r), ABIC_PROBE_BAD_ARGUMENT);
    EXPECT_EQ(abic_probe(two, 2, -1, &r), ABIC_PROBE_BAD_ARGUMENT);
    EXPECT_EQ(abic_probe(two, 2, ABIC_PROBE_MAX_WIDTH + 1, &r), ABIC_PROBE_BAD_ARGUMENT);
    EXPECT_EQ(abic_probe_bounded(two, 2, 0, -1, &r), ABIC_PROBE_BAD_ARGUMENT);
}

TEST(ProbeNothingToGoOn, EmptyAndOneByteStrings)
{
    const uint8_t one[1] = {0x12};
    abic_probe_result r;
    EXPECT_EQ(abic_probe(nullptr, 0, 0, &r), ABIC_PROBE_NOTHING);
    EXPECT_EQ(r.best.width, 0);
    EXPECT_EQ(abic_probe(one, 1, 0, &r), ABIC_PROBE_NOTHING);
    EXPECT_EQ(r.best.width, 0);
}

// A blank image decodes the same at every width: the probe must not claim
// any size for it.
TEST(ProbeNothingToGoOn, BlankPageIsNotClaimed)
{
    test_image blank;
    blank.width = 1728;
    blank.height = 300;
    blank.raster.assign(size_t(stride_of(1728, 1)) * 300, 0);
    const bytes coded = encode_image(blank);
    abic_probe_result r;
    EXPECT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 0, &r), ABIC_PROBE_NOTHING);
}

TEST(ProbeWidthBound, TrueWidthAboveTheBoundIsNotClaimed)
{
    const test_image page = render_text_page(1111, 501, 200, 5);
    const bytes coded = encode_image(page);
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 1000, &r);
    EXPECT_NE(status, ABIC_PROBE_CONFIDENT);
    EXPECT_LE(r.best.width, 1000);
    EXPECT_FALSE(r.best.end_signature);
    // With room for it, the same string is found.
    EXPECT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 1111, &r), ABIC_PROBE_CONFIDENT);
    EXPECT_EQ(r.best.width, 1111);
}

TEST(ProbeDamage, TruncatedStringIsNotConfirmed)
{
    const test_image page = render_text_page(1111, 501, 200, 5);
    bytes coded = encode_image(page);
    coded.resize(coded.size() - 3);
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    EXPECT_NE(status, ABIC_PROBE_CONFIDENT);
    EXPECT_FALSE(r.best.end_signature && r.best.width == 1111 && r.best.height == 501);
}

// A string saved over a longer old file keeps the old file's tail after
// it; a writer padding to a block adds zeros or 0xFF bytes. Padding must be
// counted and the size found; an old file's tail must not make it sure.
struct tail_case {
    const char *name;
    int kind;  // 0: the old file's tail, 1: zero bytes, 2: one 0xFF byte
};

class ProbeTrailingBytes : public ::testing::TestWithParam<tail_case> {};

// A width off the list of common ones, so that the sweep must find it, and
// a height that is no multiple of four, so that the depth is not in doubt.
bytes odd_width_page()
{
    return encode_image(render_text_page(1111, 701, 200, 11));
}

TEST_P(ProbeTrailingBytes, SizeFoundAndTailCounted)
{
    const bytes coded = odd_width_page();
    bytes file = coded;
    if (GetParam().kind == 0) {
        const bytes old = encode_image(render_text_page(1700, 1100, 200, 8));
        ASSERT_GT(old.size(), coded.size());
        file.assign(old.begin(), old.end());
        std::copy(coded.begin(), coded.end(), file.begin());
    } else if (GetParam().kind == 1) {
        file.resize(coded.size() + 16, 0);
    } else {
        file.push_back(0xFF);
    }
    abic_probe_result r;
    const int32_t status = abic_probe(file.data(), int32_t(file.size()), 0, &r);
    // A tail of padding (zeros, 0xFF) is told from the image; any other
    // tail is not told from a string cut short, which also meets the end
    // signature early now and then at a line end, so there the probe must
    // not be sure of any size.
    if (GetParam().kind == 0) {
        EXPECT_NE(status, ABIC_PROBE_CONFIDENT);
        return;
    }
    EXPECT_EQ(status, ABIC_PROBE_CONFIDENT);
    EXPECT_EQ(r.best.width, 1111);
    EXPECT_EQ(r.best.height, 701);
    EXPECT_EQ(r.trailing_bytes, int32_t(file.size() - coded.size()));
}

INSTANTIATE_TEST_SUITE_P(Tails, ProbeTrailingBytes,
                         ::testing::Values(tail_case{"OldFilesTail", 0}, tail_case{"Zeros", 1},
                                           tail_case{"OneFFByte", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProbeTrailingBytes, NoneCountedWhenTheStringEndsTheFile)
{
    const bytes coded = odd_width_page();
    abic_probe_result r;
    ASSERT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 0, &r), ABIC_PROBE_CONFIDENT);
    EXPECT_EQ(r.trailing_bytes, 0);
}

// Small text images: from which size on the probe is sure, and that below
// it it says it is unsure rather than giving a wrong size with confidence.
struct small_case {
    int32_t width, height;
    bool found;  // expected to be found with confidence
};

class SmallImage : public ::testing::TestWithParam<small_case> {};

TEST_P(SmallImage, IsFoundOrHonestlyUnsure)
{
    const small_case &c = GetParam();
    const test_image image = render_text_page(c.width, c.height, 100, 9);
    const bytes coded = encode_image(image);
    abic_probe_result r;
    const int32_t status = abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
    const bool right = r.best.width == c.width && r.best.height == c.height;
    std::printf("%dx%d: %s, best %dx%d%s, confidence %.2f\n", c.width, c.height,
                abic_probe_status_name(status), r.best.width, r.best.height,
                r.best.end_signature ? " (ends on the signature)" : "", r.confidence);
    if (c.found) {
        EXPECT_EQ(status, ABIC_PROBE_CONFIDENT);
        EXPECT_TRUE(right) << r.best.width << "x" << r.best.height;
    }
    if (status == ABIC_PROBE_CONFIDENT) {
        EXPECT_TRUE(right) << "confident but wrong: " << r.best.width << "x" << r.best.height;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallImage,
                         ::testing::Values(small_case{64, 64, false}, small_case{100, 60, false},
                                           small_case{200, 100, false}, small_case{300, 200, false},
                                           small_case{500, 120, false}, small_case{800, 301, true},
                                           small_case{1000, 201, true}),
                         [](const auto &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Probing a string that runs out at nearly every width prints nothing and
// leaves the codec's once-per-process flag as it found it.
TEST(ProbeMessage, NothingPrintedAndFlagLeftAlone)
{
    const test_image page = render_text_page(300, 200, 100, 1);
    const bytes coded = encode_image(page);
    const std::string printed = stdout_of_child([&] {
        abic_probe_result r;
        abic_probe(coded.data(), int32_t(coded.size()), 0, &r);
        if (qcoder_exhaustion_reported())
            std::printf("the exhaustion flag was set\n");
    });
    EXPECT_EQ(printed, "");
}

}  // namespace

namespace {

// Strings no image made, and damaged ones: the probe may guess, but never
// name a wrong size with confidence. Random bytes and strings cut short
// must not be called confident at all; a padded string only at its size.
struct no_image_case {
    const char *name;
    int kind;         // 0 random bytes, 1 blank image, 2 cut short, 3 bytes added
    int32_t amount;   // bytes: random length, cut, or added
};

class NotAnImage : public ::testing::TestWithParam<no_image_case> {};

TEST_P(NotAnImage, IsNeverAWrongSizeWithConfidence)
{
    const no_image_case &c = GetParam();
    std::mt19937 rng(uint32_t(c.amount) * 31u + uint32_t(c.kind));
    bytes file;
    const int32_t width = 1111, height = 303;
    if (c.kind == 0) {
        file.resize(size_t(c.amount));
        for (auto &b : file)
            b = uint8_t(rng());
    } else if (c.kind == 1) {
        test_image blank;
        blank.width = c.amount;
        blank.height = 777;
        blank.raster.assign(size_t(stride_of(blank.width, 1)) * blank.height, 0);
        file = encode_image(blank);
    } else {
        file = encode_image(render_text_page(width, height, 200, 21));
        if (c.kind == 2)
            file.resize(file.size() - size_t(c.amount));
        else
            for (int32_t i = 0; i < c.amount; i++)
                file.push_back(uint8_t(rng()));
    }
    abic_probe_result r;
    const int32_t status = abic_probe(file.data(), int32_t(file.size()), 0, &r);
    if (c.kind == 3 && status == ABIC_PROBE_CONFIDENT) {
        EXPECT_EQ(r.best.width, width);
        EXPECT_EQ(r.best.height, height);
    } else {
        EXPECT_NE(status, ABIC_PROBE_CONFIDENT) << r.best.width << "x" << r.best.height;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, NotAnImage,
    ::testing::Values(no_image_case{"random_2", 0, 2}, no_image_case{"random_300", 0, 300},
                      no_image_case{"random_5000", 0, 5000}, no_image_case{"random_60000", 0, 60000},
                      no_image_case{"blank_1728", 1, 1728}, no_image_case{"blank_3001", 1, 3001},
                      no_image_case{"cut_1", 2, 1}, no_image_case{"cut_2", 2, 2}, no_image_case{"cut_3", 2, 3},
                      no_image_case{"cut_100", 2, 100}, no_image_case{"cut_1000", 2, 1000},
                      no_image_case{"added_1", 3, 1}, no_image_case{"added_7", 3, 7},
                      no_image_case{"added_100", 3, 100}, no_image_case{"added_5000", 3, 5000}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Chance signatures: the end signature tests some sixteen bits, and a wrong
// width that meets it must still not be called confident. Both strings
// were once answered confidently with a wrong size.
TEST(ProbeChanceSignature, RandomBytesEndingOnItAreOnlyAGuess)
{
    abic_probe_result r;
    const int32_t status =
        abic_probe(probe_found::random_112, int32_t(sizeof probe_found::random_112), 0, &r);
    EXPECT_NE(status, ABIC_PROBE_CONFIDENT) << r.best.width << "x" << r.best.height;
}

// Decoding a run of zeros, a wrong width's code register runs down to 0,
// so it meets the signature deep in zero padding, on the last byte too.
TEST(ProbeChanceSignature, SignatureDeepInZeroPaddingIsNoEnd)
{
    bytes file(probe_found::photo_126x106, probe_found::photo_126x106 + sizeof probe_found::photo_126x106);
    file.resize(file.size() + size_t(probe_found::photo_zeros), 0);
    abic_probe_result r;
    const int32_t status = abic_probe(file.data(), int32_t(file.size()), 0, &r);
    if (status == ABIC_PROBE_CONFIDENT) {
        EXPECT_EQ(r.best.width, probe_found::photo_width);
        EXPECT_EQ(r.best.height, probe_found::photo_height);
        EXPECT_EQ(r.trailing_bytes, probe_found::photo_zeros);
    }
}

}  // namespace

namespace {

// A tighter work bound answers sooner; a page at an odd width is still
// found on a tenth of the default work, and no bound, however small, makes
// a wrong size confident.
TEST(ProbeWorkBound, SmallerBoundsStillFindAPageOrStayUnsure)
{
    const test_image page = render_text_page(1111, 701, 200, 11);
    const bytes coded = encode_image(page);
    for (int64_t work : {int64_t{1}, int64_t{1000}, int64_t{100000}, int64_t{10000000}}) {
        abic_probe_result r;
        const int32_t status = abic_probe_bounded(coded.data(), int32_t(coded.size()), 0, work, &r);
        if (status == ABIC_PROBE_CONFIDENT) {
            EXPECT_EQ(r.best.width, 1111) << work;
            EXPECT_EQ(r.best.height, 701) << work;
        }
        if (work == 10000000) {
            EXPECT_EQ(status, ABIC_PROBE_CONFIDENT);
        }
    }
}

// Random bytes near 1 MB, where the call's other work leaves the deep pass
// none: the near-miss pass over the widths the 64-byte round cut still
// kept its 1024-byte scores for the deep pass, in a table never made for
// it, and wrote past its end (a crash). About 8 s on a core.
TEST(ProbeWorkBound, BigStringWithNoWorkForItsDeepPass)
{
    std::mt19937 rng(5);
    bytes noise(960 * 1024);
    for (auto &b : noise)
        b = uint8_t(rng());
    const int32_t size = int32_t(noise.size());
    const int64_t before = 120000000 + 400 * int64_t{size}  // the call's own bound and its extras
                           + abic_probe_big::extra_work(size, INT64_MAX) + abic_probe_big::again_work(size, INT64_MAX);
    ASSERT_EQ(abic_probe_big::deep_work(size, before, INT64_MAX), 0) << "the deep pass has work here now";
    abic_probe_result r;
    EXPECT_EQ(abic_probe(noise.data(), size, 0, &r), ABIC_PROBE_UNSURE);
}

}  // namespace

namespace {

// Text at 150 dpi has a line pitch of 25, which divides a quarter of 1200
// lines: a line of text begins at every quarter boundary, and the page
// breaks there as four planes would. It was called four planes of 300
// lines with confidence.
TEST(ProbeDepth, TextWhosePitchDividesAQuarterIsNotFourPlanes)
{
    // width, height, dpi, seed: at 400 and 800 lines the merged levels do
    // not say page either (only a little rougher than planes'), and the text
    // was called four planes of 100 or 200 lines with confidence; at 240 dpi
    // and 800 lines the boundaries cut lines of text in the middle.
    const int32_t pages[][4] = {{640, 1200, 150, 7}, {1111, 1200, 150, 7}, {1111, 400, 150, 7},
                                {517, 400, 150, 7},  {1111, 800, 150, 7},  {1111, 800, 300, 7},
                                {517, 800, 240, 111}};
    for (const auto &p : pages) {
        const test_image page = render_text_page(p[0], p[1], p[2], uint32_t(p[3]));
        const bytes coded = encode_image(page);
        abic_probe_result r;
        if (abic_probe(coded.data(), int32_t(coded.size()), 0, &r) == ABIC_PROBE_CONFIDENT) {
            EXPECT_EQ(r.best.depth, 1) << p[0] << "x" << p[1] << " at " << p[2];
            EXPECT_EQ(r.best.height, p[1]) << p[0] << "x" << p[1] << " at " << p[2];
        }
    }
}

// Light text on black in 16 levels (soft edges, background 0 in every
// plane): the boundaries flow as on a page, and the text's lines line up
// moved nearly as well as in place, so no single view said planes and it
// was answered as its planes stacked at depth 1, unsure.
TEST(ProbeDepth, LightTextOnBlackIsFourPlanes)
{
    for (int32_t dpi : {100, 141, 200}) {
        const bytes coded = encode_image(render_grey_text_on_black(517, 400, dpi, 5));
        abic_probe_result r;
        EXPECT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 0, &r), ABIC_PROBE_CONFIDENT) << dpi;
        EXPECT_EQ(r.best.width, 517) << dpi;
        EXPECT_EQ(r.best.height, 400) << dpi;
        EXPECT_EQ(r.best.depth, 4) << dpi;
    }
}

// A page with little on it: a mark in the first quarter and a word whose
// strokes a quarter boundary cuts (lines 292 to 308 of 400). Too few pixels
// change for the boundaries, edges or levels to say anything, but marks
// that go on across a boundary while the quarters do not line up are a
// page's: it was a right size answered "depth not told", unsure.
TEST(ProbeDepth, MarksAcrossAQuarterBoundaryAreAPage)
{
    test_image page;
    page.width = 517;
    page.height = 400;
    const int32_t stride = stride_of(page.width, 1);
    page.raster.assign(size_t(stride) * page.height, 0);
    auto fill = [&](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        for (int32_t y = y0; y < y0 + h; y++)
            for (int32_t x = x0; x < x0 + w; x++)
                page.raster[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
    };
    fill(60, 40, 4, 12);
    const int32_t stroke[][2] = {{120, 3}, {128, 2}, {134, 4}, {144, 3}, {150, 2}, {160, 4}, {168, 3}, {178, 2}};
    for (const auto &s : stroke)
        fill(s[0], 292, s[1], 17);
    fill(120, 292, 12, 2);
    fill(144, 292, 12, 2);
    const bytes coded = encode_image(page);
    abic_probe_result r;
    EXPECT_EQ(abic_probe(coded.data(), int32_t(coded.size()), 0, &r), ABIC_PROBE_CONFIDENT);
    EXPECT_EQ(r.best.width, 517);
    EXPECT_EQ(r.best.height, 400);
    EXPECT_EQ(r.best.depth, 1);
    EXPECT_TRUE(r.depth_known);
}

}  // namespace
