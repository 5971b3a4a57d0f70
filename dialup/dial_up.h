#pragma once
// The dial, redial and hang-up procedures and the Connect menu's contents, over the
// binding of ras_api.h. UI thread only: the dial's progress arrives through the binding's
// Pump, which the polls below run.
#include <cstdint>
#include <string>
#include <vector>

#include "dialup/dial_user.h"
#include "dialup/ras_api.h"
#include "platform/error.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace dialup {

inline constexpr int kFirstConnectCommand = 32779;  // the Connect submenu's items, in order
inline constexpr int kMaxConnectItems = 10;
inline constexpr int kCountdownSeconds = 10;

// The state text of a connection state; "" for a state that shows nothing.
std::string StateText(int state);

struct ConnectMenu {
    bool built = false;              // false: the menu stays as it was, grayed
    std::vector<std::string> items;  // "&%d:%s", command kFirstConnectCommand + index
};

// The enabling of the File menu's dial-up commands.
struct MenuStates {
    bool hang_up = false;        // 32778 "切断(&H)"
    bool connect_items = false;  // the Connect submenu's entries
    bool connected = false;      // a line is up: "接続(&C)" is grayed
    bool build_menu = false;     // the submenu is to be built now
};

class CDialUp {
public:
    // The settings are read at each call; the run state says whether dial-up is there.
    CDialUp(CRasApiDLL& ras, const settings::AppSettings& settings, settings::AppRunState& state,
            DialUser& user);

    // 1 while a run goes on, without NetworkManager, or with a connection up.
    int IsConnected();
    // 1 when the program may go on (connected, or the user chose not to dial); an empty
    // entry dials RasDefaultEntry. Each attempt may take RasDialTimeout seconds.
    int DialConnection(const std::string& entry, bool confirm);
    // 1 when every line was hung up or left up at the user's choice.
    int HangUpConnections(bool automatic);
    // Why the last DialConnection or HangUpConnections answered 0 (no error after a 1): what
    // the log and an unattended run report, where no message box tells it. kDialUp with the
    // binding's error number (0 when the failure has none), kCancelled for a dial the user
    // cancelled.
    const platform::Error& failure() const { return failure_; }
    ConnectMenu BuildConnectMenu();
    MenuStates MenuStatesNow();
    // The Connect submenu's command with the item's text.
    void ConnectCommand(const std::string& item_text);
    // The phone book's entry names (the preferences' choice of the default entry).
    std::vector<std::string> EntryNames();

private:
    int DialAttempts(const std::string& entry, DialStatus& status);
    // Polls the status window until its state is not 0; the state, or a time-out once
    // `polls` polls have found it 0.
    int PollStatus(DialStatus& status, int64_t polls);
    // Ends the dial with `text` as its failure, shown outside automatic mode; answers 0.
    int DialFailed(const std::string& text, int error_number = 0);
    // Ends the dial as cancelled by the user; answers 0.
    int DialCancelled();
    // Takes down an attempt that did not connect and waits until it is gone; false, with
    // the failure told, when NetworkManager keeps it.
    bool DropAttempt(const std::string& entry, const std::string& connection, DialStatus& status);
    // Polls until NetworkManager has taken the connection down; false when it stays or the
    // binding fails. A cancel in `status` (an interrupt) ends the wait at once.
    bool WaitUntilGone(const std::string& connection, DialStatus* status = nullptr);

    CRasApiDLL& ras_;
    const settings::AppSettings& settings_;
    settings::AppRunState& state_;
    DialUser& user_;
    platform::Error failure_;
    int notified_error_ = 0;  // the last error the dial's notifier reported
};

}  // namespace dialup
