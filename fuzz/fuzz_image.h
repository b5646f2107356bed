// What the fuzz targets of the tool's image readers check: a file's bytes
// in, and either a refusal in words or a whole image out, one that the
// writers can hold and that reads back the same.
#ifndef KOVA_FUZZ_IMAGE_H
#define KOVA_FUZZ_IMAGE_H

#include "Image.h"
#include "Netpbm_Format.h"
#include "fuzz_input.h"

#include <cstdint>
#include <string>
#include <vector>

// The pixel limit under the fuzzer: a 256 x 256 page, larger than every
// seed and enough for many strips and tiles, small enough that one input
// stays within a few milliseconds (at 2^20 a colour TIFF took 150 ms).
constexpr int64_t fuzz_max_pixels = int64_t{1} << 16;

// The file in a block of its own exact size, so that a read past its end
// is an overrun the sanitizer sees.
inline std::vector<uint8_t> fuzz_file(const uint8_t *data, size_t size)
{
    return std::vector<uint8_t>(data, data + size);
}

inline bool fuzz_same_image(const image &a, const image &b)
{
    return a.width == b.width && a.height == b.height && a.maxval == b.maxval &&
           a.samples == b.samples;
}

// A read's result: a refusal says why; an image is whole, within the
// limit, every sample within its maxval, and comes back unchanged from
// the raw PBM or PGM the tool writes.
inline void fuzz_check_read(bool ok, const image &picture, const std::string &error)
{
    if (!ok) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(picture.width >= 1 && picture.height >= 1);
    FUZZ_CHECK(int64_t{picture.width} * picture.height <= fuzz_max_pixels);
    FUZZ_CHECK(picture.samples.size() == size_t(picture.width) * size_t(picture.height));
    FUZZ_CHECK(picture.maxval >= 1 && picture.maxval <= 65535);
    for (uint16_t v : picture.samples)
        FUZZ_CHECK(v <= picture.maxval);

    const std::vector<uint8_t> written = netpbm_write(picture, picture.bilevel());
    image back;
    std::string why;
    FUZZ_CHECK(netpbm_read(written, fuzz_max_pixels, back, why));
    FUZZ_CHECK(fuzz_same_image(back, picture));
}

#endif
