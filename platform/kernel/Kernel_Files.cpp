// Files of the stand-in kernel: open, close, read, write and 64-bit seek
// over the C runtime's descriptors (_wopen and friends on Windows, where
// file names are UTF-16; POSIX open elsewhere). Only handles this kernel
// opened are accepted, so that a stray handle from a caller can never reach
// a descriptor the process uses for something else.
#include "Kernel_Call_Log.h"
#include "Kernel_Faults.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

// The open flags the kernel knows, with their values in its own terms.
constexpr int32_t access_mask = 0x003;  // 0 read only, 1 write only, 2 read and write
constexpr int32_t flag_create = KERNEL_OPEN_CREATE;
constexpr int32_t flag_truncate = 0x200;
constexpr int32_t flag_exclusive = 0x400;
constexpr int32_t known_flags = access_mask | flag_create | flag_truncate | flag_exclusive;

std::mutex handles_mutex;
std::set<int32_t> &open_handles()
{
    static auto *set = new std::set<int32_t>();
    return *set;
}

bool is_open(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handles_mutex);
    return open_handles().count(handle) != 0;
}

#if defined(_WIN32)
using native_mode = int;
constexpr int native_read_only = _O_RDONLY, native_write_only = _O_WRONLY,
              native_read_write = _O_RDWR, native_create = _O_CREAT, native_truncate = _O_TRUNC,
              native_exclusive = _O_EXCL, native_always = _O_BINARY | _O_NOINHERIT;
constexpr native_mode native_readable = _S_IREAD, native_writable = _S_IWRITE;

int open_native(const kernel_path_char *name, int flags, native_mode mode)
{
    return _wopen(name, flags, mode);
}
int read_native(int fd, void *buffer, int32_t count)
{
    return _read(fd, buffer, static_cast<unsigned>(count));
}
int write_native(int fd, const void *buffer, int32_t count)
{
    return _write(fd, buffer, static_cast<unsigned>(count));
}
int64_t seek_native(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }
int close_native(int fd) { return _close(fd); }
#else
// Permissions are the owner's only: a created file is private to it.
using native_mode = mode_t;
constexpr int native_read_only = O_RDONLY, native_write_only = O_WRONLY,
              native_read_write = O_RDWR, native_create = O_CREAT, native_truncate = O_TRUNC,
              native_exclusive = O_EXCL, native_always = O_CLOEXEC;
constexpr native_mode native_readable = S_IRUSR, native_writable = S_IWUSR;

int open_native(const kernel_path_char *name, int flags, native_mode mode)
{
    int fd;
    do
        fd = open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
ssize_t read_native(int fd, void *buffer, int32_t count)
{
    return read(fd, buffer, static_cast<size_t>(count));
}
ssize_t write_native(int fd, const void *buffer, int32_t count)
{
    return write(fd, buffer, static_cast<size_t>(count));
}
int64_t seek_native(int fd, int64_t offset, int whence)
{
    static_assert(sizeof(off_t) == 8, "the kernel's seek is 64-bit");
    return lseek(fd, static_cast<off_t>(offset), whence);
}
int close_native(int fd) { return close(fd); }
#endif

int native_flags(int32_t flags)
{
    int native = native_always;
    switch (flags & access_mask) {
    case 0: native |= native_read_only; break;
    case 1: native |= native_write_only; break;
    default: native |= native_read_write; break;
    }
    if (flags & flag_create) native |= native_create;
    if (flags & flag_truncate) native |= native_truncate;
    if (flags & flag_exclusive) native |= native_exclusive;
    return native;
}

// Windows meaning of the permission bits: 0x100 readable, 0x80 writable,
// and writable implies readable.
native_mode native_permission(int32_t permission)
{
    native_mode mode = 0;
    if (permission & KERNEL_PERMIT_READ) mode |= native_readable;
    if (permission & KERNEL_PERMIT_WRITE) mode |= native_readable | native_writable;
    return mode;
}

int32_t open_file(const kernel_path_char *file_name, int32_t flags, int32_t permission)
{
    if (kernel_fault_now(KERNEL_FAULT_OPEN) || !file_name || (flags & ~known_flags) ||
        (flags & access_mask) == access_mask)
        return -1;
    int fd = open_native(file_name, native_flags(flags), native_permission(permission));
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> lock(handles_mutex);
    open_handles().insert(fd);
    return fd;
}

// Moves up to `count` bytes, going on after a partial transfer as a read
// or write of a whole buffer should; stops at the end of the file or at an
// error. The count moved, or -1 when nothing could be moved at all.
template <typename Transfer>
int32_t transfer_all(int32_t handle, int32_t count, Transfer step)
{
    int32_t done = 0;
    while (done < count) {
        auto n = step(handle, done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

// How many bytes a read or write of `count` is to move: all of them, or
// one byte less when this call is chosen to fail; -1 when the call cannot
// be made at all.
int32_t bytes_to_move(kernel_fault kind, int32_t handle, const void *buffer, int32_t count)
{
    const bool fail = kernel_fault_now(kind);
    if (!is_open(handle) || count < 0 || (!buffer && count > 0))
        return -1;
    return fail ? (count > 0 ? count - 1 : -1) : count;
}

int32_t read_file(int32_t handle, void *buffer, int32_t count)
{
    const int32_t want = bytes_to_move(KERNEL_FAULT_READ, handle, buffer, count);
    if (want < 0)
        return -1;
    auto *bytes = static_cast<char *>(buffer);
    return transfer_all(handle, want, [bytes](int fd, int32_t at, int32_t left) {
        return read_native(fd, bytes + at, left);
    });
}

int32_t write_file(int32_t handle, const void *buffer, int32_t count)
{
    const int32_t want = bytes_to_move(KERNEL_FAULT_WRITE, handle, buffer, count);
    if (want < 0)
        return -1;
    auto *bytes = static_cast<const char *>(buffer);
    return transfer_all(handle, want, [bytes](int fd, int32_t at, int32_t left) {
        return write_native(fd, bytes + at, left);
    });
}

int64_t seek_file(int32_t handle, int64_t offset, int32_t origin)
{
    if (kernel_fault_now(KERNEL_FAULT_SEEK) || !is_open(handle))
        return -1;
    int whence;
    switch (origin) {
    case KERNEL_SEEK_SET: whence = SEEK_SET; break;
    case KERNEL_SEEK_CUR: whence = SEEK_CUR; break;
    case KERNEL_SEEK_END: whence = SEEK_END; break;
    default: return -1;
    }
    int64_t position = seek_native(handle, offset, whence);
    return position < 0 ? -1 : position;
}

int32_t close_file(int32_t handle)
{
    {
        std::lock_guard<std::mutex> lock(handles_mutex);
        if (open_handles().erase(handle) == 0)
            return -1;
    }
    return close_native(handle) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

int32_t KERNEL_CALL kernel_open(const kernel_path_char *file_name, int32_t flags,
                                int32_t permission)
{
    int32_t handle = open_file(file_name, flags, permission);
    kernel_log_call(KERNEL_OP_OPEN, flags, permission, 0, handle);
    return handle;
}

int32_t KERNEL_CALL kernel_close(int32_t handle)
{
    int32_t rc = close_file(handle);
    kernel_log_call(KERNEL_OP_CLOSE, handle, 0, 0, rc);
    return rc;
}

int32_t KERNEL_CALL kernel_read(int32_t handle, void *buffer, int32_t count)
{
    int32_t n = read_file(handle, buffer, count);
    kernel_log_call(KERNEL_OP_READ, handle, count, 0, n);
    return n;
}

int32_t KERNEL_CALL kernel_write(int32_t handle, const void *buffer, int32_t count)
{
    int32_t n = write_file(handle, buffer, count);
    kernel_log_call(KERNEL_OP_WRITE, handle, count, 0, n);
    return n;
}

int64_t KERNEL_CALL kernel_seek(int32_t handle, int64_t offset, int32_t origin)
{
    int64_t position = seek_file(handle, offset, origin);
    kernel_log_call(KERNEL_OP_SEEK, handle, offset, origin, position);
    return position;
}

int kernel_control_open_handles(void)
{
    std::lock_guard<std::mutex> lock(handles_mutex);
    return static_cast<int>(open_handles().size());
}

}  // extern "C"
