// The call log of the stand-in kernel. Off unless a test turns it on, so
// that a long-running host does not grow it without end.
#include "Kernel_Call_Log.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> logging{false};
std::mutex log_mutex;

std::vector<kernel_call> &entries()
{
    static auto *log = new std::vector<kernel_call>();
    return *log;
}

}  // namespace

void kernel_log_call(kernel_operation operation, int64_t a, int64_t b, int64_t c,
                     int64_t result)
{
    if (!logging.load())
        return;
    std::lock_guard<std::mutex> lock(log_mutex);
    entries().push_back(kernel_call{operation, a, b, c, result});
}

extern "C" {

void kernel_control_log_start(void)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    entries().clear();
    logging.store(true);
}

void kernel_control_log_stop(void) { logging.store(false); }

int kernel_control_log_size(void)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    return static_cast<int>(entries().size());
}

int kernel_control_log_entry(int index, struct kernel_call *entry)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    if (index < 0 || static_cast<size_t>(index) >= entries().size() || !entry)
        return 0;
    *entry = entries()[static_cast<size_t>(index)];
    return 1;
}

}  // extern "C"
