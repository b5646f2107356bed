#include "Job_Report.h"

#include <cerrno>
#include <unistd.h>

namespace {
int report_fd = -1;
}

void report_to(int fd)
{
    report_fd = fd;
}

void report(report_kind kind, const std::string &text)
{
    // One message, one line: newlines (module text has them) and the
    // escape itself are escaped; the batch undoes it.
    std::string line(1, static_cast<char>(kind));
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    line += '\n';
    // The pipe is this conversion's alone, so a short write just goes on.
    size_t done = 0;
    while (report_fd >= 0 && done < line.size()) {
        const ssize_t n = write(report_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void report_temporary(const std::string &path)
{
    report(REPORT_TEMPORARY, path);
}

void report_done(const job_outcome &outcome)
{
    report(REPORT_DONE, std::string(outcome.ok ? "1 " : "0 ") +
                            std::to_string(outcome.bytes_in) + " " +
                            std::to_string(outcome.bytes_out));
}
