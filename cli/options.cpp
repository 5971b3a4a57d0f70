/*
 * Turns a command's words into options and operands with getopt_long, and its refusals into
 * Japanese messages. ParseArguments builds a Table from the specs, copies the words into a
 * writable argv and loops over getopt_long's answers, which Table::Find maps back to a spec.
 * CommandLine runs that parse in its constructor and ends up with either the arguments or an exit
 * code. The scan lives in getopt's process-wide globals (optind, opterr, optopt, optarg), so two
 * parses must not overlap.
 */
#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <iostream>

#include "cli/command.h"

namespace cli {

namespace {

// getopt_long's answer for a long option without a letter: kLongBase + its index.
constexpr int kLongBase = 256;
// Reserved: a command's own spec must not use this id, or ParseArguments would take the option for
// a help request and leave it out of the options.
constexpr int kHelpId = -1;

const OptionSpec kHelpSpec{kHelpId, "help", 'h'};

// The command's options and help, as getopt_long takes them.
class Table {
public:
    explicit Table(std::span<const OptionSpec> specs) {
        specs_.assign(specs.begin(), specs.end());
        specs_.push_back(kHelpSpec);
        for (size_t i = 0; i < specs_.size(); ++i) {
            const OptionSpec& s = specs_[i];
            const int has_arg = s.needs ? required_argument : no_argument;
            // The code is 256 plus the index, above every one-byte letter: the third spec answers
            // 258, and Find subtracts 256 to reach it. The null flag pointer makes getopt_long
            // return this code instead of storing it.
            longs_.push_back({s.name, has_arg, nullptr, kLongBase + static_cast<int>(i)});
            // A letter 'o' that takes a value adds "o:", a flag 'q' adds "q". A spec without a
            // letter must add nothing: its 0 would end the C string early and hide the letters
            // after it.
            if (s.letter) letters_ += std::string(1, s.letter) + (s.needs ? ":" : "");
        }
        // getopt_long finds the end of the array by this zeroed entry.
        longs_.push_back({nullptr, 0, nullptr, 0});
    }

    // "-" hands every operand back in order (and keeps POSIXLY_CORRECT from reordering),
    // "+" stops at the first; ":" reports a missing value apart from an unknown option.
    std::string ShortOptions(OperandOrder order) const {
        return (order == OperandOrder::Anywhere ? "-:" : "+:") + letters_;
    }
    const option* Longs() const { return longs_.data(); }

    // The spec of getopt_long's answer (a letter or kLongBase + index); nullptr for none.
    const OptionSpec* Find(int code) const {
        if (code >= kLongBase && code - kLongBase < static_cast<int>(specs_.size()))
            return &specs_[static_cast<size_t>(code - kLongBase)];
        // Without the test for a positive code, a code of 0 would match the first spec that has no
        // letter.
        for (const OptionSpec& s : specs_)
            if (code > 0 && s.letter == code) return &s;
        return nullptr;
    }
    // The long names that begin with `prefix`.
    std::vector<std::string> Completions(const std::string& prefix) const {
        std::vector<std::string> names;
        for (const OptionSpec& s : specs_)
            if (std::string(s.name).starts_with(prefix))
                names.push_back("--" + std::string(s.name));
        return names;
    }

private:
    std::vector<OptionSpec> specs_;
    std::vector<option> longs_;
    std::string letters_;
};

// An argument as typed, without a "=value".
std::string OptionText(const char* arg) {
    const std::string text = arg;
    // "--output=dir" becomes "--output"; without a "=" find answers npos and the whole text is
    // kept.
    return text.substr(0, text.find('='));
}

// Why getopt_long refused `arg` (it answered '?' or ':').
std::string Refusal(const Table& table, int answer, const char* arg) {
    const bool long_form = std::string(arg).starts_with("--");
    // optopt holds the letter or long code of a recognised option that was misused, and the letter
    // of an unknown short one; for an unknown or ambiguous long name it is 0.
    const OptionSpec* spec = optopt ? table.Find(optopt) : nullptr;
    if (spec && answer == ':') {
        const std::string given =
            long_form ? "--" + std::string(spec->name) : "-" + std::string(1, spec->letter);
        return given + " には" + spec->needs + "が必要です";
    }
    // A known long option refused with '?' is a flag that was given a value, such as "--help=x".
    if (spec && long_form) return "--" + std::string(spec->name) + " には値を付けられません";
    if (optopt > 0 && optopt < kLongBase)
        return "不明なオプションです: -" + std::string(1, static_cast<char>(optopt));
    const std::string given = OptionText(arg);
    // With the long names "output" and "only", "--o" finds both and the message lists them. A name
    // that completes to nothing is simply unknown.
    const std::vector<std::string> candidates = table.Completions(given.substr(2));
    if (candidates.size() > 1) {
        std::string list;
        for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + c;
        return "オプションが一つに決まりません: " + given + " (" + list + ")";
    }
    return "不明なオプションです: " + given;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args,
                                        std::span<const OptionSpec> specs, std::string* error,
                                        OperandOrder order) {
    const Table table(specs);
    const std::string short_options = table.ShortOptions(order);
    // Stands in for the program's name: getopt_long starts reading at argv[1].
    std::vector<std::string> words = {"rakuda-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers go into the strings of `words`, which must therefore neither grow nor change
    // until the parse is over.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    Arguments result;
    optind = 0;  // glibc: start afresh, also after an earlier parse
    opterr = 0;  // the messages are ours, in Japanese
    for (;;) {
        const int before = optind;
        const int answer =
            getopt_long(argc, argv.data(), short_options.c_str(), table.Longs(), nullptr);
        if (answer == -1) break;
        // In the "-" mode each operand comes back as answer 1 with its text in optarg.
        if (answer == 1) {
            result.operands.emplace_back(optarg);
            continue;
        }
        if (answer == '?' || answer == ':') {
            // The refused word: the one getopt_long stepped over, or the bundle it is in.
            const int at = optind > before ? optind - 1 : before;
            *error = Refusal(table, answer, argv[static_cast<size_t>(std::min(at, argc - 1))]);
            return std::nullopt;
        }
        // What is left is one of the table's own letters or long codes, so Find has a spec for it.
        const OptionSpec* spec = table.Find(answer);
        // Parsing goes on after the help option, so a bad argument behind it is still refused and
        // no help is shown.
        if (spec->id == kHelpId) {
            result.help = true;
            continue;
        }
        // `before` is 0 on the first pass, hence the lower bound of 1. The message name comes from
        // the spec, so an abbreviated "--out" is reported in full as "--output".
        const bool long_form =
            std::string(argv[static_cast<size_t>(std::max(before, 1))]).starts_with("--");
        result.options.push_back(
            {spec->id,
             long_form ? "--" + std::string(spec->name) : "-" + std::string(1, spec->letter),
             optarg ? optarg : ""});
    }
    // The words after "--", or with OptionsFirst everything from the first operand on, are
    // operands even when they begin with "-".
    for (int i = optind; i < argc; ++i) result.operands.emplace_back(argv[static_cast<size_t>(i)]);
    return result;
}

std::string ValueError(const GivenOption& option, std::span<const OptionSpec> specs) {
    for (const OptionSpec& s : specs)
        if (s.id == option.id && s.needs) return option.as_given + " には" + s.needs + "が必要です";
    return "値が正しくありません: " + option.as_given;
}

// Only a span of the specs is kept, and BadValue reads it later, so the caller's array must
// outlive this object.
CommandLine::CommandLine(const std::vector<std::string>& args, std::span<const OptionSpec> specs,
                         const char* help, OperandOrder order)
    : specs_(specs) {
    std::string error;
    std::optional<Arguments> parsed = ParseArguments(args, specs, &error, order);
    if (!parsed) {
        PrintError(error);
        exit_code_ = kExitUsage;
    } else if (parsed->help) {
        std::cout << help;
        exit_code_ = kExitOk;
    } else {
        arguments_ = std::move(*parsed);
    }
}

int CommandLine::BadValue(const GivenOption& option) const {
    PrintError(ValueError(option, specs_));
    return kExitUsage;
}

std::optional<int> Number(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no "+", so " 3" and "+3" fail. "12x" stops before the
    // end, and a number too large for int reports an error; each gives nullopt.
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (text.empty() || failure != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

void PrintError(const std::string& message) {
    std::cerr << "rakuda-cli: " << message << "\n";
}

}  // namespace cli
