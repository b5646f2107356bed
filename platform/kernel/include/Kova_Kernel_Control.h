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
    KERNEL_FAULT_READ,     /* kernel_read: one byte short (-1 for a count of 0) */
    KERNEL_FAULT_WRITE,    /* kernel_write: one byte short (-1 for a count of 0) */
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

/* Files opened through kernel_open and not yet closed. */
KERNEL_API int kernel_control_open_handles(void);

/* The call log: one entry per kernel service call while logging is on,
 * for tests that check which services were called, in which order and
 * with what. */
enum kernel_operation {
    KERNEL_OP_ALLOC,           /* a = count, b = source line; result 1 when a block came */
    KERNEL_OP_ALLOC_ZEROED,    /* as KERNEL_OP_ALLOC */
    KERNEL_OP_FREE,            /* a = source line */
    KERNEL_OP_COPY,            /* a = count */
    KERNEL_OP_FILL,            /* a = value, b = count */
    KERNEL_OP_OPEN,            /* a = flags, b = permission; result the handle */
    KERNEL_OP_CLOSE,           /* a = handle */
    KERNEL_OP_READ,            /* a = handle, b = count; result the count read */
    KERNEL_OP_WRITE,           /* a = handle, b = count; result the count written */
    KERNEL_OP_SEEK,            /* a = handle, b = offset, c = origin; result the position */
    KERNEL_OP_SET_PALETTE,     /* a = count; result as returned */
    KERNEL_OP_PREPARE_PALETTE, /* a = colours used; result as returned */
    KERNEL_OP_COUNT
};

struct kernel_call {
    enum kernel_operation operation;
    int64_t a, b, c;
    int64_t result;
};

/* Empties the log and starts logging. */
KERNEL_API void kernel_control_log_start(void);
/* Stops logging; the entries stay readable. */
KERNEL_API void kernel_control_log_stop(void);
/* Entries in the log. */
KERNEL_API int kernel_control_log_size(void);
/* Copies entry `index` (from 0) to *entry; 0 when there is none. */
KERNEL_API int kernel_control_log_entry(int index, struct kernel_call *entry);

/* Tracked blocks not yet released. */
KERNEL_API int kernel_control_live_blocks(void);
/* Writes one line per live block (size, source path and line) to stderr;
 * returns how many there are. For leak messages in tests. */
KERNEL_API int kernel_control_report_live_blocks(void);

#ifdef __cplusplus
}
#endif

#endif
