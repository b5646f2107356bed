// Loads and saves ABIC files through the module's filter entry points,
// playing the toolkit kernel's part: a row callback gathers the lines of a
// load, a row source delivers the lines of a save.
#ifndef ABIC_TOOL_MODULE_HOST_H
#define ABIC_TOOL_MODULE_HOST_H

#include "Abic_Raster.h"
#include "Kova_ABIC.h"

#include <cstdint>
#include <string>

// Loads the ABIC file at `path` as an image of the given size and depth
// (fltLoad). The module's result code; on RC_OK the raster holds every line.
int32_t module_load(const std::string &path, int32_t width, int32_t height, int32_t depth,
                    abic_raster &raster);

// Saves the raster as the ABIC file at `path` (fltSave), which should be a
// new, empty file: the module writes from the start and never truncates.
int32_t module_save(const std::string &path, const abic_raster &raster);

// A result in words with its name, for messages: "the input file could not
// be opened (RC_OPEN_FAILED)".
std::string module_result_text(int32_t rc);

#endif
