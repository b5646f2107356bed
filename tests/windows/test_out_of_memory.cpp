// Out of memory inside the module, through the real loader: each of the
// kernel allocations of a load and of a save is made to fail in turn. Each
// such call must return RC_NO_MEMORY, deliver or write nothing, and leave
// no block taken and no file open.
#include "kernel_requests.h"
#include "test_files.h"
#include "windows_module.h"
#include "windows_test_runner.h"

#include "Kova_ABIC.h"

namespace {

const bytes all_0_32x4_code = {0xFF, 0x7F, 0xF3, 0xE8, 0x80};

// Runs `call` with the nth allocation failing, n = 1, 2, ... until a run
// needs no more allocations than that and succeeds. `call` returns the
// result and whether the run had an effect (a line or a byte written).
template <typename Call>
void sweep_allocations(Call call)
{
    const long most = 64;
    for (long nth = 1; nth <= most; nth++) {
        check_context context("allocation " + std::to_string(nth));
        long before = kernel_control_calls(KERNEL_FAULT_ALLOC);
        kernel_control_fail_at(KERNEL_FAULT_ALLOC, nth);
        bool had_effect = false;
        int32_t rc = call(&had_effect);
        bool reached = kernel_control_calls(KERNEL_FAULT_ALLOC) - before >= nth;
        kernel_control_reset_faults();
        CHECK_KERNEL_CLEAN();
        if (!reached) {
            CHECK_EQ(rc, RC_OK);  // every allocation of a whole call came
            CHECK(nth > 1);       // and there was at least one to fail
            return;
        }
        CHECK_EQ(rc, RC_NO_MEMORY);
        CHECK(!had_effect);
    }
    CHECK(!"a call that never stops allocating");
}

}  // namespace

WINDOWS_TEST(load_out_of_memory_at_each_allocation)
{
    temp_file file;
    CHECK(write_whole_file(file.path, all_0_32x4_code));
    sweep_allocations([&](bool *had_effect) {
        load_outcome out = load_file(file.path, 32, 4, 1);
        *had_effect = !out.lines.empty();
        return out.result;
    });
}

WINDOWS_TEST(save_out_of_memory_at_each_allocation)
{
    const bytes zeros(4, 0x00);
    row_source source{32, 4, 1, 0, 255, {zeros, zeros, zeros, zeros}};
    sweep_allocations([&](bool *had_effect) {
        temp_file file;
        save_outcome out = save_file(file.path, source);
        CHECK_EQ(out.closes, 1);
        *had_effect = !read_whole_file(file.path).empty();
        return out.result;
    });
}
