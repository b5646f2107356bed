#include "Tiff_Format.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A file held in memory for TIFFClientOpen: read from `bytes`, and when
// written, grown in `grown` (which is then `bytes` too). libtiff's
// messages for this file are kept in `error` (the last one) through the
// handlers of its own handle, so that reads in several threads keep apart.
struct memory_file {
    const std::vector<uint8_t> *bytes;
    std::vector<uint8_t> *grown;
    uint64_t at;
    std::string error;
};

int on_tiff_error(TIFF *, void *user_data, const char *module, const char *format,
                  va_list arguments)
{
    char message[512];
    std::vsnprintf(message, sizeof message, format, arguments);
    auto *file = static_cast<memory_file *>(user_data);
    file->error = module ? std::string(module) + ": " + message : message;
    return 1;  // handled: nothing goes to the process-wide handler
}

int on_tiff_warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

tmsize_t memory_read(thandle_t handle, void *out, tmsize_t count)
{
    auto *file = static_cast<memory_file *>(handle);
    if (count < 0 || file->at >= file->bytes->size())
        return 0;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count),
                                          file->bytes->size() - file->at);
    std::memcpy(out, file->bytes->data() + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memory_write(thandle_t handle, void *data, tmsize_t count)
{
    auto *file = static_cast<memory_file *>(handle);
    if (count < 0 || !file->grown)
        return 0;
    const uint64_t end = file->at + static_cast<uint64_t>(count);
    if (end > file->grown->size())
        file->grown->resize(end);
    std::memcpy(file->grown->data() + file->at, data, static_cast<size_t>(count));
    file->at = end;
    return count;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<memory_file *>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at
                          : whence == SEEK_END ? file->bytes->size()
                                               : 0;
    file->at = base + offset;  // offsets arrive as unsigned, wrapping for negatives
    return file->at;
}

int memory_close(thandle_t) { return 0; }

toff_t memory_size(thandle_t handle)
{
    return static_cast<memory_file *>(handle)->bytes->size();
}

int memory_map(thandle_t, void **, toff_t *) { return 0; }
void memory_unmap(thandle_t, void *, toff_t) {}

// Opens the file with its own message handlers and, when reading, no
// single block of libtiff's larger than `largest_block` bytes.
TIFF *open_memory(memory_file &file, const char *mode, tmsize_t largest_block)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        file.error = "out of memory";
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &file);
    if (largest_block > 0)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, largest_block);
    TIFF *tif = TIFFClientOpenExt("memory", mode, &file, memory_read, memory_write, memory_seek,
                                  memory_close, memory_size, memory_map, memory_unmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

std::string tiff_cause(const memory_file &file, const char *fallback)
{
    return file.error.empty() ? fallback : file.error;
}

// The most bytes a pixel may take in the file: four samples of 16 bits, as
// in 16-bit RGBA. Strips and tiles are then at most 8 bytes a pixel.
constexpr int64_t most_bytes_a_pixel = 8;

// Grey or bi-level strips: samples as they are, up to 16 bits.
bool read_grey_strips(TIFF *tif, const memory_file &file, uint16_t bits, bool white_is_zero,
                      image &picture, std::string &error)
{
    const uint32_t maxval = (1u << bits) - 1;
    const tmsize_t line_size = TIFFScanlineSize(tif);
    std::vector<uint8_t> line(static_cast<size_t>(line_size));
    for (int32_t y = 0; y < picture.height; y++) {
        if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) {
            error = tiff_cause(file, "a line could not be read");
            return false;
        }
        for (int32_t x = 0; x < picture.width; x++) {
            uint32_t v;
            if (bits == 16) {
                uint16_t wide;
                std::memcpy(&wide, &line[2 * static_cast<size_t>(x)], 2);  // host order
                v = wide;
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                v = (line[bit / 8] >> (8 - bits - bit % 8)) & maxval;
            }
            picture.at(x, y) = static_cast<uint16_t>(white_is_zero ? maxval - v : v);
        }
    }
    return true;
}

// Anything else libtiff can read, through its RGBA interface.
bool read_as_rgba(TIFF *tif, const memory_file &file, bool bilevel, bool colour, image &picture,
                  notices &said, std::string &error)
{
    std::vector<uint32_t> rgba(static_cast<size_t>(picture.width) *
                               static_cast<size_t>(picture.height));
    if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(picture.width),
                                   static_cast<uint32_t>(picture.height), rgba.data(),
                                   ORIENTATION_TOPLEFT, 0)) {
        error = tiff_cause(file, "the page could not be read");
        return false;
    }
    if (colour)
        said.push_back("colour turned into grey");
    picture.maxval = bilevel ? 1 : 255;
    for (size_t i = 0; i < rgba.size(); i++) {
        const uint32_t p = rgba[i];
        const uint32_t grey =
            (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
        picture.samples[i] = static_cast<uint16_t>(bilevel ? (grey >= 128 ? 1 : 0) : grey);
    }
    return true;
}

}  // namespace

bool tiff_recognised(const std::vector<uint8_t> &bytes)
{
    return bytes.size() >= 4 &&
           ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
             bytes[3] == 0) ||
            (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
             (bytes[3] == 42 || bytes[3] == 43)));
}

bool tiff_read_image(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                     notices &said, std::string &error)
{
    // No block of libtiff's may be larger than a whole page at the limit
    // (8 bytes a pixel), nor need one be, but the directory's own small
    // blocks are always allowed.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    const int64_t largest_block =
        std::max<int64_t>(int64_t{16} << 20, std::min<int64_t>(max_pixels, INT64_MAX / 8) *
                                                 most_bytes_a_pixel);
#else
    // Under the fuzzer the pixel limit is small, but libtiff's blocks may
    // be as large as at the default limit: a block out of proportion to
    // the page then meets the fuzzer's malloc limit, as it would meet the
    // tool's memory, instead of being refused quietly by libtiff.
    const int64_t largest_block = default_max_pixels * most_bytes_a_pixel;
#endif
    memory_file file{&bytes, nullptr, 0, {}};
    TIFF *tif = open_memory(file, "rm", static_cast<tmsize_t>(largest_block));
    if (!tif) {
        error = tiff_cause(file, "not a readable TIFF file");
        return false;
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE,
             planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISWHITE;

    const bool grey_kind =
        samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE ||
                         photometric == PHOTOMETRIC_MINISBLACK);
    const bool plain_strips = grey_kind && !TIFFIsTiled(tif) &&
                              (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    // The directory's claims, before the page takes memory: its size, the
    // bytes of a pixel, and the decoded size of one strip or tile. A strip
    // is never larger than the page, but a tile's size is its own: an 8 x 8
    // page may claim 65536 x 32768 tiles, which libtiff would allocate
    // whole. A tile may cover four times the page, or 2^20 pixels.
    const uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    uint32_t tile_width = 0, tile_length = 0;
    if (TIFFIsTiled(tif)) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_length);
    }
    const uint64_t tile_pixels = uint64_t{tile_width} * tile_length;
    const uint64_t most_tile_pixels = std::max<uint64_t>(4 * uint64_t{width} * height, 1u << 20);
    const std::string too_large = image_size_problem(width, height, max_pixels);
    bool ok = false;
    if (width == 0 || height == 0) {
        error = "the page has no usable size (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
    } else if (!too_large.empty()) {
        error = too_large;
    } else if (int64_t{bits} * samples > 8 * most_bytes_a_pixel) {
        error = "a pixel of " + std::to_string(samples) + " samples of " + std::to_string(bits) +
                " bits is more than the tool reads";
    } else if (tile_pixels > most_tile_pixels) {
        error = "a tile of " + std::to_string(tile_width) + "x" + std::to_string(tile_length) +
                " is out of proportion to a page of " + std::to_string(width) + "x" +
                std::to_string(height);
    } else if (block > static_cast<uint64_t>(largest_block)) {
        error = "a strip or tile of " + std::to_string(block) + " bytes is more than a page of " +
                std::to_string(width) + "x" + std::to_string(height) + " needs";
    } else if (!image_resize(picture, width, height, plain_strips ? (1u << bits) - 1 : 1)) {
        error = "not enough memory for the image";
    } else {
        try {
            ok = plain_strips ? read_grey_strips(tif, file, bits,
                                                 photometric == PHOTOMETRIC_MINISWHITE, picture,
                                                 error)
                              : read_as_rgba(tif, file, grey_kind && bits == 1, !grey_kind,
                                             picture, said, error);
        } catch (const std::bad_alloc &) {
            error = "not enough memory for the image";
        }
    }
    if (ok && TIFFReadDirectory(tif))
        said.push_back("only the first page was read");
    TIFFClose(tif);
    return ok;
}

bool tiff_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error)
{
    out.clear();
    memory_file file{&out, &out, 0, {}};
    TIFF *tif = open_memory(file, "w", 0);
    if (!tif) {
        error = tiff_cause(file, "could not start the TIFF file");
        return false;
    }
    const bool bilevel = picture.bilevel();
    const auto width = static_cast<uint32_t>(picture.width);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (bilevel) {
        // The fax convention: 1 is black, Group 4 in a single strip.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(picture.height));
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    std::vector<uint8_t> line(bilevel ? (width + 7) / 8 : width);
    const uint32_t m = picture.maxval;
    bool ok = true;
    for (int32_t y = 0; ok && y < picture.height; y++) {
        std::fill(line.begin(), line.end(), 0);
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t v = picture.at(static_cast<int32_t>(x), y);
            if (bilevel) {
                if (v == 0)
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                line[x] = static_cast<uint8_t>((v * 255 + m / 2) / m);
            }
        }
        ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    if (ok)
        ok = TIFFWriteDirectory(tif) == 1;
    if (!ok)
        error = tiff_cause(file, "the TIFF file could not be written");
    TIFFClose(tif);
    return ok;
}
