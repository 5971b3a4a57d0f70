#pragma once
// What the download controller needs of the window that owns a run and of the rest of the
// application. The Qt main view implements these; the CLI and the tests implement them
// without widgets. Every call is made on the UI thread.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace engine {

// The main view: its URL list with ticks, its fields and its progress controls.
class DownloadView {
public:
    virtual ~DownloadView() = default;

    virtual int ItemCount() const = 0;
    virtual std::string ItemUrl(int index) const = 0;
    virtual bool ItemChecked(int index) const = 0;
    virtual void SetItemChecked(int index, bool checked) = 0;
    // Each (index, tick) at once, as a run's end ticks every job's item.
    virtual void SetItemsChecked(const std::vector<std::pair<int, bool>>& ticks) {
        for (const auto& [index, checked] : ticks) SetItemChecked(index, checked);
    }
    // Selects and focuses this entry only (and shows it).
    virtual void SelectOnlyItem(int index) = 0;
    // Single selection during a run, multiple selection otherwise.
    virtual void SetSingleSelection(bool single) = 0;

    virtual std::string SaveFolder() const = 0;  // box 1006
    virtual void SetSaveFolder(const std::string& folder) = 0;
    virtual std::string Comment() const = 0;  // box 1098
    virtual bool HangUpChecked() const = 0;  // 1121 "実行後ﾀﾞｲｱﾙｱｯﾌﾟを切断する(&U)"
    virtual bool StopOnErrorChecked() const = 0;  // 1023 "エラーが起きたら即停止(&S)"

    virtual void SetFrameTitle(const std::string& title) = 0;  // the main window's caption
    virtual std::string DocumentTitle() const = 0;
    virtual void SetCountText(const std::string& text) = 0;  // 1009
    virtual void SetOverallRange(int maximum) = 0;           // bar 1004, from 0
    virtual void SetOverallPosition(int position) = 0;
    // The URL a worker has started on; the form shows no such field, a terminal does.
    virtual void SetWorkerFile(int /*worker*/, const std::string& /*url*/) {}
    virtual void SetWorkerBytes(int worker, const std::string& text) = 0;  // 1128, 1134, 1136
    virtual void SetWorkerPercent(int worker, int percent) = 0;            // 1129, 1135, 1137
    virtual void SetStatusText(const std::string& text) = 0;               // 1013
    // A row of a job's log as it ends ("URL -> name: sizes", "URL -> message"); the window
    // leaves it to the log, a program without a terminal prints it.
    virtual void ShowJobResult(int /*worker*/, const std::string& /*row*/) {}
    // The run has ended: its last values and the ticks written back show at once, before
    // the result is announced (during a run the form paints them on a timer).
    virtual void ShowRunEnd() {}
    // Idle false during a run: only the commands usable in a run stay enabled.
    virtual void EnableControls(bool idle) = 0;
    virtual bool IsMinimised() const = 0;
};

// The steps of a run that belong to other parts of the application: the end-of-run sound,
// dial-up, reserve sets and the main window. The controller calls them at their points of
// the run; a front end without one of these parts answers as the application does when
// that part is absent (no dial-up networking, no reserve set loaded).
class RunSteps {
public:
    virtual ~RunSteps() = default;

    // UseBeep is on: the sound event "Rakuda_DL_ERROR"/"Rakuda_DL_Complete" (wave) or
    // the plain beep.
    virtual void PlaySound(bool error, bool wave) = 0;
    // Notify is on: the result text in a desktop notification, where the front end has one.
    virtual void NotifyRunEnd(const std::string& text, bool error) {
        (void)text;
        (void)error;
    }

    // Dial-up networking, asked only when dial-up is available.
    virtual bool IsConnected() = 0;
    // Dials the default entry after a confirmation; false when it did not connect, with
    // why in `failure` (an empty detail when there is nothing to say).
    [[nodiscard]] virtual bool DialConnection(platform::Error* failure) = 0;
    // Hangs up automatically; false on failure, with why in `failure`.
    [[nodiscard]] virtual bool HangUpConnections(platform::Error* failure) = 0;

    // Reserve sets, asked only when a set is current. Removes the set from the stored
    // list; answers its identifier, or -1 when it was not found or not saved.
    virtual int DeleteReserveSet(const std::string& name) = 0;
    // Stores the list's ticks into the set; answers its identifier, 255 or -1 for none.
    virtual int WriteBackCheckMarks(const std::string& name) = 0;
    // The same with its answer given to done: a front end may store the ticks off the UI
    // thread, as a long list takes a while, and call done later on the UI thread.
    virtual void WriteBackCheckMarksThen(const std::string& name, std::function<void(int)> done) {
        done(WriteBackCheckMarks(name));
    }
    // Loads the set into the view and, with start, presses Go.
    virtual void LoadReserveSetIntoView(const std::string& name, bool start) = 0;
    // Tells an open reserve list dialog that the run ended.
    virtual void NotifyReserveDialog(bool changed, int identifier) = 0;

    // Asks the main window to close once pending messages are handled (automatic mode).
    virtual void RequestClose() = 0;
};

}  // namespace engine
