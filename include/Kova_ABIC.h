/* The ABIC codec as applications call it: two functions and their result
 * codes. Self-contained: include it alone.
 *
 * Result blocks are Windows global memory, handed over locked. Release one
 * with GlobalUnlock(GlobalHandle(p)) and then GlobalFree(GlobalHandle(p)).
 * On Windows these come from <windows.h>; elsewhere the module ships a
 * compatible implementation with the same names and signatures. */
#ifndef KOVA_ABIC_H
#define KOVA_ABIC_H

#include <stdint.h>

#if defined(_WIN32)
#  include <windows.h>
#  define KOVA_CALL __stdcall
#  ifndef KOVA_API
#    define KOVA_API
#  endif
#else
#  include "Kova_Global_Memory.h"
#  define KOVA_CALL
#  ifndef KOVA_API
#    define KOVA_API __attribute__((visibility("default")))
#  endif
#endif

/* Result codes, returned as signed 32-bit integers by every entry point. */
#define RC_OK                  1   /* success */
#define RC_NO_MEMORY         (-1)  /* a buffer or block could not be obtained */
#define RC_SEEK_FAILED       (-4)  /* the output file could not be positioned */
#define RC_WRITE_FAILED      (-5)  /* fewer bytes were written than asked */
#define RC_READ_FAILED       (-7)  /* the input's size is unusable, or it could not be read whole */
#define RC_NO_FILE_NAME      (-8)  /* the load request names no file */
#define RC_BAD_FORMAT        (-9)  /* the load request's format id is neither 185 nor 186 */
#define RC_OPEN_FAILED      (-10)  /* the input file could not be opened */
#define RC_CREATE_FAILED    (-14)  /* the output file could not be opened for writing */
#define RC_BAD_BITS_PER_PIXEL (-27) /* asked for other than 1 or 4 bits per pixel, or lines not
                                      at the codec's length for that depth */

#ifdef __cplusplus
extern "C" {
#endif

/* Codes a packed raster (lines `stride` bytes apart, pixels from the most
 * significant bit; stride = align * ceil(width * bpp / (8 * align))) into an
 * ABIC coded string. bilevel nonzero: 1 bit per pixel; zero: 4-bit grey.
 * On RC_OK *coded is a locked global block whose first *coded_size bytes are
 * the complete coded string. On failure *coded is null and *coded_size 0. */
KOVA_API int32_t KOVA_CALL Kova_EncodeABIC(const uint8_t *raster, int32_t align,
                                           int32_t width, int32_t height,
                                           uint8_t **coded, int32_t *coded_size,
                                           int32_t bilevel);

/* Decodes coded_size bytes of ABIC code into a packed raster of `height`
 * lines. A string that runs short is read as if zero bytes followed it.
 * On RC_OK *raster is a locked global block; on failure it is null. */
KOVA_API int32_t KOVA_CALL Kova_DecodeABIC(const uint8_t *coded, int32_t coded_size,
                                           uint8_t **raster, int32_t align,
                                           int32_t width, int32_t height,
                                           int32_t bilevel);

#ifdef __cplusplus
}
#endif

/* The name of a result code, for messages ("RC_READ_FAILED"); null for a
 * value that is not one of the codes above. */
static inline const char *kova_result_name(int32_t rc)
{
    switch (rc) {
    case RC_OK: return "RC_OK";
    case RC_NO_MEMORY: return "RC_NO_MEMORY";
    case RC_SEEK_FAILED: return "RC_SEEK_FAILED";
    case RC_WRITE_FAILED: return "RC_WRITE_FAILED";
    case RC_READ_FAILED: return "RC_READ_FAILED";
    case RC_NO_FILE_NAME: return "RC_NO_FILE_NAME";
    case RC_BAD_FORMAT: return "RC_BAD_FORMAT";
    case RC_OPEN_FAILED: return "RC_OPEN_FAILED";
    case RC_CREATE_FAILED: return "RC_CREATE_FAILED";
    case RC_BAD_BITS_PER_PIXEL: return "RC_BAD_BITS_PER_PIXEL";
    default: return 0;
    }
}

#endif
