/* Windows global memory for hosts that are not Windows: the same names,
 * C linkage and signatures, so that code written against <windows.h> for
 * releasing the codec's result blocks compiles and links unchanged.
 * On Windows the system's own functions are used and this header is not. */
#ifndef KOVA_GLOBAL_MEMORY_H
#define KOVA_GLOBAL_MEMORY_H

#if defined(_WIN32)
#  error "use <windows.h> on Windows"
#endif

#include <stddef.h>

typedef void *HGLOBAL;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef unsigned int UINT;
typedef size_t SIZE_T;
typedef int BOOL;

#ifndef WINAPI
#  define WINAPI
#endif

#define GMEM_FIXED    0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#if defined(KOVA_GLOBAL_MEMORY_BUILD)
#  define KOVA_GLOBAL_MEMORY_API __attribute__((visibility("default")))
#else
#  define KOVA_GLOBAL_MEMORY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A fixed block's handle is its address; a movable block's handle is a
 * separate token and its address comes from GlobalLock. */
KOVA_GLOBAL_MEMORY_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
KOVA_GLOBAL_MEMORY_API LPVOID WINAPI GlobalLock(HGLOBAL mem);
/* Nonzero while a movable block stays locked; 0 once its lock count is 0. */
KOVA_GLOBAL_MEMORY_API BOOL WINAPI GlobalUnlock(HGLOBAL mem);
/* From an address inside GlobalLock's result back to the block's handle. */
KOVA_GLOBAL_MEMORY_API HGLOBAL WINAPI GlobalHandle(LPCVOID address);
/* Null on failure, the original block then being untouched. */
KOVA_GLOBAL_MEMORY_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
/* Null on success; the handle itself when it was not a live block. */
KOVA_GLOBAL_MEMORY_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
KOVA_GLOBAL_MEMORY_API SIZE_T WINAPI GlobalSize(HGLOBAL mem);

#ifdef __cplusplus
}
#endif

#endif
