// Two builds of the fast encoder and decoder in one process, called in
// turn (A B, B A, ...) on the eight CCITT pages and the grey photograph:
// each side's fastest call kept, B's speed over A's printed. Machine load
// then hits both sides alike, which two programs run one after the other
// cannot promise. Built by scripts/bench_ab.sh, which compiles the two
// builds' sources with their entry points renamed (enc_A, dec_A, enc_B,
// dec_B); not part of the CMake build. The two sides must give the same
// bytes and pixels, or it stops.
//
//   bench_ab TESTDATA_DIR [ROUNDS] [NAME_PREFIX]
#include "Abic_Codec.h"
#include "Abic_Fast.h"
#include "Bench_Images.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "Kova_Global_Memory.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int32_t enc_A(Abic_Encoder *, const uint8_t *, const uint8_t *, const uint8_t *);
int32_t enc_B(Abic_Encoder *, const uint8_t *, const uint8_t *, const uint8_t *);
void dec_A(const uint8_t *, int32_t, uint8_t *, int32_t, int32_t, int32_t, abic_line_order,
           int32_t);
void dec_B(const uint8_t *, int32_t, uint8_t *, int32_t, int32_t, int32_t, abic_line_order,
           int32_t);

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string dir = argc > 1 ? argv[1] : "testdata";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const std::string only = argc > 3 ? argv[3] : "";
    std::vector<bench_image> images;
    for (int i = 1; i <= 8; i++) {
        bench_image image;
        const std::string name = "ccitt" + std::to_string(i);
        if (bench_read_pbm(dir + "/" + name + ".pbm", name, &image))
            images.push_back(image);
    }
    bench_image grey;
    if (bench_read_pgm16(dir + "/sandra.pgm", "sandra16", &grey))
        images.push_back(grey);
    if (images.empty()) {
        std::fprintf(stderr, "bench_ab: no images in %s\n", dir.c_str());
        return 1;
    }

    const int32_t align = 4;
    double set[2][2] = {{0, 0}, {0, 0}};  // [side][encode, decode] seconds
    int set_pages = 0;
    std::printf("Mpixel/s, fastest of %d calls each, A and B in turn\n", rounds);
    std::printf("%-9s %8s %8s %6s %8s %8s %6s\n", "image", "A-enc", "B-enc", "enc", "A-dec",
                "B-dec", "dec");
    for (const bench_image &image : images) {
        if (image.name.compare(0, only.size(), only) != 0)
            continue;
        const int32_t rows = image.bits == 1 ? image.height : 4 * image.height;
        const int32_t size = rows * abic_stride(align, image.width, 1);
        std::vector<uint8_t> planes;
        const uint8_t *lines = image.raster.data();
        if (image.bits == 4) {
            planes.resize(size_t(size));
            abic_split_planes(lines, planes.data(), align, image.width, image.height);
            lines = planes.data();
        }
        // One block with room to spare for every encode, so that no call
        // grows it; the decode's block is zeroed outside the timing.
        const int32_t room = size + 65536;
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(room));
        auto *block = handle ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
        if (!block)
            return 1;
        const abic_line_order order =
            image.bits == 1 ? abic_line_order::stacked : abic_line_order::interleaved;
        std::vector<uint8_t> code[2], pixels[2];
        for (int side = 0; side < 2; side++) {
            int32_t coded_size = room;
            if (abic_encode_raster(&coded_size, align, lines, image.width, rows, &block,
                                   side ? enc_B : enc_A) != RC_OK)
                return 1;
            code[side].assign(block, block + coded_size);
            pixels[side].assign(size_t(size), 0);
            (side ? dec_B : dec_A)(code[0].data(), int32_t(code[0].size()), pixels[side].data(),
                                   align, image.width, rows, order, image.height);
        }
        if (code[0] != code[1] || pixels[0] != pixels[1]) {
            std::fprintf(stderr, "bench_ab: %s: A and B differ\n", image.name.c_str());
            return 1;
        }
        const std::vector<uint8_t> &coded = code[0];
        std::vector<uint8_t> out(static_cast<size_t>(size));
        double best[2][2] = {{1e9, 1e9}, {1e9, 1e9}};
        for (int r = 0; r < rounds; r++)
            for (int k = 0; k < 2; k++) {
                const int side = (r & 1) ? 1 - k : k;
                int32_t coded_size = room;
                auto start = clock_type::now();
                abic_encode_raster(&coded_size, align, lines, image.width, rows, &block,
                                   side ? enc_B : enc_A);
                best[side][0] = std::min(best[side][0], seconds_since(start));
                std::fill(out.begin(), out.end(), 0);
                start = clock_type::now();
                (side ? dec_B : dec_A)(coded.data(), int32_t(coded.size()), out.data(), align,
                                       image.width, rows, order, image.height);
                best[side][1] = std::min(best[side][1], seconds_since(start));
            }
        GlobalUnlock(handle);
        GlobalFree(handle);
        const double mpixels = double(image.width) * image.height / 1e6;
        std::printf("%-9s %8.1f %8.1f %6.3f %8.1f %8.1f %6.3f\n", image.name.c_str(),
                    mpixels / best[0][0], mpixels / best[1][0], best[0][0] / best[1][0],
                    mpixels / best[0][1], mpixels / best[1][1], best[0][1] / best[1][1]);
        if (image.bits == 1) {
            set_pages++;
            for (int side = 0; side < 2; side++)
                for (int way = 0; way < 2; way++)
                    set[side][way] += best[side][way];
        }
    }
    if (set_pages == 8) {
        const double mpixels = 8 * 1728.0 * 2376 / 1e6;
        std::printf("%-9s %8.1f %8.1f %6.3f %8.1f %8.1f %6.3f\n", "ccitt1-8", mpixels / set[0][0],
                    mpixels / set[1][0], set[0][0] / set[1][0], mpixels / set[0][1],
                    mpixels / set[1][1], set[0][1] / set[1][1]);
    }
    return 0;
}
