/*
 * Parses a raw Netpbm header, then packs the pixels into a zeroed raster whose lines fill whole
 * 32-bit words.
 */
#include "Test_Images.h"

#include <fstream>

bool read_netpbm(const std::string &path, test_image *out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 1;
    if (!(in >> magic >> out->width >> out->height))
        return false;
    if (magic == "P5" && !(in >> maxval))
        return false;
    if ((magic != "P4" && magic != "P5") || maxval < 1 || maxval > 255 || out->width < 1 ||
        out->height < 1)
        return false;
    in.get();
    out->bits = magic == "P4" ? 1 : 4;
    // Width 37 at 1 bit gives (37 + 31) / 32 = 2 words, so 8 bytes a line.
    const size_t stride = 4 * ((size_t(out->width) * out->bits + 31) / 32);
    out->raster.assign(stride * size_t(out->height), 0);
    for (int32_t r = 0; r < out->height; r++) {
        uint8_t *line = &out->raster[size_t(r) * stride];
        if (out->bits == 1) {
            if (!in.read(reinterpret_cast<char *>(line), (out->width + 7) / 8))
                return false;
            // Width 37 leaves 5 pixels in the last byte, and the mask 0xF8 clears the other 3
            // bits.
            if (out->width % 8)  // the padding bits of the last byte
                line[out->width / 8] &= uint8_t(0xFF << (8 - out->width % 8));
            continue;
        }
        for (int32_t x = 0; x < out->width; x++) {
            const int v = in.get();
            if (v < 0)
                return false;
            // At maxval 255, 128 becomes 8 and 255 becomes 15; even columns take the high nibble.
            const int level = v * 16 / (maxval + 1);
            line[x / 2] |= uint8_t(x & 1 ? level : level << 4);
        }
    }
    return true;
}
