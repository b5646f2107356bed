// The cases of fast_path_cases.h: every byte of the code and every decoded
// pixel of the fast paths must be those of the plain paths, on rasters
// built to put runs, context changes and line ends where a batch could go
// wrong, on the CCITT pages, across grey plane boundaries, on codes that
// outgrow the block, and on damaged or truncated strings.
#include "fast_path_cases.h"

#include "codec_rasters.h"

#include "Abic_Codec.h"
#include "Abic_Fast.h"
#include "Qcoder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace {

// Runs of one value with lengths drawn up to `longest`, in this line and
// independently in the next, so that runs end at every distance from a
// line end and from a run change above.
bytes make_runs(int32_t width, int32_t height, int32_t align, int32_t longest, uint32_t seed)
{
    std::mt19937 rng(seed);
    bytes raster = make_bilevel(pattern::noise, width, height, align, seed);  // noisy padding
    const int32_t stride = stride_of(width, 1, align);
    int left = 0, value = int(rng() & 1);
    for (int32_t r = 0; r < height; r++)
        for (int32_t x = 0; x < width; x++) {
            if (left-- == 0) {
                value ^= 1;
                left = int(rng() % uint32_t(longest));
            }
            uint8_t &b = raster[size_t(r) * stride + size_t(x >> 3)];
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            b = value ? uint8_t(b | mask) : uint8_t(b & ~mask);
        }
    return raster;
}

// The code of `rows` lines with the given line encoder, into a block of
// the raster's size that grows as needed; empty when the run fails.
bytes encode_with(abic_line_encoder line_encoder, const bytes &raster, int32_t align,
                  int32_t width, int32_t rows)
{
    int32_t size = stride_of(width, 1, align) * rows;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size));
    auto *block = static_cast<uint8_t *>(GlobalLock(handle));
    bytes code;
    if (abic_encode_raster(&size, align, raster.data(), width, rows, &block, line_encoder) ==
        RC_OK)
        code.assign(block, block + size);
    release(block);
    return code;
}

bytes reference_decode(const bytes &code, int32_t align, int32_t width, int32_t rows)
{
    bytes block(size_t(stride_of(width, 1, align)) * rows, 0);
    abic_decode_raster(code.data(), int32_t(code.size()), block.data(), align, width, rows);
    return block;
}

bytes fast_decode(const bytes &code, int32_t align, int32_t width, int32_t rows)
{
    bytes block(size_t(stride_of(width, 1, align)) * rows, 0);
    abic_decode_raster_fast(code.data(), int32_t(code.size()), block.data(), align, width, rows,
                            abic_line_order::stacked, rows);
    return block;
}

// Encodes with both line encoders and decodes with both decoders; every
// byte and pixel must agree, and the fast decode must give the image back.
void expect_same_both_ways(const fast_path_context &c, const bytes &raster, int32_t align,
                           int32_t width, int32_t rows, const std::string &what)
{
    const bytes code = encode_with(abic_encode_line, raster, align, width, rows);
    if (code.empty())
        return c.differs(what + ": the plain encoder failed");
    if (encode_with(abic_encode_line_fast, raster, align, width, rows) != code)
        return c.differs(what + ": the fast encoder wrote other bytes");
    const bytes pixels = fast_decode(code, align, width, rows);
    if (pixels != reference_decode(code, align, width, rows))
        return c.differs(what + ": the fast decoder gave other pixels");
    if (pixels != without_padding(raster, width, rows, 1, align))
        c.differs(what + ": the fast decode is not the image");
}

struct raster_case {
    const char *name;
    pattern kind;
    int32_t longest_run;  // 0: the pattern; else runs of up to this length
};

const raster_case raster_cases[] = {
    {"white", pattern::all_0, 0},        {"black", pattern::all_1, 0},
    {"sparse", pattern::sparse, 0},      {"noise", pattern::noise, 0},
    {"text_runs", pattern::text_runs, 0}, {"short_runs", pattern::noise, 6},
    {"long_runs", pattern::noise, 300},  {"page_runs", pattern::noise, 3000},
};

// Widths 1 to 5 cover the narrow path and the line-end rules where the
// template reads this line; the others put a line end at every bit of a
// byte and around a 32- and a 64-pixel word (the windows of a 32-bit and a
// 64-bit build). At width 120, align 1, a stretch of decoded pixels starts
// exactly eight bytes before the line's end, the last place where a 64-bit
// build stores them as one word.
void widths(const fast_path_context &c)
{
    for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 17, 31, 32, 33, 34, 35, 56, 63, 64, 65,
                          66, 67, 120, 130, 1728})
        for (const raster_case &r : raster_cases)
            for (int32_t align : {1, 4})
                for (int32_t rows : {1, 2, 3, 9}) {
                    if (width > 200 && (align != 4 || rows < 9))
                        continue;
                    const uint32_t seed = uint32_t(width * 7919 + rows * 31 + align);
                    const bytes raster = r.longest_run
                                             ? make_runs(width, rows, align, r.longest_run, seed)
                                             : make_bilevel(r.kind, width, rows, align, seed);
                    std::ostringstream what;
                    what << r.name << " width " << width << " align " << align << " rows "
                         << rows;
                    expect_same_both_ways(c, raster, align, width, rows, what.str());
                }
}

// Long runs on wide lines: the batches then cross words, end at a change
// in the line above, and run into the last three pixels of a line.
void wide_pages_of_runs(const fast_path_context &c)
{
    for (int32_t longest : {40, 700, 5000})
        expect_same_both_ways(c, make_runs(1728, 64, 4, longest, uint32_t(longest)), 4, 1728, 64,
                              "runs up to " + std::to_string(longest));
}

// A black pixel alone at each position near a line end, under and over
// white lines, so that a white run stops exactly there.
void lone_pixels_near_line_ends(const fast_path_context &c)
{
    const int32_t width = 200, rows = 12;
    bytes raster(size_t(stride_of(width, 1)) * rows, 0);
    for (int32_t r = 1; r < rows; r += 2)
        set_pixel(&raster[size_t(r) * stride_of(width, 1)], width - 1 - r / 2);
    expect_same_both_ways(c, raster, 4, width, rows, "lone pixels");
}

// One pixel of the other value at every place of a line, in a white and
// in a black field, with a uniform line under each: runs that go on for
// whole words in both lines end at every offset from a word's end, in this
// line and in the line above.
void lone_pixels_at_every_place(const fast_path_context &c)
{
    const int32_t width = 300, rows = 2 * width;
    const int32_t stride = stride_of(width, 1);
    for (int field : {0, 1}) {
        bytes raster(size_t(stride) * rows, field ? 0xFF : 0);
        for (int32_t r = 0; r < rows; r += 2) {
            uint8_t *line = &raster[size_t(r) * stride];
            const int32_t x = r / 2;
            line[x >> 3] = uint8_t(line[x >> 3] ^ (0x80 >> (x & 7)));
        }
        expect_same_both_ways(c, raster, 4, width, rows, field ? "black field" : "white field");
    }
}

void ccitt_pages(const fast_path_context &c)
{
    for (int page = 1; page <= 8; page++) {
        const std::string path = c.testdata + "/ccitt" + std::to_string(page) + ".pbm";
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int32_t width = 0, height = 0;
        if (!(in >> magic >> width >> height)) {
            c.differs(path + " missing");
            continue;
        }
        in.get();
        const int32_t stride = stride_of(width, 1);
        bytes raster(size_t(stride) * height, 0);
        for (int32_t r = 0; r < height; r++)
            in.read(reinterpret_cast<char *>(&raster[size_t(r) * stride]), (width + 7) / 8);
        expect_same_both_ways(c, raster, 4, width, height, path);
    }
}

// Damaged and truncated strings decode to some image; it must be the same
// image either way (the code value then leaves the interval, and bits fall
// off the top of the 32-bit register).
void damaged_and_short_strings(const fast_path_context &c)
{
    std::mt19937 rng(5);
    for (int32_t width : {2, 3, 5, 64, 333}) {
        const bytes raster = make_runs(width, 20, 4, 50, uint32_t(width));
        const bytes code = encode_with(abic_encode_line, raster, 4, width, 20);
        std::vector<bytes> inputs;
        inputs.push_back(bytes(code.begin(), code.begin() + long(code.size() / 2)));
        inputs.push_back(bytes());
        bytes flipped = code;
        flipped[flipped.size() / 3] ^= 0x10;
        inputs.push_back(flipped);
        bytes garbage(64);
        for (auto &b : garbage)
            b = uint8_t(rng() % 3 ? rng() : 0xFF);
        inputs.push_back(garbage);
        for (const bytes &input : inputs)
            if (fast_decode(input, 4, width, 20) != reference_decode(input, 4, width, 20))
                c.differs("width " + std::to_string(width) + ", " +
                          std::to_string(input.size()) + " bytes");
    }
}

// The fast decoder reads code bytes ahead, but only inside the string: a
// byte past the end is asked for exactly where the plain decoder asks for
// it, so the once-per-process message comes at the same decision. Cut
// strings decoded for every number of lines must print it or not alike.
// The message goes to standard output, many times over: the callers keep
// it from their own output.
void exhaustion_message_at_the_same_line(const fast_path_context &c)
{
    bool ever_said = false;
    for (int32_t width : {5, 70, 1728}) {
        const int32_t rows = width == 1728 ? 6 : 40;
        const bytes raster = make_runs(width, rows, 4, 9, uint32_t(width));
        const bytes code = encode_with(abic_encode_line, raster, 4, width, rows);
        for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5)}) {
            if (cut > code.size())
                continue;
            const bytes input(code.begin(), code.end() - long(cut));
            for (int32_t r = 0; r <= rows; r++) {
                qcoder_set_exhaustion_reported(false);
                const bytes plain = reference_decode(input, 4, width, r);
                const bool plain_said = qcoder_exhaustion_reported();
                qcoder_set_exhaustion_reported(false);
                const bytes fast = fast_decode(input, 4, width, r);
                ever_said = ever_said || plain_said;
                if (qcoder_exhaustion_reported() != plain_said || fast != plain)
                    c.differs("width " + std::to_string(width) + ", " + std::to_string(cut) +
                              " bytes cut, " + std::to_string(r) + " lines");
            }
        }
    }
    if (!ever_said)
        c.differs("no cut string ran out of bytes");
}

// Bytes 0xFF followed by bytes with and without the stuffed carry, at every
// distance from one another, in strings decoded far past what they code:
// the carry must land on C as it stands when the plain decoder fetches.
void stuffed_carries(const fast_path_context &c)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 40; trial++) {
        bytes input(size_t(8 + trial % 13));
        for (auto &b : input) {
            const uint32_t pick = rng() % 4;
            b = uint8_t(pick == 0 ? 0xFF : pick == 1 ? 0x80 | rng() : rng());
        }
        for (int32_t width : {3, 29, 200})
            if (fast_decode(input, 4, width, 7) != reference_decode(input, 4, width, 7))
                c.differs("trial " + std::to_string(trial) + ", width " + std::to_string(width));
    }
}

// A grey image of random levels with runs, so that planes differ.
bytes make_grey_runs(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int32_t stride = stride_of(width, 4);
    bytes raster(size_t(stride) * height);
    for (auto &b : raster)
        b = uint8_t(rng());
    int v = 0, left = 0;
    for (int32_t r = 0; r < height; r++)
        for (int32_t x = 0; x < width; x++) {
            if (left-- == 0) {
                v = int(rng() % 16);
                left = int(rng() % 12);
            }
            uint8_t &b = raster[size_t(r) * stride + size_t(x >> 1)];
            b = (x & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
        }
    return raster;
}

// The grey decode runs the fast decoder in the interleaved order and
// merges in place; the lines must be those of the plain decode and merge,
// padding bytes 0 included, and the code that of the plain encoder.
void grey_across_plane_boundaries(const fast_path_context &c)
{
    for (int32_t width : {1, 2, 3, 4, 5, 6, 8, 9, 17, 33, 64, 301})
        for (int32_t height : {1, 2, 5}) {
            const std::string what =
                "width " + std::to_string(width) + " height " + std::to_string(height);
            const bytes grey = make_grey_runs(width, height, uint32_t(width * 13 + height));
            const int32_t rows = 4 * height;
            bytes planes(size_t(stride_of(width, 1)) * rows);
            abic_split_planes(grey.data(), planes.data(), 4, width, height);
            const bytes code = encode_with(abic_encode_line, planes, 4, width, rows);
            if (encode(grey, width, height, 0) != code) {
                c.differs(what + ": the grey encode wrote other bytes");
                continue;
            }
            bytes expected(size_t(stride_of(width, 4)) * height, 0);
            abic_merge_planes(reference_decode(code, 4, width, rows).data(), expected.data(), 4,
                              width, height);
            if (decode(code, width, height, 0) != expected)
                c.differs(what + ": the grey decode gave other pixels");
        }
}

}  // namespace

const fast_path_case fast_path_cases[] = {
    {"widths", widths},
    {"wide_pages_of_runs", wide_pages_of_runs},
    {"lone_pixels_near_line_ends", lone_pixels_near_line_ends},
    {"lone_pixels_at_every_place", lone_pixels_at_every_place},
    {"ccitt_pages", ccitt_pages},
    {"damaged_and_short_strings", damaged_and_short_strings},
    {"exhaustion_message_at_the_same_line", exhaustion_message_at_the_same_line},
    {"stuffed_carries", stuffed_carries},
    {"grey_across_plane_boundaries", grey_across_plane_boundaries},
};
const size_t fast_path_case_count = sizeof fast_path_cases / sizeof fast_path_cases[0];
