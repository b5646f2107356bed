// The images the benchmark codes: the CCITT pages, synthetic pages made
// here deterministically, and a 16-level grey photograph.
#ifndef KOVA_BENCH_IMAGES_H
#define KOVA_BENCH_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// One image in the two layouts the codecs want: `raster` with lines at
// align 4 for ours (grey pixels 4 bits, even column high), `packed` for the
// peers: bi-level lines of ceil(width / 8) bytes, grey pixels one byte
// each, as JBIG-KIT splits and merges them. A set bit is black.
struct bench_image {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 1;  // 1 or 4
    bool ccitt = false;  // one of the eight pages that form the set
    bytes raster;
    bytes packed;
};

int32_t bench_stride(int32_t width, int32_t bits, int32_t align);
int32_t bench_packed_stride(int32_t width, int32_t bits);

// A page as a raw PBM (P4) or a grey photograph as a raw PGM (P5, scaled
// to 16 levels). False when the file is missing or not of that kind.
bool bench_read_pbm(const std::string &path, const std::string &name, bench_image *out);
bool bench_read_pgm16(const std::string &path, const std::string &name, bench_image *out);

// Synthetic bi-level pages: all white, coin-flip noise, and text set in a
// 5 x 7 pixel font scaled up to print size at 300 dpi.
bench_image bench_white_page(int32_t width, int32_t height);
bench_image bench_noise_page(int32_t width, int32_t height, uint32_t seed);
// `scale` pixels to a font pixel: 4 is about 10 point type at 300 dpi.
bench_image bench_text_page(int32_t width, int32_t height, uint32_t seed, int scale = 4);

// The images a profile-guided build is trained on (Bench_Train.cpp), none
// of them one the benchmark measures.
std::vector<bench_image> bench_training_images();

#endif
