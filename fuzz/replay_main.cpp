// Runs a fuzz target's entry without libFuzzer, so the g++ build and make test exercise the
// same code: every file given (folders are read file by file), then a fixed-seed series of
// mutations of them. A failing check aborts, as it does under libFuzzer.
//
//   fuzz_X_replay [-runs=N] [-dict=FILE] PATH...
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers the contents in path order. A path that does not exist ends the process with status 2; a
// folder gives its own regular files, not those of folders inside it.
std::vector<std::string> ReadInputs(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> files;
    for (const auto& path : paths) {
        if (!std::filesystem::exists(path)) {
            std::cerr << "no such file or folder: " << path << "\n";
            std::exit(2);
        }
        if (!std::filesystem::is_directory(path)) {
            files.push_back(path);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());  // the same order, so the same mutations
    std::vector<std::string> inputs;
    for (const auto& file : files) inputs.push_back(ReadFile(file));
    return inputs;
}

// The value of a hex digit in either case, -1 for other characters. Setting bit 0x20 folds
// capitals to small letters: 'B' is 0x42, becomes 0x62 and answers 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The entries of a libFuzzer dictionary: lines of the form [name=]"text" with \\, \" and
// \xNN escapes; other lines are comments.
std::vector<std::string> ReadDictionary(const std::filesystem::path& path) {
    std::vector<std::string> tokens;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
        std::string token;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\' || i + 1 >= close) {
                token.push_back(line[i]);
            } else if (line[i + 1] == 'x' && i + 3 < close && HexDigit(line[i + 2]) >= 0 &&
                       HexDigit(line[i + 3]) >= 0) {
                // \x4A gives 4 * 16 + 10 = 74, the letter J; adding 3 then leaves i on the last
                // digit, and the loop steps past it.
                token.push_back(
                    static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3])));
                i += 3;
            } else {
                token.push_back(line[++i]);
            }
        }
        if (!token.empty()) tokens.push_back(token);
    }
    return tokens;
}

// Holds references to both vectors, which must outlive it. The generator is its only changing
// state, so the nth text depends on the seed, the inputs, the tokens and the calls before it.
class Mutator {
public:
    Mutator(const std::vector<std::string>& inputs, const std::vector<std::string>& tokens)
        : inputs_(inputs), tokens_(tokens) {}

    std::string Next() {
        std::string text = inputs_.empty() ? std::string() : inputs_[Below(inputs_.size())];
        // One to eight edits stacked on one copy; each sees the text the last one left, which may
        // be empty.
        for (size_t n = 1 + Below(8); n > 0; --n) Apply(text);
        if (text.size() > kMaxInput) text.resize(kMaxInput);
        return text;
    }

private:
    // A number from 0 to n - 1. The distribution includes both ends, and n of 0 is answered first
    // because n - 1 would wrap to the largest size_t.
    size_t Below(size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
    }

    void Apply(std::string& text) {
        // The position may equal the size, so an insertion can also append; rest is then 0, and
        // each case below has to bear that.
        const size_t at = Below(text.size() + 1);
        const size_t rest = text.size() - at;
        switch (Below(7)) {
            case 0:
                text.insert(at, 1, static_cast<char>(Below(256)));
                break;
            case 1:
                // With rest 0 this asks for one byte at the end, and erase, which stops at the end
                // of the text, removes nothing.
                text.erase(at, 1 + Below(std::min<size_t>(rest, 16)));
                break;
            case 2:
                // Flips one bit: '<' is 0x3C, and with bit 1 flipped it is 0x3E, '>'.
                if (rest > 0) text[at] = static_cast<char>(text[at] ^ (1 << Below(8)));
                break;
            case 3:
                if (!tokens_.empty()) text.insert(at, tokens_[Below(tokens_.size())]);
                break;
            case 4: {  // a piece of the text repeated: deep nesting, long names and values
                const std::string piece = text.substr(at, 1 + Below(std::min<size_t>(rest, 64)));
                for (size_t copies = 1 + Below(32); copies > 0; --copies) text.insert(at, piece);
                break;
            }
            case 5: {  // a piece of another input spliced in
                const std::string& other = inputs_.empty() ? text : inputs_[Below(inputs_.size())];
                const size_t from = Below(other.size() + 1);
                // substr makes a copy first, so this holds when other is text itself. The + 1 lets
                // the piece be empty or reach the end of other.
                text.insert(at, other.substr(from, Below(other.size() - from + 1)));
                break;
            }
            default:  // truncation: unfinished tags, comments, characters and escapes
                text.resize(at);
                break;
        }
    }

    const std::vector<std::string>& inputs_;
    const std::vector<std::string>& tokens_;
    std::mt19937_64 rng_{20261221};
};

void Run(const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 0;
    std::vector<std::string> tokens;
    std::vector<std::filesystem::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Both option prefixes are six characters, hence substr(6). An argument that starts with
        // neither is taken as a path.
        if (arg.rfind("-runs=", 0) == 0) {
            runs = std::stol(arg.substr(6));
        } else if (arg.rfind("-dict=", 0) == 0) {
            tokens = ReadDictionary(arg.substr(6));
        } else {
            paths.emplace_back(arg);
        }
    }
    const std::vector<std::string> inputs = ReadInputs(paths);
    // The given inputs run first and unchanged, so a check that fails on one stops the process
    // before a mutation is tried.
    for (const std::string& input : inputs) Run(input);
    Mutator mutator(inputs, tokens);
    for (long n = 0; n < runs; ++n) Run(mutator.Next());
    std::cout << inputs.size() << " inputs and " << runs << " mutations ran without a finding\n";
    return 0;
}
