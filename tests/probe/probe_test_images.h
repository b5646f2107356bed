// Test images for the size probe: pages read from the test data, text
// pages and grey renders drawn here, and their coded strings.
#ifndef KOVA_PROBE_TEST_IMAGES_H
#define KOVA_PROBE_TEST_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// A raster at align 4: bi-level (bits 1) or grey (bits 4).
struct test_image {
    int32_t width = 0, height = 0, bits = 1;
    bytes raster;
};

int32_t stride_of(int32_t width, int32_t bits);

// A PBM (P4) or PGM (P5, scaled to 16 levels); false when missing.
bool read_netpbm(const std::string &path, test_image *out);

// A page of lines of pseudo-text at `dpi`, `width` x `height` pixels,
// the same for the same arguments.
test_image render_text_page(int32_t width, int32_t height, int32_t dpi, uint32_t seed);

// A 16-level grey render: a light background with a soft gradient, dark
// text strokes with soft edges, and a disc.
test_image render_grey(int32_t width, int32_t height, uint32_t seed);

// The coded string (empty when the codec refused).
bytes encode_image(const test_image &image);

#endif
