/*
 * Draws bi-level and 16-level images in memory and codes them for the probe's tests. The drawing
 * functions start from a zeroed raster and set pixels by OR, so each row must have the stride that
 * stride_of gives. Grey text and turned pages are made by resampling a bi-level page, and error
 * diffusion runs inside the pixel callback of drawn_image. The random pictures depend on the order
 * of the generator's draws, so one draw added or removed changes what follows it.
 */
#include "probe_test_images.h"

#include "Kova_ABIC.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

// Rows are padded to whole groups of 4 bytes: 1111 pixels of 1 bit need (1111 + 31) / 32 = 35
// groups, or 140 bytes.
int32_t stride_of(int32_t width, int32_t bits)
{
    return 4 * ((width * bits + 31) / 32);
}

namespace {

// Pixels outside the image are dropped, so callers need not clip. The leftmost pixel is a byte's
// top bit: x = 10 sets 0x20 in byte 1.
void set_bit(test_image &image, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    image.raster[size_t(y) * stride_of(image.width, 1) + x / 8] |= uint8_t(0x80 >> (x & 7));
}

// 26 glyphs of 5 x 7 cells, drawn once from a fixed seed: strokes that
// join like letters do (each glyph has a vertical stem and some bars).
struct glyph_set {
    // The low five bits of a row are its cells, with 0x10 the leftmost.
    uint8_t rows[26][7];
    glyph_set()
    {
        // The standard fixes this generator's output, and remainders are taken of it directly, so
        // the glyphs are the same on every platform.
        std::mt19937 rng(7);
        for (auto &g : rows) {
            // Either 0 or 4, which puts the stem in the leftmost or the rightmost column.
            const int stem = int(rng() % 2) * 4;
            for (int r = 0; r < 7; r++) {
                g[r] = uint8_t(0x10 >> stem);
                if (r == 0 || r == 3 || r == 6)
                    g[r] |= uint8_t(rng() % 2 ? 0x1F : 0x0E);
                else if (rng() % 3 == 0)
                    g[r] |= uint8_t(1 << (rng() % 5));
            }
        }
    }
};

}  // namespace

test_image render_text_page(int32_t width, int32_t height, int32_t dpi, uint32_t seed)
{
    // Shared by all pages; a page's own seed picks letters and layout, not shapes.
    static const glyph_set glyphs;
    test_image page;
    page.width = width;
    page.height = height;
    page.raster.assign(size_t(stride_of(width, 1)) * height, 0);
    std::mt19937 rng(seed);
    // At 200 dpi a cell is 3 pixels, so a glyph is 15 x 21, the advance 18 and the pitch 33.
    const int cell = std::max(1, dpi / 60);        // pixels per glyph cell
    const int advance = 6 * cell;                  // glyph plus gap
    const int pitch = dpi / 6;                     // six lines to the inch
    // Held to an eighth of the shorter side, so that a small page keeps room for text: 300 x 200
    // at 100 dpi gets 25 rather than 50.
    const int margin = std::min(dpi / 2, std::min(width, height) / 8);
    for (int32_t top = margin; top + 7 * cell < height - margin; top += pitch) {
        int32_t x = margin + int32_t(rng() % 3) * advance;
        // Lines end unevenly, up to a third of the width short of the right margin.
        const int32_t end = width - margin - int32_t(rng() % (width / 3 + 1));
        while (x + advance < end) {
            const int letters = 2 + int(rng() % 8);
            for (int l = 0; l < letters && x + advance < end; l++, x += advance) {
                const auto &g = glyphs.rows[rng() % 26];
                for (int r = 0; r < 7; r++)
                    for (int c = 0; c < 5; c++)
                        if (g[r] & (0x10 >> c))
                            for (int dy = 0; dy < cell; dy++)
                                for (int dx = 0; dx < cell; dx++)
                                    set_bit(page, x + c * cell + dx, top + r * cell + dy);
            }
            x += advance;  // the space between words
        }
    }
    return page;
}

namespace {

// A grey image of level 0 everywhere, to be drawn on.
test_image blank_grey(int32_t width, int32_t height)
{
    test_image image;
    image.width = width;
    image.height = height;
    image.bits = 4;
    image.raster.assign(size_t(stride_of(width, 4)) * height, 0);
    return image;
}

}  // namespace

test_image render_grey(int32_t width, int32_t height, uint32_t seed)
{
    test_image image = blank_grey(width, height);
    const int32_t stride = stride_of(width, 4);
    std::mt19937 rng(seed);
    const double cx = width * 0.7, cy = height * 0.6, radius = std::min(width, height) * 0.2;
    // One stroke for every 12 pixels of width; two may fall on the same place.
    std::vector<int> stroke_x;
    for (int i = 0; i < width / 12; i++)
        stroke_x.push_back(int(rng() % uint32_t(width)));
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            double v = 12.0 + 3.0 * x / width;  // light, brighter to the right
            // Distance from the disc's edge, negative inside. The disc is level 5, and outside it
            // the level climbs by 3 a pixel: 8 at distance 1.
            const double d = std::hypot(x - cx, y - cy) - radius;
            if (d < 2)
                v = std::min(v, 5.0 + std::max(0.0, d) * 3);
            for (int sx : stroke_x)
                if (y > height / 10 && y < height / 3 && std::abs(x - sx) < 3)
                    v = std::min(v, 1.0 + 4.0 * std::abs(x - sx));
            // Clamped because a level above 15 would spill into the neighbouring pixel's half of
            // the byte.
            const int level = std::max(0, std::min(15, int(std::lround(v))));
            // Two pixels to a byte, the even x in the high half.
            image.raster[size_t(y) * stride + x / 2] |= uint8_t(x & 1 ? level : level << 4);
        }
    return image;
}

bytes encode_image(const test_image &image)
{
    uint8_t *coded = nullptr;
    int32_t size = 0;
    bytes out;
    if (Kova_EncodeABIC(image.raster.data(), 4, image.width, image.height, &coded, &size,
                        image.bits == 1) == RC_OK)
        out.assign(coded, coded + size);
    // Done after the copy and whatever the encoder returned, so a buffer left by a failed call is
    // released too. The block's handle is looked up from the pointer, since that is what
    // GlobalUnlock and GlobalFree take.
    if (coded) {
        HGLOBAL h = GlobalHandle(coded);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    return out;
}

test_image render_grey_text_on_black(int32_t width, int32_t height, int32_t dpi, uint32_t seed)
{
    // Size and dpi grow together, so letters keep their size once averaged down. At 100 dpi a fine
    // cell is 6 pixels, or 1.5 in the result, which gives partly covered edges.
    const test_image fine = render_text_page(4 * width, 4 * height, 4 * dpi, seed);
    const int32_t fine_stride = stride_of(fine.width, 1);
    test_image image = blank_grey(width, height);
    const int32_t stride = stride_of(width, 4);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            int ink = 0;
            for (int dy = 0; dy < 4; dy++)
                for (int dx = 0; dx < 4; dx++) {
                    const int32_t fx = 4 * x + dx;
                    ink += fine.raster[size_t(4 * y + dy) * fine_stride + fx / 8] >> (7 - (fx & 7)) & 1;
                }
            // Scales 0 to 16 inked samples to levels 0 to 15, rounded: 8 samples give 128 / 16 =
            // 8, and 16 give 15.
            const int level = (15 * ink + 8) / 16;
            image.raster[size_t(y) * stride + x / 2] |= uint8_t(x & 1 ? level : level << 4);
        }
    return image;
}

test_image turned_and_scaled(const test_image &page, int32_t width, int32_t height)
{
    const int32_t from_stride = stride_of(page.width, 1);
    // Pixel (x, y) of the turned page is (page.width - 1 - y, x) of the page.
    const int32_t across = page.height, down = page.width;
    auto ink = [&](int32_t x, int32_t y) {
        // The page's top right corner becomes the top left one.
        const int32_t px = page.width - 1 - y, py = x;
        return (page.raster[size_t(py) * from_stride + px / 8] & (0x80 >> (px & 7))) ? 1.0 : 0.0;
    };
    test_image scaled;
    scaled.width = width;
    scaled.height = height;
    const int32_t to_stride = stride_of(width, 1);
    scaled.raster.assign(size_t(to_stride) * height, 0);
    for (int32_t y = 0; y < height; y++) {
        const double fy = (y + 0.5) * down / height - 0.5;
        const int32_t y0 = std::max(0, std::min(down - 1, int32_t(std::floor(fy))));
        // At the bottom edge the last line is used twice instead of reading past it.
        const int32_t y1 = std::min(down - 1, y0 + 1);
        const double ay = std::max(0.0, std::min(1.0, fy - std::floor(fy)));
        for (int32_t x = 0; x < width; x++) {
            const double fx = (x + 0.5) * across / width - 0.5;
            const int32_t x0 = std::max(0, std::min(across - 1, int32_t(std::floor(fx))));
            const int32_t x1 = std::min(across - 1, x0 + 1);
            const double ax = std::max(0.0, std::min(1.0, fx - std::floor(fx)));
            const double v = (ink(x0, y0) * (1 - ax) + ink(x1, y0) * ax) * (1 - ay) +
                             (ink(x0, y1) * (1 - ax) + ink(x1, y1) * ax) * ay;
            // When halving, each of four source pixels weighs a quarter, so two inked ones are
            // enough.
            if (v >= 0.5)
                scaled.raster[size_t(y) * to_stride + x / 8] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return scaled;
}

test_image drawn_image(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)> &ink)
{
    test_image image;
    image.width = width;
    image.height = height;
    const int32_t stride = stride_of(width, 1);
    image.raster.assign(size_t(stride) * height, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            if (ink(x, y))
                image.raster[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x & 7));
    return image;
}

test_image error_diffused(std::vector<float> &level, int32_t width, int32_t height)
{
    // Each pixel's error goes to pixels not yet asked for.
    return drawn_image(width, height, [&](int32_t x, int32_t y) {
        // Already holds the errors passed on by earlier pixels, so the result depends on
        // drawn_image asking in raster order, once a pixel.
        const float v = level[size_t(y) * width + x];
        const float out = v >= 0.5f ? 1.0f : 0.0f;
        // A level of 0.6 turns white and leaves -0.4: -0.175 goes right, and -0.075, -0.125 and
        // -0.025 to the three below. Shares that would fall outside the image are dropped.
        const float e = v - out;
        if (x + 1 < width)
            level[size_t(y) * width + x + 1] += e * 7 / 16;
        if (y + 1 < height) {
            if (x > 0)
                level[size_t(y + 1) * width + x - 1] += e * 3 / 16;
            level[size_t(y + 1) * width + x] += e * 5 / 16;
            if (x + 1 < width)
                level[size_t(y + 1) * width + x + 1] += e / 16;
        }
        // Ink is black, the level 0, hence the reversed sense.
        return out == 0.0f;
    });
}
