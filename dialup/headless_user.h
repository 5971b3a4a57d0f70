#pragma once
// The dial-up user without a window (rakuda-cli, unattended runs): questions take their
// default answers at once, as when a countdown runs out; texts go to a report function.
#include <functional>
#include <memory>
#include <string>

#include "dialup/dial_user.h"
#include "dialup/ras_api.h"

namespace dialup {

class HeadlessDialUser : public DialUser {
public:
    using Report = std::function<void(const std::string&)>;
    HeadlessDialUser(CRasApiDLL& ras, Report report) : ras_(ras), report_(std::move(report)) {}

    void Tell(const std::string& text, bool) override { Print(text); }
    Answer AskYesNo(const std::string& text) override;
    Answer Countdown(const std::string& text, Buttons buttons, int seconds) override;
    std::unique_ptr<DialStatus> OpenStatus(const std::string& entry) override;
    // Takes in the binding's events meanwhile, so a dial goes on while nothing else runs.
    void Wait(int milliseconds) override;

private:
    void Print(const std::string& text) {
        if (report_) report_(text);
    }

    CRasApiDLL& ras_;
    Report report_;
};

}  // namespace dialup
