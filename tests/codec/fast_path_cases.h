// The fast paths held against the plain per-pixel ones, as cases free of
// any test framework: the host's GoogleTest suite (test_fast_paths.cpp)
// and the 32-bit Windows test program (tests/windows) run the same table,
// so that the 32-bit fast paths, which shift windows of another width,
// are held to the same bytes and pixels.
#ifndef KOVA_FAST_PATH_CASES_H
#define KOVA_FAST_PATH_CASES_H

#include <cstddef>
#include <functional>
#include <string>

struct fast_path_context {
    std::string testdata;  // the folder of the CCITT pages
    // Called once for every difference found, with what differed.
    std::function<void(const std::string &what)> differs;
};

struct fast_path_case {
    const char *name;
    void (*run)(const fast_path_context &c);
};

extern const fast_path_case fast_path_cases[];
extern const size_t fast_path_case_count;

#endif
