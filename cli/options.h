#pragma once
// The options of every rakuda-cli command, read by getopt_long's rules: "--name=value" and
// "--name value", "-oDIR" and "-o DIR", bundled flags ("-qn"), unambiguous abbreviations of
// long names, operands between options, and "--" as the end of the options. "-h" and
// "--help" belong to every command.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cli {

struct OptionSpec {
    int id;                       // what the command switches on
    const char* name;             // the long name, without "--"
    char letter = 0;              // the short name; 0 for none
    const char* needs = nullptr;  // what the value must be ("保存フォルダ"); nullptr: a flag
};

struct GivenOption {
    int id;
    std::string as_given;  // "-o" or "--output", for messages
    std::string value;
};

struct Arguments {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
    bool help = false;
};

// Anywhere: options and operands mix ("get URL -o DIR"). OptionsFirst: the first operand
// ends the options, so a subcommand reads what follows it.
enum class OperandOrder { Anywhere, OptionsFirst };

// nullopt with the message (in Japanese) of the first bad argument: an unknown or
// ambiguous option, a missing value, a value given to a flag.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args,
                                        std::span<const OptionSpec> specs, std::string* error,
                                        OperandOrder order = OperandOrder::Anywhere);

// The message of a missing or unusable value: "-j には 1〜3 の数が必要です".
std::string ValueError(const GivenOption& option, std::span<const OptionSpec> specs);

// The arguments of one command as it starts: with --help the help is printed, with a bad
// argument the message; either way done() and the command answers exit_code().
class CommandLine {
public:
    CommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                const char* help, OperandOrder order = OperandOrder::Anywhere);

    bool done() const { return exit_code_ >= 0; }
    int exit_code() const { return exit_code_; }
    const std::vector<GivenOption>& options() const { return arguments_.options; }
    const std::vector<std::string>& operands() const { return arguments_.operands; }
    // Prints ValueError and answers the usage error's exit code.
    int BadValue(const GivenOption& option) const;

private:
    std::span<const OptionSpec> specs_;
    Arguments arguments_;
    int exit_code_ = -1;
};

// A decimal number in [low, high], nothing else in the text.
std::optional<int> Number(const std::string& text, int low, int high);

}  // namespace cli
