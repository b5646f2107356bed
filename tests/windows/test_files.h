// Files of the Windows tests: temporary files named by wide strings, as
// the kernel is given them, and the test pages read from the folder named
// on the command line.
#ifndef KOVA_TEST_FILES_H
#define KOVA_TEST_FILES_H

#include "windows_test_runner.h"

#include <string>
#include <vector>

// A fresh empty file in the temporary folder, deleted when this goes;
// path is empty when none could be made.
struct temp_file {
    temp_file();
    ~temp_file();
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
    std::wstring path;
};

bool write_whole_file(const std::wstring &path, const bytes &content);
bytes read_whole_file(const std::wstring &path);

// A PBM (P4) or PGM (P5, maxval below 256) page as lines of the module's
// stride for align 4: bi-level with a set bit for black, or 4-bit grey
// with each sample scaled to 0..15. Empty when the file is missing
// or not of that kind.
struct test_page {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    std::vector<bytes> lines;
};
test_page read_test_page(const wchar_t *file_name);

#endif
