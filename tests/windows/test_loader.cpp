// What the loader finds: the module's four plain names and nothing
// decorated, and the kernel's services under their ordinals only, each
// ordinal the service the module takes it for.
#include "kernel_requests.h"
#include "test_files.h"
#include "windows_module.h"
#include "windows_test_runner.h"

WINDOWS_TEST(module_exports_the_four_plain_names)
{
    const windows_module &m = module();
    CHECK(m.handle != nullptr);
    CHECK(m.encode != nullptr);
    CHECK(m.decode != nullptr);
    CHECK(m.load != nullptr);
    CHECK(m.save != nullptr);
    // A caller that looks up a decorated or cdecl name must not find a
    // second way in.
    for (const char *name : {"fltLoad@4", "_fltLoad@4", "_fltLoad", "fltSave@4",
                             "Kova_EncodeABIC@28", "_Kova_DecodeABIC@28"})
        CHECK(GetProcAddress(m.handle, name) == nullptr);
}

namespace {

template <typename Entry>
Entry kernel_service(int ordinal)
{
    return entry_point<Entry>(GetModuleHandleW(L"Kovatkrnu.dll"), MAKEINTRESOURCEA(ordinal));
}

}  // namespace

WINDOWS_TEST(kernel_services_answer_to_ordinals_only)
{
    HMODULE kernel = GetModuleHandleW(L"Kovatkrnu.dll");
    CHECK(kernel != nullptr);
    if (!kernel)
        return;
    for (int ordinal : {39, 135, 136, 137, 144, 146, 183, 184, 185, 187, 188, 216})
        CHECK(GetProcAddress(kernel, MAKEINTRESOURCEA(ordinal)) != nullptr);
    for (const char *name : {"kernel_alloc", "kernel_alloc@16", "_kernel_alloc@16", "kernel_seek@16"})
        CHECK(GetProcAddress(kernel, name) == nullptr);
}

// Each ordinal does what the module relies on it doing, called as the
// module calls it: stdcall, paths as 16-bit wide strings. A wrong number in
// the kernel's definition (two services of the same argument size
// swapped) still links and loads; only this finds it.
WINDOWS_TEST(kernel_ordinals_are_the_services_the_module_expects)
{
    static_assert(sizeof(wchar_t) == 2, "the kernel's paths are UTF-16");
    const wchar_t *source = L"Common\\Abic_Codec";
    auto alloc = kernel_service<void *(__stdcall *)(int32_t, int32_t, int32_t, const wchar_t *)>(135);
    auto alloc_zeroed =
        kernel_service<void *(__stdcall *)(int32_t, int32_t, int32_t, const wchar_t *)>(136);
    auto release = kernel_service<void(__stdcall *)(void *, int32_t, const wchar_t *)>(137);
    auto copy = kernel_service<void(__stdcall *)(void *, const void *, int32_t)>(144);
    auto fill = kernel_service<void(__stdcall *)(void *, int32_t, int32_t)>(146);
    auto close = kernel_service<int32_t(__stdcall *)(int32_t)>(183);
    auto open = kernel_service<int32_t(__stdcall *)(const wchar_t *, int32_t, int32_t)>(184);
    auto read = kernel_service<int32_t(__stdcall *)(int32_t, void *, int32_t)>(185);
    auto seek = kernel_service<int64_t(__stdcall *)(int32_t, int64_t, int32_t)>(187);
    auto write = kernel_service<int32_t(__stdcall *)(int32_t, const void *, int32_t)>(188);
    auto set_palette = kernel_service<int32_t(__stdcall *)(void *, const uint32_t *, int32_t)>(216);
    auto prepare_palette = kernel_service<int32_t(__stdcall *)(void *)>(39);
    if (!alloc || !alloc_zeroed || !release || !copy || !fill || !close || !open || !read ||
        !seek || !write || !set_palette || !prepare_palette) {
        CHECK(!"a kernel ordinal is missing");
        return;
    }

    auto *block = static_cast<uint8_t *>(alloc(8, 1, __LINE__, source));
    auto *zeroed = static_cast<uint8_t *>(alloc_zeroed(8, 1, __LINE__, source));
    CHECK(block && zeroed);
    if (block && zeroed) {
        CHECK_EQ(kernel_control_live_blocks(), 2);
        CHECK_BYTES(bytes(zeroed, zeroed + 8), bytes(8, 0x00));
        fill(block, 0x5A, 8);
        CHECK_BYTES(bytes(block, block + 8), bytes(8, 0x5A));
        const uint8_t text[8] = {'A', 'B', 'I', 'C', 1, 2, 3, 4};
        copy(zeroed, text, 8);
        CHECK_BYTES(bytes(zeroed, zeroed + 8), bytes(text, text + 8));
    }
    release(block, __LINE__, source);
    release(zeroed, __LINE__, source);
    CHECK_EQ(kernel_control_live_blocks(), 0);

    temp_file file;
    int32_t handle = open(file.path.c_str(), 0x102, 0x80);
    CHECK(handle != -1);
    CHECK_EQ(write(handle, "ABIC!", 5), 5);
    CHECK_EQ(seek(handle, 1, 0), int64_t{1});
    char back[4] = {};
    CHECK_EQ(read(handle, back, 4), 4);
    CHECK(std::string(back, 4) == "BIC!");
    close(handle);
    CHECK_EQ(kernel_control_open_handles(), 0);

    raw_record bitmap = bitmap_record(8, 1, 1);
    const uint32_t colours[2] = {0x00FFFFFF, 0x00000000};
    CHECK_EQ(set_palette(bitmap.address(), colours, 2), 1);
    bitmap.put32(bitmap_colours_used, 16);
    CHECK_EQ(prepare_palette(bitmap.address()), 1);
}
