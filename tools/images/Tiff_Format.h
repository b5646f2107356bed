// TIFF through libtiff: bi-level and grey images in any compression libtiff
// reads. Written bi-level as CCITT Group 4, grey as 8-bit grey.
#ifndef ABIC_TOOL_TIFF_FORMAT_H
#define ABIC_TOOL_TIFF_FORMAT_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

bool tiff_recognised(const std::vector<uint8_t> &bytes);

// Reads the first page, of at most max_pixels. Colour and palette pages,
// which libtiff can only hand over as colour, are turned into grey with a
// notice. A directory that claims more pixels, pixels of more than 8 bytes,
// or strips or tiles larger than that makes, is refused before the page
// takes any memory; no single block of libtiff's may be larger either.
bool tiff_read_image(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                     notices &said, std::string &error);

bool tiff_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error);

#endif
