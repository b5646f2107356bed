/* The toolkit kernel's services as the module calls them. The kernel
 * exports them by ordinal only; the ordinal of each stands beside it and in
 * the kernel's import definition. All use the standard Windows calling
 * convention; integers are signed 32-bit unless said otherwise. */
#ifndef KOVA_KERNEL_SERVICES_H
#define KOVA_KERNEL_SERVICES_H

#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#  define KERNEL_CALL __stdcall
typedef wchar_t kernel_path_char;  /* file names are UTF-16 on Windows */
#else
#  define KERNEL_CALL
typedef char kernel_path_char;     /* and UTF-8 bytes elsewhere */
#endif

#ifndef KERNEL_API
#  if defined(_WIN32)
#    define KERNEL_API
#  else
#    define KERNEL_API __attribute__((visibility("default")))
#  endif
#endif

/* Open flags and permissions of kernel_open. */
#define KERNEL_OPEN_READ        0x000  /* read only */
#define KERNEL_OPEN_READ_WRITE  0x002
#define KERNEL_OPEN_CREATE      0x100  /* create if missing; never truncates */
#define KERNEL_PERMIT_READ      0x100
#define KERNEL_PERMIT_WRITE     0x080  /* implies readable, as on Windows */

/* Origins of kernel_seek. */
#define KERNEL_SEEK_SET 0
#define KERNEL_SEEK_CUR 1
#define KERNEL_SEEK_END 2

/* The second argument of the allocations; the kernel asks for it. */
#define KERNEL_ALLOC_KIND 1

#ifdef __cplusplus
extern "C" {
#endif

struct bitmap_info;

/* 135: a block of `count` bytes, or null. */
KERNEL_API void *KERNEL_CALL kernel_alloc(int32_t count, int32_t kind, int32_t line,
                                          const wchar_t *source_path);
/* 136: as 135, the block holding only zero bytes. */
KERNEL_API void *KERNEL_CALL kernel_alloc_zeroed(int32_t count, int32_t kind, int32_t line,
                                                 const wchar_t *source_path);
/* 137: releases a block of 135 or 136; null is ignored. */
KERNEL_API void KERNEL_CALL kernel_free(void *block, int32_t line, const wchar_t *source_path);
/* 144: copies `count` bytes; the areas never overlap. */
KERNEL_API void KERNEL_CALL kernel_copy(void *destination, const void *source, int32_t count);
/* 146: sets `count` bytes to `value`. */
KERNEL_API void KERNEL_CALL kernel_fill(void *destination, int32_t value, int32_t count);

/* 184: a file handle, or -1. */
KERNEL_API int32_t KERNEL_CALL kernel_open(const kernel_path_char *file_name, int32_t flags,
                                           int32_t permission);
/* 183 */
KERNEL_API int32_t KERNEL_CALL kernel_close(int32_t handle);
/* 185: the number of bytes read. */
KERNEL_API int32_t KERNEL_CALL kernel_read(int32_t handle, void *buffer, int32_t count);
/* 188: the number of bytes written. */
KERNEL_API int32_t KERNEL_CALL kernel_write(int32_t handle, const void *buffer, int32_t count);
/* 187: the new position, or -1. */
KERNEL_API int64_t KERNEL_CALL kernel_seek(int32_t handle, int64_t offset, int32_t origin);
/* 216: stores the palette with the bitmap; 1, else a result code. */
KERNEL_API int32_t KERNEL_CALL kernel_set_palette(struct bitmap_info *info,
                                                  const uint32_t *colours, int32_t count);
/* 39: sets up the palette for the colours-used count of `info`; 1, else a
 * result code. */
KERNEL_API int32_t KERNEL_CALL kernel_prepare_palette(struct bitmap_info *info);

#ifdef __cplusplus
}
#endif

#endif
