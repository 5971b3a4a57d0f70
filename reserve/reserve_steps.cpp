/*
 * Carries reserve sets between the store and the main view: it loads a set for a run, advances the
 * run queue, writes ticks back after a run and deletes sets. Each operation loads its own fresh
 * list and finds the set by name, so no list is kept between calls. The tick write-back is split
 * in three: TakeTicks copies the view into a job, StoreTicks works on that job and the store
 * without touching the view, and FinishWriteBack shows what the job collected. They must run in
 * that order.
 */
#include "reserve/reserve_steps.h"

#include "engine/first_index.h"
#include "platform/registry.h"
#include "reserve/reserve_list.h"

using engine::CDownloadRun;
using engine::DownloadView;
using engine::Prompter;
using settings::AppRunState;

namespace reserve {

std::vector<std::string> StoredReserveSetNames(platform::Registry& store, std::string& reserve_file,
                                               Prompter* prompter) {
    CReserveList list{CReserveList::NoMergeBase{}};
    std::vector<std::string> names;
    // A failed load gives an empty result, the same as a store without sets.
    if (!list.Load(store, &reserve_file, prompter)) return names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(list[i].name);
    return names;
}

ReserveSteps::ReserveSteps(platform::Registry& store, std::string& reserve_file, Prompter& prompter,
                           DownloadView& view, ReserveSetView& set_view, AppRunState& app,
                           CDownloadRun& run, std::function<void(bool, int)> notifier)
    : store_(store),
      reserve_file_(reserve_file),
      prompter_(prompter),
      view_(view),
      set_view_(set_view),
      app_(app),
      run_(run),
      notifier_(std::move(notifier)) {}

std::string ReserveNotFoundText(const std::string& name) {
    return "予約セット[" + name + "]が見つかりません";
}

void ReserveSteps::ShowNotFound(const std::string& name) {
    view_.SetStatusText(ReserveNotFoundText(name));
}

bool ReserveSteps::LoadReserveSetIntoView(const std::string& name, bool start) {
    CReserveList list{CReserveList::NoMergeBase{}};
    const int index = list.Load(store_, &reserve_file_, &prompter_) ? list.FindByName(name) : -1;
    // A failed load and an unknown name end alike, before anything in the view, the credentials or
    // the current set name has changed.
    if (index < 0) {
        ShowNotFound(name);
        return false;
    }
    const CReserveSet& set = list[index];
    set_view_.ReplaceItems(set.urls);
    view_.SetSaveFolder(set.folder);
    set_view_.SetComment(set.comment);
    run_.SetCredentials(set.user_name, set.password);
    app_.CurrentReserveSet = set.name;
    set_view_.SetGroupCaption(std::string(kViewGroupCaption) + "  [" + set.name + "]");
    // The start is posted last, once the list, folder, comment and credentials of the set are in
    // place.
    if (start) set_view_.PostGo();
    return true;
}

bool ReserveSteps::StartNextQueuedSet(std::vector<std::string>* missing) {
    auto& queue = app_.PendingReserveSets;
    while (!queue.empty()) {
        const std::string name = queue.front();
        // The set that loads stays at the front of the queue; only names that fail are removed.
        // With "A", "B" queued and "A" not found, "A" goes to missing, "B" is started and the
        // queue holds just "B".
        if (LoadReserveSetIntoView(name, true)) return true;
        if (missing) missing->push_back(name);
        queue.erase(queue.begin());
    }
    return false;
}

int ReserveSteps::WriteBackCheckMarks(const std::string& name) {
    TickWriteBack job = TakeTicks(name);
    StoreTicks(job);
    return FinishWriteBack(job);
}

ReserveSteps::TickWriteBack ReserveSteps::TakeTicks(const std::string& name) const {
    TickWriteBack job;
    job.name = name;
    // The job carries its own copy of the path, so StoreTicks leaves the member alone;
    // FinishWriteBack copies the path back.
    job.reserve_file = reserve_file_;
    const int count = view_.ItemCount();
    job.urls.reserve(static_cast<size_t>(count));
    job.checked.reserve(static_cast<size_t>(count));
    // urls and checked run in parallel: the same index means the same view item in both.
    for (int item = 0; item < count; ++item) {
        job.urls.push_back(view_.ItemUrl(item));
        job.checked.push_back(view_.ItemChecked(item));
    }
    return job;
}

namespace {

// Keeps the store's messages for the UI thread.
class KeptMessages : public Prompter {
public:
    explicit KeptMessages(std::vector<std::pair<std::string, unsigned>>& messages)
        : messages_(messages) {}
    // Answers OK at once without showing anything; FinishWriteBack shows the kept texts later with
    // their flags.
    int MessageBox(const std::string& text, unsigned flags) override {
        messages_.emplace_back(text, flags);
        return engine::msgbox::kIdOk;
    }

private:
    std::vector<std::pair<std::string, unsigned>>& messages_;
};

}  // namespace

void ReserveSteps::StoreTicks(TickWriteBack& job) {
    KeptMessages prompter(job.messages);
    CReserveList list{CReserveList::NoMergeBase{}};
    // Made before the load and alive until after the save, so the whole read, change and write
    // lies within it. The functions that only read the list make none.
    ReserveListEdit edit(list);
    const int index =
        list.Load(store_, &job.reserve_file, &prompter) ? list.FindByName(job.name) : -1;
    job.found = index >= 0;
    if (!job.found) return;
    CReserveSet& set = list[index];
    // Each item finds the first entry of its URL, byte for byte, through one index of the
    // set: a search of the set per item made the end of a long run quadratic.
    engine::FirstIndex first_entry;
    // The index refers to entries by position and the lambda holds the set by reference, so the
    // loop below may change ticks but must not add, remove or reorder entries.
    first_entry.Build(set.urls.size(),
                      [&set](size_t entry) -> const std::string& { return set.urls[entry].url; });
    bool changed = false;
    for (size_t item = 0; item < job.urls.size(); ++item) {
        const std::string_view url = job.urls[item];
        const int entry =
            first_entry.Find(url, [&](size_t candidate) { return set.urls[candidate].url == url; });
        const int check = job.checked[item] ? 1 : 0;
        // Items whose URL is no longer in the set are skipped. When two items share a URL, both
        // reach its first entry and the later one decides the tick.
        if (entry < 0 || set.urls[entry].check == check) continue;
        set.urls[entry].check = check;
        changed = true;
    }
    // An unchanged set is not saved: a save would tell every open dialog of another copy
    // that the list changed.
    if (!changed) return;
    if (!list.Save(store_)) {
        job.failure = list.LastError().detail;
        job.answer = -1;
        return;
    }
    // The cast keeps the identifier from turning negative, so it cannot be mistaken for the -1 of
    // a failed save.
    job.answer = static_cast<unsigned char>(set.identifier);
}

int ReserveSteps::FinishWriteBack(const TickWriteBack& job) {
    // The path is taken over before any message is shown, and even when the set was not found.
    reserve_file_ = job.reserve_file;
    for (const auto& [text, flags] : job.messages) prompter_.MessageBox(text, flags);
    if (!job.found) {
        ShowNotFound(job.name);
        return -1;
    }
    if (job.answer == -1) {
        prompter_.MessageBox(job.failure, engine::msgbox::kOk | engine::msgbox::kIconError);
    }
    return job.answer;
}

int ReserveSteps::DeleteReserveSet(const std::string& name) {
    CReserveList list{CReserveList::NoMergeBase{}};
    ReserveListEdit edit(list);
    const int index = list.Load(store_, &reserve_file_, &prompter_) ? list.FindByName(name) : -1;
    if (index < 0) return -1;
    // Read before RemoveAt, as the set is no longer in the list afterwards. The caller gets it
    // only once the save succeeded; a missing set or a failed save gives -1.
    const int identifier = static_cast<unsigned char>(list[index].identifier);
    list.RemoveAt(index);
    if (!list.Save(store_)) {
        prompter_.MessageBox(list.LastError().detail,
                             engine::msgbox::kOk | engine::msgbox::kIconError);
        return -1;
    }
    return identifier;
}

void ReserveSteps::NotifyReserveDialog(bool changed, int identifier) {
    // Calling an empty std::function would throw, so the notifier is tested as well as the open
    // dialog.
    if (app_.ReserveDialogOpen && notifier_) notifier_(changed, identifier);
}

}  // namespace reserve
