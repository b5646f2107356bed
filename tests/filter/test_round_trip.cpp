// Whole pages saved through fltSave into real files and loaded back
// through fltLoad: the CCITT fax pages and a grey photograph.
#include "filter_test_support.h"

#include <fstream>

#include <unistd.h>

namespace {

struct image {
    int32_t width = 0, height = 0, bits = 0;
    lines rows;  // at the filter's stride, padding 0
};

// Reads a raw PBM (P4), or a raw PGM (P5) reduced to 16 grey levels.
bool read_netpbm(const std::string &path, image *out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 1;
    if (!(in >> magic >> out->width >> out->height))
        return false;
    if (magic == "P5" && !(in >> maxval))
        return false;
    if (magic != "P4" && magic != "P5")
        return false;
    in.get();
    out->bits = magic == "P4" ? 1 : 4;
    const int32_t stride = stride_of(out->width, out->bits);
    for (int32_t r = 0; r < out->height; r++) {
        bytes line(size_t(stride), 0);
        if (magic == "P4") {
            if (!in.read(reinterpret_cast<char *>(line.data()), (out->width + 7) / 8))
                return false;
            if (out->width % 8)  // the padding bits of the last byte
                line[size_t(out->width / 8)] &= uint8_t(0xFF << (8 - out->width % 8));
        } else {
            for (int32_t x = 0; x < out->width; x++) {
                const int grey = in.get();
                if (grey < 0)
                    return false;
                const int level = grey * 15 / maxval;
                line[size_t(x / 2)] |= uint8_t(x % 2 ? level : level << 4);
            }
        }
        out->rows.push_back(line);
    }
    return true;
}

struct trip_case {
    const char *name;
    const char *file;
    uint8_t zero_brightness;
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const trip_case &c, std::ostream *os) { *os << c.name; }

class RoundTrip : public FilterTest, public ::testing::WithParamInterface<trip_case> {};

TEST_P(RoundTrip, LoadsBackWhatWasSaved)
{
    const trip_case &c = GetParam();
    image page;
    const std::string source = std::string(KOVA_TESTDATA_DIR) + "/" + c.file;
    ASSERT_TRUE(read_netpbm(source, &page)) << source << " missing: run scripts/fetch-testdata.sh";

    save_host save(temp_path("round_trip.abic"), page.width, page.bits, page.rows);
    save.record.zero_brightness = c.zero_brightness;
    ASSERT_EQ(save.save(), RC_OK);

    load_host load(save.path, page.width, page.height, page.bits);
    ASSERT_EQ(load.load(), RC_OK);
    lines expected = page.rows;
    if (page.bits == 1 && c.zero_brightness < ROW_SOURCE_DARK_ZERO_BELOW)
        for (bytes &line : expected)
            for (int32_t bit = 0; bit < page.width; bit++)
                line[size_t(bit / 8)] ^= uint8_t(0x80 >> (bit % 8));
    ASSERT_EQ(load.delivered.size(), expected.size());
    EXPECT_TRUE(load.delivered == expected);
    unlink(save.path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RoundTrip,
    ::testing::Values(trip_case{"ccitt1", "ccitt1.pbm", 255}, trip_case{"ccitt2", "ccitt2.pbm", 255},
                      trip_case{"ccitt3", "ccitt3.pbm", 255}, trip_case{"ccitt4", "ccitt4.pbm", 255},
                      trip_case{"ccitt5", "ccitt5.pbm", 255}, trip_case{"ccitt6", "ccitt6.pbm", 255},
                      trip_case{"ccitt7", "ccitt7.pbm", 255}, trip_case{"ccitt8", "ccitt8.pbm", 255},
                      trip_case{"ccitt1_dark_zero", "ccitt1.pbm", 0},
                      trip_case{"sandra_grey", "sandra.pgm", 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
