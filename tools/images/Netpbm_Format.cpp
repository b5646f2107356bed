/*
 * Decodes and encodes PBM and PGM images held in memory. A cursor reads the header's tokens; the
 * size is then checked against the pixel limit and the bytes present before the image is
 * allocated, and the same cursor hands over to the plain or raw pixel reader. Samples are kept
 * with 0 as black, so PBM bits, where 1 is black, are inverted both on reading and on writing.
 */
#include "Netpbm_Format.h"

#include <algorithm>
#include <cstdio>

namespace {

// A cursor over the file's bytes that knows the Netpbm token rules:
// whitespace and '#' comments (to the end of the line) separate tokens.
struct netpbm_cursor {
    // Held by reference, so the vector must outlive the cursor.
    const std::vector<uint8_t> &bytes;
    size_t at = 0;

    bool done() const { return at >= bytes.size(); }

    static bool space(uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    void skip_space_and_comments()
    {
        while (!done()) {
            if (bytes[at] == '#') {
                // Stops on the line end without consuming it; the next turn of the outer loop
                // skips it as whitespace.
                while (!done() && bytes[at] != '\n' && bytes[at] != '\r')
                    at++;
            } else if (space(bytes[at])) {
                at++;
            } else {
                return;
            }
        }
    }

    // A decimal number of at most `limit`; false when there is none or it
    // is larger.
    bool number(uint64_t limit, uint64_t &value)
    {
        skip_space_and_comments();
        if (done() || bytes[at] < '0' || bytes[at] > '9')
            return false;
        value = 0;
        while (!done() && bytes[at] >= '0' && bytes[at] <= '9') {
            value = value * 10 + (bytes[at] - '0');
            // Testing after each digit keeps value from ever wrapping, however long the digit
            // string. On refusal the cursor stays on the offending digit: with limit 15, "16"
            // fails at the 6, so done() is still false and the caller can tell a bad number from
            // the end of the data.
            if (value > limit)
                return false;
            at++;
        }
        return true;
    }

    // One '0' or '1' of a plain PBM, where digits need no space between them.
    bool plain_bit(int &bit)
    {
        skip_space_and_comments();
        if (done() || (bytes[at] != '0' && bytes[at] != '1'))
            return false;
        // Takes a single character, so "0110" yields four pixels, where number() would read it as
        // one value.
        bit = bytes[at++] - '0';
        return true;
    }
};

std::string ends_early(int32_t line, int32_t height)
{
    return "the image data ends early, in line " + std::to_string(line + 1) + " of " +
           std::to_string(height);
}

bool read_plain(netpbm_cursor &in, bool pbm, image &picture, std::string &error)
{
    for (int32_t y = 0; y < picture.height; y++) {
        for (int32_t x = 0; x < picture.width; x++) {
            if (pbm) {
                int bit;
                if (!in.plain_bit(bit)) {
                    // plain_bit has already skipped whitespace and comments, so done() here means
                    // that no token was left.
                    error = in.done() ? ends_early(y, picture.height)
                                      : "a plain PBM pixel is neither 0 nor 1";
                    return false;
                }
                picture.at(x, y) = static_cast<uint16_t>(1 - bit);  // 1 is black
            } else {
                uint64_t value;
                if (!in.number(picture.maxval, value)) {
                    in.skip_space_and_comments();
                    error = in.done() ? ends_early(y, picture.height)
                                      : "a grey value is not a number up to the maxval " +
                                            std::to_string(picture.maxval);
                    return false;
                }
                picture.at(x, y) = static_cast<uint16_t>(value);
            }
        }
    }
    return true;
}

// Expects the cursor on the first pixel byte, past the whitespace that ends the header. Lines are
// read at fixed offsets from there, and bytes after the last line are ignored.
bool read_raw(netpbm_cursor &in, bool pbm, image &picture, std::string &error)
{
    const uint8_t *data = in.bytes.data() + in.at;
    const size_t available = in.bytes.size() - in.at;
    const size_t width = static_cast<size_t>(picture.width);
    // PBM lines are padded to whole bytes: a width of 10 takes 2 bytes as PBM, 10 as 8-bit grey
    // and 20 as 16-bit grey.
    const size_t line_bytes = pbm ? (width + 7) / 8 : width * (picture.maxval > 255 ? 2 : 1);
    for (int32_t y = 0; y < picture.height; y++) {
        const size_t start = static_cast<size_t>(y) * line_bytes;
        // Still needed after the caller's size check, which counts one byte per grey sample: a
        // 16-bit file holding half its data passes there and is stopped here.
        if (start + line_bytes > available) {
            error = ends_early(y, picture.height);
            return false;
        }
        const uint8_t *line = data + start;
        for (size_t x = 0; x < width; x++) {
            uint32_t value;
            // The leftmost pixel is the highest bit: x = 9 is in byte 1, shifted right by 6.
            // Two-byte grey samples have the high byte first.
            if (pbm)
                value = ((line[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;  // 1 is black
            else if (picture.maxval > 255)
                value = static_cast<uint32_t>(line[2 * x] << 8 | line[2 * x + 1]);
            else
                value = line[x];
            // Matters for a maxval such as 100, where a byte can hold more than the image allows;
            // samples above maxval would break the range that image promises.
            if (value > picture.maxval) {
                error = "a grey value is larger than the maxval " + std::to_string(picture.maxval);
                return false;
            }
            picture.at(static_cast<int32_t>(x), y) = static_cast<uint16_t>(value);
        }
    }
    return true;
}

}  // namespace

bool netpbm_recognised(const std::vector<uint8_t> &bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'P' &&
           (bytes[1] == '1' || bytes[1] == '2' || bytes[1] == '4' || bytes[1] == '5');
}

bool netpbm_read(const std::vector<uint8_t> &bytes, int64_t max_pixels, image &picture,
                 std::string &error)
{
    if (!netpbm_recognised(bytes)) {
        error = "not a PBM or PGM file (P1, P2, P4 or P5)";
        return false;
    }
    const char kind = static_cast<char>(bytes[1]);
    const bool pbm = kind == '1' || kind == '4';
    const bool raw = kind == '4' || kind == '5';
    // Starts after the two magic bytes.
    netpbm_cursor in{bytes, 2};
    // Sides up to 2^40 are read, so that a huge one is refused by the pixel
    // limit in its own words.
    constexpr uint64_t longest_side = uint64_t{1} << 40;
    uint64_t width, height, maxval = 1;
    if (!in.number(longest_side, width) || !in.number(longest_side, height) || width == 0 ||
        height == 0) {
        error = "the header has no usable width and height";
        return false;
    }
    // Comes before the maxval and any allocation. Passing it also bounds both sides by INT32_MAX,
    // which the multiplications further down rely on.
    const std::string too_large =
        image_size_problem(static_cast<int64_t>(width), static_cast<int64_t>(height), max_pixels);
    if (!too_large.empty()) {
        error = too_large;
        return false;
    }
    // A PBM header has no maxval, so the number is not read for one and maxval stays 1.
    if (!pbm && (!in.number(65535, maxval) || maxval == 0)) {
        error = "the header has no maxval from 1 to 65535";
        return false;
    }
    // Exactly one whitespace byte ends the header of a raw file.
    if (raw) {
        if (in.done() || !netpbm_cursor::space(bytes[in.at])) {
            error = "the header does not end in whitespace";
            return false;
        }
        // Skips one byte and no more: the next may be a pixel whose value happens to equal a space
        // or a newline.
        in.at++;
    }
    // Every pixel takes at least one byte (plain files, 8-bit grey) or one
    // bit (raw PBM): refuse a size the file cannot hold before allocating it.
    const uint64_t least = pbm && raw ? (width + 7) / 8 * height : width * height;
    if (least > bytes.size() - in.at) {
        error = "the image data ends early: its " + std::to_string(bytes.size() - in.at) +
                " bytes cannot hold the " + std::to_string(least) + " a " +
                std::to_string(width) + "x" + std::to_string(height) + " image needs";
        return false;
    }
    if (!image_resize(picture, static_cast<int64_t>(width), static_cast<int64_t>(height),
                      static_cast<uint32_t>(maxval))) {
        error = "not enough memory for the image";
        return false;
    }
    return raw ? read_raw(in, pbm, picture, error) : read_plain(in, pbm, picture, error);
}

std::vector<uint8_t> netpbm_write(const image &picture, bool as_pbm)
{
    char header[64];
    int length;
    if (as_pbm)
        length = std::snprintf(header, sizeof header, "P4\n%d %d\n", picture.width,
                               picture.height);
    else
        length = std::snprintf(header, sizeof header, "P5\n%d %d\n%u\n", picture.width,
                               picture.height, picture.maxval);
    std::vector<uint8_t> out(header, header + length);
    const size_t width = static_cast<size_t>(picture.width);
    const bool wide = picture.maxval > 255;
    const size_t line_bytes = as_pbm ? (width + 7) / 8 : width * (wide ? 2 : 1);
    out.reserve(out.size() + line_bytes * static_cast<size_t>(picture.height));
    std::vector<uint8_t> line(line_bytes);
    for (int32_t y = 0; y < picture.height; y++) {
        // The buffer is reused and PBM bits are only ever ORed in, so black pixels of the previous
        // line would otherwise show through. It also leaves the padding bits 0.
        std::fill(line.begin(), line.end(), 0);
        for (size_t x = 0; x < width; x++) {
            const uint16_t value = picture.at(static_cast<int32_t>(x), y);
            if (as_pbm) {
                // Only sample 0 sets a bit; any other value stays white. For x = 9 the mask is
                // 0x40 in byte 1.
                if (value == 0)  // black is 1
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else if (wide) {
                // High byte first, as read_raw expects: 0x1234 is stored as 0x12, 0x34.
                line[2 * x] = static_cast<uint8_t>(value >> 8);
                line[2 * x + 1] = static_cast<uint8_t>(value);
            } else {
                line[x] = static_cast<uint8_t>(value);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}
