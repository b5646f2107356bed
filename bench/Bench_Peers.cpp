// The peers in the benchmark, JBIG-KIT and libtiff's Group 4, coding to
// and from memory. Host builds only: the 32-bit Windows benchmark measures
// our codec alone (Bench_No_Peers.cpp).
#include "Bench_Codecs.h"

// jbig.h declares plain C functions without saying so.
extern "C" {
#include <jbig.h>
}
#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace {

// --- JBIG-KIT: one layer, default options (typical prediction on) ---------

void append_to_bytes(unsigned char *start, size_t length, void *file)
{
    // JBIG-KIT hands over its output in pieces, in order, with the vector as its opaque pointer;
    // each piece goes on the end, so the caller must start with an empty one.
    auto *out = static_cast<bytes *>(file);
    out->insert(out->end(), start, start + length);
}

bool jbig_encode(const bench_image &image, bytes *code)
{
    const int planes = image.bits;
    const size_t plane_size =
        size_t(bench_packed_stride(image.width, 1)) * size_t(image.height);
    // Declared out here because the encoder state keeps pointers into it until jbg_enc_free.
    bytes split;
    unsigned char *plane[4];
    if (planes == 1) {
        plane[0] = const_cast<unsigned char *>(image.packed.data());
    } else {
        // The same Gray-coded planes as ours, most significant first.
        split.resize(4 * plane_size);
        for (int p = 0; p < 4; p++)
            plane[p] = split.data() + p * plane_size;
        // The last argument turns Gray coding on, and jbig_decode must merge with the same
        // setting. Levels 7 and 8 become 0100 and 1100, so neighbouring greys differ in one plane,
        // not four.
        jbg_split_planes(image.width, image.height, 4, 4, image.packed.data(), plane, 1);
    }
    code->clear();
    jbg_enc_state s;
    jbg_enc_init(&s, image.width, image.height, planes, plane, append_to_bytes, code);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    // jbg_enc_out returns no status, so bytes having arrived is the sign of success.
    return !code->empty();
}

bool jbig_decode(const bench_image &image, const bytes &code, bytes *out)
{
    jbg_dec_state s;
    jbg_dec_init(&s);
    size_t used = 0;
    // The whole code goes in at once, so JBG_EAGAIN, the answer to a cut-off code, counts as
    // failure like any other result.
    bool ok = jbg_dec_in(&s, const_cast<unsigned char *>(code.data()), code.size(), &used) ==
              JBG_EOK;
    if (ok && image.bits == 4) {
        // Merged even when out is null, so that a decode without a result still does this work.
        bytes merged;
        jbg_dec_merge_planes(&s, 1, append_to_bytes, &merged);
        if (out)
            *out = std::move(merged);
    } else if (ok && out) {
        // This points into the decoder's own memory, so the lines are copied before jbg_dec_free.
        const unsigned char *plane = jbg_dec_getimage(&s, 0);
        out->assign(plane, plane + jbg_dec_getsize(&s));
    }
    jbg_dec_free(&s);
    return ok;
}

// --- libtiff CCITT Group 4, one strip, in a memory file -------------------

struct memory_file {
    bytes data;
    toff_t position = 0;
};

tmsize_t memory_read(thandle_t h, void *buffer, tmsize_t size)
{
    auto *f = static_cast<memory_file *>(h);
    // memory_seek may leave the position past the end, where the unsigned subtraction below would
    // wrap. With 100 bytes and the position at 90, a read of 20 gives 10.
    if (f->position >= f->data.size())
        return 0;
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(f->data.size() - f->position));
    std::memcpy(buffer, f->data.data() + f->position, size_t(n));
    f->position += toff_t(n);
    return n;
}

tmsize_t memory_write(thandle_t h, void *buffer, tmsize_t size)
{
    auto *f = static_cast<memory_file *>(h);
    // Grows only when the write passes the end: libtiff also goes back to overwrite earlier bytes,
    // such as the header's directory offset.
    if (f->position + size_t(size) > f->data.size())
        f->data.resize(f->position + size_t(size));
    std::memcpy(f->data.data() + f->position, buffer, size_t(size));
    f->position += toff_t(size);
    return size;
}

toff_t memory_seek(thandle_t h, toff_t offset, int whence)
{
    auto *f = static_cast<memory_file *>(h);
    if (whence == SEEK_CUR)
        offset += f->position;
    else if (whence == SEEK_END)
        offset += f->data.size();
    f->position = offset;
    return offset;
}

// The memory_file belongs to the caller, who still needs its data after TIFFClose.
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t h) { return static_cast<memory_file *>(h)->data.size(); }
// Returning 0 says the file cannot be mapped, so libtiff uses the read and seek callbacks.
int memory_map(thandle_t, void **, toff_t *) { return 0; }
void memory_unmap(thandle_t, void *, toff_t) {}

TIFF *open_memory(memory_file *f, const char *mode)
{
    // Both handlers are process-wide; with none set, failures show only in return values.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return TIFFClientOpen("memory", mode, f, memory_read, memory_write, memory_seek,
                          memory_close, memory_size, memory_map, memory_unmap);
}

bool g4_encode(const bench_image &image, bytes *code)
{
    memory_file f;
    TIFF *t = open_memory(&f, "w");
    if (!t)
        return false;
    // TIFFSetField is variadic and converts nothing, hence the casts. All tags must be set before
    // the strip is written.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // As many rows as the image has makes strip 0 the whole page.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(image.height));
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const bool ok = TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t *>(image.packed.data()),
                                          tmsize_t(image.packed.size())) >= 0;
    // Closing writes the directory into f, so the data can be taken only afterwards; the code is
    // thus a complete TIFF file, header and tags included.
    TIFFClose(t);
    *code = std::move(f.data);
    return ok;
}

bool g4_decode(const bench_image &image, const bytes &code, bytes *out)
{
    // Static, so that calls without out reuse one buffer instead of allocating each time.
    static bytes scratch;
    bytes *target = out ? out : &scratch;
    target->resize(image.packed.size());
    memory_file f;
    f.data = code;
    TIFF *t = open_memory(&f, "r");
    if (!t)
        return false;
    // An error (-1) and a short strip both fail this comparison.
    const bool ok = TIFFReadEncodedStrip(t, 0, target->data(), tmsize_t(target->size())) ==
                    tmsize_t(target->size());
    TIFFClose(t);
    return ok;
}

}  // namespace

const bench_codec bench_jbig = {"jbig", true, jbig_encode, jbig_decode, true};
const bench_codec bench_g4 = {"g4", false, g4_encode, g4_decode, true};
