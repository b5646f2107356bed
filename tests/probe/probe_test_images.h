// Test images for the size probe: text pages and grey renders drawn
// here, and their coded strings (pages from the test data come from
// read_netpbm).
#ifndef KOVA_PROBE_TEST_IMAGES_H
#define KOVA_PROBE_TEST_IMAGES_H

#include "Test_Images.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads `file` of the test data (the fax pages, the grey photograph) into
// *page, or skips the test where scripts/fetch-testdata.sh was not run.
// For a test body only: a skip returns from it.
#define READ_TEST_PAGE_OR_SKIP(file, page)                                              \
    do {                                                                                \
        if (!read_netpbm(std::string(KOVA_TESTDATA_DIR) + "/" + (file), (page)))        \
            GTEST_SKIP() << (file) << " missing: run scripts/fetch-testdata.sh";        \
    } while (0)

int32_t stride_of(int32_t width, int32_t bits);

// A page of lines of pseudo-text at `dpi`, `width` x `height` pixels,
// the same for the same arguments.
test_image render_text_page(int32_t width, int32_t height, int32_t dpi, uint32_t seed);

// A 16-level grey render: a light background with a soft gradient, dark
// text strokes with soft edges, and a disc.
test_image render_grey(int32_t width, int32_t height, uint32_t seed);

// Light text on black in 16 levels: a page of pseudo-text drawn at four
// times `dpi` and averaged down, so that strokes have soft edges, with the
// background level 0 (0 in every plane) and the ink up to level 15.
test_image render_grey_text_on_black(int32_t width, int32_t height, int32_t dpi, uint32_t seed);

// A bi-level page turned a quarter counter-clockwise and scaled to
// `width` x `height` (bilinear, ink where it covers at least half): a
// landscape page made from a portrait one.
test_image turned_and_scaled(const test_image &page, int32_t width, int32_t height);

// A bi-level image of `width` x `height` with ink where `ink(x, y)` says,
// asked once a pixel in raster order (top line first, left to right).
test_image drawn_image(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)> &ink);

// `level` (width x height, 1 white, 0 black) dithered to bi-level by
// error diffusion (Floyd-Steinberg weights); `level` is used up.
test_image error_diffused(std::vector<float> &level, int32_t width, int32_t height);

// The coded string (empty when the codec refused).
bytes encode_image(const test_image &image);

#endif
