// What a conversion tells the batch that started it. Every conversion runs
// in a process of its own (see Batch_Runner.h); it reports through a pipe,
// one line per message, so that the batch can order the messages around its
// progress line, count the bytes, and clean up after a conversion that died.
#ifndef ABIC_TOOL_JOB_REPORT_H
#define ABIC_TOOL_JOB_REPORT_H

#include <cstdint>
#include <string>

// The kinds of line on the pipe, by their first byte.
enum report_kind : char {
    REPORT_RESULT = 'R',     // the line that says what was made
    REPORT_NOTICE = 'N',     // in passing ("scaled to 16 grey levels")
    REPORT_DETAIL = 'V',     // only when asked for (-v): timings, formats
    REPORT_WARNING = 'W',    // made, but the user should know
    REPORT_ERROR = 'E',      // not made, and why
    REPORT_MODULE = 'M',     // what the module printed on standard output
    REPORT_TEMPORARY = 'T',  // a temporary file to remove should we die
    REPORT_DONE = 'D',       // "ok bytes_in bytes_out", the last line
};

// The conversion's outcome, as the batch counts it.
struct job_outcome {
    bool ok = false;
    uint64_t bytes_in = 0;
    uint64_t bytes_out = 0;
};

// Reports go to this descriptor from now on.
void report_to(int fd);

void report(report_kind kind, const std::string &text);
void report_temporary(const std::string &path);
void report_done(const job_outcome &outcome);

#endif
