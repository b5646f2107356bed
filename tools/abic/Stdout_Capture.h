// Keeps what a call writes on the process's standard output, so that the
// module's messages can be told apart from the tool's own output.
#ifndef ABIC_TOOL_STDOUT_CAPTURE_H
#define ABIC_TOOL_STDOUT_CAPTURE_H

#include <functional>
#include <string>

// Runs `call` with descriptor 1 (and C's stdout) going into memory, then
// puts descriptor 1 back and returns what was written.
std::string capture_stdout(const std::function<void()> &call);

// For a conversion whose image goes to standard output: points descriptor 1
// (and C's stdout) at standard error, so that nothing but the image can
// reach the real standard output, and returns a descriptor of the real one
// for the image; -1 on failure.
int take_stdout_for_image();

#endif
