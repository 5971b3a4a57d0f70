/*
 * Keeps in plain members what callers set through the two view interfaces and answers the getters
 * from them. Calls that have nothing to act on without a window do nothing. The owner reads and
 * fills the public members directly. PostGo starts no work: the owner has to watch go_posted and
 * run the request itself.
 */
#pragma once
// The main view without widgets, for runs without a window (rakuda-cli, tests): the URL
// list with its ticks, the folder and comment fields and the status line. Progress fields
// are not shown. UI thread only.
#include <functional>
#include <string>

#include "engine/download_view.h"
#include "engine/url_info.h"
#include "reserve/reserve_steps.h"

namespace reserve {

class HeadlessView : public engine::DownloadView, public ReserveSetView {
public:
    // The hang-up choice is fixed for the life of the view; no setter changes it.
    explicit HeadlessView(bool hang_up = false) : hang_up_(hang_up) {}

    int ItemCount() const override { return items.GetSize(); }
    // The index is not checked here; callers keep it from 0 to below ItemCount().
    std::string ItemUrl(int index) const override { return items[index].url; }
    bool ItemChecked(int index) const override { return items[index].check != 0; }
    void SetItemChecked(int index, bool checked) override { items[index].check = checked; }
    void SelectOnlyItem(int) override {}
    void SetSingleSelection(bool) override {}
    std::string SaveFolder() const override { return folder; }
    void SetSaveFolder(const std::string& f) override { folder = f; }
    std::string Comment() const override { return comment; }
    bool HangUpChecked() const override { return hang_up_; }
    bool StopOnErrorChecked() const override { return false; }
    void SetFrameTitle(const std::string&) override {}
    std::string DocumentTitle() const override { return "無題"; }
    void SetCountText(const std::string&) override {}
    void SetOverallRange(int) override {}
    void SetOverallPosition(int) override {}
    void SetWorkerBytes(int, const std::string&) override {}
    void SetWorkerPercent(int, int) override {}
    void SetStatusText(const std::string& text) override {
        // Stored before the callback, so a callback that reads status sees the new text. An empty
        // text clears status without a call.
        status = text;
        if (on_status && !text.empty()) on_status(text);
    }
    void EnableControls(bool) override {}
    bool IsMinimised() const override { return false; }

    void ReplaceItems(const engine::CUrlInfoArray& entries) override { items.CopyFrom(entries); }
    void SetComment(const std::string& c) override { comment = c; }
    void SetGroupCaption(const std::string& c) override { caption = c; }
    void PostGo() override { ++go_posted; }

    engine::CUrlInfoArray items;
    std::string folder, comment, caption, status;
    int go_posted = 0;  // "実行(&G)" presses not yet handled
    // May stay unset; SetStatusText tests it first, since calling an empty std::function throws.
    std::function<void(const std::string&)> on_status;

private:
    bool hang_up_;
};

}  // namespace reserve
