#pragma once

#include <string>
#include <vector>

#include "dialup/dial_up.h"
#include "platform/error.h"

namespace app {

// The seam of dial-up networking. The program binds NetworkManager at start-up
// (NmDialUp); this base binds nothing, and the program behaves as on a machine without
// dial-up networking (RasAvailable clear, the dial-up switches cancelled). UI thread.
class DialUp {
public:
    virtual ~DialUp() = default;
    // True when dial-up networking can be used.
    virtual bool Bind() { return false; }
    virtual void Release() {}
    virtual bool IsConnected() { return true; }
    // Dials the default entry after a confirmation; false when it did not connect, with
    // why in `failure`.
    virtual bool DialConnection(platform::Error* failure) {
        (void)failure;
        return false;
    }
    // Hangs up automatically; false on failure, with why in `failure`.
    virtual bool HangUpConnections(platform::Error* failure) {
        (void)failure;
        return false;
    }
    // The phone book's entry names, in the binding's order (the preferences' dial-up page).
    virtual std::vector<std::string> EntryNames() { return {}; }

    // The File menu: the enabling of its dial-up commands, the Connect submenu's items,
    // and the commands themselves.
    virtual dialup::MenuStates MenuStates() { return {}; }
    virtual dialup::ConnectMenu BuildConnectMenu() { return {}; }
    virtual void ConnectCommand(const std::string& /*item_text*/) {}
    virtual void HangUpCommand() {}
};

}  // namespace app
