// Our codec in the benchmark, coding to and from memory: through the
// exported functions and through the plain per-pixel path. Built for the
// host and for the 32-bit Windows benchmark alike.
#include "Bench_Codecs.h"

#include "Abic_Codec.h"
#include "Kova_ABIC.h"

#include <cstring>

namespace {

// Must equal the alignment Bench_Images.cpp builds `raster` with, as the lines are handed over
// without conversion.
constexpr int32_t align = 4;

// Takes the locked address, not the handle, and looks the handle up from it. Null is ignored, so
// callers can pass whatever pointer a call left them.
void release(uint8_t *block)
{
    if (block) {
        HGLOBAL handle = GlobalHandle(block);
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
}

// --- ours, through the exported functions ---------------------------------

bool ours_encode(const bench_image &image, bytes *code)
{
    uint8_t *coded = nullptr;
    int32_t size = 0;
    if (Kova_EncodeABIC(image.raster.data(), align, image.width, image.height, &coded, &size,
                        image.bits == 1) != RC_OK)
        return false;
    // The code is copied out before the block is released, so `code` owns its bytes.
    code->assign(coded, coded + size);
    release(coded);
    return true;
}

// Width, height and depth come from `image`, so it must be the image that was coded.
bool ours_decode(const bench_image &image, const bytes &code, bytes *out)
{
    uint8_t *raster = nullptr;
    if (Kova_DecodeABIC(code.data(), int32_t(code.size()), &raster, align, image.width,
                        image.height, image.bits == 1) != RC_OK)
        return false;
    // The decoded lines have the layout of image.raster, so its size is also the size of the
    // block.
    if (out)
        out->assign(raster, raster + image.raster.size());
    release(raster);
    return true;
}

// --- ours, through the plain per-pixel path --------------------------------

bool reference_encode(const bench_image &image, bytes *code)
{
    // A grey image is coded as a bi-level one four times as high, one set of rows per bit plane.
    const int32_t rows = image.bits == 1 ? image.height : 4 * image.height;
    const int32_t size = rows * abic_stride(align, image.width, 1);
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size));
    auto *block = handle ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
    if (!block)
        return false;
    // Declared outside the branch because `lines` may point into it until the encoder has run.
    bytes planes;
    const uint8_t *lines = image.raster.data();
    if (image.bits == 4) {
        planes.resize(size_t(size));
        abic_split_planes(lines, planes.data(), align, image.width, image.height);
        lines = planes.data();
    }
    // Goes in as the size of the block and comes back as the length of the code. `block` is passed
    // by address as well, so it is read afresh after the call.
    int32_t coded_size = size;
    const bool ok = abic_encode_raster(&coded_size, align, lines, image.width, rows, &block,
                                       abic_encode_line) == RC_OK;
    if (ok)
        code->assign(block, block + coded_size);
    release(block);
    return ok;
}

bool reference_decode(const bench_image &image, const bytes &code, bytes *out)
{
    const int32_t rows = image.bits == 1 ? image.height : 4 * image.height;
    const int32_t size = rows * abic_stride(align, image.width, 1);
    HGLOBAL handle = GlobalAlloc(GMEM_FIXED, SIZE_T(size));
    auto *block = handle ? static_cast<uint8_t *>(GlobalLock(handle)) : nullptr;
    if (!block)
        return false;
    // GlobalAlloc does not clear GMEM_FIXED memory, so the raster is made white before decoding
    // into it.
    std::memset(block, 0, size_t(size));
    abic_decode_raster(code.data(), int32_t(code.size()), block, align, image.width, rows);
    // The planes are merged even when `out` is null, so a timed grey decode includes that work.
    if (image.bits == 4) {
        bytes grey(image.raster.size(), 0);
        abic_merge_planes(block, grey.data(), align, image.width, image.height);
        if (out)
            *out = std::move(grey);
    } else if (out) {
        out->assign(block, block + size);
    }
    release(block);
    return true;
}

}  // namespace

// The final false makes the round-trip check compare with image.raster rather than image.packed.
const bench_codec bench_ours = {"abic", true, ours_encode, ours_decode, false};
const bench_codec bench_ours_reference = {"abic-ref", true, reference_encode, reference_decode,
                                          false};
