// Runs conversions, up to N at a time, each in a child process of its own.
// A process per conversion gives each its own copy of the module's
// once-per-process state, so that the "buffer exhausted" message can be
// attributed to the one file that ran short; it also means that a
// conversion that dies takes nothing else down, and the batch removes what
// it left behind. The batch shows a progress line on a terminal and ends
// with a summary.
#ifndef ABIC_TOOL_BATCH_RUNNER_H
#define ABIC_TOOL_BATCH_RUNNER_H

#include "Job_Report.h"

#include <functional>
#include <string>
#include <vector>

struct batch_item {
    std::string input;    // as given; "-" is standard input
    std::string output;   // the final name; "-" is standard output
    std::string refused;  // when set, not converted: why, in words
};

enum verbosity_level { QUIET = 0, NORMAL = 1, VERBOSE = 2 };

struct batch_settings {
    int jobs = 1;
    verbosity_level verbosity = NORMAL;
    // The image goes to standard output, so nothing else may: result lines
    // and the module's text go to standard error instead.
    bool image_on_stdout = false;
};

// Runs in the child; reports through Job_Report.h.
using conversion = std::function<job_outcome(const batch_item &)>;

// 0 when every item was converted, else 1.
int run_batch(const std::vector<batch_item> &items, const batch_settings &settings,
              const conversion &convert);

#endif
