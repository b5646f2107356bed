/* The module's filter entry points, called by the toolkit kernel to load an
 * image from an ABIC file and to save one as an ABIC file. Both return a
 * signed 32-bit result: an RC_* code of Kova_ABIC.h, or a result of the
 * kernel's palette operations or callbacks passed through unchanged. */
#ifndef KOVA_ABIC_FILTER_H
#define KOVA_ABIC_FILTER_H

#include "Kernel_Records.h"
#include "Kova_ABIC.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the file named in the request, decodes it at the width, height and
 * depth of its bitmap info and hands the lines to its row callback, top
 * line first. */
KOVA_API int32_t KOVA_CALL fltLoad(load_request *request);

/* Fetches every line of the request's row source, codes them and writes
 * the coded string at the start of the named file, which is not
 * truncated. */
KOVA_API int32_t KOVA_CALL fltSave(save_request *request);

#ifdef __cplusplus
}
#endif

#endif
