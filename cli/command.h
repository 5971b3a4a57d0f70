#pragma once
// The command table of rakuda-cli. Each cmd_*.cpp registers its commands with a static
// CliCommand object; main() dispatches on the first argument.
#include <functional>
#include <string>
#include <vector>

namespace cli {

// Exit codes of every command.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct CliCommand {
    // name: the first argument ("settings", "reg", ...); summary: one line for --help;
    // fn gets the arguments after NAME (and prints its own help, see cli/options.h).
    CliCommand(std::string name, std::string summary, CommandFn fn);
};

struct CommandEntry {
    std::string name, summary;
    CommandFn fn;
};

const std::vector<CommandEntry>& Commands();

// Messages go to standard error with the program's prefix.
void PrintError(const std::string& message);

}  // namespace cli
