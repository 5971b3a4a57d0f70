#pragma once
// The run-time state of the application object: nothing of it is stored. Lives as long as
// the process; read and changed on the UI thread only.
#include <string>
#include <vector>

namespace settings {

struct AppRunState {
    // Started with arguments: settings are not saved, the exit is not confirmed and only
    // Go, Stop, Log and Close stay usable. Set once by ParseCommandLine, never cleared.
    bool AutoRunMode = false;
    bool Downloading = false;  // set and cleared by the download controller
    bool ReserveDialogOpen = false;
    bool RasAvailable = false;      // the dial-up binding succeeded at start-up
    bool ConnectMenuBuilt = false;  // the Connect submenu holds the phone book's entries
    // Names of the reserve sets queued for execution, the running one first.
    std::vector<std::string> PendingReserveSets;
    // The set loaded in the main view; "" when the list did not come from a set.
    std::string CurrentReserveSet;
};

}  // namespace settings
