/*
 * Forks, points the child's standard output at a pipe, runs the body there, collects the text
 * until end of file, and only then judges the exit status.
 */
#include "Child_Stdout.h"

#include "Qcoder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

std::string stdout_of_child(const std::function<void()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "<pipe failed>";
    // Text still buffered here would be copied by the fork and written again into the pipe.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        // The child starts as a fresh process would, whatever earlier
        // tests in this one have printed.
        qcoder_set_exhaustion_reported(false);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    // While this end stays open, the read loop never meets end of file.
    close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "<child failed>";
    return out;
}
