#pragma once
// The rules of the reserve list dialog that are not widgets: the rows of the set list with
// their states and marks, what each command may do in which state, the name checks, the
// changes the commands make to the list, and the questions about reloading it. Qt-free, so
// the rules are tested without a window. UI thread.
//
// A refusal is the text the dialog shows when a command may not go on; the command then
// ends with no change. An empty refusal lets the command go on.
#include <string>
#include <string_view>
#include <vector>

#include "engine/url_info.h"
#include "reserve/reserve_list.h"
#include "reserve/reserve_set.h"

namespace settings {
struct AppRunState;
}

namespace reserve {

// The set list and the run queue

// The state column of the set `name`: "実行中" while a download runs and it is the current
// set, "予約済" when the run queue holds it, else "". Asked only while the queue holds
// names: for each of them in order the running test comes first, then that name; the first
// hit decides. Names match byte for byte, as the queue finds its sets.
std::string SetStateText(const settings::AppRunState& state, std::string_view name);

// One row of the set list.
struct SetRow {
    char identifier = 0;
    std::string name;
    std::string date;   // local time, "%Y/%m/%d %H:%M:%S"
    std::string state;  // SetStateText
    bool marked = false;
};

// The rows in list order. A set is marked when `marked` (the names of the rows marked before
// the refill) holds its name: a refill after a command or a run's end keeps what the user
// marked for the next run.
std::vector<SetRow> SetRows(const CReserveList& list, const settings::AppRunState& state,
                            const std::vector<std::string>& marked);

// The contents' group box: "予約セットの内容" without a set, "[name]の内容" with one.
std::string ContentsTitle(const CReserveSet* set);

// The run button, "↑" and "↓" are usable outside edit mode while no download runs.
bool RunAndMoveEnabled(bool editing, const settings::AppRunState& state);

// Names

// The index of the set the set list's whole-text search finds: letter case ignored, in every
// script. -1 when none.
int FindShownName(const CReserveList& list, std::string_view name);

// The default name of a new set: the first of "予約セット00", "予約セット01", ... that no
// set shows.
std::string DefaultSetName(const CReserveList& list);

// "予約セット名は必要です" for an empty name.
std::string NameRequiredRefusal(std::string_view name);

// The name of "新規登録": required, and one no set shows ("すでに使われている予約セット名です"),
// as the queue and the command line find a set by its name: a second set of a name would
// never run.
std::string NewSetNameRefusal(const CReserveList& list, std::string_view name);

// The end of a label edit of `set`: the text is refused when a set shows it already, the
// set itself included, so an unchanged name is refused too. A text that is taken renames
// the set, and the list is modified when it differs.
std::string RenameSet(CReserveList& list, CReserveSet& set, const std::string& text);

// What each command may do in which state

// "新規登録" and "現状を追加" with a new name need a free identifier: free_id is
// NextFreeId's answer, 0 when all 62 are in use.
std::string SetLimitRefusal(char free_id);

// "現状を追加" takes nothing of a running download.
std::string AddCurrentRefusal(const settings::AppRunState& state);

// "削除" and "編集" leave the sets of the run queue (running or queued) alone.
std::string DeleteRefusal(const settings::AppRunState& state, std::string_view name);
std::string EditRefusal(const settings::AppRunState& state, std::string_view name);

// The run command: refused while a download runs; a queue that holds names is replaced only
// after ReplaceQueueQuestion is answered Yes; then at least one set must be marked.
std::string RunRefusal(const settings::AppRunState& state);
// The question before the queue is replaced; "" when the queue is empty.
std::string ReplaceQueueQuestion(const settings::AppRunState& state);
std::string MarkedRefusal(const std::vector<std::string>& marked);

// The changes of the commands; each leaves the list modified

// A set of the identifier, dated now, at the end of the list and of its display order.
void AddSet(CReserveList& list, char id, std::string name, std::string comment, std::string folder,
            const engine::CUrlInfoArray& urls);

// "現状を追加" with the name of a set, answered Yes: the set takes the current state's
// comment, folder and list and the current time; its name, identifier and place stay.
void ReplaceByCurrent(CReserveList& list, CReserveSet& set, const CReserveSet& current);

// "更新": the set takes every field of the working copy but its date.
void UpdateSet(CReserveList& list, CReserveSet& set, const CReserveSet& working);

// Removes the set of the identifier unless DeleteRefusal refuses it; the refusal.
std::string DeleteSet(CReserveList& list, const settings::AppRunState& state, char id);

// "↑" (step -1) and "↓" (step 1): the set at index changes places with its neighbour, in the
// list and in the display order. false when there is none (the first row up, the last down).
bool MoveSet(CReserveList& list, int index, int step);

// The folder "参照" starts from: the set's folder, the root when it has none.
std::string BrowseStartFolder(const std::string& folder);

// Reloading what another copy saved

// Timer 691's question when another copy of the program saved the list; unsaved: this list
// holds changes the reload would drop.
std::string ReloadQuestion(bool unsaved);

// What the word of a run's end (WM_USER+6) does. changed: the end of the run changed the
// stored list.
struct RunEndReaction {
    enum class Step {
        Refresh,        // the set list only, so that its state column follows the queue
        TellAndReload,  // the text with an OK button, then the reload
        AskToReload,    // the text as a Yes/No question; No refreshes only
    };
    Step step = Step::Refresh;
    std::string text;
};
RunEndReaction ReactToRunEnd(bool changed, bool unsaved);

}  // namespace reserve
