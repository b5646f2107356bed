// Call counters and one-shot failure injection for the stand-in kernel.
#include "Kernel_Faults.h"

#include <atomic>

namespace {

std::atomic<long> calls[KERNEL_FAULT_COUNT];
std::atomic<long> failing_call[KERNEL_FAULT_COUNT];  // 0: none

bool valid(kernel_fault kind) { return kind >= 0 && kind < KERNEL_FAULT_COUNT; }

}  // namespace

bool kernel_fault_now(kernel_fault kind)
{
    // Each caller gets its own number from the atomic increment, so two threads cannot both match
    // one target.
    long n = ++calls[kind];
    long target = failing_call[kind].load();
    if (target != 0 && n == target) {
        failing_call[kind].store(0);
        return true;
    }
    return false;
}

extern "C" {

long kernel_control_calls(enum kernel_fault kind)
{
    return valid(kind) ? calls[kind].load() : 0;
}

void kernel_control_fail_at(enum kernel_fault kind, long nth)
{
    // The target is kept as an absolute call number: with 5 calls counted, nth 2 stores 7.
    if (valid(kind))
        failing_call[kind].store(nth > 0 ? calls[kind].load() + nth : 0);
}

void kernel_control_reset_faults(void)
{
    // The call counts are left running, since later targets are worked out from them.
    for (auto &f : failing_call)
        f.store(0);
}

}  // extern "C"
