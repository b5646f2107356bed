// Arbitrary bytes read as a TIFF file through libtiff as the tool reads
// it: a refusal in words, or a whole image. Bi-level and 8-bit images,
// which a TIFF of the tool's holds exactly, must also read back the same
// from it.
#include "Tiff_Format.h"
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<uint8_t> file = fuzz_file(data, size);
    image picture;
    notices said;
    std::string error;
    const bool ok = tiff_read_image(file, fuzz_max_pixels, picture, said, error);
    fuzz_check_read(ok, picture, error);
    if (ok && (picture.bilevel() || picture.maxval == 255)) {
        std::vector<uint8_t> written;
        FUZZ_CHECK(tiff_write_image(picture, written, error));
        image back;
        FUZZ_CHECK(tiff_read_image(written, fuzz_max_pixels, back, said, error));
        FUZZ_CHECK(fuzz_same_image(back, picture));
    }
    return 0;
}
