// The images a profile-guided build is trained on: none of them is one the
// benchmark measures. Made here from fixed seeds, so that a training run is
// the same on every machine. They stand for what the module codes in use:
// typed and printed letters at fax (200 dpi) and office scanner (300 dpi)
// resolution, a form of ruled boxes with small print, a scanned photograph
// printed as an ordered halftone, and 16-level grey renders of a smooth
// scene with shapes and a little sensor noise.
#include "Bench_Images.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr int32_t align = 4;

void set_black(bench_image *image, int32_t x, int32_t y)
{
    image->packed[size_t(y) * bench_packed_stride(image->width, 1) + size_t(x >> 3)] |=
        uint8_t(0x80 >> (x & 7));
}

void fill_raster(bench_image *image)
{
    const int32_t stride = bench_stride(image->width, image->bits, align);
    const int32_t packed = bench_packed_stride(image->width, image->bits);
    image->raster.assign(size_t(stride) * image->height, 0);
    if (image->bits == 1) {
        for (int32_t r = 0; r < image->height; r++)
            std::copy_n(&image->packed[size_t(r) * packed], packed,
                        &image->raster[size_t(r) * stride]);
        return;
    }
    for (int32_t y = 0; y < image->height; y++)
        for (int32_t x = 0; x < image->width; x++) {
            const int v = image->packed[size_t(y) * image->width + x];
            image->raster[size_t(y) * stride + size_t(x >> 1)] |= uint8_t((x & 1) ? v : v << 4);
        }
}

// Ruled boxes, a text page's small print laid over them.
bench_image form_page(int32_t width, int32_t height, uint32_t seed)
{
    bench_image image = bench_text_page(width, height, seed, 2);
    image.name = "form";
    std::mt19937 rng(seed);
    for (int32_t y = 150; y < height - 150; y += 90 + int32_t(rng() % 60))
        for (int32_t t = 0; t < 3; t++)
            for (int32_t x = 100; x < width - 100; x++)
                set_black(&image, x, y + t);
    for (int32_t x = 100; x < width - 100; x += 200 + int32_t(rng() % 300))
        for (int32_t y = 150; y < height - 150; y++)
            for (int32_t t = 0; t < 2; t++)
                set_black(&image, x + t, y);
    fill_raster(&image);
    return image;
}

// A gradient with a disc, as a 4 x 4 ordered dither.
bench_image halftone_page(int32_t width, int32_t height)
{
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    bench_image image;
    image.name = "halftone";
    image.width = width;
    image.height = height;
    image.packed.assign(size_t(bench_packed_stride(width, 1)) * height, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            double v = 16.0 * x / width;
            if (std::hypot(x - width * 0.4, y - height * 0.5) < height * 0.3)
                v = 16 - v;
            if (v > bayer[y & 3][x & 3] + 0.5)
                set_black(&image, x, y);
        }
    fill_raster(&image);
    return image;
}

// 16 levels: a soft gradient, a dark disc and bars, a little noise.
bench_image grey_render(int32_t width, int32_t height, uint32_t seed)
{
    bench_image image;
    image.name = "grey";
    image.width = width;
    image.height = height;
    image.bits = 4;
    image.packed.assign(size_t(width) * height, 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.4);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            double v = 4.0 + 9.0 * (x + y) / (width + height);
            const double d = std::hypot(x - width * 0.65, y - height * 0.45) - height * 0.25;
            if (d < 0)
                v = 2.0 + 6.0 * std::min(1.0, -d / (height * 0.25));
            if ((x / 24) % 5 == 0 && y > height * 0.7)
                v = 14.0;
            v += noise(rng);
            image.packed[size_t(y) * width + x] =
                uint8_t(std::max(0, std::min(15, int(std::lround(v)))));
        }
    fill_raster(&image);
    return image;
}

}  // namespace

std::vector<bench_image> bench_training_images()
{
    std::vector<bench_image> images;
    images.push_back(bench_text_page(1728, 2200, 11, 3));  // a letter at 200 dpi
    images.push_back(bench_text_page(2480, 3508, 12, 5));  // larger print at 300 dpi
    images.push_back(form_page(1728, 2376, 13));
    images.push_back(halftone_page(1728, 800));
    images.push_back(grey_render(400, 300, 14));
    images.push_back(grey_render(1024, 768, 15));
    return images;
}
