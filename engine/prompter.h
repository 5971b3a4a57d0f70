#pragma once
// How the core talks to the user: message boxes and the questions of a run. The Qt front
// end shows dialogs; tests, the CLI and automatic runs answer without a window.
// Every call is made on the UI thread (workers ask through their owner, see design.md).
#include <string>

namespace msgbox {
// Button and icon flags and answers with the values of the Windows message box, so the
// Parts' descriptions map one to one.
inline constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kYesNoCancel = 0x3, kYesNo = 0x4;
inline constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30,
                          kIconInformation = 0x40;
inline constexpr unsigned kDefButton2 = 0x100;
inline constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;
}  // namespace msgbox

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box with the application title as caption; answers one of msgbox::kId*.
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
};
