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
    // The owner of the dialogs when no modal window is open (else they belong to the topmost
    // one, the window that asks); may be changed once the main window exists.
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

// The prompter the program's parts hold: each question goes on to the prompter chosen now,
// so that the answers can change under a run that holds it (once the program is ending,
// nobody is asked any more).
class ChosenPrompter : public engine::Prompter {
public:
    void Choose(engine::Prompter* chosen) { chosen_ = chosen; }

    int MessageBox(const std::string& text, unsigned flags) override {
        return chosen_->MessageBox(text, flags);
    }
    int AskOverwrite(engine::OverwriteQuestion& question) override {
        return chosen_->AskOverwrite(question);
    }
    int AskPassword(engine::PasswordQuestion& question) override {
        return chosen_->AskPassword(question);
    }
    int Countdown(const std::string& text, int mode, int seconds) override {
        return chosen_->Countdown(text, mode, seconds);
    }

private:
    engine::Prompter* chosen_ = nullptr;
};

}  // namespace app
