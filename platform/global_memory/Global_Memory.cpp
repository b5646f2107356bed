// Windows global memory on hosts that are not Windows.
//
// Every block carries a header just before its data. A fixed block's handle
// is its data address; a movable block's handle is a separate small record
// that points at the header, so that GlobalReAlloc can move the data while
// the handle stays valid, and so that code mistaking one for the other fails
// here as it would on Windows. Live handles and data addresses are kept in a
// registry, so that a double free or a stray pointer is refused instead of
// corrupting the heap, and no pointer is dereferenced before it is known.
#include "Kova_Global_Memory_Control.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct movable_handle;

struct alignas(16) block_header {
    uint32_t flags;
    size_t size;
    movable_handle *handle;  // null for a fixed block
};

struct movable_handle {
    int lock_count;
    block_header *block;
};

// handle -> header, and data address -> handle, of every live block.
struct registry {
    std::unordered_map<void *, block_header *> by_handle;
    std::unordered_map<const void *, void *> by_address;
};

std::mutex registry_mutex;
registry &live()
{
    static auto *r = new registry();  // outlives every static destructor
    return *r;
}

std::atomic<long> call_count{0};
std::atomic<long> fail_call{0};  // the call number that fails; 0 for none

bool injected_failure()
{
    long n = ++call_count;
    long target = fail_call.load();
    if (target != 0 && n == target) {
        fail_call.store(0);
        return true;
    }
    return false;
}

unsigned char *data_of(block_header *h) { return reinterpret_cast<unsigned char *>(h + 1); }

block_header *new_block(size_t bytes, UINT flags)
{
    if (bytes > SIZE_MAX - sizeof(block_header))
        return nullptr;
    void *raw = std::malloc(sizeof(block_header) + (bytes ? bytes : 1));
    if (!raw)
        return nullptr;
    auto *h = static_cast<block_header *>(raw);
    h->flags = flags;
    h->size = bytes;
    h->handle = nullptr;
    if (flags & GMEM_ZEROINIT)
        std::memset(data_of(h), 0, bytes);
    return h;
}

// The header of a live handle, or null. Caller holds registry_mutex.
block_header *header_of_handle(HGLOBAL mem)
{
    auto it = live().by_handle.find(mem);
    return it == live().by_handle.end() ? nullptr : it->second;
}

void register_block(void *handle, block_header *h)
{
    live().by_handle[handle] = h;
    live().by_address[data_of(h)] = handle;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (injected_failure())
        return nullptr;
    block_header *h = new_block(bytes, flags);
    if (!h)
        return nullptr;
    HGLOBAL handle = data_of(h);
    if (flags & GMEM_MOVEABLE) {
        auto *mh = static_cast<movable_handle *>(std::malloc(sizeof(movable_handle)));
        if (!mh) {
            std::free(h);
            return nullptr;
        }
        mh->lock_count = 0;
        mh->block = h;
        h->handle = mh;
        handle = mh;
    }
    std::lock_guard<std::mutex> lock(registry_mutex);
    register_block(handle, h);
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    block_header *h = header_of_handle(mem);
    if (!h)
        return nullptr;
    if (h->handle)
        h->handle->lock_count++;
    return data_of(h);
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    block_header *h = header_of_handle(mem);
    if (!h || !h->handle)
        return 0;
    if (h->handle->lock_count > 0)
        h->handle->lock_count--;
    return h->handle->lock_count > 0;
}

HGLOBAL WINAPI GlobalHandle(LPCVOID address)
{
    if (!address)
        return nullptr;
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = live().by_address.find(address);
    return it == live().by_address.end() ? nullptr : it->second;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    if (injected_failure())
        return nullptr;
    std::lock_guard<std::mutex> lock(registry_mutex);
    block_header *h = header_of_handle(mem);
    if (!h || bytes > SIZE_MAX - sizeof(block_header))
        return nullptr;
    // A fixed block may move only when the caller allows it; shrinking
    // never needs to.
    if (!h->handle && !(flags & GMEM_MOVEABLE) && bytes > h->size)
        return nullptr;
    size_t old_size = h->size;
    void *old_address = data_of(h);
    void *raw = std::realloc(h, sizeof(block_header) + (bytes ? bytes : 1));
    if (!raw)
        return nullptr;
    auto *moved = static_cast<block_header *>(raw);
    moved->size = bytes;
    if ((flags & GMEM_ZEROINIT) && bytes > old_size)
        std::memset(data_of(moved) + old_size, 0, bytes - old_size);
    live().by_handle.erase(mem);
    live().by_address.erase(old_address);
    if (moved->handle) {
        moved->handle->block = moved;
        register_block(moved->handle, moved);
        return moved->handle;
    }
    register_block(data_of(moved), moved);
    return data_of(moved);
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem)
{
    if (!mem)
        return nullptr;
    std::lock_guard<std::mutex> lock(registry_mutex);
    block_header *h = header_of_handle(mem);
    if (!h)
        return mem;
    live().by_handle.erase(mem);
    live().by_address.erase(data_of(h));
    if (h->handle) {
        std::free(h->handle);
    }
    std::free(h);
    return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    block_header *h = header_of_handle(mem);
    return h ? h->size : 0;
}

int global_memory_live_blocks(void)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    return static_cast<int>(live().by_handle.size());
}

long global_memory_calls(void) { return call_count.load(); }

void global_memory_fail_at(long nth)
{
    fail_call.store(nth > 0 ? call_count.load() + nth : 0);
}

}  // extern "C"
