// The codecs the benchmark sets side by side, behind one record: ours
// through the exported functions, ours through the plain per-pixel
// reference path, JBIG-KIT (one layer, default options) and libtiff's
// CCITT Group 4, all in memory.
#ifndef KOVA_BENCH_CODECS_H
#define KOVA_BENCH_CODECS_H

#include "Bench_Images.h"

struct bench_codec {
    const char *name;
    bool grey;  // codes 16-level images (as Gray-coded planes)
    // Codes `image` into *code; false on failure.
    bool (*encode)(const bench_image &image, bytes *code);
    // Decodes `code` as an image like `image`. With `out` given, the pixels
    // are stored there in the layout of image.raster (ours) or
    // image.packed (peers), as `packed_layout` says; without it they are
    // decoded and dropped, so that timing sees no extra copy.
    bool (*decode)(const bench_image &image, const bytes &code, bytes *out);
    bool packed_layout;
};

extern const bench_codec bench_ours;
extern const bench_codec bench_ours_reference;
extern const bench_codec bench_jbig;
extern const bench_codec bench_g4;

#endif
