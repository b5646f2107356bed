/*
 * Routes images to the code for their format. Reading goes by content, asking each format in turn
 * whether it recognises the leading bytes, while writing goes by an image_format value that a word
 * or a path's extension can supply. Errors travel back as text in the caller's string.
 */
#include "Image_Files.h"

#include "Netpbm_Format.h"
#include "Png_Format.h"
#include "Tiff_Format.h"

#include <cctype>

bool read_image_file(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                     notices &said, std::string &error)
{
    if (netpbm_recognised(bytes))
        return netpbm_read(bytes, max_pixels, picture, error);
    if (png_recognised(bytes))
        return png_read_image(bytes, max_pixels, picture, said, error);
    if (tiff_recognised(bytes))
        return tiff_read_image(bytes, max_pixels, picture, said, error);
    error = bytes.empty() ? "the file is empty" : "not a PBM, PGM, PNG or TIFF file";
    return false;
}

image_format format_of_word(const std::string &word)
{
    std::string lower;
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // non-ASCII char may have.
    for (char c : word)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "pbm")
        return FORMAT_PBM;
    if (lower == "pgm")
        return FORMAT_PGM;
    if (lower == "png")
        return FORMAT_PNG;
    if (lower == "tif" || lower == "tiff")
        return FORMAT_TIFF;
    return FORMAT_NONE;
}

image_format format_of_name(const std::string &path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "scans.v2/page" has no extension, while
    // "scans.v2/page.PNG" gives "PNG".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FORMAT_NONE;
    return format_of_word(path.substr(dot + 1));
}

std::string extension_of(image_format format)
{
    switch (format) {
    case FORMAT_PBM: return ".pbm";
    case FORMAT_PGM: return ".pgm";
    case FORMAT_PNG: return ".png";
    case FORMAT_TIFF: return ".tif";
    default: return "";
    }
}

bool format_holds(image_format format, bool bilevel)
{
    return format != FORMAT_NONE && (bilevel || format != FORMAT_PBM);
}

bool write_image_file(const image &picture, image_format format, std::vector<uint8_t> &bytes,
                      std::string &error)
{
    switch (format) {
    case FORMAT_PBM:
    case FORMAT_PGM:
        // The format, not the picture, picks the variant: a bi-level image sent to PGM is written
        // as P5 with maxval 1.
        bytes = netpbm_write(picture, format == FORMAT_PBM);
        return true;
    case FORMAT_PNG:
        return png_write_image(picture, bytes, error);
    case FORMAT_TIFF:
        return tiff_write_image(picture, bytes, error);
    default:
        error = "no output format";
        return false;
    }
}
