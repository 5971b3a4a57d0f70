// rakuda-cli: the headless front end over the Rakuda core.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/command.h"
#include "platform/locale.h"
#include "rakuda_version.h"

namespace cli {

// Built on first use, so a CliCommand constructed during static initialization finds a live table,
// whatever the order in which source files are initialized.
static std::vector<CommandEntry>& Table() {
    static std::vector<CommandEntry> table;
    return table;
}

CliCommand::CliCommand(std::string name, std::string summary, CommandFn fn) {
    Table().push_back({std::move(name), std::move(summary), std::move(fn)});
}

const std::vector<CommandEntry>& Commands() {
    return Table();
}

static void PrintUsage(std::ostream& out) {
    out << "使い方: rakuda-cli コマンド [引数...]\n"
           "ラクダ便 (Rakuda " RAKUDA_VERSION_TEXT ") のコマンドライン版です。\n\nコマンド:\n";
    // A copy is sorted, so the table itself keeps its registration order.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(),
              [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
    for (const auto& c : commands) {
        // Pads the name to ten columns: "get" is followed by seven spaces. A name of ten or more
        // characters still gets one, and the test keeps the unsigned subtraction from wrapping.
        out << "  " << c.name << std::string(c.name.size() < 10 ? 10 - c.name.size() : 1, ' ')
            << c.summary << "\n";
    }
    out << "\n各コマンドの詳細: rakuda-cli コマンド --help (man rakuda-cli)\n"
           "オプションは --name=値、-o値 の形でも、まとめても書けます。-- の後はすべて引数です。\n";
}

}  // namespace cli

int main(int argc, char** argv) {
    platform::UseUserLocale();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        cli::PrintUsage(std::cerr);
        return cli::kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        cli::PrintUsage(std::cout);
        return cli::kExitOk;
    }
    if (args[0] == "--version") {
        std::cout << "rakuda-cli " RAKUDA_VERSION_TEXT "\n";
        return cli::kExitOk;
    }
    // The first word must match a name exactly. The command receives only the words after its
    // name, and what it returns becomes the process's exit code.
    for (const auto& c : cli::Commands()) {
        if (c.name != args[0]) continue;
        return c.fn(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    cli::PrintError("不明なコマンドです: " + args[0]);
    cli::PrintUsage(std::cerr);
    return cli::kExitUsage;
}
