// The module as the kernel and applications reach it: loaded by name with
// LoadLibraryW and its four entry points found with GetProcAddress. The
// signatures are written out here, not taken from the module's headers, so
// that the calls go through the stdcall ABI exactly as a caller compiled
// elsewhere would make them.
#ifndef KOVA_WINDOWS_MODULE_H
#define KOVA_WINDOWS_MODULE_H

#include <windows.h>

#include <cstdint>

using encode_entry = int32_t(__stdcall *)(const uint8_t *raster, int32_t align, int32_t width,
                                          int32_t height, uint8_t **coded, int32_t *coded_size,
                                          int32_t bilevel);
using decode_entry = int32_t(__stdcall *)(const uint8_t *coded, int32_t coded_size,
                                          uint8_t **raster, int32_t align, int32_t width,
                                          int32_t height, int32_t bilevel);
// The one argument is the kernel's request record.
using filter_entry = int32_t(__stdcall *)(void *request);

struct windows_module {
    HMODULE handle;
    encode_entry encode;
    decode_entry decode;
    filter_entry load;
    filter_entry save;
};

// Kovafabiu.dll, loaded on first use and kept for the run. Every entry
// point is null when the module or that name could not be found.
const windows_module &module();

// GetProcAddress with the result cast to the entry's type.
template <typename Entry>
Entry entry_point(HMODULE library, const char *name_or_ordinal)
{
    // Through a pointer to a function of no arguments, which any function
    // pointer may be cast to and from without a warning.
    return reinterpret_cast<Entry>(
        reinterpret_cast<void (*)(void)>(GetProcAddress(library, name_or_ordinal)));
}

// Releases a result block of the codec as its callers must: through its
// handle. False when the address is not that of a global block or the
// block would not be freed.
bool release_global_block(uint8_t *block);

#endif
