#pragma once
// How setup's steps talk to the user and start programs. The Qt front end shows message
// boxes and starts processes; tests answer from a script and record what was started.
#include <string>
#include <vector>

namespace setup {

namespace msgbox {
// The values of the Windows message box, so that flags and answers read as the Part's do.
inline constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kYesNoCancel = 0x3, kYesNo = 0x4;
inline constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconInformation = 0x40;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
}  // namespace msgbox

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
