#pragma once
// The small progress dialog (dialog 149): the compact display of a run. During a run of
// the SmallDialog setting it is the owner window of the workers in place of the main view:
// it drives the main view's controller, which shows the workers' progress on the dialog's
// controls (list ticks on the main view's list) and answers their questions, and closes
// when the last one has ended. The end of the run (ticks written back, result, sound,
// announcement, log, the next reserve set) is that controller's as after any run, shown on
// the main view once the dialog has closed.
//
// A window of its own, without a parent, so that minimising the frame does not hide it.
// UI thread only.
#include <QDialog>
#include <array>
#include <functional>

#include "engine/download_controller.h"
#include "engine/ui/progress_painter.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace engine {

class CSmallProgressDlg : public QDialog, private DownloadView {
public:
    // main_view: the list, folder, comment, title and enabling; controller: the main view's,
    // with the settings and session of the coming run; set_main_hang_up: the main view's
    // box 1121, which takes the dialog's box at the end of the run.
    CSmallProgressDlg(DownloadView& main_view, DownloadController& controller,
                      const settings::AppRunState& app, std::function<void(bool)> set_main_hang_up);
    ~CSmallProgressDlg() override;

    // Go with this dialog as the owner window: when workers were started, minimises frame,
    // shows the dialog modally at position (screen coordinates) until its workers have
    // ended, restores frame, then ends the run on the main view. Answers the closing result
    // (the run's result bits), or 0 when Go ended before any worker started and without a
    // result (nothing ticked, folder not created, in a run that is not unattended).
    uint32_t Run(QWidget* frame, const QPoint& position);

    void reject() override;  // the cancel key and closing the window act as "中断(&B)"

private:
    // The progress fields are painted on a timer, so a message handler never repaints.
    void CreatePainter();
    void Stop();
    // No worker runs any more: the box goes back to the main view, the result is kept.
    void CloseAfterRun();
    void HangUpClicked(bool checked);

    // DownloadView: the progress fields are this dialog's while it is open, the rest the
    // main view's.
    int ItemCount() const override { return main_->ItemCount(); }
    std::string ItemUrl(int index) const override { return main_->ItemUrl(index); }
    bool ItemChecked(int index) const override { return main_->ItemChecked(index); }
    void SetItemChecked(int index, bool checked) override { main_->SetItemChecked(index, checked); }
    void SetItemsChecked(const std::vector<std::pair<int, bool>>& ticks) override {
        main_->SetItemsChecked(ticks);
    }
    void SelectOnlyItem(int index) override { main_->SelectOnlyItem(index); }
    void SetSingleSelection(bool single) override { main_->SetSingleSelection(single); }
    std::string SaveFolder() const override { return main_->SaveFolder(); }
    void SetSaveFolder(const std::string& folder) override { main_->SetSaveFolder(folder); }
    std::string Comment() const override { return main_->Comment(); }
    bool HangUpChecked() const override;
    bool StopOnErrorChecked() const override { return main_->StopOnErrorChecked(); }
    void SetFrameTitle(const std::string& title) override;
    std::string DocumentTitle() const override { return main_->DocumentTitle(); }
    void SetCountText(const std::string& text) override;
    void SetOverallRange(int maximum) override;
    void SetOverallPosition(int position) override;
    void SetWorkerBytes(int worker, const std::string& text) override;
    void SetWorkerPercent(int worker, int percent) override;
    void SetStatusText(const std::string& text) override;
    void EnableControls(bool idle) override { main_->EnableControls(idle); }
    bool IsMinimised() const override { return main_->IsMinimised(); }

    DownloadView* main_;
    DownloadController& controller_;
    const settings::AppRunState& app_;
    std::function<void(bool)> set_main_hang_up_;

    std::array<QLabel*, kMaxWorkers> bytes_{};
    std::array<QProgressBar*, kMaxWorkers> bars_{};
    QLabel* count_;
    QProgressBar* overall_;
    QLabel* status_;
    QPushButton* stop_;
    QCheckBox* hang_up_;
    ProgressPainter* painter_ = nullptr;
};

}  // namespace engine
