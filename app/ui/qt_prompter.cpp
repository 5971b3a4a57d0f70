/*
 * Answers a run's questions in two ways. QtPrompter opens a modal dialog for each and hands back
 * its result, putting what the user entered into the question; AutoRunPrompter writes the text to
 * standard error and returns a fixed answer, leaving the rest to the base Prompter.
 */
#include "app/ui/qt_prompter.h"

#include <cstdio>

#include "app/ui/qt_text.h"
#include "engine/ui/countdown_dialog.h"
#include "engine/ui/message_box.h"
#include "engine/ui/overwrite_dialog.h"
#include "engine/ui/password_dialog.h"
#include "platform/ui/message_box.h"

using engine::CCountdownDlg;
using engine::COverwriteDlg;
using engine::CPasswordDlg;
using engine::OverwriteQuestion;
using engine::PasswordQuestion;
using engine::Prompter;
using engine::ShowMessageBox;

namespace app {

int QtPrompter::MessageBox(const std::string& text, unsigned flags) {
    return ShowMessageBox(parent_, Qs(text), flags);
}

int QtPrompter::AskOverwrite(OverwriteQuestion& question) {
    COverwriteDlg dialog(Qs(question.url), Qs(question.path), platform::FrontOwner(parent_));
    const int answer = dialog.exec();
    // The path is written back whatever the answer, so callers must look at the answer before
    // using it.
    question.path = Std(dialog.path());
    return answer;
}

int QtPrompter::AskPassword(PasswordQuestion& question) {
    CPasswordDlg dialog(Qs(question.resource), platform::FrontOwner(parent_));
    // Any result but OK counts as Cancel and leaves the question's user and password as they were.
    if (dialog.exec() != engine::msgbox::kIdOk) return engine::msgbox::kIdCancel;
    question.user = Std(dialog.user());
    question.password = Std(dialog.password());
    return engine::msgbox::kIdOk;
}

int QtPrompter::Countdown(const std::string& text, int mode, int seconds) {
    CCountdownDlg dialog(mode, Qs(text), seconds, platform::FrontOwner(parent_));
    return dialog.exec();
}

namespace {

int ShownAnswer(const std::string& text, unsigned buttons) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return buttons == engine::msgbox::kYesNo || buttons == engine::msgbox::kYesNoCancel
               ? engine::msgbox::kIdYes
               : engine::msgbox::kIdOk;
}

}  // namespace

int AutoRunPrompter::MessageBox(const std::string& text, unsigned flags) {
    // The low four bits hold the button set; masking drops the icon bits, so kYesNo with a warning
    // icon still gets Yes.
    return ShownAnswer(text, flags & 0xF);
}

int AutoRunPrompter::Countdown(const std::string& text, int mode, int seconds) {
    // Called only to print the text; the base class decides the answer.
    ShownAnswer(text, engine::msgbox::kOk);
    return Prompter::Countdown(text, mode, seconds);
}

}  // namespace app
