// The runner's registry, the checks' reports and the run.
#include "windows_test_runner.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct test_case {
    const char *file;
    const char *name;
    void (*run)();
};

// Registration runs while other files' statics are being built, perhaps before this file's own. A
// static inside the function is built on first use, so the list is there whichever comes first.
std::vector<test_case> &cases()
{
    static std::vector<test_case> all;
    return all;
}

int failures_in_case = 0;
std::vector<std::string> contexts;
std::wstring testdata_dir;

std::wstring wide_of(const char *text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // The count includes the terminator, which the resize below drops: "abc" gives 4, then 3. A
    // failed conversion starts from 1 and ends empty.
    std::wstring out(n > 0 ? size_t(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

bool runner_add(const char *file, const char *name, void (*run)())
{
    cases().push_back(test_case{file, name, run});
    // The value itself means nothing; it lets WINDOWS_TEST register a case by initialising a
    // static.
    return true;
}

void runner_fail(const char *file, int line, const std::string &what)
{
    // Only counts and prints, so the case runs on after a failed check.
    failures_in_case++;
    std::string where;
    for (const auto &c : contexts)
        where += c + ": ";
    std::printf("  %s:%d: %s%s\n", file, line, where.c_str(), what.c_str());
}

const std::wstring &runner_testdata_dir() { return testdata_dir; }

std::string hex_of(const bytes &data)
{
    std::string out;
    char digits[4];
    for (size_t i = 0; i < data.size(); i++) {
        // Cuts only above 40 bytes: 36 are printed in full, while 41 show the first 32 and the
        // total.
        if (i == 32 && data.size() > 40) {
            out += "... (" + std::to_string(data.size()) + " bytes)";
            break;
        }
        std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", data[i]);
        out += digits;
    }
    return out.empty() ? "(none)" : out;
}

check_context::check_context(std::string what) { contexts.push_back(std::move(what)); }
// Contexts are scoped objects, so they end in reverse order and the last entry is this one's.
check_context::~check_context() { contexts.pop_back(); }

void runner_set_testdata_dir(const char *folder) { testdata_dir = wide_of(folder); }

int runner_run_all()
{
    // Static registration runs in no fixed order across files; sorting by
    // file keeps the run the same from build to build, each file's cases in
    // the order written.
    std::stable_sort(cases().begin(), cases().end(), [](const test_case &a, const test_case &b) {
        return std::strcmp(a.file, b.file) < 0;
    });
    int passed = 0, failed = 0;
    for (const auto &c : cases()) {
        failures_in_case = 0;
        c.run();
        std::printf("%s %s\n", failures_in_case ? "FAIL" : "ok  ", c.name);
        (failures_in_case ? failed : passed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed ? 1 : 0;
}
