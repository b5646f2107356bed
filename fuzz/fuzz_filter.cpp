// fltLoad and fltSave as a kernel might call them: request fields, file
// contents and row-source behaviour drawn from the input, and at most one
// kernel or global-memory failure injected at a point drawn from it. The
// result must be one the call can give; a success must be the whole
// result (every line delivered as decoded, or the file holding the whole
// code before its old tail); a failure must leave an existing file as it
// was; and nothing may stay allocated or open.
#include "Abic_Filter.h"
#include "fuzz_input.h"
#include "fuzz_raster.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int64_t decision_budget = 1 << 13;

const std::string &file_path()
{
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/kova-fuzz-filter-" +
                        std::to_string(getpid()) + ".abic";
        std::atexit([] { std::remove(file_path().c_str()); });
        return p;
    }();
    return path;
}

bool read_whole(fuzz_bytes *content)
{
    content->clear();
    FILE *f = std::fopen(file_path().c_str(), "rb");
    if (!f)
        return false;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        content->push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return true;
}

void write_whole(const fuzz_bytes &content)
{
    FILE *f = std::fopen(file_path().c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (!content.empty())
        std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// Depths the kernel might ask for; the first two are the ones served.
int32_t take_depth(fuzz_input *in)
{
    static const int32_t depths[] = {1, 4, 1, 4, 1, 4, 0, 2, 8, 32, -1};
    return depths[fuzz_take_byte(in) % (sizeof depths / sizeof depths[0])];
}

struct request_geometry {
    int32_t bits, width, height;
};

// A depth, and a size within the budget (height 0 included).
request_geometry take_geometry(fuzz_input *in)
{
    request_geometry g;
    g.bits = take_depth(in);
    g.width = fuzz_take_width(in, 512);
    g.height = fuzz_take_height(in, 0, int64_t{g.width} * (g.bits == 1 ? 1 : 4), decision_budget);
    return g;
}

// The codec's stride most of the time, else a little or a lot off.
int32_t take_line_length(fuzz_input *in, int32_t width, int32_t bits)
{
    const int32_t right = (bits == 1 || bits == 4) ? static_cast<int32_t>(fuzz_stride(4, width, bits)) : width;
    const uint32_t pick = fuzz_take_byte(in);
    if (pick < 200)
        return right;
    if (pick < 250)
        return right + static_cast<int32_t>(fuzz_take_range(in, -8, 8));
    return static_cast<int32_t>(fuzz_take_range(in, INT32_MIN, INT32_MAX));
}

// One injected failure, or none: the nth call of one kernel service kind
// or of global memory.
struct injection {
    int kind;  // a kernel_fault, KERNEL_FAULT_COUNT for global memory, -1 none
    long nth;
};

injection take_injection(fuzz_input *in)
{
    const uint32_t pick = fuzz_take_byte(in);
    injection f{pick <= KERNEL_FAULT_COUNT ? static_cast<int>(pick) : -1, 0};
    f.nth = static_cast<long>(fuzz_take_range(in, 1, 16));
    return f;
}

void arm(const injection &f)
{
    if (f.kind == KERNEL_FAULT_COUNT)
        global_memory_fail_at(f.nth);
    else if (f.kind >= 0)
        kernel_control_fail_at(static_cast<kernel_fault>(f.kind), f.nth);
}

void disarm()
{
    kernel_control_reset_faults();
    global_memory_fail_at(0);
}

void check_nothing_left()
{
    FUZZ_CHECK(fuzz_nothing_live());
    FUZZ_CHECK(kernel_control_open_handles() == 0);
}

// ---- load -----------------------------------------------------------------

struct load_host {
    bitmap_info bitmap{};
    file_info file{};
    load_options options{};
    load_request request{};
    int32_t refuse_at = -1;
    int32_t refusal = 0;
    std::vector<fuzz_bytes> rows;
    std::vector<int32_t> flags;
    bool arguments_right = true;
};

int32_t KERNEL_CALL on_row(file_info *file, bitmap_info *bitmap, uint8_t *row, int32_t row_flags,
                           int32_t line_index, int32_t line_count, void *user_data)
{
    auto *host = static_cast<load_host *>(user_data);
    host->arguments_right = host->arguments_right && file == &host->file &&
                            bitmap == &host->bitmap && line_count == 1 &&
                            line_index == static_cast<int32_t>(host->rows.size());
    host->rows.emplace_back(row, row + bitmap->bytes_per_line);
    host->flags.push_back(row_flags);
    return line_index == host->refuse_at ? host->refusal : 1;
}

void fuzz_load(fuzz_input *in)
{
    load_host host;
    const request_geometry g = take_geometry(in);
    const int32_t bits = g.bits, width = g.width, height = g.height;
    host.bitmap.width = width;
    host.bitmap.height = height;
    host.bitmap.bits_per_pixel = bits;
    host.bitmap.bytes_per_line = take_line_length(in, width, bits);
    host.bitmap.colours_used = -1;
    const uint32_t switches = fuzz_take_byte(in);
    host.file.format_id = (switches & 7) == 0 ? 187 : (switches & 1 ? 185 : 186);
    host.options.flags = (switches & 8) ? LOAD_OPTION_START_OFFSET : 0;
    host.options.start_offset = static_cast<uint32_t>(fuzz_take_range(in, 0, UINT32_MAX));
    host.request.extra_offset_flag = (switches & 16) != 0;
    host.request.extra_offset = static_cast<uint32_t>(fuzz_take_range(in, 0, UINT32_MAX));
    const bool named = (switches & 0xE0) != 0xE0;
    const bool file_there = (switches & 0xE0) != 0xC0;
    host.refuse_at = static_cast<int32_t>(fuzz_take_range(in, -1, 8));
    host.refusal = static_cast<int32_t>(fuzz_take_range(in, -3, 3)) * 2;  // never 1
    const injection fault = take_injection(in);
    const fuzz_bytes content(in->data, in->data + in->size);

    host.request.file_name = named ? file_path().c_str() : nullptr;
    host.request.bitmap = &host.bitmap;
    host.request.on_row = on_row;
    host.request.user_data = &host;
    host.request.file = &host.file;
    host.request.options = &host.options;
    if (file_there)
        write_whole(content);
    else
        std::remove(file_path().c_str());

    arm(fault);
    const int32_t rc = fltLoad(&host.request);
    disarm();
    check_nothing_left();
    FUZZ_CHECK(host.arguments_right);

    const bool served = bits == 1 || bits == 4;
    FUZZ_CHECK(rc == RC_OK || rc == RC_NO_MEMORY || rc == RC_READ_FAILED ||
               rc == RC_NO_FILE_NAME || rc == RC_BAD_FORMAT || rc == RC_OPEN_FAILED ||
               rc == RC_BAD_BITS_PER_PIXEL || rc == KERNEL_PALETTE_FAILURE ||
               (rc == host.refusal && !host.rows.empty()));
    if (host.file.format_id == 187) {
        FUZZ_CHECK(rc == RC_BAD_FORMAT);
        FUZZ_CHECK(host.bitmap.colours_used == -1);
    }
    if (rc != RC_OK && host.rows.empty())
        return;

    // Lines were delivered: they must be the decoded lines, in order, with
    // their flags, up to and including a refused one and no further.
    FUZZ_CHECK(served && named && file_there && !content.empty());
    uint8_t *decoded = nullptr;
    FUZZ_CHECK(Kova_DecodeABIC(content.data(), static_cast<int32_t>(content.size()), &decoded, 4,
                               width, height, bits == 1) == RC_OK);
    const size_t expected_lines =
        (host.refuse_at >= 0 && host.refuse_at < height) ? size_t(host.refuse_at) + 1 : size_t(height);
    FUZZ_CHECK(host.rows.size() == expected_lines);
    FUZZ_CHECK(rc == (expected_lines < size_t(height) || host.refuse_at == height - 1 ? host.refusal : RC_OK));
    const int32_t stride = host.bitmap.bytes_per_line;
    for (size_t i = 0; i < host.rows.size(); i++) {
        FUZZ_CHECK(host.rows[i] == fuzz_bytes(decoded + i * stride, decoded + (i + 1) * stride));
        const int32_t flags = 3 | (i == 0 ? 4 : 0) | (i + 1 == size_t(height) ? 8 : 0);
        FUZZ_CHECK(host.flags[i] == flags);
    }
    FUZZ_CHECK(host.bitmap.colours_used == (bits == 1 ? 2 : 16));
    fuzz_release(decoded);
}

// ---- save -----------------------------------------------------------------

struct save_host {
    bitmap_info bitmap{};
    row_source_info info{};
    row_source_record record{};
    save_options options{};
    save_request request{};
    int32_t open_result = 1;
    int32_t fail_at = -1;
    int32_t failure = 0;
    fuzz_bytes pixels;           // the lines by index, at the source's length
    fuzz_bytes line;             // the line buffer the source delivers into
    std::vector<int32_t> asked;  // line indices, in the order asked
    int opens = 0, closes = 0;
};

// Byte i of the line of that index as the row source delivers it: the
// input's bytes, repeated.
uint8_t source_byte(const save_host &host, int32_t index, size_t i, size_t line_length)
{
    return host.pixels.empty() ? 0 : host.pixels[(size_t(index) * line_length + i) % host.pixels.size()];
}

int32_t KERNEL_CALL open_rows(bitmap_info *bitmap, row_source_info **info, int32_t, void **,
                              uint8_t **line_buffer, int32_t, void *pass_through_1, void *,
                              row_source_record **record)
{
    auto *host = static_cast<save_host *>(pass_through_1);
    FUZZ_CHECK(bitmap == &host->bitmap);
    host->opens++;
    *info = &host->info;
    *line_buffer = host->line.data();
    *record = &host->record;
    return host->open_result;
}

// The save under way: the close is given no pass-through to find it by.
save_host *current_save = nullptr;

int32_t KERNEL_CALL close_rows(bitmap_info *bitmap, row_source_info **, void **, uint8_t **,
                               row_source_record **)
{
    FUZZ_CHECK(current_save && bitmap == &current_save->bitmap);
    current_save->closes++;
    return 1;
}

int32_t KERNEL_CALL get_row(bitmap_info *, row_source_info *info, uint8_t *line_buffer,
                            int32_t line_index, int32_t line_count, void *, void *pass_through_1,
                            void *, row_source_record *)
{
    auto *host = static_cast<save_host *>(pass_through_1);
    FUZZ_CHECK(info == &host->info && line_buffer == host->line.data() && line_count == 1);
    FUZZ_CHECK(line_index >= 0 && line_index < host->bitmap.height);
    host->asked.push_back(line_index);
    if (line_index == host->fail_at)
        return host->failure;
    const size_t n = host->line.size();
    for (size_t i = 0; i < n; i++)
        line_buffer[i] = source_byte(*host, line_index, i, n);
    return 1;
}

void fuzz_save(fuzz_input *in)
{
    save_host host;
    const request_geometry g = take_geometry(in);
    const int32_t bits = g.bits, width = g.width, height = g.height;
    host.bitmap.height = height;
    host.info.width = width;
    host.info.bytes_per_line = take_line_length(in, width, bits);
    const uint32_t switches = fuzz_take_byte(in);
    host.info.height = (switches & 3) == 0 ? height + static_cast<int32_t>(fuzz_take_range(in, -2, 2)) : height;
    host.bitmap.line_order = (switches & 4) ? BITMAP_LINE_ORDER_BOTTOM_UP : 0;
    host.record.zero_brightness = static_cast<uint8_t>(fuzz_take_byte(in));
    host.options.flags = (switches & 8) ? SAVE_OPTION_OUTPUT_OFFSET : 0;
    host.options.output_offset = static_cast<uint32_t>(fuzz_take_range(in, 0, UINT32_MAX));
    host.open_result = (switches & 0x30) == 0x30 ? static_cast<int32_t>(fuzz_take_range(in, -2, 2)) : 1;
    host.fail_at = static_cast<int32_t>(fuzz_take_range(in, -1, 8));
    host.failure = static_cast<int32_t>(fuzz_take_range(in, -3, 3)) * 2;
    const bool file_there = (switches & 0x40) != 0;
    const fuzz_bytes old_content(in->data, in->data + (in->size < 40 ? in->size : 40) / 2);
    const injection fault = take_injection(in);
    host.pixels.assign(in->data, in->data + in->size);
    const int32_t line_length = host.info.bytes_per_line;
    host.line.assign(line_length > 0 && line_length <= (1 << 16) ? size_t(line_length) : 1, 0);

    host.request.file_name = file_path().c_str();
    host.request.bitmap = &host.bitmap;
    host.request.bits_per_pixel = bits;
    host.request.pass_through_1 = &host;
    save_request_set_options(&host.request, &host.options);
    host.request.open_rows = open_rows;
    host.request.close_rows = close_rows;
    host.request.get_row = get_row;
    if (file_there)
        write_whole(old_content);
    else
        std::remove(file_path().c_str());

    current_save = &host;
    arm(fault);
    const int32_t rc = fltSave(&host.request);
    disarm();
    current_save = nullptr;
    check_nothing_left();

    const bool served = bits == 1 || bits == 4;
    FUZZ_CHECK(host.opens == (served ? 1 : 0));
    FUZZ_CHECK(host.closes == host.opens);
    FUZZ_CHECK(rc == RC_OK || rc == RC_BAD_BITS_PER_PIXEL || rc == RC_CREATE_FAILED ||
               rc == RC_SEEK_FAILED || rc == RC_NO_MEMORY || rc == RC_WRITE_FAILED ||
               (rc == host.open_result && rc < 1) || (rc == host.failure && !host.asked.empty()));

    fuzz_bytes now;
    const bool exists = read_whole(&now);
    if (rc != RC_OK) {
        // Nothing written on failure: the old file as it was, or a new one
        // left empty. A short write is the exception: it wrote what it could.
        if (rc != RC_WRITE_FAILED) {
            FUZZ_CHECK(file_there ? (exists && now == old_content) : (!exists || now.empty()));
        }
        return;
    }

    // A success: every line was asked for once in the bitmap's order, and
    // the file begins with the code of those lines.
    FUZZ_CHECK(served && host.asked.size() == size_t(height));
    const int32_t stride = static_cast<int32_t>(fuzz_stride(4, width, bits));
    FUZZ_CHECK(line_length == stride && host.info.height <= height);
    fuzz_bytes raster;
    for (size_t n = 0; n < host.asked.size(); n++) {
        const int32_t index = host.bitmap.line_order == BITMAP_LINE_ORDER_BOTTOM_UP ? height - 1 - int32_t(n) : int32_t(n);
        FUZZ_CHECK(host.asked[n] == index);
        for (int32_t i = 0; i < stride; i++) {
            uint8_t b = source_byte(host, index, size_t(i), size_t(stride));
            if (bits == 1 && host.record.zero_brightness < ROW_SOURCE_DARK_ZERO_BELOW)
                b = static_cast<uint8_t>(b ^ 0xFF);
            raster.push_back(b);
        }
    }
    uint8_t *coded = nullptr;
    int32_t coded_size = 0;
    FUZZ_CHECK(Kova_EncodeABIC(raster.data(), 4, width, host.info.height, &coded, &coded_size,
                               bits == 1) == RC_OK);
    fuzz_bytes expected(coded, coded + coded_size);
    fuzz_release(coded);
    if (file_there && old_content.size() > expected.size())
        expected.insert(expected.end(), old_content.begin() + expected.size(), old_content.end());
    FUZZ_CHECK(exists && now == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_input in{data, size};
    if (fuzz_take_flag(&in))
        fuzz_save(&in);
    else
        fuzz_load(&in);
    return 0;
}
