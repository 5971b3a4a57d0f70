#pragma once
// What the dial-up procedures need of the front end: its message boxes, the countdown
// confirmation, the dial status window (154) and a wait that keeps the front end alive.
// The Qt program shows windows; the CLI and the tests answer without one.
#include <memory>
#include <string>

namespace dialup {

enum class Answer { Yes, No, Cancel };
enum class Buttons { Ok, YesNo, YesNoCancel };

// The dial status window: the dial's progress text and state, and its cancel button.
// States: 0 still dialling, 1 connected, -2 failed, -3 failed on a busy line.
class DialStatus {
public:
    virtual ~DialStatus() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetTextAndState(const std::string& text, int state) = 0;
    virtual std::string Text() const = 0;
    // -1 once after the cancel button was pressed, else the state.
    virtual int Poll() = 0;
};

class DialUser {
public:
    virtual ~DialUser() = default;
    // A message box with an OK button (information icon when `information`).
    virtual void Tell(const std::string& text, bool information) = 0;
    virtual Answer AskYesNo(const std::string& text) = 0;
    // The countdown confirmation: answers itself after `seconds` with Yes (OK).
    virtual Answer Countdown(const std::string& text, Buttons buttons, int seconds) = 0;
    virtual std::unique_ptr<DialStatus> OpenStatus(const std::string& entry) = 0;
    // Lets `milliseconds` pass while the front end goes on; the procedures run the
    // binding's events after each wait.
    virtual void Wait(int milliseconds) = 0;
};

// The status window's state without a window; the front ends' windows keep theirs in it.
class DialStatusState : public DialStatus {
public:
    void SetText(const std::string& text) override { text_ = text; }
    void SetTextAndState(const std::string& text, int state) override {
        SetText(text);
        state_ = state;
    }
    std::string Text() const override { return text_; }
    int Poll() override {
        if (!cancelled_) return state_;
        cancelled_ = false;
        return -1;
    }
    void Cancel() { cancelled_ = true; }
    // A cancel asked for that no poll has taken yet.
    bool cancel_asked() const { return cancelled_; }

private:
    std::string text_;
    int state_ = 0;
    bool cancelled_ = false;
};

}  // namespace dialup
