// TIFF through libtiff: bi-level and grey images in any compression libtiff
// reads. Written bi-level as CCITT Group 4, grey as 8-bit grey.
#ifndef ABIC_TOOL_TIFF_FORMAT_H
#define ABIC_TOOL_TIFF_FORMAT_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

bool tiff_recognised(const std::vector<uint8_t> &bytes);

// Reads the first page. Colour and palette pages, which libtiff can only
// hand over as colour, are turned into grey with a notice.
bool tiff_read_image(const std::vector<uint8_t> &bytes, image &picture, notices &said,
                     std::string &error);

bool tiff_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error);

#endif
