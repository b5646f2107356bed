// Arbitrary bytes read as a PBM or PGM file by the tool's own parser (the
// first two bytes kept to a Netpbm signature, so that every input reaches
// the header): a refusal in words, or a whole image that reads back the
// same from the file the tool writes of it.
#include "fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> file = fuzz_file(data, size);
    if (file.size() >= 2) {
        static const char kinds[] = {'1', '2', '4', '5'};
        file[0] = 'P';
        file[1] = static_cast<uint8_t>(kinds[file[1] & 3]);
    }
    image picture;
    std::string error;
    const bool ok = netpbm_read(file, fuzz_max_pixels, picture, error);
    fuzz_check_read(ok, picture, error);
    return 0;
}
