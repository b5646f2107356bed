// The image file formats the tool reads and writes, told apart by their
// first bytes when read and by the name's extension when written.
#ifndef ABIC_TOOL_IMAGE_FILES_H
#define ABIC_TOOL_IMAGE_FILES_H

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

enum image_format { FORMAT_NONE, FORMAT_PBM, FORMAT_PGM, FORMAT_PNG, FORMAT_TIFF };

// Reads a PBM, PGM, PNG or TIFF file, whichever the bytes are. An image of
// more than max_pixels is refused from its header, before its pixels take
// any memory.
bool read_image_file(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                     notices &said, std::string &error);

// The format a name's extension asks for (.pbm .pgm .png .tif .tiff, in
// any case); FORMAT_NONE for any other.
image_format format_of_name(const std::string &path);

// The format of a word ("png", "tiff"); FORMAT_NONE for any other.
image_format format_of_word(const std::string &word);

// ".pbm", ".pgm", ".png" or ".tif".
std::string extension_of(image_format format);

// Whether the format can hold an image of this kind (PBM only bi-level).
bool format_holds(image_format format, bool bilevel);

bool write_image_file(const image &picture, image_format format, std::vector<uint8_t> &bytes,
                      std::string &error);

#endif
