// abic encode: PBM, PGM, PNG or TIFF images to ABIC files, saved through the
// module's fltSave.
#include "Abic_Raster.h"
#include "Command_Options.h"
#include "Commands.h"
#include "Image_Files.h"
#include "Input_File.h"
#include "Module_Host.h"
#include "Output_File.h"
#include "Stdout_Capture.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string shown_input(const std::string &input)
{
    return input == "-" ? "standard input" : input;
}

std::string shown_output(const std::string &output)
{
    return output == "-" ? "standard output" : output;
}

// Moves a finished ABIC file to where it belongs: into place, or onto the
// real standard output and away.
bool deliver(const std::string &temporary, const batch_item &item, bool replace, int image_fd,
             std::string &error)
{
    // move_into_place takes charge of the temporary on this path. Only the standard output path
    // below removes it here.
    if (item.output != "-")
        return move_into_place(temporary, item.output, replace, error);
    std::vector<uint8_t> coded;
    // The && keeps the order strict: nothing goes to image_fd until the whole file has been read
    // back, so a failed read leaves the output stream without a partial image.
    const bool ok = read_whole_input(temporary, coded, error) && write_all(image_fd, coded, error);
    // Runs after success and failure alike, since nothing reads the file again after this point.
    unlink(temporary.c_str());
    return ok;
}

// Takes one image through reading, decoding, the size check, conversion, saving to a temporary
// file and delivery. A failing stage reports its error and returns with outcome.ok still false;
// only the last step sets it. bytes_in is filled as soon as the input is read, so it is also set
// when a later stage fails.
job_outcome encode_one(const batch_item &item, const batch_options &options)
{
    job_outcome outcome;
    const std::string name = shown_input(item.input);
    const std::string out_name = shown_output(item.output);
    // The -1 for a named output never reaches write_all, because deliver uses the descriptor only
    // when the output is "-".
    const int image_fd = item.output == "-" ? take_stdout_for_image() : -1;
    std::string error;

    std::vector<uint8_t> bytes;
    if (!read_whole_input(item.input, bytes, error)) {
        report(REPORT_ERROR, name + ": cannot read: " + error);
        return outcome;
    }
    outcome.bytes_in = bytes.size();
    image picture;
    notices said;
    if (!read_image_file(bytes, options.max_pixels, picture, said, error)) {
        report(REPORT_ERROR, name + ": " + error);
        return outcome;
    }
    bytes = {};
    // A depth given by the user wins. Without one, a picture with maxval 1 gets depth 1 and one
    // with maxval 255 gets depth 4.
    const int32_t depth = options.depth ? options.depth : picture.bilevel() ? 1 : 4;
    // Checked before the raster is built, so a size that cannot be coded costs no conversion. An
    // empty string means that there is no problem.
    const std::string problem =
        abic_size_problem(picture.width, picture.height, depth, options.max_pixels);
    if (!problem.empty()) {
        report(REPORT_ERROR, name + ": " + problem);
        return outcome;
    }
    const abic_raster raster = abic_raster_from_image(picture, depth, said);
    // The samples take two bytes a pixel and only the raster is needed from here on, so they are
    // dropped before the module runs.
    picture = {};
    for (const std::string &notice : said)
        report(REPORT_NOTICE, name + ": " + notice);

    std::string temporary;
    // report_temporary is passed along so that the batch learns the path and can remove the file
    // if this process dies before it finishes.
    if (!create_temporary_beside(item.output == "-" ? "" : item.output, temporary, error,
                                 report_temporary)) {
        report(REPORT_ERROR, out_name + ": " + error);
        return outcome;
    }
    // The clock covers the module call alone; reading, converting and delivering are not part of
    // the time shown with -v.
    const auto started = std::chrono::steady_clock::now();
    const int32_t rc = module_save(temporary, raster);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    struct stat about {};
    // A good result code is not enough: the file must also be there to be measured. The temporary
    // is removed here because deliver has not yet taken it over.
    if (rc != RC_OK || stat(temporary.c_str(), &about) != 0) {
        unlink(temporary.c_str());
        report(REPORT_ERROR, out_name + ": cannot save: " + module_result_text(rc));
        return outcome;
    }
    // The size has to be taken before deliver, which moves or removes the file under this path.
    outcome.bytes_out = static_cast<uint64_t>(about.st_size);
    if (!deliver(temporary, item, options.force, image_fd, error)) {
        report(REPORT_ERROR, out_name + ": " + error);
        return outcome;
    }

    // What decoding will need, in a form that can be pasted.
    const double raw = static_cast<double>(abic_raw_bytes(raster.width, raster.height, depth));
    // Holds only numbers and fixed words; the output name, which can be of any length, is added
    // outside the buffer. The ratio is raw size to coded size, so 1000000 raw bytes coded in 50000
    // give "(20.0:1)". A coded size of 0 prints 0.0 instead of dividing by zero.
    char line[128];
    std::snprintf(line, sizeof line, ": --size %dx%d --depth %d, %llu bytes (%.1f:1)",
                  raster.width, raster.height, depth,
                  static_cast<unsigned long long>(outcome.bytes_out),
                  outcome.bytes_out ? raw / static_cast<double>(outcome.bytes_out) : 0.0);
    report(REPORT_RESULT, out_name + line);
    char timing[64];
    std::snprintf(timing, sizeof timing, ": coded by the module in %.1f ms", ms);
    report(REPORT_DETAIL, name + timing);
    outcome.ok = true;
    return outcome;
}

// Settles the pixel limit and the output names first, so a malformed request ends with a usage
// error before any conversion starts. The limit must be settled before run_batch, because
// encode_one reads options.max_pixels as a number.
int run_encode(batch_options &options)
{
    std::vector<batch_item> items;
    std::string usage;
    if (!settle_max_pixels(options, usage))
        return usage_error(usage);
    auto default_name = [](const std::string &input) { return with_extension(input, ".abic"); };
    if (!plan_outputs(options, default_name, items, usage))
        return usage_error(usage);
    // "-" comes from -o - or from standard input without -o. plan_outputs turns it down when there
    // are several inputs, so looking at the single item is enough.
    const bool image_on_stdout = items.size() == 1 && items[0].output == "-";
    return run_batch(items, batch_settings_of(options, image_on_stdout),
                     [&options](const batch_item &item) { return encode_one(item, options); });
}

}  // namespace

command add_encode_command(CLI::App &application)
{
    // Parsing fills these fields after this function has returned. The run function below holds a
    // copy of the pointer, which keeps them alive until the command has run.
    auto options = std::make_shared<batch_options>();
    CLI::App *sub = application.add_subcommand(
        "encode", "Code PBM, PGM, PNG or TIFF images as ABIC files");
    sub->add_option("INPUT", options->inputs, "Images to code; - is standard input")
        ->type_name("FILE...")
        ->required();
    add_batch_options(*sub, *options);
    sub->footer(
        "Each output is named after its input with the extension .abic unless -o says\n"
        "otherwise. Default depth: 1 for bi-level images, 4 for grey and colour ones;\n"
        "--depth 1 thresholds grey at mid-grey. Grey is kept as it is at 16 levels and\n"
        "scaled to the nearest of 16 levels otherwise. The line printed for each file\n"
        "holds the options that decode needs, since an ABIC file does not record them.\n"
        "An image whose header claims more than --max-pixels pixels (default 2^30, a\n"
        "gigapixel: a 600 dpi A0 page has 558 million) is refused before it takes\n"
        "memory, as is a PBM, PGM or PNG file whose data cannot hold the pixels it\n"
        "claims.");
    return {sub, [options] { return run_encode(*options); }};
}
