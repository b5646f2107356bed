// PNG through libpng. A 1-bit grey image or one with a palette of at most
// two colours reads as bi-level; every other image reads as grey.
#ifndef ABIC_TOOL_PNG_FORMAT_H
#define ABIC_TOOL_PNG_FORMAT_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

bool png_recognised(const std::vector<uint8_t> &bytes);

// Reads the image, of at most max_pixels. Colour, palettes of more than two
// colours and transparency (laid over white) are turned into grey, with a
// notice. A header that claims more pixels, or more than the compressed
// data can inflate to, is refused before any row buffer is allocated.
bool png_read_image(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                    notices &said, std::string &error);

// A bi-level image as 1-bit grey, any other as 8-bit grey (value v of
// maxval m as the nearest of 255 v / m, so 17 v for 16 levels).
bool png_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error);

#endif
