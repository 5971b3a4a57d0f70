/*
 * Stands in for the dial-up front end where nobody answers. Messages and status texts go to the
 * report function, questions get Yes at once, and waiting runs the binding's events through Pump.
 * The interrupt flag is only read here: it turns status polls into cancels and ends long waits.
 */
#include "dialup/headless_user.h"

#include <algorithm>
#include <chrono>

namespace dialup {

namespace {

constexpr std::chrono::milliseconds kSlice{100};  // the procedures' poll

// The status window's texts as lines of the report; an interrupt cancels.
class ReportedStatus : public DialStatusState {
public:
    ReportedStatus(HeadlessDialUser::Report report, const std::atomic<bool>* interrupt)
        : report_(std::move(report)), interrupt_(interrupt) {}
    void SetText(const std::string& text) override {
        DialStatusState::SetText(text);
        if (report_ && !text.empty()) report_(text);
    }
    int Poll() override {
        // The flag is not reset, so each poll answers -1 while it is set, unlike Cancel, which one
        // poll uses up.
        if (interrupt_ && interrupt_->load()) return -1;
        return DialStatusState::Poll();
    }

private:
    HeadlessDialUser::Report report_;
    const std::atomic<bool>* interrupt_;
};

}  // namespace

Answer HeadlessDialUser::AskYesNo(const std::string& text) {
    Print(text);
    return Answer::Yes;
}

Answer HeadlessDialUser::Countdown(const std::string& text, Buttons, int) {
    Print(text);
    return Answer::Yes;
}

void HeadlessDialUser::Wait(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(milliseconds);
    for (Clock::time_point now = start; now < end; now = Clock::now()) {
        if (now - start >= kSlice && Interrupted()) return;
        const auto slice = std::min<Clock::duration>(end - now, kSlice);
        // Rounding up keeps a rest below one millisecond from becoming Pump(0), which would spin.
        // Pump may return early on an event, hence the loop on the clock.
        ras_.Pump(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    }
}

std::unique_ptr<DialStatus> HeadlessDialUser::OpenStatus(const std::string& entry) {
    Print(entry + "へ接続しています...");
    return std::make_unique<ReportedStatus>(report_, interrupt_);
}

}  // namespace dialup
