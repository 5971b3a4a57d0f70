#pragma once
// The prompters of the program. With a user the questions are the dialogs of a run over
// the main window; in automatic mode nobody is asked: messages go to standard error and
// every question gets the answer it has when nobody is there. UI thread.
#include <QPointer>
#include <QWidget>

#include "engine/prompter.h"

namespace app {

class QtPrompter : public engine::Prompter {
public:
    // The owner of the dialogs; may be changed once the main window exists.
    void SetParent(QWidget* parent) { parent_ = parent; }

    int MessageBox(const std::string& text, unsigned flags) override;
    int AskOverwrite(engine::OverwriteQuestion& question) override;
    int AskPassword(engine::PasswordQuestion& question) override;
    int Countdown(const std::string& text, int mode, int seconds) override;

private:
    QPointer<QWidget> parent_;
};

class AutoRunPrompter : public engine::Prompter {
public:
    // Answers Yes to a question, OK to a message.
    int MessageBox(const std::string& text, unsigned flags) override;
    int Countdown(const std::string& text, int mode, int seconds) override;
};

}  // namespace app
