#pragma once
// The command line of the program: reserve-set names to run unattended, "/ALL" for every
// stored set, and the dial-up switches "/AD", "/AD:entry" and "/HT:minutes".
#include <functional>
#include <string>
#include <vector>

#include "settings/run_state.h"

namespace settings {
struct AppSettings;
}

namespace app {

// The names of every stored set, in the store's order; asked only when "/ALL" was given.
using StoredSetNames = std::function<std::vector<std::string>()>;

// Applies the arguments (already split by the shell) to the settings and the run queue.
// Any argument at all switches on AutoRunMode and turns the "ask" overwrite policy into
// "rename", so that an unattended run never asks. Settings changed here are for this run
// only: nothing is saved in AutoRunMode.
void ParseCommandLine(const std::vector<std::string>& args, settings::AppSettings& settings,
                      settings::AppRunState& state, const StoredSetNames& stored_set_names);

// Whether the arguments queue reserve sets (a name or "/ALL") rather than switches only.
bool QueuesReserveSets(const std::vector<std::string>& args);

// What a start asks for before any window: the help or the version text, when an argument
// is exactly "--help" or "--version" (the first of them); any other word, "-h" and
// "--Help" included, keeps the rules above.
enum class StartRequest { Program, Help, Version };
StartRequest StartRequestOf(const std::vector<std::string>& args);

}  // namespace app
