// Times the codec's two entry points on the CCITT pages and the grey
// photograph, the same source built twice: natively and to WebAssembly (run
// under node), so that scripts/bench-web.sh can set the two side by side.
//
//   abic_web_bench TESTDATA_DIR [REPS]
//
// Prints one line per image and one for the eight pages together:
//   row NAME MPIXELS ENCODE_MPIXEL_PER_S DECODE_MPIXEL_PER_S
// each the median of REPS samples (default 7) of at least 20 ms.
#include "Bench_Images.h"
#include "Kova_ABIC.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The encoder and the decoder get this same row alignment, so both directions work on rasters of
// one layout.
constexpr int32_t align = 4;

// Frees a block the codec allocated: the handle is looked up from the pointer and unlocked before
// it is freed. The timed calls run it too, so its cost is part of both rates.
void release(uint8_t *block)
{
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// Returns the median time of one call of f over reps samples, each a batch of calls timed together
// so that clock resolution matters little. reps must be at least 1, or there is no sample to pick;
// main sees to that.
template <typename F>
double seconds_per_call(F &&f, int reps)
{
    using clock = std::chrono::steady_clock;
    auto time = [&](int calls) {
        const auto start = clock::now();
        for (int i = 0; i < calls; i++)
            f();
        return std::chrono::duration<double>(clock::now() - start).count();
    };
    // This trial call only sizes the batches and is not a sample. The floor keeps the division
    // below finite when the clock shows no time passing, and caps a batch at about 200000 calls.
    const double once = std::max(time(1), 1e-7);
    // A call of 5 ms gives batches of 4; one of 30 ms gives 0, raised to 1.
    const int calls = std::max(1, int(0.020 / once));
    std::vector<double> samples;
    for (int r = 0; r < reps; r++)
        samples.push_back(time(calls) / calls);
    std::sort(samples.begin(), samples.end());
    // With an even count this is the upper of the two middle samples: of 4, the third smallest.
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TESTDATA_DIR [REPS]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Text that is not a number reads as 0 and so becomes one sample.
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<bench_image> images;
    for (int i = 1; i <= 8; i++) {
        bench_image page;
        const std::string name = "ccitt" + std::to_string(i);
        if (!bench_read_pbm(dir + "/" + name + ".pbm", name, &page)) {
            std::fprintf(stderr, "%s/%s.pbm missing\n", dir.c_str(), name.c_str());
            return 1;
        }
        page.ccitt = true;
        images.push_back(std::move(page));
    }
    bench_image photo;
    if (!bench_read_pgm16(dir + "/sandra.pgm", "sandra16", &photo)) {
        std::fprintf(stderr, "%s/sandra.pgm missing\n", dir.c_str());
        return 1;
    }
    images.push_back(std::move(photo));

    double set_pixels = 0, set_encode = 0, set_decode = 0;
    for (const bench_image &image : images) {
        const bool bilevel = image.bits == 1;
        uint8_t *coded = nullptr;
        int32_t size = 0;
        // Untimed: it yields the string that the decode timing reads, and a failure here ends the
        // run.
        if (Kova_EncodeABIC(image.raster.data(), align, image.width, image.height, &coded, &size,
                            bilevel) != RC_OK) {
            std::fprintf(stderr, "%s: encode failed\n", image.name.c_str());
            return 1;
        }
        const std::vector<uint8_t> code(coded, coded + size);
        release(coded);
        const double encode = seconds_per_call(
            [&] {
                uint8_t *c = nullptr;
                int32_t n = 0;
                if (Kova_EncodeABIC(image.raster.data(), align, image.width, image.height, &c, &n,
                                    bilevel) == RC_OK)
                    release(c);
            },
            reps);
        const double decode = seconds_per_call(
            [&] {
                uint8_t *r = nullptr;
                if (Kova_DecodeABIC(code.data(), int32_t(code.size()), &r, align, image.width,
                                    image.height, bilevel) == RC_OK)
                    release(r);
            },
            reps);
        const double mpixels = double(image.width) * image.height / 1e6;
        std::printf("row %s %.3f %.2f %.2f\n", image.name.c_str(), mpixels, mpixels / encode,
                    mpixels / decode);
        // Times are summed, not rates averaged: two pages of 4 Mpixel taking 1 s and 3 s give 8 /
        // 4 = 2 Mpixel/s, not the 2.67 of averaged rates.
        if (image.ccitt) {
            set_pixels += mpixels;
            set_encode += encode;
            set_decode += decode;
        }
    }
    std::printf("row ccitt1-8 %.3f %.2f %.2f\n", set_pixels, set_pixels / set_encode,
                set_pixels / set_decode);
    return 0;
}
