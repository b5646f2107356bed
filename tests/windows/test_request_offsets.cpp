// The offset fields deep inside the 32-bit request records, read where the
// kernel lays them: the start offset of a load (load options at 0x800,
// flag and value at 0x00C and 0x01C, plus the extra offset at 0x3AC and
// 0x3CC) positions the held handle, and the output offset of a save (the
// unaligned options pointer at 0x272, flag and value at 0x00C and 0x434)
// positions the file before the save goes back to its start. Neither moves
// the coded string away from position 0.
#include "kernel_requests.h"
#include "test_files.h"
#include "windows_module.h"
#include "windows_test_runner.h"

#include "Kova_ABIC.h"

#include <algorithm>

namespace {

const bytes all_0_32x4_code = {0xFF, 0x7F, 0xF3, 0xE8, 0x80};

// The offsets of the seeks from the start of a file made while the call
// ran, in order.
template <typename Call>
std::vector<int64_t> seeks_from_start(Call call)
{
    kernel_control_log_start();
    call();
    kernel_control_log_stop();
    std::vector<int64_t> offsets;
    kernel_call entry;
    for (int i = 0; kernel_control_log_entry(i, &entry); i++)
        if (entry.operation == KERNEL_OP_SEEK && entry.c == 0)
            offsets.push_back(entry.b);
    return offsets;
}

bool holds(const std::vector<int64_t> &seeks, int64_t offset)
{
    return std::find(seeks.begin(), seeks.end(), offset) != seeks.end();
}

}  // namespace

WINDOWS_TEST(load_start_offset_comes_from_the_records)
{
    temp_file file;
    CHECK(write_whole_file(file.path, all_0_32x4_code));
    load_outcome out;
    std::vector<int64_t> seeks = seeks_from_start([&] {
        out = load_file(file.path, 32, 4, 1, -1, request_offsets{0x12340, 0x5, 0});
    });
    CHECK_EQ(out.result, RC_OK);
    CHECK(holds(seeks, 0x12345));
    CHECK_EQ(out.lines.size(), size_t(4));
    CHECK_BYTES(out.lines.empty() ? bytes() : out.lines.front().row, bytes(4, 0x00));
    CHECK_KERNEL_CLEAN();
}

WINDOWS_TEST(save_output_offset_comes_from_the_unaligned_options_pointer)
{
    const bytes zeros(4, 0x00);
    row_source source{32, 4, 1, 0, 255, {zeros, zeros, zeros, zeros}};
    temp_file file;
    save_outcome out;
    std::vector<int64_t> seeks = seeks_from_start([&] {
        out = save_file(file.path, source, request_offsets{0, 0, 0x6789A});
    });
    CHECK_EQ(out.result, RC_OK);
    CHECK(seeks == (std::vector<int64_t>{0x6789A, 0}));
    CHECK_BYTES(read_whole_file(file.path), all_0_32x4_code);
    CHECK_KERNEL_CLEAN();
}
