/*
 * Lets a test play a whole download run without a window: the fakes hold the input the controller
 * reads, answer its questions at once from preset fields, and keep what it writes for later
 * checks. The view is both input and output, since the controller reads the ticks and folder a
 * test has set and writes changes back to the same fields. PumpUntilDone takes the place of the
 * message loop, handing queued messages to the controller on the calling thread. The fakes hold no
 * lock, so they count on being called from that one thread.
 */
#pragma once
// A view, a prompter and run steps without widgets, recording what the controller did.
#include <chrono>
#include <map>
#include <source_location>
#include <string>
#include <vector>

#include "engine/download_controller.h"
#include "engine/download_view.h"
#include "engine/message_queue.h"
#include "engine/prompter.h"
#include "tests/support/test_support.h"

namespace controller_fakes {

// One row of the download list. The test sets the tick, and the controller takes it away through
// SetItemChecked when the entry is done.
struct Item {
    std::string url;
    bool checked;
};

class FakeView : public engine::DownloadView {
public:
    std::vector<Item> items;
    std::string folder, comment, title, status, count;
    bool hang_up = false, stop_on_error = false, minimised = false, single = false;
    // Holds the last value passed to EnableControls, so it is false while a run keeps the controls
    // off.
    bool idle = true;
    // -1 means the controller has not set the value yet, which 0 could not show because it is a
    // real position.
    int overall_max = -1, overall = -1;
    // Keyed by worker number. Looking up a worker that has reported nothing adds an empty text, so
    // a test can compare it with "".
    std::map<int, std::string> bytes;

    int ItemCount() const override { return static_cast<int>(items.size()); }
    // There is no range check here or in the next two methods: the index must lie below
    // ItemCount().
    std::string ItemUrl(int i) const override { return items[i].url; }
    bool ItemChecked(int i) const override { return items[i].checked; }
    void SetItemChecked(int i, bool c) override { items[i].checked = c; }
    void SelectOnlyItem(int) override {}
    void SetSingleSelection(bool s) override { single = s; }
    std::string SaveFolder() const override { return folder; }
    void SetSaveFolder(const std::string& f) override { folder = f; }
    std::string Comment() const override { return comment; }
    bool HangUpChecked() const override { return hang_up; }
    bool StopOnErrorChecked() const override { return stop_on_error; }
    void SetFrameTitle(const std::string& t) override { title = t; }
    std::string DocumentTitle() const override { return "ラクダ便"; }
    void SetCountText(const std::string& t) override { count = t; }
    void SetOverallRange(int m) override { overall_max = m; }
    void SetOverallPosition(int p) override { overall = p; }
    void SetWorkerBytes(int w, const std::string& t) override { bytes[w] = t; }
    void SetWorkerPercent(int, int) override {}
    void SetStatusText(const std::string& t) override { status = t; }
    void EnableControls(bool i) override { idle = i; }
    bool IsMinimised() const override { return minimised; }

    // Copies the ticks in list order, so that one comparison covers the whole list, unticked rows
    // included.
    std::vector<bool> Ticks() const {
        std::vector<bool> out;
        for (const auto& i : items) out.push_back(i.checked);
        return out;
    }
};

// Answers at once in place of a user. The answers are plain fields, so a test can change them
// between two runs of the same controller.
class FakePrompter : public engine::Prompter {
public:
    std::vector<std::string> boxes, countdowns;
    // Every message box gets this answer, so a yes/no question is agreed to unless the test sets
    // another value first.
    int box_answer = engine::msgbox::kIdYes;
    engine::OverwriteQuestion overwrite_in;
    std::string overwrite_path;
    int overwrite_answer = engine::kOverwriteYes;
    std::string resource;
    std::string user = "u", password = "p";

    int MessageBox(const std::string& text, unsigned) override {
        boxes.push_back(text);
        return box_answer;
    }
    int AskOverwrite(engine::OverwriteQuestion& q) override {
        // The copy is taken before the path is replaced, so the test sees the question as it was
        // asked.
        overwrite_in = q;
        // An empty overwrite_path stands for a user who keeps the proposed path.
        if (!overwrite_path.empty()) q.path = overwrite_path;
        return overwrite_answer;
    }
    int AskPassword(engine::PasswordQuestion& q) override {
        resource = q.resource;
        q.user = user;
        q.password = password;
        return engine::msgbox::kIdOk;
    }
    int Countdown(const std::string& text, int mode, int seconds) override {
        // Text, mode and seconds are joined with bars, as in "キャンセルされました|0|5", so one string
        // comparison checks all three.
        countdowns.push_back(text + "|" + std::to_string(mode) + "|" + std::to_string(seconds));
        // The answer still comes from the base class; recording the call does not change the
        // outcome.
        return engine::Prompter::Countdown(text, mode, seconds);
    }
};

// Puts the different steps into one list, so a test can check their order as well, for example
// that the sound comes before the close.
class FakeSteps : public engine::RunSteps {
public:
    std::vector<std::string> calls;
    int delete_answer = 7;
    void PlaySound(bool error, bool wave) override {
        calls.push_back(std::string("sound ") + (error ? "error" : "ok") + (wave ? " wave" : ""));
    }
    // Kept apart from `calls`, so tests that compare the step list do not depend on the
    // notification setting.
    std::vector<std::string> notified;  // the texts of desktop notifications
    void NotifyRunEnd(const std::string& text, bool error) override {
        notified.push_back(text + (error ? " (error)" : ""));
    }
    bool IsConnected() override { return true; }
    bool DialConnection(platform::Error*) override { return true; }
    bool HangUpConnections(platform::Error*) override { return true; }
    int DeleteReserveSet(const std::string& name) override {
        calls.push_back("delete " + name);
        return delete_answer;
    }
    int WriteBackCheckMarks(const std::string& name) override {
        calls.push_back("write back " + name);
        return 255;
    }
    void LoadReserveSetIntoView(const std::string& name, bool) override {
        calls.push_back("load " + name);
    }
    void NotifyReserveDialog(bool changed, int id) override {
        calls.push_back("notify " + std::to_string(changed) + " " + std::to_string(id));
    }
    void RequestClose() override { calls.push_back("close"); }
};

// Plays the UI thread until the run has completed and every message is handled; a run
// that does not end within the tests' hang bound fails the test at `where`.
inline void PumpUntilDone(engine::DownloadController& controller, engine::MessageQueue& queue,
                          std::source_location where = std::source_location::current()) {
    // The steady clock does not follow changes of the system time, which could otherwise stretch
    // or cut the bound.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kWaitBound;
    // Both conditions are needed: a run can be completed while a worker thread is still ending,
    // and the last worker can end before its message has been handled.
    while (!controller.completed() || controller.AnyWorkerRunning()) {
        if (std::chrono::steady_clock::now() > deadline) {
            testing_support::FailHungWait(
                std::string("the end of the run (") +
                    (controller.completed() ? "completed" : "not completed") + ", " +
                    (controller.AnyWorkerRunning() ? "a worker still running" : "no worker") + ")",
                where);
        }
        // The wait is limited to 100 ms so that the loop gets back to the deadline check even when
        // no message arrives.
        queue.DispatchOne(controller.Handler(), std::chrono::milliseconds(100));
    }
    // Messages posted just before the last worker ended can still be queued. A zero wait handles
    // those and stops at the first empty look.
    while (queue.DispatchOne(controller.Handler(), std::chrono::milliseconds(0))) {
    }
}

}  // namespace controller_fakes
