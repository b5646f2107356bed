// PBM and PGM, plain and raw: P1, P4, P2 and P5 with 8- or 16-bit samples,
// comments anywhere in the header. Only the first image of a file is read.
#ifndef ABIC_TOOL_NETPBM_FORMAT_H
#define ABIC_TOOL_NETPBM_FORMAT_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

// True when the bytes start like a PBM or PGM file.
bool netpbm_recognised(const std::vector<uint8_t> &bytes);

// Reads the first image, of at most max_pixels. On failure returns false
// with the cause in words.
bool netpbm_read(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                 std::string &error);

// Writes a raw PBM (P4) of a bi-level image, or a raw PGM (P5) otherwise,
// keeping the image's maxval.
std::vector<uint8_t> netpbm_write(const image &picture, bool as_pbm);

#endif
