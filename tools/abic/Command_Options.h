// What the commands share: the inputs, -o, --depth, -f, -j, -q and -v;
// how the outputs are named; and the form of usage errors.
#ifndef ABIC_TOOL_COMMAND_OPTIONS_H
#define ABIC_TOOL_COMMAND_OPTIONS_H

#include "Batch_Runner.h"
#include "Image.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct batch_options {
    std::vector<std::string> inputs;
    std::string output;  // -o; empty when not given
    int depth = 0;       // --depth; 0 when not given
    bool force = false;
    int jobs = 0;        // 0: one per core
    bool quiet = false;
    bool verbose = false;
    std::string max_pixels_text;               // --max-pixels; empty when not given
    int64_t max_pixels = default_max_pixels;   // settled by settle_max_pixels
};

// The variable that sets the pixel limit when --max-pixels is not given.
constexpr const char max_pixels_variable[] = "ABIC_MAX_PIXELS";

// Sets options.max_pixels from --max-pixels, else from ABIC_MAX_PIXELS,
// else the default. False with a usage error message when the one given
// is not a count of pixels.
bool settle_max_pixels(batch_options &options, std::string &usage);

// Parses a count of pixels: a whole number from 1, or one followed by k, M
// or G (thousands, millions, billions); false when the form is wrong.
bool parse_pixel_count(const std::string &text, int64_t &count);

// Adds the shared options to a subcommand.
void add_batch_options(CLI::App &command, batch_options &options);

// Adds -j, -q and -v alone, for a command that makes no outputs; done_word
// says what happens to the files ("converted", "probed").
void add_talk_options(CLI::App &command, int &jobs, bool &quiet, bool &verbose,
                      const std::string &done_word, const std::string &verbose_help);

// -j's value, or one per core when it was not given.
int jobs_or_cores(int jobs);

// The settings of the batch these options ask for.
batch_settings batch_settings_of(const batch_options &options, bool image_on_stdout);

// The exit status of a usage error, after saying what was expected.
constexpr int usage_error_status = 2;
int usage_error(const std::string &message);

// The name with its extension (after the last dot of the name part)
// replaced: "page.pbm" and ".abic" give "page.abic".
std::string with_extension(const std::string &path, const std::string &extension);

// Turns the inputs and -o into batch items. One input: -o is the output
// file ("-" for standard output), or a folder to put it in; without -o the
// output is default_name(input) beside it, or standard output for standard
// input. Several inputs: -o is a folder, made if missing. Items whose
// output exists (without -f), repeats an earlier output or is the input
// itself are refused. False with a usage error message when the form of
// the request is wrong.
bool plan_outputs(const batch_options &options,
                  const std::function<std::string(const std::string &)> &default_name,
                  std::vector<batch_item> &items, std::string &usage);

// Parses "WIDTHxHEIGHT"; false when the form is wrong.
bool parse_size(const std::string &text, int64_t &width, int64_t &height);

#endif
