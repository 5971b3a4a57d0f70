#pragma once
// How the core talks to the user: message boxes and the questions of a run. The Qt front
// end shows dialogs; tests, the CLI and automatic runs answer without a window.
// Every call is made on the UI thread: a worker never asks directly, it sends its question
// to its owner (DownloadOwner::Send) and waits for the answer.
#include <string>

#include "platform/msgbox.h"

namespace engine {

// The flags and answers of MessageBox.
namespace msgbox = platform::msgbox;

// The overwrite question (dialog 147) about an existing local file.
struct OverwriteQuestion {
    std::string url;
    std::string path;  // in: the local path; out: the path chosen with "いいえ(&N)"
};
inline constexpr int kOverwriteYes = 6, kOverwriteChooserCancelled = 0, kOverwriteAll = 100,
                     kOverwriteSkip = 2;

// The password question (dialog 148).
struct PasswordQuestion {
    std::string resource;  // the "リソース：" line, e.g. "realm (server)"
    std::string user;      // out
    std::string password;  // out; never logged or shown
};

// Modes of the countdown confirmation (dialog 153).
inline constexpr int kCountdownOk = 0, kCountdownYesNo = 4, kCountdownYesNoCancel = 3;

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box with the application title as caption; answers one of msgbox::kId*.
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
    // The defaults below are the answers when nobody is there to ask.
    // Answers kOverwriteYes (also after another path was chosen), kOverwriteChooserCancelled,
    // kOverwriteAll or kOverwriteSkip.
    virtual int AskOverwrite(OverwriteQuestion& /*question*/) { return kOverwriteSkip; }
    // Answers msgbox::kIdOk with user and password filled, or msgbox::kIdCancel.
    virtual int AskPassword(PasswordQuestion& /*question*/) { return msgbox::kIdCancel; }
    // A question or message that answers itself after `seconds` (the default answer when
    // the time runs out): mode kCountdownOk answers msgbox::kIdOk; the others
    // msgbox::kIdYes, kIdNo or kIdCancel.
    virtual int Countdown(const std::string& /*text*/, int mode, int /*seconds*/) {
        return mode == kCountdownOk ? msgbox::kIdOk : msgbox::kIdYes;
    }
};

}  // namespace engine
