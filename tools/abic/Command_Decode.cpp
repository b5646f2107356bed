// abic decode: ABIC files to PBM, PGM, PNG or TIFF images, loaded through
// the module's fltLoad.
#include "Abic_Raster.h"
#include "Command_Options.h"
#include "Commands.h"
#include "Image_Files.h"
#include "Input_File.h"
#include "Module_Host.h"
#include "Output_File.h"
#include "Probe_Files.h"
#include "Stdout_Capture.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A size to decode at, from --size or from the probe. Width and height 0 mean that none is settled
// yet.
struct decode_size {
    int32_t width = 0, height = 0, depth = 1;
    // --size auto: what the probe said, for -v, and whether the depth is
    // the probe's guess rather than what the planes showed or --depth said.
    std::string probe_said;
    bool depth_guessed = false;
};

// Filled in three stages: the parser writes batch, size and format, settle works out given,
// probe_size and chosen, and probe_sizes adds found and stdin_bytes. The children only read it,
// each from its own copy made by the fork.
struct decode_options {
    batch_options batch;
    std::string size;
    std::string format;
    decode_size given;                          // --size WIDTHxHEIGHT and --depth
    bool probe_size = false;                    // --size auto
    std::map<std::string, decode_size> found;   // --size auto: by input
    std::vector<uint8_t> stdin_bytes;           // --size auto: standard input, read by the probe
    image_format chosen = FORMAT_NONE;  // --format, or none
};

// Without --size auto, found stays empty and every input gets given. With it, an input that was
// refused also falls back to given, whose width and height are then 0; run_decode marks such an
// item refused, so it is never decoded at that size.
const decode_size &size_of(const decode_options &options, const std::string &input)
{
    const auto at = options.found.find(input);
    return at != options.found.end() ? at->second : options.given;
}

// What the module prints, once per process, when a coded string runs out
// before the image is complete.
const char exhausted_message[] = "bytestring_get: buffer exhausted";

std::string shown(const std::string &path, const char *stream)
{
    return path == "-" ? stream : path;
}

// The extension of a named file wins over --format: out.png with --format tiff is a PNG. Standard
// output has no name, so there --format decides, and without it the depth. FORMAT_NONE comes back
// only for a named file when neither tells, and run_decode turns that into a usage error before
// anything is converted.
image_format output_format(const decode_options &options, const std::string &output,
                           int32_t depth)
{
    if (output == "-")
        return options.chosen != FORMAT_NONE ? options.chosen
               : depth == 1                  ? FORMAT_PBM
                                             : FORMAT_PGM;
    const image_format by_name = format_of_name(output);
    return by_name != FORMAT_NONE ? by_name : options.chosen;
}

// The module reads files by name; standard input is copied to one first
// (after the probe, from what the probe read of it).
bool input_as_file(const batch_item &item, const decode_options &options, std::string &path,
                   uint64_t &size, std::string &error)
{
    if (item.input != "-") {
        path = item.input;
        struct stat about {};
        // A failed stat is no error here and just gives 0 bytes; whether the file can be opened is
        // left to the module's load.
        size = stat(path.c_str(), &about) == 0 ? static_cast<uint64_t>(about.st_size) : 0;
        return true;
    }
    // With --size auto the probe has already read standard input, which cannot be read a second
    // time, so the bytes come from options. The temporary's name goes through report_temporary, so
    // that the batch can delete the file if this process dies before decode_one does.
    std::vector<uint8_t> bytes = options.stdin_bytes;
    if ((!options.probe_size && !read_whole_input("-", bytes, error)) ||
        !create_temporary_beside("", path, error, report_temporary))
        return false;
    size = bytes.size();
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write_all(fd, bytes, error);
    if (fd < 0)
        error = std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return ok;
}

// Runs in a child process of the batch. Each failure sends a REPORT_ERROR and returns with ok
// still false; ok is set only after the image has been delivered. The image passes through three
// forms, each held whole in memory: the module's raster, the picture, then the bytes of the output
// file.
job_outcome decode_one(const batch_item &item, const decode_options &options)
{
    job_outcome outcome;
    const std::string name = shown(item.input, "standard input");
    const std::string out_name = shown(item.output, "standard output");
    const int image_fd = item.output == "-" ? take_stdout_for_image() : -1;
    std::string error;

    const decode_size &size = size_of(options, item.input);
    if (!size.probe_said.empty())
        report(REPORT_DETAIL, name + ": " + size.probe_said);
    if (size.depth_guessed)
        report(REPORT_NOTICE, name + ": the depth could not be told from the planes; decoded "
                                      "at depth 1 (give --depth 4 if it is a grey image)");
    std::string path;
    if (!input_as_file(item, options, path, outcome.bytes_in, error)) {
        report(REPORT_ERROR, name + ": cannot read: " + error);
        return outcome;
    }
    abic_raster raster;
    int32_t rc = RC_OK;
    const auto started = std::chrono::steady_clock::now();
    // The module's text is caught rather than let through because it is needed twice: it is passed
    // on to the batch, and searched for the message that tells of data ending early, which can
    // come with RC_OK.
    const std::string module_said = capture_stdout([&] {
        rc = module_load(path, size.width, size.height, size.depth, raster);
    });
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // The result code says only that opening failed, so the reason is asked from the system
    // afterwards. This must come before the unlink, or a copy of standard input would always seem
    // to be missing.
    const int open_errno = access(path.c_str(), R_OK) == 0 ? 0 : errno;
    if (item.input == "-")
        unlink(path.c_str());
    if (!module_said.empty())
        report(REPORT_MODULE, module_said);
    if (rc != RC_OK) {
        std::string cause = module_result_text(rc);
        if (rc == RC_OPEN_FAILED && open_errno)
            cause += ": " + std::string(std::strerror(open_errno));
        report(REPORT_ERROR, name + ": cannot decode: " + cause);
        return outcome;
    }
    if (module_said.find(exhausted_message) != std::string::npos)
        report(REPORT_WARNING, name + ": the coded data ended early; the rest of the image "
                                      "was decoded as if zero bytes followed");

    image picture;
    if (!abic_raster_to_image(raster, picture)) {
        report(REPORT_ERROR, name + ": not enough memory for the image");
        return outcome;
    }
    // The picture now holds the pixels; letting the raster go keeps both from taking memory while
    // the file is encoded.
    raster = {};
    // The whole file is encoded in memory first, so a failure to encode leaves no partial output
    // behind.
    std::vector<uint8_t> bytes;
    if (!write_image_file(picture, output_format(options, item.output, size.depth), bytes,
                          error)) {
        report(REPORT_ERROR, out_name + ": " + error);
        return outcome;
    }
    const bool delivered =
        item.output == "-"
            ? write_all(image_fd, bytes, error)
            : write_output_file(item.output, bytes, options.batch.force, report_temporary, error);
    if (!delivered) {
        report(REPORT_ERROR, out_name + ": " + error);
        return outcome;
    }
    outcome.bytes_out = bytes.size();
    char line[128];
    std::snprintf(line, sizeof line, ": %dx%d, depth %d, from %llu bytes", picture.width,
                  picture.height, size.depth,
                  static_cast<unsigned long long>(outcome.bytes_in));
    report(REPORT_RESULT, out_name + line);
    char timing[64];
    std::snprintf(timing, sizeof timing, ": decoded by the module in %.1f ms", ms);
    report(REPORT_DETAIL, name + timing);
    outcome.ok = true;
    return outcome;
}

// Checks what the parser cannot: the size, the format, and that the depth
// fits the format. 0 when all is well, else a usage error's status.
int settle(decode_options &options)
{
    if (options.size.empty())
        return usage_error("decode needs --size WIDTHxHEIGHT, such as --size 1728x2376, or "
                           "--size auto to find it: an ABIC file does not record its size");
    // batch.depth is 0 when --depth was not given. settle_probed and run_decode tell the user's
    // choice from a default by that, so the default of 1 goes into given alone.
    options.given.depth = options.batch.depth ? options.batch.depth : 1;
    std::string usage;
    // Must come before abic_size_problem, which is handed max_pixels below.
    if (!settle_max_pixels(options.batch, usage))
        return usage_error(usage);
    options.probe_size = options.size == "auto";
    if (!options.probe_size) {
        int64_t width, height;
        if (!parse_size(options.size, width, height))
            return usage_error("--size: expected WIDTHxHEIGHT in whole numbers from 1, such "
                               "as 1728x2376, or auto, not '" + options.size + "'");
        const std::string problem = abic_size_problem(width, height, options.given.depth,
                                                      options.batch.max_pixels);
        if (!problem.empty())
            return usage_error("--size " + options.size + ": " + problem);
        // abic_size_problem has turned away sides above INT32_MAX, so the narrowing loses nothing.
        options.given.width = static_cast<int32_t>(width);
        options.given.height = static_cast<int32_t>(height);
    }
    if (!options.format.empty()) {
        options.chosen = format_of_word(options.format);
        if (options.chosen == FORMAT_NONE)
            return usage_error("--format: expected pbm, pgm, png or tiff, not '" +
                               options.format + "'");
    }
    return 0;
}

// --size auto: the size the probe found for an input, with the user's
// --depth over the probe's. The probe confirms the width and the number of
// lines by the way the code ends; the depth it tells from what the lines
// look like, which a user who knows the image can overrule. "" when the
// size is settled, else why the input is not decoded.
std::string settle_probed(const probe_answer &answer, int32_t asked_depth, int64_t max_pixels,
                          decode_size &size)
{
    if (!answer.read)
        return "cannot read: " + answer.error;
    const abic_probe_result &r = answer.result;
    if (answer.status == ABIC_PROBE_UNSURE)
        return "not decoded: the size was not found with confidence; the best guess is " +
               probe_verdict(answer) + " (give --size to decode it at a size you choose)";
    if (answer.status != ABIC_PROBE_CONFIDENT)
        return "not decoded: the size cannot be found (" + probe_verdict(answer) + ")";
    // Counts the lines of all planes together, which stays the same however the depth is read:
    // 600x200 at depth 4 is 800 lines, and with --depth 1 the same file becomes 600x800. The other
    // way round, 802 lines with --depth 4 leave a remainder of 2 and are refused below.
    const int64_t lines = int64_t{r.best.height} * r.best.depth;
    size.depth = asked_depth ? asked_depth : r.best.depth;
    // decode_one turns this into a notice, so that a guess at the depth does not pass unseen.
    size.depth_guessed = !asked_depth && !r.depth_known;
    // Can be true only when the user asked for depth 4 and the probe found depth 1; in the other
    // cases the division comes out even.
    if (lines % size.depth != 0)
        return "not decoded: the size found, --size " + std::to_string(r.best.width) + "x" +
               std::to_string(lines) + " --depth 1, has a number of lines that is not a "
               "multiple of 4, so it cannot be the four planes of a grey image";
    size.width = r.best.width;
    size.height = static_cast<int32_t>(lines / size.depth);
    // settle checks only a size the user typed, so a probed one is held to the same limits here.
    const std::string problem = abic_size_problem(size.width, size.height, size.depth, max_pixels);
    if (!problem.empty())
        return "not decoded: the size found, " + std::to_string(size.width) + "x" +
               std::to_string(size.height) + ": " + problem;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " (probed in %.2f s)", answer.seconds);
    size.probe_said = "found " + probe_verdict(answer) + seconds;
    return "";
}

// --size auto: probes every input; those whose size is settled go into
// options.found, the others get the reason they are not decoded.
std::map<std::string, std::string> probe_sizes(decode_options &options)
{
    // Runs in the parent before the first child is forked, so what it stores in options reaches
    // the children through the fork.
    const std::vector<std::string> &inputs = options.batch.inputs;
    const std::vector<probe_answer> answers =
        probe_inputs(inputs, jobs_or_cores(options.batch.jobs), &options.stdin_bytes);
    std::map<std::string, std::string> refusals;
    for (size_t i = 0; i < inputs.size(); i++) {
        decode_size size;
        const std::string why = settle_probed(answers[i], options.batch.depth,
                                              options.batch.max_pixels, size);
        const std::string name = shown(inputs[i], "standard input");
        if (why.empty())
            options.found[inputs[i]] = size;
        else
            refusals[inputs[i]] = name + ": " + why;
    }
    return refusals;
}

// The order matters: default names and formats depend on the depth, which with --size auto may
// come from the probe, so the probe runs before plan_outputs. Names and formats are settled for
// all items before run_batch starts, so a usage error leaves nothing half converted.
int run_decode(decode_options &options)
{
    if (const int status = settle(options))
        return status;
    for (const std::string &input : options.batch.inputs)
        if (input == "-" && options.batch.inputs.size() > 1)
            return usage_error("- (standard input) can only be used when one file is converted");
    const std::map<std::string, std::string> refusals =
        options.probe_size ? probe_sizes(options) : std::map<std::string, std::string>();
    auto default_name = [&options](const std::string &input) {
        const image_format format = options.chosen != FORMAT_NONE     ? options.chosen
                                    : size_of(options, input).depth == 1 ? FORMAT_PBM
                                                                        : FORMAT_PGM;
        return with_extension(input, extension_of(format));
    };
    std::vector<batch_item> items;
    std::string usage;
    if (!plan_outputs(options.batch, default_name, items, usage))
        return usage_error(usage);
    // Refused items stay in the list: the batch prints their reason, counts them as failed and
    // returns 1, while the others are still decoded.
    for (batch_item &item : items) {
        const auto refused = refusals.find(item.input);
        if (refused != refusals.end()) {
            item.refused = refused->second;
            continue;
        }
        const int32_t depth = size_of(options, item.input).depth;
        const image_format format = output_format(options, item.output, depth);
        if (format == FORMAT_NONE)
            return usage_error("cannot tell the output format from the name " + item.output +
                               ": use .pbm, .pgm, .png, .tif or .tiff, or --format");
        if (format_holds(format, depth == 1))
            continue;
        // The depth came from the probe, and the file alone is refused.
        if (options.probe_size && !options.batch.depth)
            item.refused = shown(item.input, "standard input") +
                           ": not decoded: the probe found a grey image (--depth 4), which a "
                           "PBM cannot hold; use .pgm, .png or .tif, or give --depth 1";
        else
            return usage_error("a PBM holds only bi-level images; with --depth 4 use .pgm, "
                               ".png or .tif");
    }
    const bool image_on_stdout = items.size() == 1 && items[0].output == "-";
    // The reference to options holds because run_batch uses the function only until it returns.
    // Whatever a child changes in its own memory never comes back here; its results travel only
    // through its reports.
    return run_batch(items, batch_settings_of(options.batch, image_on_stdout),
                     [&options](const batch_item &item) { return decode_one(item, options); });
}

}  // namespace

command add_decode_command(CLI::App &application)
{
    // The option parser keeps references into these options and fills them after this function has
    // returned. They therefore live on the heap, shared with the callback returned at the end,
    // which keeps them alive until the command runs.
    auto options = std::make_shared<decode_options>();
    CLI::App *sub = application.add_subcommand(
        "decode", "Turn ABIC files into PBM, PGM, PNG or TIFF images");
    sub->add_option("INPUT", options->batch.inputs, "ABIC files; - is standard input")
        ->type_name("FILE...")
        ->required();
    sub->add_option("--size", options->size,
                    "Size of the image in pixels (required: the file does not say), or auto "
                    "to find it as abic probe does")
        ->type_name("WIDTHxHEIGHT|auto");
    add_batch_options(*sub, options->batch);
    sub->add_option("--format", options->format,
                    "Output format when the name does not say: pbm, pgm, png or tiff")
        ->type_name("FORMAT");
    sub->footer(
        "The output format follows the extension: .pbm, .pgm, .png, .tif or .tiff\n"
        "(bi-level TIFF as CCITT Group 4, grey as 8-bit grey). Default output: .pbm\n"
        "(depth 1, the default) or .pgm (depth 4) beside the input; PBM or PGM on\n"
        "standard output with -o -. Grey PGM keeps the 16 values (maxval 15); PNG and\n"
        "TIFF hold each value v as 17 v. A file that ends early decodes as far as the\n"
        "format allows, with a warning.\n"
        "\n"
        "--size auto finds the width, the height and the depth from the coded bytes\n"
        "(see abic probe) and decodes only the files whose size it found with\n"
        "confidence; the others are named with the best guess, and the exit status is\n"
        "1. --depth, when given, wins over the depth the probe tells from the planes.");
    return {sub, [options] { return run_decode(*options); }};
}
