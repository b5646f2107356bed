// A lean test runner for the Windows test program: cases register
// themselves, checks record what failed and where, and the run ends with
// the line "N passed, N failed". It keeps the cross build free of any test
// framework, so that the program is only the module's loader and its cases.
#ifndef KOVA_WINDOWS_TEST_RUNNER_H
#define KOVA_WINDOWS_TEST_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

// Adds a case to the run.
bool runner_add(const char *file, const char *name, void (*run)());
// Runs every case, file by file, and prints "N passed, N failed"; 0 when
// none failed.
int runner_run_all();
// Marks the running case failed with a message naming the check.
void runner_fail(const char *file, int line, const std::string &what);
// The folder of test data named on the command line (PBM and PGM pages).
void runner_set_testdata_dir(const char *folder);
const std::wstring &runner_testdata_dir();

std::string hex_of(const bytes &data);

// A case: WINDOWS_TEST(name) { ... }
#define WINDOWS_TEST(name)                                              \
    static void name();                                                 \
    static const bool name##_added = runner_add(__FILE__, #name, name);           \
    static void name()

#define CHECK(cond)                                                     \
    do {                                                                \
        if (!(cond))                                                    \
            runner_fail(__FILE__, __LINE__, #cond);                     \
    } while (0)

// Integers and anything std::to_string takes.
#define CHECK_EQ(actual, expected)                                      \
    do {                                                                \
        auto check_a_ = (actual);                                       \
        auto check_e_ = (expected);                                     \
        if (!(check_a_ == check_e_))                                    \
            runner_fail(__FILE__, __LINE__,                             \
                        std::string(#actual " == " #expected ": got ") + \
                            std::to_string(check_a_) + ", want " +      \
                            std::to_string(check_e_));                  \
    } while (0)

#define CHECK_BYTES(actual, expected)                                   \
    do {                                                                \
        const bytes check_a_ = (actual);                                \
        const bytes check_e_ = (expected);                              \
        if (check_a_ != check_e_)                                       \
            runner_fail(__FILE__, __LINE__,                             \
                        std::string(#actual ": got ") + hex_of(check_a_) + \
                            ", want " + hex_of(check_e_));              \
    } while (0)

// Adds the case's own words to the messages of the checks inside it, for
// cases that run a table.
struct check_context {
    explicit check_context(std::string what);
    ~check_context();
    check_context(const check_context &) = delete;
    check_context &operator=(const check_context &) = delete;
};

#endif
