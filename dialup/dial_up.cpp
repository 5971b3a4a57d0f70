/*
 * Dials, redials and hangs up lines through the binding and works out what the Connect menu
 * offers. DialConnection asks the user, opens the status window and runs DialAttempts; there the
 * notifier writes each outcome into the window, and PollStatus reads it back while it pumps the
 * binding. An attempt that is cancelled or times out is taken down by DropAttempt, which waits in
 * WaitUntilGone. DialConnection and HangUpConnections clear failure_ first, and a step that fails
 * stores its reason there.
 */
#include "dialup/dial_up.h"

#include <cstdint>
#include <map>
#include <string_view>

#include "strings/string_table.h"

using settings::AppRunState;
using settings::AppSettings;

namespace dialup {

namespace {

constexpr int kPollMs = 100;
constexpr int kRedialWaitMs = 5000;
constexpr int kMaxRedials = 3;
// A line that NetworkManager never takes down must not hold the program forever: after
// this many polls (30 s) the hang-up counts as failed.
constexpr int kMaxGonePolls = 300;

// 0 is left for "no outcome yet": PollStatus waits as long as it reads 0, so each outcome needs
// another value.
constexpr int kStatusConnected = 1, kStatusCancelled = -1, kStatusFailed = -2, kStatusBusy = -3;
// Not a state of the status window: the attempt ran out of time.
constexpr int kStatusTimedOut = -4;

constexpr int kTextCannotHangUp = 3015, kTextDialTimedOut = 9710, kTextDialCancelled = 9711;

const std::map<int, const char*> kStateTexts = {
    {0, "ポートを開いています..."},
    {1, "正常にポートを開きました"},
    {2, "デバイスを接続しています..."},
    {3, "正常にデバイスに接続しました"},
    {4, "すべてのデバイスを接続しました"},
    {5, "ユーザー名とパスワードを検証中..."},
    {6, "認証状態を確認中..."},
    {7, "ユーザーの再確認中..."},
    {8, "コールバック情報を送信中..."},
    {10, "ﾈｯﾄﾜｰｸにｺﾝﾋﾟｭｰﾀｰを登録中..."},
    {11, "登録結果を受信中..."},
    {12, "ユーザー名とパスワードを検証中..."},
    {13, "再認証中..."},
    {14, "認証完了"},
    {15, "コールバックの準備中..."},
    {16, "モデムのリセット待ち..."},
    {17, "コールバック待ち..."},
    {19, "ユーザー名とパスワードを検証中..."},
    {21, "ﾈｯﾄﾜｰｸにｺﾝﾋﾟｭｰﾀｰを登録中..."},
    {kStateConnected, "接続完了"},
    {kStateDisconnected, "切断完了"},
};

// A text with its one conversion (`spec`, "%s" or "%d") replaced by a value.
std::string Filled(std::string format, std::string_view spec, const std::string& value) {
    // Only the first match is replaced and the value is not searched again, so a "%s" inside an
    // entry name stays as it is. A format without the conversion comes back unchanged.
    const size_t at = format.find(spec);
    if (at != std::string::npos) format.replace(at, spec.size(), value);
    return format;
}

std::string WithName(const std::string& format, const std::string& name) {
    return Filled(format, "%s", name);
}

// A failure's text with the detail that explains it.
std::string WithDetail(const std::string& text, const std::string& detail) {
    return detail.empty() ? text : text + ": " + detail;
}

}  // namespace

std::string StateText(int state) {
    const auto text = kStateTexts.find(state);
    return text != kStateTexts.end() ? text->second : "";
}

CDialUp::CDialUp(CRasApiDLL& ras, const AppSettings& settings, AppRunState& state, DialUser& user)
    : ras_(ras), settings_(settings), state_(state), user_(user) {}

int CDialUp::IsConnected() {
    // During a run, or without dial-up, the answer is 1 without asking the binding.
    if (state_.Downloading || !state_.RasAvailable) return 1;
    std::vector<RasConn> connections;
    // A listing that fails counts as not connected.
    return ras_.EnumConnections(&connections) == 0 && !connections.empty() ? 1 : 0;
}

int CDialUp::DialConnection(const std::string& entry_or_none, bool confirm) {
    failure_ = {};
    const std::string entry = entry_or_none.empty() ? settings_.RasDefaultEntry : entry_or_none;
    if (confirm) {
        const Answer answer = user_.Countdown(WithName("%sへ接続します", entry),
                                              Buttons::YesNoCancel, kCountdownSeconds);
        // Cancel answers 0 with a Cancelled failure, so the caller stops; No answers 1, so it goes
        // on without a dial.
        if (answer == Answer::Cancel) return DialCancelled();
        if (answer == Answer::No) return 1;
    }
    // The desktop has neither a system dial dialog nor a dial monitor to start: every dial
    // goes through the program's own status window, whatever UseRasDlgDll says.
    std::unique_ptr<DialStatus> status = user_.OpenStatus(entry);
    const int result = DialAttempts(entry, *status);
    // The notifier writes into the status window: it goes before the window does.
    ras_.EndDial();
    return result;
}

int CDialUp::DialAttempts(const std::string& entry, DialStatus& status) {
    RasDialParams params;
    params.entry_name = entry;
    // The stored parameters are fetched once and serve every redial.
    if (const int error = ras_.GetEntryDialParams(&params); error != 0) {
        return DialFailed(CRasApiDLL::ErrorText(error), error);
    }
    auto notifier = [this, &status](int state, int error) {
        // An error takes precedence over the state that came with it. Its non-zero status ends
        // PollStatus, and a busy line gets a status of its own because it alone is redialled.
        if (error != 0) {
            notified_error_ = error;
            status.SetTextAndState(CRasApiDLL::ErrorText(error),
                                   error == kErrorLineBusy ? kStatusBusy : kStatusFailed);
        } else if (const std::string text = StateText(state); !text.empty()) {
            if (state == kStateConnected) {
                status.SetTextAndState(text, kStatusConnected);
            } else {
                // A step on the way changes only the text: the status stays 0 and the polling goes
                // on.
                status.SetText(text);
            }
        }
    };
    // A line that never answers must not hold an unattended run: each attempt has its bound.
    const int64_t bound = int64_t{settings_.RasDialTimeout} * (1000 / kPollMs);
    // Three redials at most, so four attempts: a busy line at redials 0, 1 and 2 tries again, at 3
    // it ends the dial.
    for (int redials = 0;; ++redials) {
        std::string connection;
        // Cleared for each attempt, so that a failure is not reported with the error number of the
        // one before.
        notified_error_ = 0;
        if (const int error = ras_.Dial(params, notifier, &connection); error != 0) {
            return DialFailed(CRasApiDLL::ErrorText(error), error);
        }
        switch (PollStatus(status, bound)) {
            case kStatusConnected:
                return 1;
            case kStatusCancelled:
                // Cancelled half-way, the line must not come up behind the user's back.
                return DropAttempt(entry, connection, status) ? DialCancelled() : 0;
            case kStatusTimedOut:
                if (!DropAttempt(entry, connection, status)) return 0;
                // The window shows the time-out first; the same text, read back from it, then
                // becomes the failure.
                status.SetTextAndState(Filled(strings::Load(kTextDialTimedOut), "%d",
                                              std::to_string(settings_.RasDialTimeout)),
                                       kStatusFailed);
                return DialFailed(status.Text());
            case kStatusBusy:
                if (redials < kMaxRedials) {
                    // The 0 clears the busy status; left in place, it would end the next attempt's
                    // polling at once.
                    status.SetTextAndState("リダイアルします", 0);
                    user_.Wait(kRedialWaitMs);
                    // Cancelled during the wait: no further attempt.
                    if (status.Poll() != kStatusCancelled) continue;
                    return DialCancelled();
                }
                // Recorded without DialFailed, so no message box follows the last busy answer.
                failure_ = {platform::ErrorCode::DialUp, notified_error_, status.Text()};
                return 0;
            default:
                return DialFailed(status.Text(), notified_error_);
        }
    }
}

int CDialUp::PollStatus(DialStatus& status, int64_t polls) {
    for (int64_t n = 0;; ++n) {
        // The status is read before the count is checked, so an outcome from the last wait still
        // counts: a bound of 600 means 600 waits and 601 looks. A bound of 0 looks once.
        if (const int state = status.Poll(); state != 0) return state;
        if (n == polls) return kStatusTimedOut;
        user_.Wait(kPollMs);
        // The notifier runs inside Pump; without this call the binding's progress would never
        // reach the status window.
        ras_.Pump();
    }
}

int CDialUp::DialFailed(const std::string& text, int error_number) {
    failure_ = {platform::ErrorCode::DialUp, error_number, text};
    // In automatic mode the failure is only stored, so that no message box holds up an unattended
    // run.
    if (!state_.AutoRunMode) user_.Tell(text, false);
    return 0;
}

int CDialUp::DialCancelled() {
    failure_ = {platform::ErrorCode::Cancelled, 0, strings::Load(kTextDialCancelled)};
    return 0;
}

bool CDialUp::DropAttempt(const std::string& entry, const std::string& connection,
                          DialStatus& status) {
    const std::string cannot = WithName(strings::Load(kTextCannotHangUp), entry);
    // When the hang-up fails, the attempt ends as a DialUp failure, even if it was the user's
    // cancel that led here.
    const int error = ras_.HangUp(connection);
    // An attempt that NetworkManager dropped by itself is gone all the same.
    if (error == kErrorInvalidHandle) return true;
    if (error != 0) {
        DialFailed(WithDetail(cannot, CRasApiDLL::ErrorText(error)), error);
        return false;
    }
    // The next dial (the next set's) must not find this attempt still there.
    if (WaitUntilGone(connection, &status)) return true;
    // Reached when the line outlasts the wait or its status cannot be read; the hang-up itself was
    // accepted, so there is no error number to pass.
    DialFailed(cannot);
    return false;
}

int CDialUp::HangUpConnections(bool automatic) {
    failure_ = {};
    // Answers 0 with failure_ left empty: callers cannot count on a reason in this case.
    if (!state_.RasAvailable) return 0;
    // `detail` follows the text in the failure only: the user is told the text alone.
    auto fail = [this, automatic](const std::string& text, int error_number,
                                  const std::string& detail = "") {
        if (automatic) {
            (void)user_.Countdown(text + "\n自動切断処理を中断します", Buttons::Ok,
                                  kCountdownSeconds);
        } else {
            user_.Tell(text, true);
        }
        failure_ = {platform::ErrorCode::DialUp, error_number, WithDetail(text, detail)};
        return 0;
    };
    // Without libnm's functions, or with NetworkManager gone since the start.
    if (const int error = ras_.NotReadyError(); error != 0) {
        return fail(CRasApiDLL::ErrorText(error), error);
    }
    std::vector<RasConn> connections;
    if (const int error = ras_.EnumConnections(&connections); error != 0) {
        return fail(CRasApiDLL::ErrorText(error), error);
    }
    // The first failure ends the loop: lines already hung up stay down, and those after it are not
    // touched.
    for (const RasConn& c : connections) {
        RasConnStatus status;
        if (const int error = ras_.GetConnectStatus(c.handle, &status); error != 0) {
            return fail(CRasApiDLL::ErrorText(error), error);
        }
        // Lines still connecting or in error are passed over without a question and do not spoil
        // the result of 1.
        if (status.error != 0 || status.state != kStateConnected) continue;
        const std::string question = WithName("%sへの接続を切断します", c.entry_name);
        const Answer answer = automatic
                                  ? user_.Countdown(question, Buttons::YesNo, kCountdownSeconds)
                                  : user_.AskYesNo(question);
        // Only No spares the line; any other answer of the countdown hangs it up.
        if (answer == Answer::No) continue;
        const std::string cannot = WithName(strings::Load(kTextCannotHangUp), c.entry_name);
        if (const int error = ras_.HangUp(c.handle); error != 0) {
            return fail(cannot, error, CRasApiDLL::ErrorText(error));
        }
        // No status window is passed, so unlike DropAttempt's wait this one cannot be cut short by
        // a cancel.
        if (!WaitUntilGone(c.handle)) return fail(cannot, 0);
    }
    return 1;
}

bool CDialUp::WaitUntilGone(const std::string& connection, DialStatus* status) {
    for (int polls = 0; polls < kMaxGonePolls; ++polls) {
        RasConnStatus connection_status;
        const int error = ras_.GetConnectStatus(connection, &connection_status);
        // The handle turning invalid is the sign that the connection is gone. Any other error
        // leaves its fate unknown and counts as a failure.
        if (error == kErrorInvalidHandle) return true;
        if (error != 0) return false;
        // Here true means "stop waiting", not that the line was seen to go; the hang-up had been
        // accepted before the wait began.
        if (status && status->Poll() == kStatusCancelled) return true;
        user_.Wait(kPollMs);
        ras_.Pump();
    }
    return false;
}

ConnectMenu CDialUp::BuildConnectMenu() {
    ConnectMenu menu;
    std::vector<RasConn> connections;
    // On this early return ConnectMenuBuilt is not set, so MenuStatesNow can ask for the menu
    // again later.
    if (!ras_.IsComplete() || ras_.EnumConnections(&connections) != 0 || !connections.empty()) {
        return menu;
    }
    std::vector<std::string> entries;
    if (ras_.EnumEntries(&entries) != 0) return menu;
    for (size_t i = 0; i < entries.size() && i < kMaxConnectItems; ++i) {
        // Gives "&1:name" for the first entry. ConnectCommand splits this text at its first colon,
        // so the number and colon must stay in front of the name.
        menu.items.push_back("&" + std::to_string(i + 1) + ":" + entries[i]);
    }
    // An empty phone book also counts as built, with no items.
    menu.built = true;
    state_.ConnectMenuBuilt = true;
    return menu;
}

MenuStates CDialUp::MenuStatesNow() {
    MenuStates states;
    if (state_.AutoRunMode || state_.Downloading || !state_.RasAvailable) return states;
    std::vector<RasConn> connections;
    const bool listed = ras_.EnumConnections(&connections) == 0;
    // When the listing fails no line is assumed up, so the connect items are enabled and the
    // hang-up is not.
    states.connected = listed && !connections.empty();
    states.hang_up = states.connected;
    states.connect_items = !states.connected;
    // Asked for only until BuildConnectMenu has succeeded once; the shared run state remembers
    // that.
    states.build_menu = !states.connected && !state_.ConnectMenuBuilt;
    return states;
}

void CDialUp::ConnectCommand(const std::string& item_text) {
    if (!ras_.IsComplete()) return;
    std::vector<RasConn> connections;
    // Checked again at the click, since a line may have come up after the menu was enabled.
    if (ras_.EnumConnections(&connections) == 0 && !connections.empty()) {
        user_.Tell(WithName("既に %s に接続されています", connections.front().entry_name), false);
        return;
    }
    // Cutting at the first colon keeps colons inside the name: "&3:Home:2" dials "Home:2". Text
    // without a colon does nothing, and an empty name after it dials the default entry.
    const size_t colon = item_text.find(':');
    if (colon == std::string::npos) return;
    (void)DialConnection(item_text.substr(colon + 1), false);
}

std::vector<std::string> CDialUp::EntryNames() {
    std::vector<std::string> entries;
    (void)ras_.EnumEntries(&entries);
    // The binding's error is dropped, so the caller cannot tell a failed listing from an empty
    // phone book.
    return entries;
}

}  // namespace dialup
