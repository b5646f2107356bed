/*
 * Reads and writes TIFF images in memory through libtiff, whose file access goes to a memory_file
 * over a byte vector. tiff_read_image takes the first page and picks one of two ways:
 * read_grey_strips unpacks plain grey samples at their own depth, and read_as_rgba lets libtiff
 * convert the rest. tiff_write_image produces Group 4 for bi-level pictures and 8-bit LZW grey for
 * others. Both start with take_tiff_messages, which installs the handlers and clears the error
 * text that tiff_cause later returns. In an image, 0 is black and maxval is white.
 */
#include "Tiff_Format.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// libtiff reports through process-wide handlers. Each conversion runs in a
// process of its own, so keeping the last message in one place is enough.
std::string last_tiff_error;

void on_tiff_error(const char *module, const char *format, va_list arguments)
{
    char message[512];
    // A message longer than the buffer is cut off, still with its terminating zero.
    std::vsnprintf(message, sizeof message, format, arguments);
    last_tiff_error = module ? std::string(module) + ": " + message : message;
}

// Warnings are dropped on purpose: libtiff's default handler would print them on standard error.
void on_tiff_warning(const char *, const char *, va_list) {}

// Clearing the old text matters as much as installing the handlers, since tiff_cause would
// otherwise blame a new failure on the previous conversion's message.
void take_tiff_messages()
{
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(on_tiff_warning);
    last_tiff_error.clear();
}

// A file held in memory, readable and growable, for TIFFClientOpen.
struct memory_file {
    std::vector<uint8_t> *bytes;
    // The current position. A seek may put it past the end: a read there returns 0 bytes, and a
    // write there grows the vector first.
    uint64_t at;
};

tmsize_t memory_read(thandle_t handle, void *out, tmsize_t count)
{
    auto *file = static_cast<memory_file *>(handle);
    if (count < 0 || file->at >= file->bytes->size())
        return 0;
    // A read near the end returns what is left: at position 90 of 100 bytes, a request for 20 gets
    // 10. libtiff sees the short count and treats it as its own error.
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count),
                                          file->bytes->size() - file->at);
    std::memcpy(out, file->bytes->data() + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t memory_write(thandle_t handle, void *data, tmsize_t count)
{
    auto *file = static_cast<memory_file *>(handle);
    if (count < 0)
        return 0;
    const uint64_t end = file->at + static_cast<uint64_t>(count);
    // Grows only when the write passes the end, so going back to patch an earlier offset keeps
    // what follows. A gap left by a seek is filled with zeros.
    if (end > file->bytes->size())
        file->bytes->resize(end);
    std::memcpy(file->bytes->data() + file->at, data, static_cast<size_t>(count));
    file->at = end;
    return count;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence)
{
    auto *file = static_cast<memory_file *>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->at
                          : whence == SEEK_END ? file->bytes->size()
                                               : 0;
    // An offset of -4 arrives as 2^64 - 4; added to a base of 100 it wraps round to 96.
    file->at = base + offset;  // offsets arrive as unsigned, wrapping for negatives
    return file->at;
}

// The vector belongs to the caller, so there is nothing to release.
int memory_close(thandle_t) { return 0; }

toff_t memory_size(thandle_t handle)
{
    return static_cast<memory_file *>(handle)->bytes->size();
}

// Returning 0 says that mapping is not available, so libtiff uses the read callback instead.
int memory_map(thandle_t, void **, toff_t *) { return 0; }
void memory_unmap(thandle_t, void *, toff_t) {}

TIFF *open_memory(memory_file &file, const char *mode)
{
    return TIFFClientOpen("memory", mode, &file, memory_read, memory_write, memory_seek,
                          memory_close, memory_size, memory_map, memory_unmap);
}

std::string tiff_cause(const char *fallback)
{
    return last_tiff_error.empty() ? fallback : last_tiff_error;
}

// Grey or bi-level strips: samples as they are, up to 16 bits.
bool read_grey_strips(TIFF *tif, uint16_t bits, bool white_is_zero, image &picture,
                      std::string &error)
{
    // The largest sample value: 1 for one bit, 15 for four, 65535 for sixteen. It serves as the
    // mask for packed samples and as the white level when a picture is inverted.
    const uint32_t maxval = (1u << bits) - 1;
    const tmsize_t line_size = TIFFScanlineSize(tif);
    std::vector<uint8_t> line(static_cast<size_t>(line_size));
    for (int32_t y = 0; y < picture.height; y++) {
        if (TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) {
            error = tiff_cause("a line could not be read");
            return false;
        }
        for (int32_t x = 0; x < picture.width; x++) {
            uint32_t v;
            if (bits == 16) {
                uint16_t wide;
                // libtiff has already swapped 16-bit samples to the host's byte order. memcpy
                // avoids reading them through a pointer of another type.
                std::memcpy(&wide, &line[2 * static_cast<size_t>(x)], 2);  // host order
                v = wide;
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Packed samples start at the high end of each byte. With 4 bits, sample 3 begins
                // at bit 12, which is byte 1 with a shift of 8 - 4 - 4 = 0, so it is the low half
                // of that byte.
                v = (line[bit / 8] >> (8 - bits - bit % 8)) & maxval;
            }
            // Turns the samples round when 0 means white in the file, so that 0 is black in the
            // picture: with 4 bits, 3 becomes 12.
            picture.at(x, y) = static_cast<uint16_t>(white_is_zero ? maxval - v : v);
        }
    }
    return true;
}

// Anything else libtiff can read, through its RGBA interface.
bool read_as_rgba(TIFF *tif, bool bilevel, image &picture, notices &said, std::string &error)
{
    std::vector<uint32_t> rgba(static_cast<size_t>(picture.width) *
                               static_cast<size_t>(picture.height));
    if (!TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(picture.width),
                                   static_cast<uint32_t>(picture.height), rgba.data(),
                                   ORIENTATION_TOPLEFT, 0)) {
        error = tiff_cause("the page could not be read");
        return false;
    }
    if (!bilevel)
        said.push_back("colour turned into grey");
    // The caller sized the picture with a provisional maxval of 1, because the real one depends on
    // this path.
    picture.maxval = bilevel ? 1 : 255;
    for (size_t i = 0; i < rgba.size(); i++) {
        const uint32_t p = rgba[i];
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays at 255 and pure
        // green becomes 150185 / 1000 = 150.
        const uint32_t grey =
            (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
        // A bi-level page comes back from libtiff as black or white, so the threshold at 128
        // recovers its two levels, with 1 as white.
        picture.samples[i] = static_cast<uint16_t>(bilevel ? (grey >= 128 ? 1 : 0) : grey);
    }
    return true;
}

}  // namespace

bool tiff_recognised(const std::vector<uint8_t> &bytes)
{
    // Checks the byte-order mark and the version number in that order of bytes: 42 is classic TIFF
    // and 43 is BigTIFF. Fewer than four bytes are never a match.
    return bytes.size() >= 4 &&
           ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
             bytes[3] == 0) ||
            (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
             (bytes[3] == 42 || bytes[3] == 43)));
}

bool tiff_read_image(const std::vector<uint8_t> &bytes, image &picture, notices &said,
                     std::string &error)
{
    take_tiff_messages();
    std::vector<uint8_t> copy = bytes;  // the client interface wants it writable
    memory_file file{&copy, 0};
    // The m tells libtiff not to map the file into memory.
    TIFF *tif = open_memory(file, "rm");
    if (!tif) {
        error = tiff_cause("not a readable TIFF file");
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
    // This tag has no default in libtiff, so a file without it is taken to have 0 as white.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = PHOTOMETRIC_MINISWHITE;

    const bool grey_kind =
        samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE ||
                         photometric == PHOTOMETRIC_MINISBLACK);
    // Tiles cannot be read line by line, and other sample sizes do not fit the unpacking in
    // read_grey_strips, so both go through the RGBA path.
    const bool plain_strips = grey_kind && !TIFFIsTiled(tif) &&
                              (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
    bool ok;
    if (!image_resize(picture, width, height, plain_strips ? (1u << bits) - 1 : 1)) {
        error = "the page has no usable size (" + std::to_string(width) + "x" +
                std::to_string(height) + ")";
        ok = false;
    } else if (plain_strips) {
        ok = read_grey_strips(tif, bits, photometric == PHOTOMETRIC_MINISWHITE, picture, error);
    } else {
        ok = read_as_rgba(tif, grey_kind && bits == 1, picture, said, error);
    }
    // Moving to the next directory succeeds only if there is another page. It is tried after the
    // reading is done, because it replaces the current page's fields.
    if (ok && TIFFReadDirectory(tif))
        said.push_back("only the first page was read");
    TIFFClose(tif);
    return ok;
}

bool tiff_write_image(const image &picture, std::vector<uint8_t> &out, std::string &error)
{
    take_tiff_messages();
    out.clear();
    memory_file file{&out, 0};
    TIFF *tif = open_memory(file, "w");
    if (!tif) {
        error = tiff_cause("could not start the TIFF file");
        return false;
    }
    const bool bilevel = picture.bilevel();
    const auto width = static_cast<uint32_t>(picture.width);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    // From here the order counts: the default strip size further down is worked out from the line
    // size, so width, samples and bits must be set before it.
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
    // Bi-level lines are packed eight pixels to a byte, rounded up: 1730 pixels take 217 bytes.
    std::vector<uint8_t> line(bilevel ? (width + 7) / 8 : width);
    const uint32_t m = picture.maxval;
    bool ok = true;
    for (int32_t y = 0; ok && y < picture.height; y++) {
        // The bi-level branch only sets bits, so black pixels of the previous line would otherwise
        // remain.
        std::fill(line.begin(), line.end(), 0);
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t v = picture.at(static_cast<int32_t>(x), y);
            if (bilevel) {
                if (v == 0)
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                // Scales to 0..255, rounded to nearest: level 5 of 15 becomes (1275 + 7) / 15 =
                // 85.
                line[x] = static_cast<uint8_t>((v * 255 + m / 2) / m);
            }
        }
        ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // The directory is written explicitly so that a failure can be seen here; TIFFClose returns no
    // result.
    if (ok)
        ok = TIFFWriteDirectory(tif) == 1;
    if (!ok)
        error = tiff_cause("the TIFF file could not be written");
    // Closing also frees the handle after a failure, and must happen while file and out still
    // exist, because libtiff may call back into them.
    TIFFClose(tif);
    return ok;
}
