#pragma once
// The run of queued reserve sets without a window, as the program runs them when it is
// started with set names: the sets of AppRunState::PendingReserveSets one after another,
// each loaded, fetched, its ticks written back and its log saved. Outside automatic mode
// (a sequence started from the reserve list) the end of each set is announced through the
// prompter, and a set that ended without error may be deleted (CompleteReserveAction).
// The calling thread plays the UI thread: it drives the controller and pumps the workers'
// messages until the sequence ends.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/internet.h"
#include "engine/prompter.h"
#include "platform/error.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace platform {
class Registry;
}

namespace dialup {
class CDialUp;
}

namespace reserve {

struct SetOutcome {
    std::string name;
    bool found = false;
    uint32_t result = 0;      // the run's result bits
    std::string result_text;  // "すべて正常終了", ...; for a missing set the not-found text
    platform::Error dial_failure;  // why the dial before the set failed; kNone when none did
};

// The result text of a run that ended without error.
inline constexpr char kAllSucceeded[] = "すべて正常終了";

class UnattendedRun {
public:
    // The settings are this run's (automatic mode: nothing of them is saved); the session
    // is the process's, resume_capable whether it speaks HTTP/1.1. dial_up dials before and
    // hangs up after the runs as the settings say; null: no dial-up networking.
    UnattendedRun(platform::Registry& store, settings::AppSettings& settings,
                  settings::AppRunState& app, engine::inet::Session& session, bool resume_capable,
                  engine::Prompter& prompter, dialup::CDialUp* dial_up = nullptr);
    ~UnattendedRun();
    UnattendedRun(const UnattendedRun&) = delete;
    UnattendedRun& operator=(const UnattendedRun&) = delete;

    // Runs the queue. A missing first set ends the run at once, as the program closes then;
    // a missing later set is skipped. Setting `cancel` (any thread) stops the running set as
    // "中断(&B)" does, which empties the queue; a dial in progress is cancelled by the
    // dial-up user's own means (HeadlessDialUser's interrupt). Answers one outcome per set
    // met, in order.
    std::vector<SetOutcome> Run(const std::atomic<bool>& cancel);

    // Called on the calling thread with every status line the main view would show.
    void SetStatusHandler(std::function<void(const std::string&)> handler);

    // Why the hang-up after the last set failed; kNone when it succeeded or was not due.
    const platform::Error& hang_up_failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace reserve
