/*
 * Loads the module once, on the first call, and frees the global blocks its codec hands back.
 */
#include "windows_module.h"

const windows_module &module()
{
    static const windows_module loaded = [] {
        windows_module m{};
        m.handle = LoadLibraryW(L"Kovafabiu.dll");
        if (m.handle) {
            m.encode = entry_point<encode_entry>(m.handle, "Kova_EncodeABIC");
            m.decode = entry_point<decode_entry>(m.handle, "Kova_DecodeABIC");
            m.load = entry_point<filter_entry>(m.handle, "fltLoad");
            m.save = entry_point<filter_entry>(m.handle, "fltSave");
        }
        return m;
    }();
    return loaded;
}

bool release_global_block(uint8_t *block)
{
    HGLOBAL handle = GlobalHandle(block);
    if (!handle)
        return false;
    // The block arrives locked, so the lock is dropped before GlobalFree, which returns null on
    // success.
    GlobalUnlock(handle);
    return GlobalFree(handle) == nullptr;
}
