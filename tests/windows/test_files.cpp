/*
 * Makes temporary files, reads and writes whole files by wide path, and turns binary PBM and PGM
 * pages into padded rows. Nothing here throws a failure of its own: it shows as an empty path,
 * false, empty content or a page without lines, which callers have to check. A page is read whole,
 * its header numbers are taken in turn through one shared position, and the samples are then
 * repacked from where that position stops.
 */
#include "test_files.h"

#include "kernel_requests.h"

#include <windows.h>

#include <cstdio>

temp_file::temp_file()
{
    // Names outside ASCII, so that a file name narrowed anywhere on its way
    // from the request to the kernel shows up as a file not found.
    static unsigned serial = 0;
    wchar_t folder[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too short.
    if (n == 0 || n >= MAX_PATH)
        return;
    // The process id keeps concurrent runs apart and the serial keeps the files of one run apart.
    std::wstring name = std::wstring(folder) + L"abic_\u00E9\u03A9_" +
                        std::to_wstring(GetCurrentProcessId()) + L"_" +
                        std::to_wstring(++serial) + L".abi";
    // CREATE_NEW fails on an existing name, so path is set only for a file made here and the
    // destructor deletes no other.
    HANDLE created = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
        CloseHandle(created);
        path = name;
    }
}

temp_file::~temp_file()
{
    if (!path.empty())
        DeleteFileW(path.c_str());
}

bool write_whole_file(const std::wstring &path, const bytes &content)
{
    FILE *f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    // Buffered bytes may only reach the disk at the close, so that must succeed too; it comes
    // first below so that a short write still closes the file.
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
}

bytes read_whole_file(const std::wstring &path)
{
    bytes content;
    FILE *f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return content;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        content.insert(content.end(), chunk, chunk + n);
    std::fclose(f);
    return content;
}

namespace {

// The next number of a netpbm header, skipping blanks and comments; -1
// when there is none.
long header_number(const bytes &file, size_t *at)
{
    while (*at < file.size()) {
        uint8_t c = file[*at];
        if (c == '#') {
            while (*at < file.size() && file[*at] != '\n')
                ++*at;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++*at;
        } else {
            break;
        }
    }
    // Stays -1 when no digit follows. The limit stops the loop after at most seven significant
    // digits, so value cannot overflow a 32-bit long.
    long value = -1;
    while (*at < file.size() && file[*at] >= '0' && file[*at] <= '9' && value < 1000000)
        value = (value < 0 ? 0 : value * 10) + (file[(*at)++] - '0');
    return value;
}

}  // namespace

test_page read_test_page(const wchar_t *file_name)
{
    test_page page;
    bytes file = read_whole_file(runner_testdata_dir() + L"\\" + file_name);
    if (file.size() < 3 || file[0] != 'P' || (file[1] != '4' && file[1] != '5'))
        return page;
    const bool grey = file[1] == '5';
    size_t at = 2;
    long width = header_number(file, &at);
    long height = header_number(file, &at);
    long maxval = grey ? header_number(file, &at) : 1;
    if (width < 1 || height < 1 || maxval < 1 || maxval > 255)
        return page;
    at++;  // the one blank before the samples
    const size_t in_line = grey ? size_t(width) : size_t(width + 7) / 8;
    if (file.size() < at + in_line * size_t(height))
        return page;

    page.width = int32_t(width);
    page.height = int32_t(height);
    page.bits_per_pixel = grey ? 4 : 1;
    // The stride can exceed the bytes read: 10 bi-level pixels take 2 bytes in the file and 4
    // here, the rest staying zero.
    const size_t stride = size_t(stride_of(page.width, page.bits_per_pixel));
    for (long y = 0; y < height; y++) {
        const uint8_t *in = &file[at + size_t(y) * in_line];
        bytes line(stride, 0);
        if (grey) {
            // Even columns go in the high half of a byte. With maxval 255, a sample of 200 becomes
            // 200 * 15 / 255 = 11, stored as 0xB0 in an even column.
            for (long x = 0; x < width; x++)
                line[size_t(x / 2)] |= uint8_t((in[x] * 15 / maxval) << (x % 2 ? 0 : 4));
        } else {
            for (size_t i = 0; i < in_line; i++)
                line[i] = in[i];
            // For width 10, two pixels are left in the last byte and the mask is 0xC0.
            if (width % 8)  // PBM pads its lines with bits of no meaning
                line[in_line - 1] &= uint8_t(0xFF << (8 - width % 8));
        }
        page.lines.push_back(std::move(line));
    }
    return page;
}
