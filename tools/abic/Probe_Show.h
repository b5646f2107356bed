// `abic probe --show DIR`: a small PNG of what the probe's best size and its
// runner-up decode to, so that a person sees at a glance which one is a page.
#ifndef ABIC_TOOL_PROBE_SHOW_H
#define ABIC_TOOL_PROBE_SHOW_H

#include "Abic_Probe.h"

#include <cstdint>
#include <string>
#include <vector>

// The widest preview written; larger candidates are scaled down by an
// integer factor (each preview pixel the mean of a square of pixels).
constexpr int32_t show_max_width = 800;

// Writes DIR/NAME.WxH.png (NAME.WxHx4.png for depth 4) for the best size
// and, when there is one, the runner-up; NAME is the input's file name
// without its extension. Previews replace files of the same name. Adds the
// paths written to `written`; false with `error` set when one could not be.
bool show_candidates(const std::string &folder, const std::string &input,
                     const std::vector<uint8_t> &coded, const abic_probe_result &result,
                     std::vector<std::string> &written, std::string &error);

#endif
