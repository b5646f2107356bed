// The codec's example strings through the exported functions, both ways
// at both depths, with the result blocks released as callers must.
#include "kernel_requests.h"
#include "windows_module.h"
#include "windows_test_runner.h"

#include "Kova_ABIC.h"

namespace {

// One row of the table drives both directions: raster is the encoder's input and the decoder's
// expected output, and coded is the reverse.
struct string_case {
    const char *name;
    int32_t width;
    int32_t height;
    int32_t bilevel;
    // Rows are padded to 4 bytes. The 16-pixel checkerboard has 2 bytes of pixels and 2 zero bytes
    // per row, so its 4 rows take 16 bytes; at 4 bits, 8 pixels fill 4 bytes with no padding.
    bytes raster;  // align 4
    bytes coded;
};

bytes repeated(uint8_t value, size_t count) { return bytes(count, value); }

const string_case string_cases[] = {
    {"all_0_32x4", 32, 4, 1, repeated(0x00, 16), {0xFF, 0x7F, 0xF3, 0xE8, 0x80}},
    {"all_1_32x4", 32, 4, 1, repeated(0xFF, 16), {0x2B, 0x00, 0xC0, 0x61, 0xF9, 0x99, 0x80}},
    {"one_pixel_32x3", 32, 3, 1, {0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
     {0xFF, 0x7F, 0x26, 0x46, 0x64, 0x30}},
    {"checkerboard_16x4", 16, 4, 1,
     {0xAA, 0xAA, 0, 0, 0x55, 0x55, 0, 0, 0xAA, 0xAA, 0, 0, 0x55, 0x55, 0, 0},
     {0x80, 0xFC, 0x47, 0x5B, 0xE7, 0x67, 0x8E, 0x00}},
    {"grey_ramp_8x2", 8, 2, 0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
     {0xFD, 0x7E, 0xC5, 0xF3, 0x6C, 0x5D, 0xA8, 0x20, 0xD3, 0xE0}},
    {"grey_ramp_16x1", 16, 1, 0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
     {0xFD, 0x81, 0x4B, 0x74, 0x54, 0x67, 0x16, 0x1E, 0x52, 0xB0}},
};

// Locks still held on a block's handle; a movable block handed over
// locked holds exactly one.
UINT lock_count(uint8_t *block)
{
    // GlobalFlags packs the lock count in with other flag bits, so the mask is needed before
    // comparing with a number.
    return GlobalFlags(GlobalHandle(block)) & GMEM_LOCKCOUNT;
}

}  // namespace

WINDOWS_TEST(codec_encodes_the_example_strings)
{
    for (const string_case &c : string_cases) {
        check_context context(c.name);
        uint8_t *coded = nullptr;
        // Starts at a size no result can have, so a call that leaves it unset fails the size
        // check.
        int32_t coded_size = -1;
        CHECK_EQ(module().encode(c.raster.data(), 4, c.width, c.height, &coded, &coded_size,
                                 c.bilevel),
                 RC_OK);
        CHECK(coded != nullptr);
        // A failed check only records and goes on, so a null block has to be skipped here before
        // its bytes are read.
        if (!coded)
            continue;
        CHECK_EQ(coded_size, int32_t(c.coded.size()));
        CHECK_BYTES(bytes(coded, coded + coded_size), c.coded);
        // The count must be read before the release, which unlocks and frees the block.
        CHECK_EQ(lock_count(coded), 1u);
        CHECK(release_global_block(coded));
        CHECK_KERNEL_CLEAN();
    }
}

WINDOWS_TEST(codec_decodes_the_example_strings)
{
    for (const string_case &c : string_cases) {
        check_context context(c.name);
        uint8_t *raster = nullptr;
        CHECK_EQ(module().decode(c.coded.data(), int32_t(c.coded.size()), &raster, 4, c.width,
                                 c.height, c.bilevel),
                 RC_OK);
        CHECK(raster != nullptr);
        if (!raster)
            continue;
        // The decoder reports no size, and GlobalSize may exceed what was asked for, so this is a
        // lower bound and the comparison below covers just the expected bytes.
        CHECK(GlobalSize(GlobalHandle(raster)) >= c.raster.size());
        CHECK_BYTES(bytes(raster, raster + c.raster.size()), c.raster);
        CHECK(release_global_block(raster));
        CHECK_KERNEL_CLEAN();
    }
}
