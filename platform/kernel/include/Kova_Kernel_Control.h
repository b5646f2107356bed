/* Test controls of the stand-in kernel: what is still live, how often each
 * kind of service was called, and one injected failure per kind. Not part
 * of the module; the module never calls these. */
#ifndef KOVA_KERNEL_CONTROL_H
#define KOVA_KERNEL_CONTROL_H

#include "Kernel_Services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The services that can fail, one counter and one injection slot each. */
enum kernel_fault {
    KERNEL_FAULT_ALLOC,    /* kernel_alloc, kernel_alloc_zeroed: null */
    KERNEL_FAULT_OPEN,     /* kernel_open: -1 */
    KERNEL_FAULT_READ,     /* kernel_read: one byte short */
    KERNEL_FAULT_WRITE,    /* kernel_write: one byte short */
    KERNEL_FAULT_SEEK,     /* kernel_seek: -1 */
    KERNEL_FAULT_PALETTE,  /* kernel_set_palette, kernel_prepare_palette: not 1 */
    KERNEL_FAULT_COUNT
};

/* What an injected palette failure returns. */
#define KERNEL_PALETTE_FAILURE (-2)

/* Calls of that kind of service so far in the process. */
KERNEL_API long kernel_control_calls(enum kernel_fault kind);
/* Make the nth call of that kind from now fail (1 = the next one); 0 turns
 * injection off for that kind. One failure per kind is injected. */
KERNEL_API void kernel_control_fail_at(enum kernel_fault kind, long nth);
/* Turn every injection off. */
KERNEL_API void kernel_control_reset_faults(void);

/* Tracked blocks not yet released. */
KERNEL_API int kernel_control_live_blocks(void);
/* Writes one line per live block (size, source path and line) to stderr;
 * returns how many there are. For leak messages in tests. */
KERNEL_API int kernel_control_report_live_blocks(void);

#ifdef __cplusplus
}
#endif

#endif
