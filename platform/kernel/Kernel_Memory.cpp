// Tracked memory of the stand-in kernel: every live block is recorded with
// the caller's source path and line, so that a test can tell that nothing
// leaked and, when something did, where it was taken.
#include "Kernel_Call_Log.h"
#include "Kernel_Faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct block_record {
    int32_t size;
    int32_t line;
    std::wstring source_path;
};

std::mutex blocks_mutex;
std::unordered_map<void *, block_record> &live_blocks()
{
    static auto *map = new std::unordered_map<void *, block_record>();
    return *map;
}

void *take_block(int32_t count, int32_t line, const wchar_t *source_path, bool zeroed)
{
    if (kernel_fault_now(KERNEL_FAULT_ALLOC) || count < 0)
        return nullptr;
    // A zero-byte request still gets a block of its own, as a real
    // allocator's would, so that it can be freed like any other.
    size_t bytes = count > 0 ? static_cast<size_t>(count) : 1;
    void *block = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!block)
        return nullptr;
    std::lock_guard<std::mutex> lock(blocks_mutex);
    live_blocks()[block] = block_record{count, line, source_path ? source_path : L"?"};
    return block;
}

void *tracked_alloc(int32_t count, int32_t line, const wchar_t *source_path, bool zeroed)
{
    void *block = take_block(count, line, source_path, zeroed);
    kernel_log_call(zeroed ? KERNEL_OP_ALLOC_ZEROED : KERNEL_OP_ALLOC, count, line, 0,
                    block != nullptr);
    return block;
}

}  // namespace

extern "C" {

void *KERNEL_CALL kernel_alloc(int32_t count, int32_t, int32_t line, const wchar_t *source_path)
{
    return tracked_alloc(count, line, source_path, false);
}

void *KERNEL_CALL kernel_alloc_zeroed(int32_t count, int32_t, int32_t line,
                                      const wchar_t *source_path)
{
    return tracked_alloc(count, line, source_path, true);
}

void KERNEL_CALL kernel_free(void *block, int32_t line, const wchar_t *source_path)
{
    kernel_log_call(KERNEL_OP_FREE, line, 0, 0, 0);
    if (!block)
        return;
    {
        std::lock_guard<std::mutex> lock(blocks_mutex);
        if (live_blocks().erase(block) == 0) {
            // Freeing what the kernel never gave out would corrupt the heap;
            // say so loudly and leave the pointer alone.
            std::fprintf(stderr, "kernel_free: %p is not a live block (%ls:%d)\n", block,
                         source_path ? source_path : L"?", static_cast<int>(line));
            return;
        }
    }
    std::free(block);
}

void KERNEL_CALL kernel_copy(void *destination, const void *source, int32_t count)
{
    kernel_log_call(KERNEL_OP_COPY, count, 0, 0, 0);
    if (count > 0)
        std::memcpy(destination, source, static_cast<size_t>(count));
}

void KERNEL_CALL kernel_fill(void *destination, int32_t value, int32_t count)
{
    kernel_log_call(KERNEL_OP_FILL, value, count, 0, 0);
    if (count > 0)
        std::memset(destination, value, static_cast<size_t>(count));
}

int kernel_control_live_blocks(void)
{
    std::lock_guard<std::mutex> lock(blocks_mutex);
    return static_cast<int>(live_blocks().size());
}

int kernel_control_report_live_blocks(void)
{
    std::lock_guard<std::mutex> lock(blocks_mutex);
    for (const auto &entry : live_blocks())
        std::fprintf(stderr, "live block %p: %d bytes from %ls:%d\n", entry.first,
                     static_cast<int>(entry.second.size), entry.second.source_path.c_str(),
                     static_cast<int>(entry.second.line));
    return static_cast<int>(live_blocks().size());
}

}  // extern "C"
