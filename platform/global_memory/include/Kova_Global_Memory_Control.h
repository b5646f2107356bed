/* Test controls of the global memory stand-in. Not part of the module. */
#ifndef KOVA_GLOBAL_MEMORY_CONTROL_H
#define KOVA_GLOBAL_MEMORY_CONTROL_H

#include "Kova_Global_Memory.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Blocks allocated and not yet freed. */
KOVA_GLOBAL_MEMORY_API int global_memory_live_blocks(void);
/* Calls of GlobalAlloc and GlobalReAlloc so far in the process. */
KOVA_GLOBAL_MEMORY_API long global_memory_calls(void);
/* Make the nth GlobalAlloc/GlobalReAlloc call from now fail (1 = the next
 * one); 0 turns injection off. Only one failure is injected. */
KOVA_GLOBAL_MEMORY_API void global_memory_fail_at(long nth);

#ifdef __cplusplus
}
#endif

#endif
