#pragma once
// The reserve-set steps of the main view and of the end of a run: loading a set into the
// view, writing the ticks back into it, deleting a set that ended without error, and the
// word to an open reserve list dialog. A front end's RunSteps hands its reserve-set calls
// to a ReserveSteps. UI thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/download_run.h"
#include "engine/download_view.h"
#include "engine/packed_texts.h"
#include "engine/prompter.h"
#include "engine/url_info.h"
#include "settings/run_state.h"

namespace platform {
class Registry;
}

namespace reserve {

// What loading a set needs of the main view besides the controller's DownloadView.
class ReserveSetView {
public:
    virtual ~ReserveSetView() = default;
    // Replaces every item by the entries (URL, note, tick as stored), selects and focuses
    // item 0 and refreshes the count.
    virtual void ReplaceItems(const engine::CUrlInfoArray& entries) = 0;
    virtual void SetComment(const std::string& comment) = 0;       // box 1098, and the log's
    virtual void SetGroupCaption(const std::string& caption) = 0;  // group 1132
    // Posts "実行(&G)" (command 1008) to the view.
    virtual void PostGo() = 0;
};

// The names of every stored set in the store's order (the word "/ALL" of the command line).
std::vector<std::string> StoredReserveSetNames(platform::Registry& store, std::string& reserve_file,
                                               engine::Prompter* prompter);

class ReserveSteps {
public:
    // reserve_file is the "ReserveFile" setting (switched to "Registry" by a conversion).
    // The notifier stands for the message to an open reserve list dialog; it is called only
    // while ReserveDialogOpen is set and may be empty.
    ReserveSteps(platform::Registry& store, std::string& reserve_file, engine::Prompter& prompter,
                 engine::DownloadView& view, ReserveSetView& set_view, settings::AppRunState& app,
                 engine::CDownloadRun& run,
                 std::function<void(bool changed, int identifier)> notifier);

    // Replaces the view's list, folder, comment and the run's credentials by the set's and
    // makes it the current set; with start, presses Go. false (and a status line) when no
    // set has that name.
    bool LoadReserveSetIntoView(const std::string& name, bool start);
    // The next set of a sequence: loads and starts the first queued set that exists,
    // dropping missing ones from the queue (their names go to *missing, may be null), so
    // that a deleted set does not stall the sequence. false when the queue ran dry; the
    // caller then ends the sequence.
    bool StartNextQueuedSet(std::vector<std::string>* missing);
    // Stores the view's ticks into the set's entries of the same URL. Answers the set's
    // identifier when a tick changed, 255 when none did, -1 when no set has that name.
    int WriteBackCheckMarks(const std::string& name);
    // WriteBackCheckMarks in its three steps, so that a front end can store off the UI
    // thread: TakeTicks and FinishWriteBack on the UI thread; StoreTicks on any one thread,
    // touching neither the view nor the prompter (the store's messages wait in the job).
    struct TickWriteBack {
        std::string name;
        std::string reserve_file;  // the setting, as a conversion of an old file leaves it
        engine::PackedTexts urls;  // the view's items, in order
        std::vector<bool> checked;
        bool found = false;
        int answer = 255;
        std::string failure;                                     // of the save
        std::vector<std::pair<std::string, unsigned>> messages;  // of the store's load
    };
    TickWriteBack TakeTicks(const std::string& name) const;
    void StoreTicks(TickWriteBack& job);
    int FinishWriteBack(const TickWriteBack& job);
    // Removes the set from the store; its identifier, or -1 when not found or not saved.
    int DeleteReserveSet(const std::string& name);
    void NotifyReserveDialog(bool changed, int identifier);

private:
    void ShowNotFound(const std::string& name);

    platform::Registry& store_;
    std::string& reserve_file_;
    engine::Prompter& prompter_;
    engine::DownloadView& view_;
    ReserveSetView& set_view_;
    settings::AppRunState& app_;
    engine::CDownloadRun& run_;
    std::function<void(bool, int)> notifier_;
};

inline constexpr char kViewGroupCaption[] = "ダウンロードの設定";

// "予約セット[%s]が見つかりません" of a name.
std::string ReserveNotFoundText(const std::string& name);

}  // namespace reserve
