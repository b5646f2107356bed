// The Windows test program. One argument: the folder of the test pages.
// Exits with 0 only when the module loaded and every case passed.
#include "windows_module.h"
#include "windows_test_runner.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: %s TESTDATA_DIR\n", argv[0]);
        return 2;
    }
    runner_set_testdata_dir(argv[1]);
    // Without the module or one of its entry points every case would call
    // through a null pointer; report that once instead.
    const windows_module &m = module();
    if (!m.encode || !m.decode || !m.load || !m.save) {
        std::printf("Kovafabiu.dll or one of its entry points not found (error %lu)\n",
                    static_cast<unsigned long>(GetLastError()));
        std::printf("0 passed, 1 failed\n");
        return 1;
    }
    return runner_run_all();
}
