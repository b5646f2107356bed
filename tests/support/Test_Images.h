// Images for tests: the test pages read from their Netpbm files.
#ifndef KOVA_TEST_IMAGES_H
#define KOVA_TEST_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// A packed raster at align 4, padding 0: bi-level (bits 1) or grey (bits 4).
struct test_image {
    int32_t width = 0, height = 0, bits = 1;
    bytes raster;
};

// Reads a raw PBM (P4), or a raw 8-bit PGM (P5) scaled to 16 levels;
// false when the file is missing or not of that form.
bool read_netpbm(const std::string &path, test_image *out);

#endif
