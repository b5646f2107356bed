// The fast paths of the 32-bit build held against its plain paths: the
// cases of tests/codec/fast_path_cases.cpp, the same the host's GoogleTest
// suite runs, on the codec objects the Windows module is built from (the
// module exports only its entry points, so this program links them). One
// argument: the folder of the test pages. Prints one line per case and
// "N passed, N failed"; exits with 0 only when every case passed.
#include "fast_path_cases.h"

#include "Qcoder.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Standard output sent to NUL while a case runs: one case brings about the
// decoder's exhaustion message many times over.
struct quiet_stdout {
    int saved = -1;
    quiet_stdout()
    {
        std::fflush(stdout);
        saved = _dup(1);
        const int nul = _open("NUL", _O_WRONLY);
        if (nul >= 0) {
            _dup2(nul, 1);
            _close(nul);
        }
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            _dup2(saved, 1);
            _close(saved);
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: %s TESTDATA_DIR\n", argv[0]);
        return 2;
    }
    int passed = 0, failed = 0;
    for (size_t i = 0; i < fast_path_case_count; i++) {
        const fast_path_case &c = fast_path_cases[i];
        std::vector<std::string> differences;
        {
            quiet_stdout quiet;
            qcoder_set_exhaustion_reported(false);
            c.run({argv[1], [&](const std::string &what) { differences.push_back(what); }});
        }
        std::printf("%s %s\n", differences.empty() ? "ok  " : "FAIL", c.name);
        for (size_t k = 0; k < differences.size() && k < 20; k++)
            std::printf("  %s\n", differences[k].c_str());
        if (differences.size() > 20)
            std::printf("  ... %zu differences in all\n", differences.size());
        (differences.empty() ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
