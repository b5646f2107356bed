// abic probe: the size and depth of ABIC files, found from their coded
// bytes, in the form decode takes. Nothing is written; each file is read
// whole and probed in a thread of its own (the probe prints nothing and
// touches no shared state, so it needs no process of its own the way a
// conversion does).
#include "Command_Options.h"
#include "Commands.h"
#include "Probe_Files.h"
#include "Probe_Show.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

struct probe_options {
    std::vector<std::string> inputs;
    int jobs = 0;
    bool quiet = false;
    bool verbose = false;
    std::string show;  // folder for the previews of --show, empty for none
};

// Each answer raises exactly one of these counters, so together they add up to the number of
// answers.
struct probe_tally {
    size_t confident = 0, unsure = 0, nothing = 0, unreadable = 0;
};

// Prints one answer and counts it. Verdicts go to standard output, while read errors, preview
// messages and -v details go to standard error, so a script can take the size lines from a pipe
// without filtering.
void say_answer(const probe_options &options, const std::string &input,
                const probe_answer &answer, probe_tally &tally)
{
    const std::string name = input == "-" ? "standard input" : input;
    if (!answer.read) {
        // An unreadable file is reported even with -q, and the return skips the previews and
        // timings, which need a result.
        tally.unreadable++;
        std::fprintf(stderr, "abic: %s: %s\n", name.c_str(), probe_verdict(answer).c_str());
        return;
    }
    const bool confident = answer.status == ABIC_PROBE_CONFIDENT;
    if (confident)
        tally.confident++;
    else if (answer.status == ABIC_PROBE_UNSURE)
        tally.unsure++;
    else
        tally.nothing++;
    // -q keeps the lines of the files that need a look: a script sees
    // them and the exit status, and nothing for the files that are fine.
    if (!options.quiet || !confident) {
        std::printf("%s: %s\n", name.c_str(), probe_verdict(answer).c_str());
        // Standard output is block-buffered when it is a pipe; without the flush, lines would
        // arrive late and out of step with those on standard error.
        std::fflush(stdout);
    }
    // Previews need a candidate size, so files with nothing to go on get none. -q does not
    // suppress them.
    if (!options.show.empty() && (answer.status == ABIC_PROBE_CONFIDENT || answer.status == ABIC_PROBE_UNSURE)) {
        std::vector<std::string> written;
        std::string error;
        // A preview that cannot be written is reported but leaves the tally alone, so it does not
        // change the exit status.
        if (!show_candidates(options.show, input, answer.coded, answer.result, written, error))
            std::fprintf(stderr, "abic: %s: cannot write its previews: %s\n", name.c_str(), error.c_str());
        if (options.verbose)
            for (const std::string &path : written)
                std::fprintf(stderr, "abic: %s: preview %s\n", name.c_str(), path.c_str());
    }
    if (options.verbose)
        std::fprintf(stderr, "abic: %s: %d widths tried in %.2f s, %lld bytes\n", name.c_str(),
                     answer.result.widths_tried, answer.seconds,
                     static_cast<long long>(answer.bytes));
}

// Refuses a request that mixes standard input with other files before any probing starts, then
// prints the answers as they are handed over and sums them up.
int run_probe(const probe_options &options)
{
    for (const std::string &input : options.inputs)
        if (input == "-" && options.inputs.size() > 1)
            return usage_error("- (standard input) can only be used when one file is probed");
    const auto started = std::chrono::steady_clock::now();
    probe_tally tally;
    // The index ties an answer to its input name. The last argument is true under the same
    // condition that makes say_answer read answer.coded. The tally is read right after this call,
    // so the answers must all have been handed over by the time it returns.
    probe_inputs(options.inputs, jobs_or_cores(options.jobs), nullptr,
                 [&](size_t i, const probe_answer &answer) {
                     say_answer(options, options.inputs[i], answer, tally);
                 },
                 !options.show.empty());
    // This is elapsed time for the whole run, so with several jobs it can be well below the sum of
    // the times per file.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const size_t count = options.inputs.size();
    // A single file gets a summary only with -v. The confident count is always named and the
    // others only when they are not zero, as in "3 files: 2 confident, 1 unsure; 0.84 s".
    if (options.verbose || (!options.quiet && count > 1)) {
        std::string line = std::to_string(count) + (count == 1 ? " file: " : " files: ") +
                           std::to_string(tally.confident) + " confident";
        if (tally.unsure)
            line += ", " + std::to_string(tally.unsure) + " unsure";
        if (tally.nothing)
            line += ", " + std::to_string(tally.nothing) + " with nothing to go on";
        if (tally.unreadable)
            line += ", " + std::to_string(tally.unreadable) + " unreadable";
        std::printf("%s; %.2f s\n", line.c_str(), seconds);
    }
    // count includes files that could not be read, so one of those is enough for status 1.
    return tally.confident == count ? 0 : 1;
}

}  // namespace

command add_probe_command(CLI::App &application)
{
    // Shared with the returned run function, because parsing and running both happen after this
    // function has ended.
    auto options = std::make_shared<probe_options>();
    CLI::App *sub = application.add_subcommand(
        "probe", "Find the size and depth of ABIC files from their coded bytes");
    sub->add_option("INPUT", options->inputs, "ABIC files; - is standard input")
        ->type_name("FILE...")
        ->required();
    add_talk_options(*sub, options->jobs, options->quiet, options->verbose, "probed",
                     "Say more: the time and the widths tried per file, and a summary even "
                     "for one file");
    // Has to follow add_talk_options, which creates -q; CLI11 throws when the option does not
    // exist. The shared wording is replaced because here -q still lists uncertain files.
    sub->get_option("-q")->description("List only the files not found with confidence");
    sub->add_option("--show", options->show,
                    "Write into DIR (made if missing) a small PNG of what the best size and the "
                    "runner-up decode to, named NAME.WxH.png")
        ->type_name("DIR");
    sub->footer(
        "Prints a line per file with the options decode needs, and how sure the probe\n"
        "is:\n"
        "  page.abic: --size 1728x2376 --depth 1, confident (0.95)\n"
        "Confident: decoding at that size ends exactly on the last byte of the file\n"
        "and no other size comes close. Unsure: a best guess, which may be wrong; a\n"
        "runner-up is named when it comes close. Nothing to go on: the file is too\n"
        "short, or blank at every width. \"Depth not told from the planes\": the\n"
        "depth is a guess (a grey image is four stacked bi-level planes). Every width\n"
        "from 1 to 65535 is considered; a file takes at most about 2 s up to 64 KB\n"
        "and 10 s up to 1 MB, whatever it holds.\n"
        "\n"
        "--show DIR writes, per file, DIR/NAME.WxH.png for the best size and for the\n"
        "runner-up (NAME.WxHx4.png at depth 4), scaled down to at most 800 pixels\n"
        "wide: a page looks like a page, a wrong size like noise or stripes. Pass the\n"
        "size that looks right to decode --size.\n"
        "\n"
        "Exit status: 0 when every file got a confident answer, 1 otherwise, 2 for a\n"
        "usage error. decode --size auto probes and decodes in one step.");
    return {sub, [options] { return run_probe(*options); }};
}
