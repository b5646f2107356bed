// Inside the stand-in kernel: counts the calls of each kind of service and
// tells a service whether this call is the one chosen to fail.
#ifndef KOVA_KERNEL_FAULTS_H
#define KOVA_KERNEL_FAULTS_H

#include "Kova_Kernel_Control.h"

// Counts the call; true when it must fail.
bool kernel_fault_now(kernel_fault kind);

#endif
