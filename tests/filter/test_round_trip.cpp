// Whole pages saved through fltSave into real files and loaded back
// through fltLoad: the CCITT fax pages and a grey photograph.
#include "filter_test_support.h"
#include "Test_Images.h"

#include <unistd.h>

namespace {

// A page read from the test data, as the lines a row source delivers.
struct image {
    int32_t width = 0, height = 0, bits = 0;
    lines rows;  // at the filter's stride, padding 0
};

bool read_page(const std::string &path, image *out)
{
    test_image page;
    if (!read_netpbm(path, &page))
        return false;
    out->width = page.width;
    out->height = page.height;
    out->bits = page.bits;
    const size_t stride = size_t(stride_of(page.width, page.bits));
    for (int32_t r = 0; r < page.height; r++)
        out->rows.emplace_back(page.raster.begin() + r * stride,
                               page.raster.begin() + (r + 1) * stride);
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
    ASSERT_TRUE(read_page(source, &page)) << source << " missing: run scripts/fetch-testdata.sh";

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
