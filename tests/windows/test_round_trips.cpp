// Pages saved with fltSave and loaded back with fltLoad: a CCITT page at 1
// bit per pixel, top line first, and a grey photograph at 4 bits per pixel
// saved bottom line first, which the load then delivers first.
#include "kernel_requests.h"
#include "test_files.h"
#include "windows_module.h"
#include "windows_test_runner.h"

#include "Kova_ABIC.h"

#include <algorithm>

namespace {

struct round_trip_case {
    const wchar_t *page;
    uint32_t line_order;
};

const round_trip_case round_trip_cases[] = {
    {L"ccitt1.pbm", 0},
    {L"sandra.pgm", line_order_bottom_up},
};

std::string narrow(const wchar_t *text)
{
    std::string out;
    while (*text)
        out += char(*text++);
    return out;
}

}  // namespace

WINDOWS_TEST(pages_survive_save_and_load)
{
    for (const round_trip_case &c : round_trip_cases) {
        check_context context(narrow(c.page));
        test_page page = read_test_page(c.page);
        CHECK(!page.lines.empty());
        if (page.lines.empty())
            continue;
        row_source source{page.width, page.height, page.bits_per_pixel, c.line_order, 255,
                          page.lines};
        temp_file file;
        save_outcome saved = save_file(file.path, source);
        CHECK_EQ(saved.result, RC_OK);
        CHECK_EQ(saved.closes, 1);
        CHECK_KERNEL_CLEAN();
        const bool bottom_up = c.line_order == line_order_bottom_up;
        CHECK_EQ(saved.indices_asked.front(), bottom_up ? page.height - 1 : 0);

        load_outcome loaded = load_file(file.path, page.width, page.height, page.bits_per_pixel);
        CHECK_EQ(loaded.result, RC_OK);
        std::vector<bytes> expected = page.lines;
        if (bottom_up)
            std::reverse(expected.begin(), expected.end());
        CHECK(rows_of(loaded) == expected);
        CHECK_KERNEL_CLEAN();
    }
}
