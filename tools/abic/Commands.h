// The tool's subcommands. Each lives in a file of its own (Command_*.cpp)
// and adds itself to the application; main() runs the one that was parsed.
#ifndef ABIC_TOOL_COMMANDS_H
#define ABIC_TOOL_COMMANDS_H

#include <CLI/CLI.hpp>

#include <functional>

struct command {
    CLI::App *app;             // the subcommand, owned by the application
    std::function<int()> run;  // the exit status
};

command add_encode_command(CLI::App &application);
command add_decode_command(CLI::App &application);
command add_probe_command(CLI::App &application);

#endif
