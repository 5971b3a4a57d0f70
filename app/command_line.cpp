/*
 * Turns the words of a start into changed settings and a queue of set names. WordOf sorts one
 * argument into its kind, and ParseCommandLine and QueuesReserveSets both go through it, so
 * whether a start queues sets is judged by the same rules that queue them. Switches take effect in
 * argument order; dial-up is cancelled and the stored sets are appended only after the loop.
 */
#include "app/command_line.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "settings/settings.h"

using settings::AppRunState;
using settings::AppSettings;

namespace app {

namespace {

// Strips the quotes at both ends and keeps those inside, so ""a"b" gives a"b. An empty or
// all-quote text gives an empty string, by which WordOf tells a blank word from a name.
std::string TrimQuotes(std::string_view text) {
    const size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of('"') - first + 1));
}

// Leading decimal digits; none gives 0.
int32_t LeadingMinutes(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Held at the int32_t limit after each digit, so 2147483647 * 10 + 9 still fits the 64-bit
        // value and more digits change nothing.
        value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(value);
}

void EnableDialUp(AppSettings& settings) {
    settings.RasAutoDial = 1;
    settings.RasAutoHangUp = 1;
}

// The meaning of one argument, by the first rule that matches; *at is where the value of
// "/AD:" and "/HT:" begins.
enum class Word { Dial, DialEntry, TimeLimit, All, SetName, Nothing };

Word WordOf(const std::string& arg, size_t* at) {
    // The colon forms are found anywhere in the word, so a quote before the switch does not hide
    // it; "/AD" and "/ALL" must be the whole word.
    if (arg == "/AD") return Word::Dial;
    if ((*at = arg.find("/AD:")) != std::string::npos) return Word::DialEntry;
    if ((*at = arg.find("/HT:")) != std::string::npos) return Word::TimeLimit;
    if (arg == "/ALL") return Word::All;
    // Blanks in a row make empty words; they name no set, so they are not queued.
    return TrimQuotes(arg).empty() ? Word::Nothing : Word::SetName;
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& args, AppSettings& settings,
                      AppRunState& state, const StoredSetNames& stored_set_names) {
    if (args.empty()) return;
    state.AutoRunMode = true;
    if (settings.ForceOverWrite == 0) settings.ForceOverWrite = 3;
    bool all = false;
    for (const std::string& arg : args) {
        size_t at = 0;
        switch (WordOf(arg, &at)) {
            case Word::Dial:
                EnableDialUp(settings);
                break;
            case Word::DialEntry:
                settings.RasDefaultEntry = TrimQuotes(std::string_view(arg).substr(at + 4));
                EnableDialUp(settings);
                break;
            case Word::TimeLimit:
                settings.TimeoutHangupTime = LeadingMinutes(std::string_view(arg).substr(at + 4));
                settings.TimeoutHangup = 1;
                break;
            case Word::All:
                all = true;
                break;
            case Word::SetName:
                state.PendingReserveSets.push_back(TrimQuotes(arg));
                break;
            case Word::Nothing:
                break;
        }
    }
    // Must follow the loop, to override whatever the arguments switched on.
    if (!state.RasAvailable) {
        settings.TimeoutHangup = 0;
        settings.RasAutoHangUp = 0;
        settings.RasAutoDial = 0;
    }
    // "/ALL" is only remembered in the loop, so giving it twice queues the stored sets once,
    // behind the sets named in the arguments.
    if (all && stored_set_names) {
        for (auto& name : stored_set_names()) state.PendingReserveSets.push_back(name);
    }
}

bool QueuesReserveSets(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        size_t at = 0;
        const Word word = WordOf(arg, &at);
        return word == Word::All || word == Word::SetName;
    });
}

StartRequest StartRequestOf(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--help") return StartRequest::Help;
        if (arg == "--version") return StartRequest::Version;
    }
    return StartRequest::Program;
}

}  // namespace app
