// abic: converts between ABIC files and PBM, PGM, PNG and TIFF images. It is
// a host of the module: every ABIC file is read through fltLoad and written
// through fltSave, with this tool in the toolkit kernel's part.
#include "Command_Options.h"
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <vector>

#ifndef ABIC_TOOL_VERSION
// The value must be a string literal, because the --version text is formed by pasting it to "abic
// "; with this default it reads "abic 0".
#define ABIC_TOOL_VERSION "0"
#endif

namespace {

const char overview[] =
    "Converts between ABIC files and PBM, PGM, PNG and TIFF images. An ABIC file is\n"
    "the coded image alone: its size and depth are given on the command line.";

const char notes[] =
    "Pixels: in an ABIC file 1 is black and 0 white at depth 1, and at depth 4 a\n"
    "grey value 0 is black and 15 white; PBM's 1 is black too.\n"
    "\n"
    "Outputs are written to a temporary file beside their final name and renamed\n"
    "into place when complete; an existing file is never replaced without -f.\n"
    "\n"
    "Exit status: 0 when everything was converted, 1 when some input failed or an\n"
    "output existed (the others are still converted), 2 for a usage error.\n"
    "\n"
    "Environment: ABIC_MAX_PIXELS sets the most pixels an image may have (default\n"
    "1073741824), as --max-pixels does for one run; k, M and G multiply by a\n"
    "thousand, a million and a billion, so ABIC_MAX_PIXELS=2G allows 2 billion.";

}  // namespace

// Builds the parser, lets it fill in the options, then runs the one command the user named; that
// command's return value becomes the exit status.
int main(int argc, char **argv)
{
    CLI::App application{overview, "abic"};
    application.set_version_flag("--version", "abic " ABIC_TOOL_VERSION);
    // Exactly one subcommand must be given, so at most one of the parsed() tests below can hold.
    application.require_subcommand(1);
    application.footer(notes);

    std::vector<command> commands = {add_encode_command(application),
                                     add_decode_command(application),
                                     add_probe_command(application)};

    // The parser stores into this variable while parsing, so it has to outlive the parse call.
    std::string asked_about;
    CLI::App *help = application.add_subcommand("help", "Show the help of a command");
    help->add_option("COMMAND", asked_about, "encode, decode or probe");

    try {
        application.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help and --version; exit() prints the text and gives 0 for
        // those. Its other codes are folded into the single usage status.
        const int status = application.exit(e);
        return status == 0 ? 0 : usage_error_status;
    }

    // The help command is not in the commands vector, so it is answered here before the loop that
    // runs them.
    if (help->parsed()) {
        if (asked_about.empty()) {
            std::cout << application.help();
            return 0;
        }
        for (const command &c : commands) {
            if (c.app->get_name() == asked_about) {
                // Passing the program name makes the usage line read "abic encode" and not just
                // "encode".
                std::cout << c.app->help("abic");
                return 0;
            }
        }
        return usage_error("help: no command named '" + asked_about + "'");
    }
    for (const command &c : commands) {
        if (c.app->parsed())
            return c.run();
    }
    return usage_error("no command given");
}
