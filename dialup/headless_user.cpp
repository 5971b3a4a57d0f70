/*
 * Carries the dial-up procedures through without a window: questions answer Yes at once, texts
 * become report lines, and waits are spent running the binding's events.
 */
#include "dialup/headless_user.h"

#include <chrono>

namespace dialup {

namespace {

// The status window's texts as lines of the report.
class ReportedStatus : public DialStatusState {
public:
    explicit ReportedStatus(HeadlessDialUser::Report report) : report_(std::move(report)) {}
    // SetTextAndState calls this virtual method too, so texts set with a state are reported as
    // well.
    void SetText(const std::string& text) override {
        DialStatusState::SetText(text);
        if (report_ && !text.empty()) report_(text);
    }

private:
    HeadlessDialUser::Report report_;
};

}  // namespace

Answer HeadlessDialUser::AskYesNo(const std::string& text) {
    Print(text);
    return Answer::kYes;
}

Answer HeadlessDialUser::Countdown(const std::string& text, Buttons, int) {
    Print(text);
    return Answer::kYes;
}

void HeadlessDialUser::Wait(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // Pump may return at the first event, so it is called until the time is up. Rounding up
    // matters: 0.4 ms cut to 0 would make Pump return at once and the loop spin.
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        ras_.Pump(
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
    }
}

std::unique_ptr<DialStatus> HeadlessDialUser::OpenStatus(const std::string& entry) {
    Print(entry + "へ接続しています...");
    return std::make_unique<ReportedStatus>(report_);
}

}  // namespace dialup
