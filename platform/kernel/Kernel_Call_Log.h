// Inside the stand-in kernel: each service notes its call here; the log
// keeps the entries only while a test has logging on.
#ifndef KOVA_KERNEL_CALL_LOG_H
#define KOVA_KERNEL_CALL_LOG_H

#include "Kova_Kernel_Control.h"

void kernel_log_call(kernel_operation operation, int64_t a, int64_t b, int64_t c,
                     int64_t result);

#endif
