#pragma once
// setup as a whole: the command line chooses the installer, the removal request or the
// removal worker. Answers the process's exit code.
#include <string>
#include <vector>

namespace setup {

int RunSetup(const std::vector<std::string>& args);

}  // namespace setup
