/*
 * Turns the first SIGINT, SIGTERM or SIGHUP of a run into a raised flag and a remembered number,
 * both process-wide, so RunSignals objects must not overlap.
 */
#include "cli/run_signals.h"

#include <signal.h>

namespace cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> stop_flag{false};
std::atomic<int> first_signal{0};

void OnSignal(int number) {
    int none = 0;
    // Succeeds only from 0: a SIGTERM after a SIGINT leaves 2 in place, and ExitCode answers 130.
    first_signal.compare_exchange_strong(none, number);
    stop_flag = true;
}

void Handle(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting on the terminal ends at Ctrl+C too.
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESETHAND;
    for (int number : kSignals) sigaction(number, &action, nullptr);
}

}  // namespace

RunSignals::RunSignals() {
    // Cleared before the handlers go in; afterwards it could wipe out a signal just caught.
    stop_flag = false;
    first_signal = 0;
    Handle(OnSignal);
}

RunSignals::~RunSignals() {
    Handle(SIG_DFL);
}

std::atomic<bool>& RunSignals::stop() {
    return stop_flag;
}

int RunSignals::ExitCode(int otherwise) const {
    const int number = first_signal;
    return number == 0 ? otherwise : 128 + number;
}

}  // namespace cli
