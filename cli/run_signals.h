#pragma once
// The signals that end a run from outside: Ctrl+C (SIGINT), SIGTERM and SIGHUP (the
// terminal went away). While a RunSignals lives the first of each only raises stop(), so
// the run stops as "中断(&B)" stops it and still writes its log; a second one ends the
// program at once (its default action is back by then). The exit code tells the signal as
// shells report one: 128 + its number (130, 143, 129), so that a script tells a cancel
// from a failure.
#include <atomic>

namespace cli {

class RunSignals {
public:
    RunSignals();
    // The signals' default handling again.
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

    // Raised by each caught signal; the run's loop may lower it once it has acted.
    std::atomic<bool>& stop();
    // 128 + the number of the first caught signal; `otherwise` when none came.
    int ExitCode(int otherwise) const;
};

}  // namespace cli
