// The stand-in kernel's files, palettes and injected failures, which the
// filter tests rely on to behave as the toolkit's kernel does.
#include "filter_test_support.h"

#include <unistd.h>

namespace {

using StandInKernel = FilterTest;

// Opens for writing and creates the file if it is missing. The caller must check for -1 and close
// the handle.
int32_t open_read_write(const std::string &path)
{
    return kernel_open(path.c_str(), KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE,
                       KERNEL_PERMIT_WRITE);
}

TEST_F(StandInKernel, ReadWriteOpenCreatesButNeverTruncates)
{
    const std::string path = temp_path("keep.bin");
    write_file(path, {1, 2, 3, 4, 5});
    const int32_t handle = open_read_write(path);
    ASSERT_NE(handle, -1);
    // Two bytes written over five: 9, 8 at the front show that a fresh handle starts at position
    // 0, and the surviving 3, 4, 5 show that opening cut nothing off.
    EXPECT_EQ(kernel_write(handle, "\x09\x08", 2), 2);
    EXPECT_EQ(kernel_close(handle), 0);
    EXPECT_EQ(read_file(path), (bytes{9, 8, 3, 4, 5}));

    const std::string fresh = temp_path("fresh.bin");
    const int32_t created = open_read_write(fresh);
    ASSERT_NE(created, -1);
    kernel_close(created);
    EXPECT_TRUE(file_exists(fresh));
}

TEST_F(StandInKernel, ReadOnlyOpenNeitherCreatesNorWrites)
{
    const std::string missing = temp_path("missing.bin");
    EXPECT_EQ(kernel_open(missing.c_str(), KERNEL_OPEN_READ, KERNEL_PERMIT_READ), -1);
    EXPECT_FALSE(file_exists(missing));

    const std::string path = temp_path("read_only.bin");
    write_file(path, {7});
    const int32_t handle = kernel_open(path.c_str(), KERNEL_OPEN_READ, KERNEL_PERMIT_READ);
    ASSERT_NE(handle, -1);
    // A refused write answers -1, not a count of 0, and the file is read back after the close to
    // show that nothing reached it.
    EXPECT_EQ(kernel_write(handle, "x", 1), -1);
    kernel_close(handle);
    EXPECT_EQ(read_file(path), bytes{7});
}

struct seek_case {
    int64_t offset;
    int32_t origin;
    int64_t expected;  // from position 10 in a file of 100 bytes
};

// Names the case in test output (and keeps the record's padding out of it).
void PrintTo(const seek_case &c, std::ostream *os) { *os << c.offset << " from origin " << c.origin; }

class KernelSeek : public FilterTest, public ::testing::WithParamInterface<seek_case> {};

TEST_P(KernelSeek, MovesFromTheOriginGiven)
{
    const std::string path = temp_path("seek.bin");
    write_file(path, bytes(100, 0));
    const int32_t handle = open_read_write(path);
    // Starting at 10 keeps the origins apart: an offset of 5 gives 5 from the start but 15 from
    // the current position.
    ASSERT_EQ(kernel_seek(handle, 10, KERNEL_SEEK_SET), 10);
    EXPECT_EQ(kernel_seek(handle, GetParam().offset, GetParam().origin), GetParam().expected);
    kernel_close(handle);
}

// The offset of 5 << 32 does not fit in 32 bits, so a position narrowed on the way would show, and
// it lies far past the 100 bytes, which a seek must allow. Going back 11 from position 10 would
// land before the start, and 3 is no known origin; both must give -1.
INSTANTIATE_TEST_SUITE_P(
    Origins, KernelSeek,
    ::testing::Values(seek_case{5, KERNEL_SEEK_SET, 5}, seek_case{5, KERNEL_SEEK_CUR, 15},
                      seek_case{-4, KERNEL_SEEK_CUR, 6}, seek_case{0, KERNEL_SEEK_END, 100},
                      seek_case{-1, KERNEL_SEEK_END, 99},
                      seek_case{int64_t{5} << 32, KERNEL_SEEK_SET, int64_t{5} << 32},
                      seek_case{-11, KERNEL_SEEK_CUR, -1}, seek_case{0, 3, -1}));

TEST_F(StandInKernel, HandlesItDidNotOpenAreRefused)
{
    char byte = 0;
    // On a POSIX system 0, 1 and 2 are the process's own standard streams, so a handle passed on
    // unchecked could read, write or close those.
    for (int32_t stray : {-1, 0, 1, 2, 9999}) {
        EXPECT_EQ(kernel_read(stray, &byte, 1), -1) << stray;
        EXPECT_EQ(kernel_write(stray, &byte, 1), -1) << stray;
        EXPECT_EQ(kernel_seek(stray, 0, KERNEL_SEEK_SET), -1) << stray;
        EXPECT_EQ(kernel_close(stray), -1) << stray;
    }
}

TEST_F(StandInKernel, InjectedTransfersComeOneByteShort)
{
    const std::string path = temp_path("short.bin");
    write_file(path, {1, 2, 3, 4});
    const int32_t handle = open_read_write(path);
    uint8_t buffer[4] = {};
    // The count starts at the call that sets it: the first read gets bytes 1 and 2, the second
    // only byte 3, and the third the byte left over.
    kernel_control_fail_at(KERNEL_FAULT_READ, 2);
    EXPECT_EQ(kernel_read(handle, buffer, 2), 2);
    EXPECT_EQ(kernel_read(handle, buffer, 2), 1);
    EXPECT_EQ(kernel_read(handle, buffer, 1), 1);  // one failure only
    kernel_control_fail_at(KERNEL_FAULT_WRITE, 1);
    EXPECT_EQ(kernel_write(handle, "abc", 3), 2);
    kernel_control_fail_at(KERNEL_FAULT_SEEK, 1);
    EXPECT_EQ(kernel_seek(handle, 0, KERNEL_SEEK_SET), -1);
    // The position is the sum of what was really moved: 2 + 1 + 1 bytes read and 2 written make 6.
    EXPECT_EQ(kernel_seek(handle, 0, KERNEL_SEEK_CUR), 6);  // the failed seek did not move
    kernel_close(handle);

    kernel_control_fail_at(KERNEL_FAULT_OPEN, 1);
    EXPECT_EQ(open_read_write(path), -1);
}

TEST_F(StandInKernel, PalettesStayWithTheBitmap)
{
    bitmap_info bitmap{};
    const uint32_t two[2] = {KERNEL_COLOUR_WHITE, KERNEL_COLOUR_BLACK};
    EXPECT_EQ(kernel_set_palette(&bitmap, two, 2), 1);
    EXPECT_EQ(bitmap.palette_count, 2);
    EXPECT_EQ(bitmap.palette[0], KERNEL_COLOUR_WHITE);

    // The count must go from 2 to 16, so preparing replaces the palette set above. The greys are
    // evenly spaced, 0x11 apart: entry 5 is 5 * 0x11 = 0x55 in each channel.
    bitmap.colours_used = 16;
    EXPECT_EQ(kernel_prepare_palette(&bitmap), 1);
    EXPECT_EQ(bitmap.palette_count, 16);
    EXPECT_EQ(bitmap.palette[0], 0x000000u);
    EXPECT_EQ(bitmap.palette[5], 0x555555u);
    EXPECT_EQ(bitmap.palette[15], 0xFFFFFFu);

    // The array holds just two colours, so the count has to be refused before any are copied.
    EXPECT_NE(kernel_set_palette(&bitmap, two, KERNEL_PALETTE_MAX + 1), 1);
    kernel_control_fail_at(KERNEL_FAULT_PALETTE, 1);
    EXPECT_EQ(kernel_prepare_palette(&bitmap), KERNEL_PALETTE_FAILURE);
}

}  // namespace
