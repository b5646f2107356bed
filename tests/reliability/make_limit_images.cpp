// Makes the image files that the limit tests feed the abic tool: headers
// that claim huge images, small files that are whole huge images, and
// files cut short. Real files are made by libpng and libtiff; the claims
// that no library would write are put together byte by byte.
//
//   make_limit_images KIND WIDTH HEIGHT FILE
//
// KIND: png-claim (a PNG header and a few bytes of data), png-chunk (a
// PNG header and a text chunk that claims 1.5 GB, 13 of them there), png-white (a
// whole all-white 1-bit PNG), png-noise-cut (8-bit noise, cut inside its
// data), tiff-claim (an uncompressed 8-bit TIFF whose one strip holds 16
// bytes), tiff-white (a whole all-white Group 4 TIFF), tiff-strips (a TIFF
// of one-line strips whose arrays of strip offsets and sizes lie past the
// end of the file), tiff-tile (a small page in one 2 GB tile),
// tiff-noise-cut (LZW noise, cut inside its data).
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

void put32(bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void png_chunk(bytes &out, const char *type, const bytes &data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start))));
}

// A PNG signature, IHDR for 8-bit grey at the size, an IDAT of a few
// bytes and IEND: a header that claims what the data cannot hold.
bytes png_claim(uint32_t width, uint32_t height)
{
    bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    const uint8_t row[17] = {};
    bytes idat(64);
    uLongf size = idat.size();
    compress(idat.data(), &size, row, sizeof row);
    idat.resize(size);
    png_chunk(out, "IDAT", idat);
    png_chunk(out, "IEND", {});
    return out;
}

// A 1-bit PNG header at the size, then a tEXt chunk whose length says
// 1.5 GB and whose 13 bytes end the file: libpng would allocate the
// length before reading the chunk.
bytes png_chunk_claim(uint32_t width, uint32_t height)
{
    bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    put32(out, 1500000000);
    const char text[] = "tEXtComment\0a lot";
    out.insert(out.end(), text, text + sizeof text - 1);
    return out;
}

void to_memory(png_structp png, png_bytep data, png_size_t count)
{
    auto *out = static_cast<bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

void flush_nothing(png_structp) {}

// A whole PNG written by libpng, row by row: 1-bit white, or 8-bit noise.
bytes png_whole(uint32_t width, uint32_t height, bool noise)
{
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng failed\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, to_memory, flush_nothing);
    png_set_IHDR(png, info, width, height, noise ? 8 : 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, noise ? 1 : 9);
    png_write_info(png, info);
    bytes row(noise ? width : (width + 7) / 8, 0xFF);
    std::mt19937 random(7);
    for (uint32_t y = 0; y < height; y++) {
        if (noise)
            for (uint8_t &b : row)
                b = static_cast<uint8_t>(random());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A TIFF made by libtiff into a file. Strips are written raw (as the bytes
// given) or encoded from lines of noise.
enum class tiff_kind { claim, white, noise };

bool write_tiff(const char *path, uint32_t width, uint32_t height, tiff_kind kind)
{
    TIFF *tif = TIFFOpen(path, "w");
    if (!tif)
        return false;
    const bool bilevel = kind == tiff_kind::white;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    bool ok = true;
    switch (kind) {
    case tiff_kind::claim: {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        uint8_t data[16] = {};
        ok = TIFFWriteRawStrip(tif, 0, data, sizeof data) == sizeof data;
        break;
    }
    case tiff_kind::white: {
        // An all-white line coded against an all-white one is a single
        // vertical-mode bit, 1: the page is one bit a line.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        bytes data((height + 7) / 8, 0xFF);
        data.insert(data.end(), {0x00, 0x10, 0x01});  // end of facsimile block
        ok = TIFFWriteRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size())) > 0;
        break;
    }
    case tiff_kind::noise: {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        bytes line(width);
        std::mt19937 random(7);
        for (uint32_t y = 0; ok && y < height; y++) {
            for (uint8_t &b : line)
                b = static_cast<uint8_t>(random());
            ok = TIFFWriteScanline(tif, line.data(), y, 0) == 1;
        }
        break;
    }
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

void put_le(bytes &out, uint32_t v, int size)
{
    for (int i = 0; i < size; i++)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A little-endian TIFF directory of LONG and SHORT entries, at byte 8 of a
// file of 210 bytes.
struct tiff_entry {
    uint16_t tag, type;  // 3 SHORT, 4 LONG
    uint32_t count, value;
};

bytes tiff_directory(const std::vector<tiff_entry> &entries)
{
    bytes out = {'I', 'I', 42, 0};
    put_le(out, 8, 4);
    put_le(out, static_cast<uint32_t>(entries.size()), 2);
    for (const tiff_entry &e : entries) {
        put_le(out, e.tag, 2);
        put_le(out, e.type, 2);
        put_le(out, e.count, 4);
        put_le(out, e.value, e.type == 3 ? 2 : 4);
        if (e.type == 3)
            put_le(out, 0, 2);
    }
    put_le(out, 0, 4);
    out.resize(210, 0);
    return out;
}

// Bi-level one-line strips, every strip given an offset and a size in
// arrays said to lie at byte 200: libtiff would need height x 8 bytes for
// each array, which no writer of it lets one make.
bytes tiff_strips(uint32_t width, uint32_t height)
{
    return tiff_directory({{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 1},
                           {259, 3, 1, 1}, {262, 3, 1, 0}, {273, 4, height, 200},
                           {278, 4, 1, 1}, {279, 4, height, 200}});
}

// 8-bit LZW grey at the size in one tile of 65536 x 32768 (2 GB decoded)
// whose 3 MB of data are said to be at byte 200.
bytes tiff_tile(uint32_t width, uint32_t height)
{
    return tiff_directory({{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
                           {259, 3, 1, 5}, {262, 3, 1, 1}, {277, 3, 1, 1},
                           {322, 4, 1, 65536}, {323, 4, 1, 32768}, {324, 4, 1, 200},
                           {325, 4, 1, 3000000}});
}

bool write_bytes(const char *path, const bytes &data)
{
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

bytes read_bytes(const char *path)
{
    bytes data;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return data;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        data.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return data;
}

// Keeps the first half of the file: past the header, inside the data.
bool cut_in_half(const char *path)
{
    bytes data = read_bytes(path);
    data.resize(data.size() / 2);
    return !data.empty() && write_bytes(path, data);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_limit_images KIND WIDTH HEIGHT FILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    const auto width = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto height = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const char *path = argv[4];
    bool ok;
    if (kind == "png-claim")
        ok = write_bytes(path, png_claim(width, height));
    else if (kind == "png-chunk")
        ok = write_bytes(path, png_chunk_claim(width, height));
    else if (kind == "png-white")
        ok = write_bytes(path, png_whole(width, height, false));
    else if (kind == "png-noise-cut")
        ok = write_bytes(path, png_whole(width, height, true)) && cut_in_half(path);
    else if (kind == "tiff-claim")
        ok = write_tiff(path, width, height, tiff_kind::claim);
    else if (kind == "tiff-white")
        ok = write_tiff(path, width, height, tiff_kind::white);
    else if (kind == "tiff-strips")
        ok = write_bytes(path, tiff_strips(width, height));
    else if (kind == "tiff-tile")
        ok = write_bytes(path, tiff_tile(width, height));
    else if (kind == "tiff-noise-cut")
        ok = write_tiff(path, width, height, tiff_kind::noise) && cut_in_half(path);
    else {
        std::fprintf(stderr, "make_limit_images: no kind %s\n", kind.c_str());
        return 2;
    }
    if (!ok)
        std::fprintf(stderr, "make_limit_images: could not make %s\n", path);
    return ok ? 0 : 1;
}
