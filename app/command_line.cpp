/*
 * One pass sorts each argument into a switch or a reserve-set name, and two steps that depend on
 * the whole line follow. The switches write the settings as they are met; the step after the loop
 * clears the dial-up flags again where dial-up networking is missing, so state.RasAvailable has to
 * be set before the call. Names from "/ALL" are queued behind the typed ones, wherever the switch
 * stood.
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

std::string TrimQuotes(std::string_view text) {
    const size_t first = text.find_first_not_of('"');
    if (first == std::string_view::npos) return "";
    // Only quotes at the two ends are dropped; those between other characters stay.
    return std::string(text.substr(first, text.find_last_not_of('"') - first + 1));
}

// Leading decimal digits; none gives 0.
int32_t LeadingMinutes(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at each digit keeps the next multiplication by 10 within 64 bits, however long
        // the text is.
        value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
    }
    return static_cast<int32_t>(value);
}

void EnableDialUp(AppSettings& settings) {
    settings.RasAutoDial = 1;
    settings.RasAutoHangUp = 1;
}

}  // namespace

void ParseCommandLine(const std::vector<std::string>& args, AppSettings& settings,
                      AppRunState& state, const StoredSetNames& stored_set_names) {
    if (args.empty()) return;
    state.AutoRunMode = true;
    if (settings.ForceOverWrite == 0) settings.ForceOverWrite = 3;
    bool all = false;
    for (const std::string& arg : args) {
        size_t at = std::string::npos;
        if (arg == "/AD") {
            EnableDialUp(settings);
        } else if ((at = arg.find("/AD:")) != std::string::npos) {
            // at + 4 skips the switch itself, so /AD:"Office" leaves "Office" with its quotes for
            // TrimQuotes to remove.
            settings.RasDefaultEntry = TrimQuotes(std::string_view(arg).substr(at + 4));
            EnableDialUp(settings);
        } else if ((at = arg.find("/HT:")) != std::string::npos) {
            // "/HT:15min" gives 15; "/HT:" without digits gives 0 and still switches the timeout
            // on.
            settings.TimeoutHangupTime = LeadingMinutes(std::string_view(arg).substr(at + 4));
            settings.TimeoutHangup = 1;
        } else if (arg == "/ALL") {
            all = true;
        } else if (std::string name = TrimQuotes(arg); !name.empty()) {
            // Blanks in a row make empty words; they name no set, so they are not queued.
            state.PendingReserveSets.push_back(std::move(name));
        }
    }
    // This runs after the loop so that it wins over switches anywhere on the line. The entry name
    // and the minutes keep what was parsed.
    if (!state.RasAvailable) {
        settings.TimeoutHangup = 0;
        settings.RasAutoHangUp = 0;
        settings.RasAutoDial = 0;
    }
    // Calling an empty std::function throws, so the callback is tested first.
    if (all && stored_set_names) {
        for (auto& name : stored_set_names()) state.PendingReserveSets.push_back(name);
    }
}

}  // namespace app
