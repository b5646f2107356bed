/*
 * Plays the caller's side of fltLoad and fltSave, and supplies the images, files and leak checks
 * their tests need. Each host's constructor fills a request that points back into the host; the
 * callbacks then supply or record rows and clear arguments_as_given when a pointer or count is not
 * the expected one, which the test can check afterwards. A load callback finds its host through
 * the user data, but the save callbacks use current_save, so the save_host constructed last is the
 * one they serve. The codec helpers bypass the filter, giving tests something independent to
 * compare with.
 */
#include "filter_test_support.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

// Records the row before deciding on the answer, so a refused row also appears in delivered, flags
// and indices. The pixels are copied, as the row pointer need not stay valid after the call.
int32_t KERNEL_CALL take_row(file_info *file, bitmap_info *bitmap, uint8_t *row,
                             int32_t row_flags, int32_t index, int32_t count, void *user_data)
{
    auto *host = static_cast<load_host *>(user_data);
    // Addresses are compared, not contents, so passing on a copy of either record counts as a
    // mismatch.
    if (file != &host->file || bitmap != &host->bitmap || count != 1)
        host->arguments_as_given = false;
    host->delivered.emplace_back(row, row + bitmap->bytes_per_line);
    host->flags.push_back(row_flags);
    host->indices.push_back(index);
    return index == host->refuse_index ? host->refusal : 1;
}

// The save under way; a test runs one save at a time, and the callbacks
// must find their host even when the open changes the user data.
save_host *current_save = nullptr;

// Checks the arguments as they arrive, then fills the outputs. The user data has to be checked
// before the replacement below, which would otherwise hide what was passed in.
int32_t KERNEL_CALL open_rows(bitmap_info *bitmap, row_source_info **info, int32_t bits,
                              void **user_data, uint8_t **line_buffer, int32_t one,
                              void *pass_1, void *pass_2, row_source_record **record)
{
    save_host *host = current_save;
    host->opens++;
    if (bitmap != &host->bitmap || bits != host->request.bits_per_pixel || one != 1 ||
        *user_data != host || pass_1 != host || pass_2 != &host->options)
        host->arguments_as_given = false;
    // The addresses of the caller's variables are kept, not their values, so that close_rows can
    // tell whether it is given the very same variables.
    host->open_addresses[0] = info;
    host->open_addresses[1] = user_data;
    host->open_addresses[2] = line_buffer;
    host->open_addresses[3] = record;
    // Only a successful open hands out a line buffer, and close_rows frees it. With a result below
    // 1 the outputs stay as the caller set them, apart from the user data, which is replaced
    // whenever the test asks for it.
    if (host->open_result >= 1) {
        *info = &host->info;
        *line_buffer = new uint8_t[size_t(host->info.bytes_per_line)];
        *record = &host->record;
    }
    if (host->user_data_after_open)
        *user_data = host->user_data_after_open;
    return host->open_result;
}

// Notes the requested index first, so a failing request is recorded too. After an open that
// changed the user data, the new value is the one expected here.
int32_t KERNEL_CALL get_row(bitmap_info *bitmap, row_source_info *info, uint8_t *line_buffer,
                            int32_t index, int32_t count, void *user_data, void *pass_1,
                            void *pass_2, row_source_record *record)
{
    save_host *host = current_save;
    host->requested.push_back(index);
    void *expected_user_data =
        host->user_data_after_open ? host->user_data_after_open : static_cast<void *>(host);
    if (bitmap != &host->bitmap || info != &host->info || count != 1 ||
        user_data != expected_user_data || pass_1 != host || pass_2 != &host->options ||
        record != &host->record)
        host->arguments_as_given = false;
    // Returns before the line buffer is touched, so on a failure it still holds whatever was there
    // before.
    if (index == host->fail_index)
        return host->get_failure;
    // An index outside the source throws from at(). The whole source line is copied, so it must
    // not be longer than the info.bytes_per_line bytes that open_rows allocated.
    const bytes &line = host->source_lines.at(size_t(index));
    std::copy(line.begin(), line.end(), line_buffer);
    // Negative means off, so 0 is a brightness that can be set. This and the height below change
    // records the caller already holds, in the middle of a save.
    if (host->brightness_from_get >= 0)
        record->zero_brightness = uint8_t(host->brightness_from_get);
    if (host->height_from_get >= 0)
        info->height = host->height_from_get;
    return 1;
}

int32_t KERNEL_CALL close_rows(bitmap_info *bitmap, row_source_info **info, void **user_data,
                               uint8_t **line_buffer, row_source_record **record)
{
    save_host *host = current_save;
    host->closes++;
    void *addresses[4] = {info, user_data, line_buffer, record};
    for (int i = 0; i < 4; i++)
        if (addresses[i] != host->open_addresses[i])
            host->arguments_as_given = false;
    if (bitmap != &host->bitmap)
        host->arguments_as_given = false;
    // The buffer came from new[] in open_rows. Clearing the caller's pointer makes a second close
    // free nothing, while closes still counts it.
    delete[] *line_buffer;
    *line_buffer = nullptr;
    return 1;
}

}  // namespace

namespace {

// Frees a block returned by the codec. Null is accepted, so callers can release without checking
// whether the codec call produced a block.
void release(uint8_t *block)
{
    if (block) {
        GlobalUnlock(GlobalHandle(block));
        GlobalFree(GlobalHandle(block));
    }
}

}  // namespace

// Sets two bits in every five, moved one place to the right on each following row: row 0 begins
// 10100101 (0xA5) and row 1 begins 01010010 (0x52). The content depends only on the arguments, so
// two calls give equal images. The loop ends at width * bits, which leaves the padding 0.
lines varied_lines(int32_t width, int32_t height, int32_t bits)
{
    lines image(size_t(height), bytes(size_t(stride_of(width, bits)), 0));
    for (int32_t r = 0; r < height; r++)
        for (int32_t bit = 0; bit < width * bits; bit++)
            if ((r * 7 + bit * 3) % 5 < 2)
                image[size_t(r)][size_t(bit / 8)] |= uint8_t(0x80 >> (bit % 8));
    return image;
}

// Joins the lines into one raster, so each must be exactly stride_of(width, bits) long; the 4
// passed to the codec is the alignment that stride is built on. One bit per pixel selects bi-level
// coding, and other values select grey.
bytes coded_of(const lines &image, int32_t width, int32_t bits)
{
    bytes raster;
    for (const bytes &line : image)
        raster.insert(raster.end(), line.begin(), line.end());
    uint8_t *coded = nullptr;
    int32_t size = 0;
    bytes out;
    if (Kova_EncodeABIC(raster.data(), 4, width, int32_t(image.size()), &coded, &size,
                        bits == 1) == RC_OK)
        out.assign(coded, coded + size);
    release(coded);
    return out;
}

// Cuts the raster into rows of one stride each, padding included, and copies them out before the
// block is released.
lines decoded_of(const bytes &coded, int32_t width, int32_t height, int32_t bits)
{
    uint8_t *raster = nullptr;
    lines out;
    const int32_t stride = stride_of(width, bits);
    if (Kova_DecodeABIC(coded.data(), int32_t(coded.size()), &raster, 4, width, height,
                        bits == 1) == RC_OK)
        for (int32_t r = 0; r < height; r++)
            out.emplace_back(raster + r * stride, raster + (r + 1) * stride);
    release(raster);
    return out;
}

// The process id keeps parallel test processes apart, and the atomic counter keeps calls within
// one process apart, even with equal stems.
std::string temp_path(const std::string &stem)
{
    static std::atomic<int> counter{0};
    std::string path = ::testing::TempDir() + "kova_filter_" + std::to_string(getpid()) + "_" +
                       std::to_string(counter++) + "_" + stem;
    // A process id comes round again; a file left by an earlier run under
    // the same name would keep its tail, since saves never truncate.
    unlink(path.c_str());
    // And this run leaves nothing behind.
    static struct made_paths {
        std::vector<std::string> paths;
        std::mutex mutex;
        // Runs when the static object is destroyed at normal process exit. Paths that were never
        // created, or are already gone, do no harm because the result of unlink is ignored.
        ~made_paths()
        {
            for (const auto &p : paths)
                unlink(p.c_str());
        }
    } made;
    // The counter needs no lock, but the vector does, since tests may ask for paths from several
    // threads.
    std::lock_guard<std::mutex> lock(made.mutex);
    made.paths.push_back(path);
    return path;
}

void write_file(const std::string &path, const bytes &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
}

// A file that cannot be opened reads as empty, just like one of length 0; file_exists tells the
// two apart.
bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The file name points into the member path, not the parameter, which may be a temporary.
// Assigning to path later can therefore leave request.file_name dangling.
load_host::load_host(const std::string &file_path, int32_t width, int32_t height, int32_t bits)
    : path(file_path)
{
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits_per_pixel = bits;
    bitmap.bytes_per_line = stride_of(width, bits);
    file.format_id = KERNEL_FORMAT_ABIC_1;
    request.file_name = path.c_str();
    request.bitmap = &bitmap;
    request.on_row = take_row;
    request.user_data = this;
    request.file = &file;
    request.options = &options;
}

// The height comes from the number of source lines. The host and its options serve as the two
// pass-through values, so the callbacks can recognise them by address.
save_host::save_host(const std::string &file_path, int32_t width, int32_t bits,
                     const lines &source)
    : path(file_path), source_lines(source)
{
    const int32_t height = int32_t(source.size());
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits_per_pixel = bits;
    bitmap.bytes_per_line = stride_of(width, bits);
    info.width = width;
    info.height = height;
    info.bytes_per_line = stride_of(width, bits);
    record.zero_brightness = 255;
    request.file_name = path.c_str();
    request.bitmap = &bitmap;
    request.bits_per_pixel = bits;
    request.user_data = this;
    request.pass_through_1 = this;
    request.pass_through_2 = &options;
    save_request_set_options(&request, &options);
    request.open_rows = open_rows;
    request.close_rows = close_rows;
    request.get_row = get_row;
    // The callbacks reach the host through this pointer, so it must stay alive for the whole save,
    // and a second save_host built before save() would take its place.
    current_save = this;
}

// Takes the block counts as a baseline, so blocks that were already alive before the test are not
// held against it. A derived fixture with its own SetUp must call this one.
void FilterTest::SetUp()
{
    kernel_blocks_ = kernel_control_live_blocks();
    global_blocks_ = global_memory_live_blocks();
    kernel_control_log_start();
}

// Logging and injected failures are switched off before the checks, so a failed check cannot carry
// them into the next test. Blocks are compared with the baseline, but open handles must be exactly
// 0.
void FilterTest::TearDown()
{
    kernel_control_log_stop();
    kernel_control_reset_faults();
    global_memory_fail_at(0);
    EXPECT_EQ(kernel_control_live_blocks(), kernel_blocks_);
    EXPECT_EQ(global_memory_live_blocks(), global_blocks_);
    EXPECT_EQ(kernel_control_open_handles(), 0);
}

// Reads the log from index 0 until no entry is returned, keeping the matching calls in the order
// they were made.
std::vector<kernel_call> logged(kernel_operation operation)
{
    std::vector<kernel_call> calls;
    kernel_call call;
    for (int i = 0; kernel_control_log_entry(i, &call); i++)
        if (call.operation == operation)
            calls.push_back(call);
    return calls;
}
