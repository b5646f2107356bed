// The load's reading steps: the whole file into memory and through the
// decoder, and the size of an open file.
#ifndef KOVA_ABIC_READ_CODED_H
#define KOVA_ABIC_READ_CODED_H

#include "Kernel_Records.h"

#include <cstdint>

// Reads the whole file named in the request through a handle of its own
// and decodes it at the width, height and depth of the request's bitmap
// (bi-level at 1 bit per pixel, grey otherwise). On RC_OK *decoded holds
// the decoded raster's locked global block, which the caller releases.
// Otherwise the decoder's failure, RC_OPEN_FAILED, RC_READ_FAILED (size
// unusable, or a short read) or RC_NO_MEMORY.
int32_t flt_read_coded(const load_request *request, uint8_t **decoded);

// The size in bytes of the open file, found by seeking to its end; the
// file position is put back where it was. RC_OK, or RC_READ_FAILED when no
// size was found or the file is empty (the position is then left where
// the last seek or read left it).
int32_t flt_file_size(int32_t handle, int64_t *size);

#endif
