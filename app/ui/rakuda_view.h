#pragma once
// The main view (form 102): the URL list and the buttons that fill it, the save folder and
// comment, the run area with its progress fields, and the buttons that open the other
// windows. It is the owner window of a run's workers and the controller's view.
// UI thread only.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/ui/main_layout.h"
#include "engine/download_controller.h"
#include "engine/download_view.h"
#include "engine/ui/progress_painter.h"
#include "extract/ui/extract_sheet.h"
#include "reserve/reserve_steps.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace engine {
class CByteCountLabel;
class CUrlListCtrl;
}  // namespace engine

namespace app {

class CRakudaApp;
class ReserveListOpener;

class CRakudaView : public QWidget, public engine::DownloadView, public reserve::ReserveSetView {
public:
    CRakudaView(CRakudaApp& app, QWidget* parent);
    ~CRakudaView() override;

    // The first update: columns, fields from the settings, tool tips, the first queued
    // reserve set, then the layout. Answers false when a queued set is missing (the main
    // window is then asked to close).
    bool OnInitialUpdate();
    // After the preferences were changed.
    void OnUpdate();

    void UpdateCount();
    bool LoadReserveSetIntoView(const std::string& name, bool start);
    int WriteBackCheckMarks(const std::string& name);
    // The same for the end of a run: done gets the answer later, on the UI thread.
    void WriteBackCheckMarksThen(const std::string& name, std::function<void(int)> done);

    // Button handlers.
    void OnExtract();
    // The extraction wizard with page_url on its first page (empty: the last one used).
    void ExtractFrom(const std::string& page_url);
    void OnManualList();
    void OnGo();
    void OnStop();
    void OnClear();
    void OnBrowse();
    void OnHangUpBox();
    void OnLog();
    void OnHelp();
    void OnReserveSets();  // button 1093 and command 32772

    // What the extraction wizard takes from the program.
    extract::ExtractContext WizardContext();

    engine::CUrlListCtrl& list() { return *list_; }
    engine::DownloadController& controller() { return *controller_; }
    const CapturedLayout& captured() const { return captured_; }
    bool initialised() const { return initialised_; }
    bool ToolTipsOn() const { return tool_tips_on_; }
    // The style's sizes the layout leaves room for.
    LayoutMetrics Metrics() const;

    // DownloadView
    int ItemCount() const override;
    std::string ItemUrl(int index) const override;
    bool ItemChecked(int index) const override;
    void SetItemChecked(int index, bool checked) override;
    void SetItemsChecked(const std::vector<std::pair<int, bool>>& ticks) override;
    void SelectOnlyItem(int index) override;
    void SetSingleSelection(bool single) override;
    std::string SaveFolder() const override;
    void SetSaveFolder(const std::string& folder) override;
    std::string Comment() const override;
    bool HangUpChecked() const override;
    bool StopOnErrorChecked() const override;
    void SetFrameTitle(const std::string& title) override;
    std::string DocumentTitle() const override;
    void SetCountText(const std::string& text) override;
    void SetOverallRange(int maximum) override;
    void SetOverallPosition(int position) override;
    void SetWorkerBytes(int worker, const std::string& text) override;
    void SetWorkerPercent(int worker, int percent) override;
    void SetStatusText(const std::string& text) override;
    void ShowRunEnd() override;
    void EnableControls(bool idle) override;
    bool IsMinimised() const override;

    // ReserveSetView
    void ReplaceItems(const engine::CUrlInfoArray& entries) override;
    void SetComment(const std::string& comment) override;
    void SetGroupCaption(const std::string& caption) override;
    void PostGo() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    QPushButton* AddButton(int id, const char* text);
    QLabel* AddLabel(int id, const char* text, Qt::Alignment alignment);
    void SetUsable(int id, bool enabled, bool shown = true);
    void CaptureLayout();
    void LayoutControls();
    void ResetGroupCaption();
    // Appends the entries whose URL no row shows yet (letter case ignored).
    void AppendNewEntries(const engine::CUrlInfoArray& entries);
    // The list's input command: one URL typed into dialog 152, added as a paste adds it.
    void OnInputUrl();
    void ApplyToolTips();
    // The progress fields are painted on a timer, so a message handler never repaints.
    void CreatePainter();
    engine::MessageHandler Handler();
    engine::WorkerEntry Entry();
    // The run's steps outside the view: sound, dial-up, reserve sets, closing.
    class Steps;
    friend class Steps;

    CRakudaApp& app_;
    std::unique_ptr<Steps> steps_;
    // Every run's, in the main view or in the small progress dialog.
    std::unique_ptr<engine::DownloadController> controller_;
    std::unique_ptr<reserve::ReserveSteps> reserve_;
    std::unique_ptr<ReserveListOpener> reserve_opener_;

    engine::CUrlListCtrl* list_ = nullptr;
    QGroupBox* list_group_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QCheckBox* hang_up_ = nullptr;
    QCheckBox* stop_on_error_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* total_bar_ = nullptr;
    std::array<engine::CByteCountLabel*, engine::kMaxWorkers> worker_labels_{};
    std::array<QProgressBar*, engine::kMaxWorkers> worker_bars_{};

    engine::ProgressPainter* painter_ = nullptr;
    QTimer* count_timer_ = nullptr;
    std::thread tick_writer_;  // stores a run's ticks into its reserve set

    bool bulk_update_ = false;
    bool tool_tips_on_ = false;
    bool initialised_ = false;
    CapturedLayout captured_;
};

}  // namespace app
