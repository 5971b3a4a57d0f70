#pragma once
// The two processes of a removal: the request (started from the registration with "/r")
// confirms and starts a private copy of setup as the worker ("x PATH"), which removes the
// installation and then its own copy, so the install folder can go completely.
#include <string>
#include <vector>

#include "setup/prompter.h"
#include "setup/session.h"

namespace setup {

struct CommandLine {
    enum class Mode { Install, Request, Worker } mode = Mode::Install;
    std::string installed_setup;  // the worker's PATH
};

// A leading "/" is skipped and the first character decides: "r"/"R" request, "x" then a
// blank (or a further argument) and a path the worker; anything else installs.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The running program's own file.
std::string OwnPath();

// Asks, copies setup into a new private temporary folder and starts the copy as the worker.
// false when the user declined or the worker could not start (after a message).
bool RequestRemoval(const Session& session, Prompter& prompter, Launcher& launcher);

// Deletes the worker's copy and its temporary folder; a setup elsewhere is left alone.
void DeleteOwnCopy(const std::string& own_path);

}  // namespace setup
