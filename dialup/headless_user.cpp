#include "dialup/headless_user.h"

namespace dialup {

namespace {

// The status window's texts as lines of the report.
class ReportedStatus : public DialStatusState {
public:
    explicit ReportedStatus(HeadlessDialUser::Report report) : report_(std::move(report)) {}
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

std::unique_ptr<DialStatus> HeadlessDialUser::OpenStatus(const std::string& entry) {
    Print(entry + "へ接続しています...");
    return std::make_unique<ReportedStatus>(report_);
}

}  // namespace dialup
