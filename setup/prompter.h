#pragma once
// How setup's steps talk to the user and start programs. The Qt front end shows message
// boxes and starts processes; tests answer from a script and record what was started.
#include <string>
#include <vector>

#include "platform/msgbox.h"

namespace setup {

// The flags and answers of MessageBox.
namespace msgbox = platform::msgbox;

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box captioned with the product's title; answers one of msgbox::kId*.
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program detached from setup, in folder `cwd`; false when it cannot start.
    virtual bool Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd);
    // Opens a document or address with the desktop's handler.
    virtual bool Open(const std::string& document, const std::string& cwd);
};

}  // namespace setup
