#pragma once
// The dial-up user without a window (rakuda-cli, unattended runs): questions take their
// default answers at once, as when a countdown runs out; texts go to a report function.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dialup/dial_user.h"
#include "dialup/ras_api.h"

namespace dialup {

class HeadlessDialUser : public DialUser {
public:
    using Report = std::function<void(const std::string&)>;
    // Once `interrupt` is set (from a signal handler, say) a dial in progress is cancelled,
    // as by the status window's cancel button; null: nothing interrupts.
    HeadlessDialUser(CRasApiDLL& ras, Report report, const std::atomic<bool>* interrupt = nullptr)
        : ras_(ras), report_(std::move(report)), interrupt_(interrupt) {}

    void Tell(const std::string& text, bool) override { Print(text); }
    Answer AskYesNo(const std::string& text) override;
    Answer Countdown(const std::string& text, Buttons buttons, int seconds) override;
    std::unique_ptr<DialStatus> OpenStatus(const std::string& entry) override;
    // Takes in the binding's events meanwhile, so a dial goes on while nothing else runs.
    // An interrupt cuts a long wait (the redial's) short after one poll's length; a poll's
    // own wait stays whole, so that a hang-up after the interrupt still sees its line go.
    void Wait(int milliseconds) override;

private:
    void Print(const std::string& text) {
        if (report_) report_(text);
    }
    bool Interrupted() const { return interrupt_ && interrupt_->load(); }

    CRasApiDLL& ras_;
    Report report_;
    const std::atomic<bool>* interrupt_;
};

}  // namespace dialup
