/*
 * Reads in chunks until the end of the data without asking for a size first, so pipes and standard
 * input work like plain files.
 */
#include "Input_File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool read_whole_input(const std::string &path, std::vector<uint8_t> &bytes, std::string &error)
{
    const bool from_stdin = path == "-";
    const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t chunk[1 << 16];
    bool ok = true;
    for (;;) {
        // A read interrupted by a signal (EINTR) matches no branch below and is simply tried
        // again.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Saved before close can change errno. bytes keeps what was read so far, so callers
            // must go by the return value.
            error = std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (!from_stdin)
        close(fd);
    return ok;
}
