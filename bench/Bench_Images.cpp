// Reading the test pages and making the synthetic ones.
#include "Bench_Images.h"

#include <algorithm>
#include <fstream>
#include <random>

// Rounds a line up to whole units of 8 * align bits, then converts to bytes. For 2480 pixels of 1
// bit at align 4 that is (32 + 2480 - 1) / 32 = 78 units, or 312 bytes. The product is taken in 64
// bits so that a large width does not overflow on the way.
int32_t bench_stride(int32_t width, int32_t bits, int32_t align)
{
    int64_t unit = 8 * int64_t{align};
    return static_cast<int32_t>(align * ((unit + int64_t{width} * bits - 1) / unit));
}

// The same rounding to a single byte: 2480 bi-level pixels take 310 bytes, two fewer than the
// align 4 line.
int32_t bench_packed_stride(int32_t width, int32_t bits)
{
    return static_cast<int32_t>((int64_t{width} * bits + 7) / 8);
}

namespace {

constexpr int32_t bench_align = 4;

// The packed lines of `image` copied into lines at align 4.
void fill_raster_from_packed(bench_image *image)
{
    // Valid for bi-level images, since grey ones keep a whole byte per pixel in `packed`, which
    // this packed stride does not describe.
    const int32_t stride = bench_stride(image->width, image->bits, bench_align);
    const int32_t packed = bench_packed_stride(image->width, image->bits);
    // The zero fill makes the bytes beyond each packed line white. The benchmark compares decoded
    // rasters byte for byte, so this padding has to be definite too.
    image->raster.assign(size_t(stride) * image->height, 0);
    for (int32_t r = 0; r < image->height; r++)
        std::copy_n(&image->packed[size_t(r) * packed], packed, &image->raster[size_t(r) * stride]);
}

// Leaves `bits` at 1 and `raster` empty: callers put their pixels into `packed` first and run
// fill_raster_from_packed last, or the two layouts would disagree.
bench_image blank(const std::string &name, int32_t width, int32_t height)
{
    bench_image image;
    image.name = name;
    image.width = width;
    image.height = height;
    image.packed.assign(size_t(bench_packed_stride(width, 1)) * height, 0);
    return image;
}

// Reads a netpbm header: magic, then the numbers asked for, comments
// allowed, then the single whitespace byte before the pixels.
bool read_header(std::ifstream &in, const char *magic, int count, int32_t *values)
{
    std::string m;
    // A file that could not be opened fails at this first extraction, so the readers need no
    // separate check.
    if (!(in >> m) || m != magic)
        return false;
    for (int i = 0; i < count; i++) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        // Refusing values below 1 keeps the sizes usable for allocation and the later division by
        // maxval + 1 well defined.
        if (!(in >> values[i]) || values[i] < 1)
            return false;
    }
    // Exactly one byte is dropped. Skipping whitespace in general would also swallow leading pixel
    // bytes with values such as 0x0A or 0x20.
    in.get();
    return bool(in);
}

// Uppercase letters and two marks in a 5 x 7 cell, one byte per row,
// bit 4 the leftmost pixel.
constexpr uint8_t font_rows[28][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},
};
constexpr int glyph_period = 26;  // the two marks come after Z
constexpr int glyph_full_stop = 26;
constexpr int glyph_comma = 27;

// The leftmost pixel is the top bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the line. Nothing
// is clipped, so callers must keep x and y inside the page.
void set_black(bench_image *image, int32_t x, int32_t y)
{
    image->packed[size_t(y) * bench_packed_stride(image->width, 1) + size_t(x >> 3)] |=
        uint8_t(0x80 >> (x & 7));
}

// Each set font pixel becomes a square of `scale` pixels a side, so a glyph at scale 4 covers 20 x
// 28 pixels. Clear font pixels leave the page as it was.
void draw_glyph(bench_image *image, int glyph, int32_t left, int32_t top, int scale)
{
    for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++)
            if (font_rows[glyph][row] & (0x10 >> col))
                for (int dy = 0; dy < scale; dy++)
                    for (int dx = 0; dx < scale; dx++)
                        set_black(image, left + col * scale + dx, top + row * scale + dy);
}

}  // namespace

bool bench_read_pbm(const std::string &path, const std::string &name, bench_image *out)
{
    std::ifstream in(path, std::ios::binary);
    int32_t size[2];
    if (!read_header(in, "P4", 2, size))
        return false;
    *out = blank(name, size[0], size[1]);
    // A file shorter than its header promises fails here, after *out has been replaced, so on
    // false the image must not be used.
    if (!in.read(reinterpret_cast<char *>(out->packed.data()), std::streamsize(out->packed.size())))
        return false;
    fill_raster_from_packed(out);
    return true;
}

bool bench_read_pgm16(const std::string &path, const std::string &name, bench_image *out)
{
    std::ifstream in(path, std::ios::binary);
    int32_t header[3];
    // Above 255 a raw PGM stores two bytes per sample, while the read below takes one.
    if (!read_header(in, "P5", 3, header) || header[2] > 255)
        return false;
    const int32_t width = header[0], height = header[1], maxval = header[2];
    bytes samples(size_t(width) * height);
    if (!in.read(reinterpret_cast<char *>(samples.data()), std::streamsize(samples.size())))
        return false;
    // *out is first touched here, once all samples are in, so a failed read leaves it unchanged.
    out->name = name;
    out->width = width;
    out->height = height;
    out->bits = 4;
    out->packed.resize(samples.size());
    // Scales 0..maxval to 0..15: with maxval 255, sample 128 gives 2048 / 256 = 8 and 255 gives
    // 15.
    for (size_t i = 0; i < samples.size(); i++)
        out->packed[i] = uint8_t(samples[i] * 16 / (maxval + 1));
    const int32_t stride = bench_stride(width, 4, bench_align);
    out->raster.assign(size_t(stride) * height, 0);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const int v = out->packed[size_t(y) * width + x];
            // The even column goes into the high half, so pixels 3 and 10 make 0x3A. The halves
            // are ORed in, which relies on the zero fill above; an odd width leaves the last low
            // half 0.
            out->raster[size_t(y) * stride + size_t(x >> 1)] |= uint8_t((x & 1) ? v : v << 4);
        }
    return true;
}

bench_image bench_white_page(int32_t width, int32_t height)
{
    bench_image image = blank("white", width, height);
    fill_raster_from_packed(&image);
    return image;
}

bench_image bench_noise_page(int32_t width, int32_t height, uint32_t seed)
{
    bench_image image = blank("noise", width, height);
    // The standard fixes the output of mt19937, so a seed gives the same page on every host.
    std::mt19937 rng(seed);
    const int32_t packed = bench_packed_stride(width, 1);
    for (int32_t y = 0; y < height; y++) {
        for (int32_t i = 0; i < packed; i++)
            image.packed[size_t(y) * packed + i] = uint8_t(rng());
        // For a width with 3 pixels in its last byte the mask is the low byte of 0xFF00 >> 3,
        // 0xE0, which keeps those three.
        if (width & 7)  // padding stays white, as a scanner would leave it
            image.packed[size_t(y) * packed + packed - 1] &= uint8_t(0xFF00 >> (width & 7));
    }
    fill_raster_from_packed(&image);
    return image;
}

bench_image bench_text_page(int32_t width, int32_t height, uint32_t seed, int scale)
{
    // A 5 x 7 cell scaled by 4 gives letters 28 pixels tall, about 10 point
    // type at 300 dpi; one-inch margins, paragraphs of a few lines.
    const int32_t margin = 75 * scale;
    const int32_t advance = 6 * scale;
    const int32_t line_pitch = 11 * scale;
    bench_image image = blank(scale == 4 ? "text300" : "text", width, height);
    std::mt19937 rng(seed);
    // At scale 4 a 2480 pixel line has (2480 - 600) / 24 = 78 character columns.
    const int32_t columns = (width - 2 * margin) / advance;
    int lines_in_paragraph = 0;
    for (int32_t top = margin; top + line_pitch <= height - margin; top += line_pitch) {
        // A number is drawn for every line, whether or not the paragraph ends; adding, dropping or
        // reordering draws changes the rest of the page for a given seed.
        if (lines_in_paragraph == 6 + int(rng() % 5)) {
            lines_in_paragraph = 0;
            continue;  // a blank line between paragraphs
        }
        lines_in_paragraph++;
        int32_t column = lines_in_paragraph == 1 ? 4 : 0;  // indent
        for (;;) {
            const int word = 2 + int(rng() % 8);
            // The extra column is reserved for a mark. With 78 columns, a word of 7 at column 70
            // fills 70 to 76 and leaves 77; a word of 8 ends the line. Pages too narrow for a word
            // stay blank.
            if (column + word + 1 > columns)
                break;
            for (int i = 0; i < word; i++)
                draw_glyph(&image, int(rng() % glyph_period), margin + (column + i) * advance, top,
                           scale);
            column += word;
            // One draw settles both questions: 0 is a full stop, 1 a comma, and 2 to 11 no mark.
            const unsigned mark = rng() % 12;
            if (mark < 2) {
                draw_glyph(&image, mark ? glyph_comma : glyph_full_stop, margin + column * advance,
                           top, scale);
                column++;
            }
            // The space after the word or its mark.
            column++;
        }
    }
    fill_raster_from_packed(&image);
    return image;
}
