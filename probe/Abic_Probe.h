/* Recovering the size of a headerless ABIC coded string: its width, its
 * height and whether it holds a bi-level image or the four Gray-code planes
 * of a grey one. Plain C interface; include it alone.
 *
 * The string says nothing about its size, but decoding it at the right
 * width ends exactly on the last byte (the read position at the end, the
 * code register 0, the unread bits of the last byte 0) at a line end, and
 * the lines above predict the pixels, so a byte of code yields many pixels.
 * At a wrong width the decoder soon decodes noise and runs out of code far
 * earlier, or drifts into cheap degenerate content that never ends on that
 * signature. The probe ranks widths by what their prefixes yield and
 * confirms the best ones by the end signature.
 *
 * Probing never prints the decoder's exhaustion message and leaves its
 * once-per-process flag alone: running out of code is expected here. */
#ifndef KOVA_ABIC_PROBE_H
#define KOVA_ABIC_PROBE_H

#include <stdint.h>

#if defined(_WIN32)
#  define ABIC_PROBE_API
#else
#  define ABIC_PROBE_API __attribute__((visibility("default")))
#endif

#define ABIC_PROBE_MAX_WIDTH 65535

/* abic_probe's return values. */
#define ABIC_PROBE_CONFIDENT   1   /* one size ends on the signature and stands out */
#define ABIC_PROBE_UNSURE      0   /* a best guess is filled in, but it may be wrong */
#define ABIC_PROBE_NOTHING   (-1)  /* the string is too short or blank to say anything */
#define ABIC_PROBE_BAD_ARGUMENT (-2)
#define ABIC_PROBE_NO_MEMORY  (-3)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct abic_probe_size {
    int32_t width;         /* pixels per line; 0 when there is no such candidate */
    int32_t height;        /* lines of the image (of one plane when depth is 4) */
    int32_t depth;         /* 1 (bi-level) or 4 (grey, four stacked planes) */
    int32_t end_signature; /* nonzero: decoding at this size ends exactly on the string's end */
    double pixels_per_byte; /* what the deepest comparison decoded, per byte of code read */
} abic_probe_size;

typedef struct abic_probe_result {
    abic_probe_size best;
    abic_probe_size runner_up;   /* width 0 when no other width came near */
    double confidence;           /* 0..1; above 0.5 only when best ends on the signature */
    int32_t runner_up_close;     /* nonzero when the runner-up should be shown */
    int32_t depth_known;         /* nonzero when the depth was told from the planes */
    int32_t widths_tried;        /* how many widths the probe decoded at all */
    int32_t trailing_bytes;      /* bytes after the end of the coded string: the
                                    best size ends on the signature this many
                                    bytes before the end, and no size ends at it */
} abic_probe_result;

/* Probes coded_size bytes at `coded` for widths 1..max_width (0 means
 * ABIC_PROBE_MAX_WIDTH). Fills *result on every return of 1, 0 and -1.
 * Thread-safe: works only on its arguments and its own buffers. */
ABIC_PROBE_API int32_t abic_probe(const uint8_t *coded, int32_t coded_size, int32_t max_width,
                                  abic_probe_result *result);

/* Decodes the string at `width` pixels a line for `rows` lines with the
 * probe's own decoder, which never prints (a grey image is its four planes
 * stacked: rows = 4 x height), into `pixels`, one byte (0 or 1) per pixel,
 * width x rows bytes, top line first. Where the code runs out first (as it
 * does at most wrong sizes) the rest is left 0. For looking at a candidate
 * size: returns 0, or ABIC_PROBE_BAD_ARGUMENT or
 * ABIC_PROBE_NO_MEMORY. Thread-safe. */
ABIC_PROBE_API int32_t abic_probe_decode(const uint8_t *coded, int32_t coded_size, int32_t width,
                                         int32_t rows, uint8_t *pixels);

/* abic_probe with the work bounded further: at most `max_work` decisions
 * decoded one by one (0: the default bound, 1.2 x 10^8 plus 400 per byte of
 * the string, and for a string over 64 KB up to 2.7 x 10^8 more, 16384 per
 * byte past 64 KB, for its last passes: at most about 1.5 s up to 64 KB
 * and 6 s up to 1 MB on one core). A smaller bound
 * answers sooner and finds fewer sizes; a confident answer still needs a
 * size that ends on the end signature. max_work < 0 is a bad argument. */
ABIC_PROBE_API int32_t abic_probe_bounded(const uint8_t *coded, int32_t coded_size,
                                          int32_t max_width, int64_t max_work,
                                          abic_probe_result *result);

/* The name of a return value of abic_probe, for messages. */
ABIC_PROBE_API const char *abic_probe_status_name(int32_t status);

#ifdef __cplusplus
}
#endif

#endif
