#pragma once
// Starting the window when none runs: `rakuda` beside this program, else the one on PATH,
// in a session of its own with its standard streams on /dev/null, so that it outlives the
// browser's port and never writes into the browser's pipe.
#include <sys/types.h>

#include <string>
#include <vector>

namespace nativehost {

// Starts `rakuda` with `args`; the child's id, or -1 with errno set.
pid_t StartWindow(const std::vector<std::string>& args);

// Collects the windows we started that have ended since, so that none stays a zombie.
void ReapStartedWindows();

}  // namespace nativehost
