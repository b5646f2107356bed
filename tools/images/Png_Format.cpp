#include "Png_Format.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace {

struct memory_source {
    const std::vector<uint8_t> *bytes;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto *source = static_cast<memory_source *>(png_get_io_ptr(png));
    if (count > source->bytes->size() - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

void write_to_memory(png_structp png, png_bytep data, png_size_t count)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flush_nothing(png_structp) {}

// libpng reports through these; the message is kept for ours, and the
// warnings (ancillary chunks it skips) are not worth the user's time.
void on_error(png_structp png, png_const_charp message)
{
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

uint32_t luminance(const png_color &c)
{
    return 299u * c.red + 587u * c.green + 114u * c.blue;
}

// A palette of at most two colours: the darker entry is black. Sets the
// brightness (0 or 1) of each palette index.
bool two_colour_palette(png_structp png, png_infop info, uint16_t brightness[2])
{
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count) || count < 1 || count > 2)
        return false;
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        return false;  // transparency needs the grey path's compositing
    if (count == 1) {
        brightness[0] = brightness[1] = luminance(palette[0]) >= 127500u ? 1 : 0;
    } else {
        const bool first_darker = luminance(palette[0]) <= luminance(palette[1]);
        brightness[0] = first_darker ? 0 : 1;
        brightness[1] = first_darker ? 1 : 0;
    }
    return true;
}

// The big-endian 32-bit number at a place in the file.
uint32_t word_at(const std::vector<uint8_t> &bytes, size_t at)
{
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
}

// What walking the chunks up to IEND finds, before libpng starts: the
// bytes of compressed image data (the IDAT chunks' lengths added up), and
// a chunk that claims more bytes than the file holds after its header.
// libpng allocates a chunk's claimed length before it reads the chunk
// (for text and suggested palettes whatever its own per-chunk limit), so
// a file of 50 bytes could make it take gigabytes: such a file is cut
// short, and is refused as that before libpng sees it.
struct chunk_survey {
    uint64_t compressed = 0;
    std::string problem;
};

chunk_survey survey_chunks(const std::vector<uint8_t> &bytes)
{
    chunk_survey survey;
    for (size_t at = 8; at + 8 <= bytes.size();) {
        const uint64_t length = word_at(bytes, at);
        const std::string type(reinterpret_cast<const char *>(&bytes[at + 4]), 4);
        const uint64_t held = bytes.size() - (at + 8);
        if (length > held) {
            const bool named = std::all_of(type.begin(), type.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            survey.problem = "the file ends early, inside its " +
                             (named ? type + " chunk" : std::string("damaged chunk")) + " (" +
                             std::to_string(length) + " bytes claimed, " +
                             std::to_string(held) + " there)";
            break;
        }
        if (type == "IDAT")
            survey.compressed += length;
        if (type == "IEND")
            break;
        at += 12 + static_cast<size_t>(length);
    }
    return survey;
}

// Deflate codes a run of 258 bytes in no fewer than 2 bits, so no stream
// inflates to more than 1032 times its size. The rows of an image take at
// least width x bits per pixel / 8 bytes each, filter bytes aside.
constexpr uint64_t deflate_most_ratio = 1032;

// Per-chunk memory for the ancillary chunks read before the image (text,
// profiles), and how many of them are kept: libpng's own defaults, stated
// here so that they hold whatever the library was built with.
constexpr png_alloc_size_t chunk_memory_limit = 8000000;
constexpr png_uint_32 chunk_count_limit = 1000;

// The work of a read or a write, out of the frame that holds the setjmp:
// libpng leaves it by longjmp on any error, which must not cross C++
// objects that the jump would skip or clobber.
struct read_job {
    image *picture;
    notices *said;
    int64_t max_pixels;
    uint64_t compressed;  // bytes of image data in the file
    std::string refusal;  // our reason for a png_error, kept alive past the jump
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
};

// Stops the read with the reason in job.refusal.
[[noreturn]] void refuse(png_structp png, read_job &job) { png_error(png, job.refusal.c_str()); }

void read_rows(png_structp png, png_infop info, read_job &job)
{
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    // The header's claims, before any buffer of their size: the limit on
    // pixels, and image data enough to inflate to them.
    job.refusal = image_size_problem(width, height, job.max_pixels);
    if (!job.refusal.empty())
        refuse(png, job);
    // Rows of at most 2^31 x 64 bits, and compressed data of at most the
    // file's size, so neither product below overflows.
    const uint64_t row_least = uint64_t{width} * png_get_channels(png, info) * depth / 8;
    const uint64_t most_inflated = job.compressed * deflate_most_ratio;
    if (row_least != 0 && most_inflated / row_least < height) {
        job.refusal = "the image data ends early: its " + std::to_string(job.compressed) +
                      " bytes cannot inflate to the " + std::to_string(row_least) + " x " +
                      std::to_string(height) + " bytes a " + std::to_string(width) + "x" +
                      std::to_string(height) + " image needs";
        refuse(png, job);
    }

    uint16_t palette_brightness[2] = {0, 1};
    const bool palette_bilevel =
        colour == PNG_COLOR_TYPE_PALETTE && two_colour_palette(png, info, palette_brightness);
    uint32_t maxval;
    if (colour == PNG_COLOR_TYPE_GRAY && !has_trns) {
        // Grey stays as it is, one sample per byte below 8 bits.
        maxval = (1u << depth) - 1;
        png_set_packing(png);
    } else if (palette_bilevel) {
        maxval = 1;
        png_set_packing(png);  // palette indices, one per byte
    } else {
        png_set_expand(png);
        if (colour & PNG_COLOR_MASK_COLOR || colour == PNG_COLOR_TYPE_PALETTE) {
            png_set_rgb_to_gray_fixed(png, 1, -1, -1);
            job.said->push_back("colour turned into grey");
        }
        if (colour & PNG_COLOR_MASK_ALPHA || has_trns) {
            png_color_16 white{};
            white.red = white.green = white.blue = white.gray = depth == 16 ? 65535 : 255;
            png_set_background_fixed(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, PNG_FP_1);
            job.said->push_back("transparency laid over white");
        }
        maxval = depth == 16 ? 65535 : 255;
    }
    // An interlaced image comes in passes over the whole of it, so its rows
    // are gathered whole; any other is read a row at a time.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 1)
        png_error(png, "could not be turned into grey");
    image &picture = *job.picture;
    if (!image_resize(picture, width, height, maxval))
        png_error(png, "not enough memory for the image");
    const size_t row_bytes = png_get_rowbytes(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    auto take_row = [&](const uint8_t *row, png_uint_32 y) {
        for (png_uint_32 x = 0; x < width; x++) {
            uint16_t v = wide ? static_cast<uint16_t>(row[2 * x] << 8 | row[2 * x + 1]) : row[x];
            if (palette_bilevel)
                v = palette_brightness[v & 1];
            picture.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) = v;
        }
    };
    if (passes == 1) {
        job.pixels.resize(row_bytes);
        for (png_uint_32 y = 0; y < height; y++) {
            png_read_row(png, job.pixels.data(), nullptr);
            take_row(job.pixels.data(), y);
        }
        return;
    }
    job.pixels.resize(row_bytes * height);
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; y++)
        job.rows[y] = job.pixels.data() + y * row_bytes;
    png_read_image(png, job.rows.data());
    for (png_uint_32 y = 0; y < height; y++)
        take_row(job.rows[y], y);
}

bool read_guarded(png_structp png, png_infop info, read_job &job)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    read_rows(png, info, job);
    return true;
}

struct write_job {
    const image *picture;
    std::vector<uint8_t> row;
};

void write_rows(png_structp png, png_infop info, write_job &job)
{
    const image &picture = *job.picture;
    const bool bilevel = picture.bilevel();
    const size_t width = static_cast<size_t>(picture.width);
    job.row.assign(bilevel ? (width + 7) / 8 : width, 0);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), bilevel ? 1 : 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint32_t m = picture.maxval;
    for (int32_t y = 0; y < picture.height; y++) {
        std::fill(job.row.begin(), job.row.end(), 0);
        for (size_t x = 0; x < width; x++) {
            const uint32_t v = picture.at(static_cast<int32_t>(x), y);
            if (bilevel)
                job.row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));  // 1 is white
            else
                job.row[x] = static_cast<uint8_t>((v * 255 + m / 2) / m);
        }
        png_write_row(png, job.row.data());
    }
    png_write_end(png, info);
}

bool write_guarded(png_structp png, png_infop info, write_job &job)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    write_rows(png, info, job);
    return true;
}

}  // namespace

bool png_recognised(const std::vector<uint8_t> &bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool png_read_image(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                    notices &said, std::string &error)
{
    // The size in the header, where it always is, refused in the words used
    // for every format; libpng's limits below stand behind this.
    if (bytes.size() >= 24 && std::memcmp(&bytes[12], "IHDR", 4) == 0) {
        const uint32_t width = word_at(bytes, 16), height = word_at(bytes, 20);
        if (width != 0 && height != 0) {
            error = image_size_problem(width, height, max_pixels);
            if (!error.empty())
                return false;
        }
    }
    const chunk_survey survey = survey_chunks(bytes);
    if (!survey.problem.empty()) {
        error = survey.problem;
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    memory_source source{&bytes, 0};
    read_job job{&picture, &said, max_pixels, survey.compressed, {}, {}, {}};
    bool ok = false;
    if (info) {
        png_set_read_fn(png, &source, read_from_memory);
        // libpng's own checks of the header, at our limit; ours come after
        // it, on the width and height together.
        const png_uint_32 longest = static_cast<png_uint_32>(
            std::min<int64_t>(max_pixels, PNG_UINT_31_MAX));
        png_set_user_limits(png, longest, longest);
        png_set_chunk_malloc_max(png, chunk_memory_limit);
        png_set_chunk_cache_max(png, chunk_count_limit);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer only: checksums are not checked, so that its
        // changes reach the chunks' contents instead of ending at the CRC.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        try {
            ok = read_guarded(png, info, job);
        } catch (const std::bad_alloc &) {
            error = "not enough memory for the image";
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok;
}

bool png_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    write_job job{&picture, {}};
    bool ok = false;
    out.clear();
    if (info) {
        png_set_write_fn(png, &out, write_to_memory, flush_nothing);
        ok = write_guarded(png, info, job);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}
