// Hosts that play the kernel's side of a load and of a save, temporary
// files, and a fixture that checks that a call left nothing behind.
#ifndef KOVA_FILTER_TEST_SUPPORT_H
#define KOVA_FILTER_TEST_SUPPORT_H

#include "Abic_Filter.h"
#include "Kova_Global_Memory_Control.h"
#include "Kova_Kernel_Control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;
using lines = std::vector<bytes>;

inline int32_t stride_of(int32_t width, int32_t bits)
{
    return 4 * ((32 + width * bits - 1) / 32);
}

// Lines of varied content at the filter's stride, padding 0 as the
// decoder gives it back.
lines varied_lines(int32_t width, int32_t height, int32_t bits);

// The coded string of the lines (at the filter's stride), straight from
// the codec; empty when it fails.
bytes coded_of(const lines &image, int32_t width, int32_t bits);
// The lines a coded string decodes to; empty when the decoder fails.
lines decoded_of(const bytes &coded, int32_t width, int32_t height, int32_t bits);

// A fresh path in the test's temporary folder (the file does not exist).
std::string temp_path(const std::string &stem);
void write_file(const std::string &path, const bytes &content);
bytes read_file(const std::string &path);
bool file_exists(const std::string &path);

// The kernel's side of a load: the request and the records it points to,
// and what the row callback received.
struct load_host {
    bitmap_info bitmap{};
    file_info file{};
    load_options options{};
    load_request request{};
    std::string path;

    lines delivered;
    std::vector<int32_t> flags, indices;
    int32_t refuse_index = -1;  // the callback returns refusal there
    int32_t refusal = 0;
    bool arguments_as_given = true;  // every call saw the request's pointers

    load_host(const std::string &file_path, int32_t width, int32_t height, int32_t bits);
    load_host(const load_host &) = delete;  // the request points into it
    load_host &operator=(const load_host &) = delete;
    int32_t load() { return fltLoad(&request); }
};

// The kernel's side of a save: a row source delivering `source_lines`, and
// what the callbacks were asked.
struct save_host {
    bitmap_info bitmap{};
    row_source_info info{};
    row_source_record record{};
    save_options options{};
    save_request request{};
    std::string path;

    lines source_lines;          // by line index
    int32_t open_result = 1;
    int32_t fail_index = -1;     // get returns get_failure for this index
    int32_t get_failure = 0;
    void *user_data_after_open = nullptr;  // when set, the open stores it
    int brightness_from_get = -1;  // when set, each get stores it in the record
    int32_t height_from_get = -1;  // when set, each get stores it in the info

    int opens = 0, closes = 0;
    std::vector<int32_t> requested;
    bool arguments_as_given = true;  // pass-throughs, user data, addresses
    void *open_addresses[4] = {};

    // Pass-through 1 is the host itself, pass-through 2 its save options.
    save_host(const std::string &file_path, int32_t width, int32_t bits, const lines &source);
    save_host(const save_host &) = delete;  // the request points into it
    save_host &operator=(const save_host &) = delete;
    int32_t save() { return fltSave(&request); }
};

// Fails the test when a call leaves kernel blocks, global blocks or open
// files behind, and clears injected failures and the call log.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    int kernel_blocks_ = 0;
    int global_blocks_ = 0;
};

// The calls of one kind in the log.
std::vector<kernel_call> logged(kernel_operation operation);

#endif
