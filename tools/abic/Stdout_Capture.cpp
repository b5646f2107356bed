/*
 * Redirects descriptor 1 for a while, into memory or to standard error. C's buffer is flushed
 * before each switch, so text goes where the descriptor pointed when it was printed.
 */
#include "Stdout_Capture.h"

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

std::string capture_stdout(const std::function<void()> &call)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int memory = memfd_create("abic-module-stdout", MFD_CLOEXEC);
    if (saved < 0 || memory < 0) {
        // Nothing to capture into: let the text through rather than fail.
        if (saved >= 0)
            close(saved);
        if (memory >= 0)
            close(memory);
        call();
        return "";
    }
    dup2(memory, STDOUT_FILENO);
    call();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    char chunk[4096];
    ssize_t n;
    // The writes left the file position at the end, so reading has to start over from the
    // beginning.
    lseek(memory, 0, SEEK_SET);
    while ((n = read(memory, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    close(memory);
    return text;
}

int take_stdout_for_image()
{
    std::fflush(stdout);
    const int image_fd = dup(STDOUT_FILENO);
    if (image_fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return -1;
    // The caller now owns this descriptor; descriptor 1 stays on standard error.
    return image_fd;
}
