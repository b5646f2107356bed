// Finding the size and depth of ABIC files from their coded bytes alone,
// for `abic probe` and `abic decode --size auto`: reading each input,
// running the probe library on it, several files at once, and putting its
// answer into words and options that decode takes.
#ifndef ABIC_TOOL_PROBE_FILES_H
#define ABIC_TOOL_PROBE_FILES_H

#include "Abic_Probe.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct probe_answer {
    bool read = false;   // false: the input could not be read, `error` says why
    std::string error;
    int32_t status = ABIC_PROBE_NOTHING;  // abic_probe's return value
    abic_probe_result result{};
    int64_t bytes = 0;   // size of the input
    double seconds = 0;  // time the probe took
    std::vector<uint8_t> coded;  // the input's bytes, when probe_inputs was asked to keep them
};

// Probes every input, up to `jobs` at once, and gives the answers in the
// order of the inputs. `on_answer`, when set, is called in that order from
// the calling thread as soon as each answer and those before it are in.
// Standard input ("-") is read once into *stdin_bytes (when not null), so
// that a decode after the probe still has it. With `keep_bytes` each answer
// keeps its input's bytes until on_answer has seen it (for --show).
using answer_handler = std::function<void(size_t index, const probe_answer &answer)>;
std::vector<probe_answer> probe_inputs(const std::vector<std::string> &inputs, int jobs,
                                       std::vector<uint8_t> *stdin_bytes,
                                       const answer_handler &on_answer = nullptr,
                                       bool keep_bytes = false);

// "--size 1728x2376 --depth 1".
std::string size_options(const abic_probe_size &size);

// What the probe made of an input, after its name and a colon: the options
// and how sure it is ("--size 1728x2376 --depth 1, confident (0.95)"), or
// why there is nothing to say.
std::string probe_verdict(const probe_answer &answer);

#endif
