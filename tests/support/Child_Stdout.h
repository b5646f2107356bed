// Runs a piece of code in a child process, as if the process were fresh as
// far as the decoder's "buffer exhausted" message goes, and returns what it
// wrote on standard output.
#ifndef KOVA_CHILD_STDOUT_H
#define KOVA_CHILD_STDOUT_H

#include <functional>
#include <string>

// "<child failed>" is appended when the child does not end normally.
std::string stdout_of_child(const std::function<void()> &body);

#endif
