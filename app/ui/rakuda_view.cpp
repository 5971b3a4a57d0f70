/*
 * Builds the main form out of numbered controls and ties it to the download controller, the
 * reserve sets and the application. A click reaches a handler here, a run starts through OnGo, and
 * its messages come back through the channel's handler to the controller, which reads and writes
 * the form through the view's overrides. Progress texts and positions go through the painter,
 * whose sinks set the widgets. Code that changes many rows at once raises bulk_update_ so that the
 * row signals do not recount the list each time. OnInitialUpdate must run after construction,
 * because resize events move nothing until it has captured the controls' natural sizes.
 */
#include "app/ui/rakuda_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "app/help_topics.h"
#include "app/ui/pref_sheet.h"
#include "app/ui/qt_text.h"
#include "app/ui/rakuda_app.h"
#include "app/ui/reserve_opener.h"
#include "engine/clipboard_urls.h"
#include "engine/download_log.h"
#include "engine/ui/byte_count_label.h"
#include "engine/ui/log_viewer.h"
#include "engine/ui/qt_channel.h"
#include "engine/ui/small_progress_dialog.h"
#include "engine/ui/url_list_ctrl.h"
#include "extract/ui/extract_sheet.h"
#include "extract/ui/manual_list_dlg.h"
#include "platform/ui/control_id.h"
#include "platform/ui/group_box.h"
#include "reserve/ui/folder_dialog.h"
#include "reserve/ui/input_text_dialog.h"
#include "strings/string_table.h"

using engine::CByteCountLabel;
using engine::CDownloadInfo;
using engine::CLogViewDlg;
using engine::CSmallProgressDlg;
using engine::CUrlInfoArray;
using engine::CUrlListCtrl;
using engine::DownloadController;
using engine::kMaxWorkers;
using engine::LogViewOptions;
using engine::MessageHandler;
using engine::RunSteps;
using engine::WM_DL_PROGRESS;
using engine::WorkerEntry;
using engine::WorkerEntryFor;
using platform::FindControl;
using platform::Numbered;
using reserve::ChooseFolder;
using reserve::kViewGroupCaption;
using reserve::ReserveSteps;
using settings::AppRunState;
using settings::AppSettings;

namespace app {

namespace {

// The controls that carry a tool tip, in the order they are registered.
constexpr int kTipControls[] = {1041, 1054, 1180, 1040, 1098, 1006, 1007, 1121,
                                1023, 1008, 1011, 1019, 1039, 1093, 1150, 1151};

// Slot k of this array and of the next belongs to the same worker's row. There are three ids for
// kMaxWorkers slots: with a larger kMaxWorkers the remaining slots would silently be 0, so both
// arrays have to grow with it.
constexpr int kWorkerLabels[kMaxWorkers] = {1128, 1134, 1136};
constexpr int kWorkerBars[kMaxWorkers] = {1129, 1135, 1137};

// QLineEdit applies these limits to text set by code as well as to typing: a folder of 300
// characters given to SetSaveFolder is kept as its first 255.
constexpr int kMaxFolderLength = 255;
constexpr int kMaxCommentLength = 80;

constexpr int kNotUrlText = 9952;
constexpr int kInputUrlCaption = 9954;

LayoutSize SizeOf(const QWidget* w) {
    return {w->width(), w->height()};
}

}  // namespace

// The run's steps that lie outside the view. Reserve-set calls go to the view's
// ReserveSteps; a sequence whose next sets are all missing ends here, as the run would
// otherwise stay "downloading" with nothing running.
class CRakudaView::Steps : public RunSteps {
public:
    explicit Steps(CRakudaView& view) : view_(view) {}

    void PlaySound(bool error, bool wave) override { view_.app_.PlayRunSound(error, wave); }
    void NotifyRunEnd(const std::string& text, bool error) override {
        view_.app_.NotifyRunEnd(text, error);
    }
    bool IsConnected() override { return view_.app_.dial_up().IsConnected(); }
    bool DialConnection(platform::Error* failure) override {
        return view_.app_.dial_up().DialConnection(failure);
    }
    bool HangUpConnections(platform::Error* failure) override {
        // A line left up costs the user: the exit status of automatic mode tells it.
        const bool hung_up = view_.app_.dial_up().HangUpConnections(failure);
        view_.app_.NoteRunResult(hung_up);
        return hung_up;
    }
    int DeleteReserveSet(const std::string& name) override {
        return view_.reserve_->DeleteReserveSet(name);
    }
    int WriteBackCheckMarks(const std::string& name) override {
        NoteSetResult();
        return view_.WriteBackCheckMarks(name);
    }
    // The run's result is noted once the ticks are stored and before done hands control back. If
    // the view is destroyed first, neither happens, as the queued answer goes with it.
    void WriteBackCheckMarksThen(const std::string& name, std::function<void(int)> done) override {
        view_.WriteBackCheckMarksThen(name, [this, done = std::move(done)](int answer) {
            NoteSetResult();
            done(answer);
        });
    }
    // Both arguments are ignored: the next set is taken from the queue that ReserveSteps works on.
    void LoadReserveSetIntoView(const std::string&, bool) override {
        std::vector<std::string> missing;
        const bool started = view_.reserve_->StartNextQueuedSet(&missing);
        // A missing set counts as a failure for the exit status even when a later one was found
        // and started, so this comes before the early return.
        if (!missing.empty()) view_.app_.NoteRunResult(false);
        if (started) return;
        // Nothing was started, so no run end will follow to give the buttons back; the idle state
        // is restored by hand, and automatic mode then closes the window.
        view_.EnableControls(true);
        view_.app_.state().Downloading = false;
        if (view_.app_.state().AutoRunMode) RequestClose();
    }
    void NotifyReserveDialog(bool changed, int identifier) override {
        view_.reserve_->NotifyReserveDialog(changed, identifier);
    }
    void RequestClose() override {
        // Closed once the messages already waiting are handled.
        QWidget* frame = view_.window();
        // The frame is also the receiver of the queued call, so Qt drops the call if the frame is
        // deleted before its turn comes.
        QMetaObject::invokeMethod(
            frame, [frame] { frame->close(); }, Qt::QueuedConnection);
    }

private:
    // Every run of automatic mode is a reserve set's and ends in its write-back: its result
    // goes into the exit status.
    void NoteSetResult() { view_.app_.NoteRunResult(view_.controller_->last_result() == 0); }

    CRakudaView& view_;
};

// Steps only keeps the reference here; the view's other members are still empty at this point. It
// is declared before controller_, so it is destroyed after the controller that calls it.
CRakudaView::CRakudaView(CRakudaApp& app, QWidget* parent)
    : QWidget(parent), app_(app), steps_(std::make_unique<Steps>(*this)) {
    setObjectName(QStringLiteral("dlg102"));
    controller_ = std::make_unique<DownloadController>(
        *this, app_.prompter(), *steps_, app_.state(), app_.channel(), Entry(), app_.run());
    controller_->SetSession(app_.session());
    // Handler() wraps the controller's own handler, so the controller has to exist by now.
    app_.channel()->SetHandler(Handler());
    reserve_opener_ = std::make_unique<ReserveListOpener>(app_, *this);
    reserve_ = std::make_unique<ReserveSteps>(
        app_.store(), app_.settings().ReserveFile, app_.prompter(), *this, *this, app_.state(),
        *app_.run(),
        [this](bool changed, int identifier) { reserve_opener_->Notify(changed, identifier); });
    CreateControls();
}

CRakudaView::~CRakudaView() {
    // Destroying a joinable std::thread terminates the program, and the writer still uses
    // reserve_, so it is waited for first. Its queued final part is dropped by Qt together with
    // the view, which means that done is not called in that case.
    if (tick_writer_.joinable()) tick_writer_.join();
    // The workers are stopped before the handler of their messages goes away.
    controller_.reset();
    // The handler captures this view, so the application's channel must not keep it.
    app_.channel()->SetHandler({});
}

// The id given here is how the rest of the class finds the button again, through FindControl; most
// buttons have no member of their own.
QPushButton* CRakudaView::AddButton(int id, const char* text) {
    return Numbered(new QPushButton(QString::fromUtf8(text), this), id);
}

QLabel* CRakudaView::AddLabel(int id, const char* text, Qt::Alignment alignment) {
    auto* label = Numbered(new QLabel(QString::fromUtf8(text), this), id);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// The ids have to agree with those used in kTipControls, EnableControls, CaptureLayout and the
// layout's result, since all of them look the controls up by number. The order of creation matters
// too: Qt's default tab order follows it.
void CRakudaView::CreateControls() {
    list_group_ = Numbered(new QGroupBox(QString::fromUtf8(kViewGroupCaption), this), 1132);
    list_ = Numbered(new CUrlListCtrl(this), 1041);
    list_->setAccessibleName(NumberedText(1041));
    AddButton(1040, "HTMLより抽出(&E)");
    AddButton(1180, "手動による設定(&M)");
    AddButton(1054, "クリア(&L)");
    count_ = AddLabel(1043, "", Qt::AlignHCenter);
    QLabel* comment_label = AddLabel(1138, "コメント：", Qt::AlignLeft);
    comment_ = Numbered(new QLineEdit(this), 1098);
    comment_->setMaxLength(kMaxCommentLength);
    QLabel* folder_label = AddLabel(1139, "保存ディレクトリ：", Qt::AlignLeft);
    folder_ = Numbered(new QLineEdit(this), 1006);
    folder_->setMaxLength(kMaxFolderLength);
    // The labels name their boxes for a screen reader.
    comment_label->setBuddy(comment_);
    folder_label->setBuddy(folder_);
    AddButton(1007, "参照(&R)...");
    Numbered(new QGroupBox(QString::fromUtf8("通信状況"), this), 1152);
    hang_up_ =
        Numbered(new QCheckBox(QString::fromUtf8("実行後ﾀﾞｲｱﾙｱｯﾌﾟを切断する(&U)"), this), 1121);
    stop_on_error_ =
        Numbered(new QCheckBox(QString::fromUtf8("エラーが起きたら即停止(&S)"), this), 1023);
    QPushButton* go = AddButton(1008, "実行(&G)");
    go->setDefault(true);
    go->setAutoDefault(true);
    AddButton(1011, "中断(&B)");
    AddButton(1019, "ログ表示(&O)...")->setEnabled(false);
    AddLabel(1140, engine::kFileRowLabel, Qt::AlignRight);
    for (int k = 0; k < kMaxWorkers; ++k) {
        worker_labels_[k] = Numbered(new CByteCountLabel(this), kWorkerLabels[k]);
        worker_labels_[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        worker_bars_[k] = Numbered(new QProgressBar(this), kWorkerBars[k]);
        worker_bars_[k]->setRange(0, 100);
        worker_bars_[k]->setValue(0);
        worker_bars_[k]->setTextVisible(false);
        worker_bars_[k]->setAccessibleName(engine::ProgressBarName(engine::kFileRowLabel, k + 1));
    }
    AddLabel(1141, engine::kTotalRowLabel, Qt::AlignRight);
    total_ = AddLabel(1009, "", Qt::AlignRight);
    total_bar_ = Numbered(new QProgressBar(this), 1004);
    total_bar_->setTextVisible(false);
    total_bar_->setAccessibleName(engine::ProgressBarName(engine::kTotalRowLabel, 0));
    total_bar_->setValue(0);
    AddLabel(1142, "ｽﾃｰﾀｽ:", Qt::AlignRight);
    status_ = AddLabel(1013, "", Qt::AlignLeft);
    CreatePainter();
    AddButton(1039, "設定(&P)...");
    AddButton(1093, "予約セット(&Y)...");
    AddButton(1151, "ヘルプ(&H)");
    AddButton(1150, "閉じる(&C)");

    // Looks the button up by id, so it can only be used once all the buttons below it in the list
    // have been added.
    auto on = [this](int id, void (CRakudaView::*handler)()) {
        connect(FindControl<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    on(1040, &CRakudaView::OnExtract);
    on(1180, &CRakudaView::OnManualList);
    on(1008, &CRakudaView::OnGo);
    on(1011, &CRakudaView::OnStop);
    on(1054, &CRakudaView::OnClear);
    on(1007, &CRakudaView::OnBrowse);
    on(1019, &CRakudaView::OnLog);
    on(1151, &CRakudaView::OnHelp);
    // Command 32771 of the main window, once the click is handled.
    connect(FindControl<QPushButton>(this, 1039), &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnPreferences(app_); }, Qt::QueuedConnection);
    });
    // Command 32772, posted as well.
    connect(FindControl<QPushButton>(this, 1093), &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(this, &CRakudaView::OnReserveSets, Qt::QueuedConnection);
    });
    // The frame is captured instead of the view, as the close is carried out only after this click
    // has returned.
    connect(FindControl<QPushButton>(this, 1150), &QPushButton::clicked, this, [this] {
        QWidget* frame = window();
        QMetaObject::invokeMethod(
            frame, [frame] { frame->close(); }, Qt::QueuedConnection);
    });
    // Qt emits clicked for the user's action but not for setChecked, so setting the box from the
    // settings or from the small dialog does not call OnHangUpBox.
    connect(hang_up_, &QCheckBox::clicked, this, &CRakudaView::OnHangUpBox);
    // Enter in a box presses the default button, as in a dialog.
    for (QLineEdit* box : {folder_, comment_}) {
        // click() does nothing on a disabled button, so Enter cannot start a second run while
        // EnableControls has 1008 switched off.
        connect(box, &QLineEdit::returnPressed, go, &QPushButton::click);
    }
    // Every change of a row refreshes the count, except while the list is filled in bulk.
    // During a run every job ticks its row: the count is made at most once a paint, as a
    // count of a long list each time would make a run quadratic in its length.
    count_timer_ = new QTimer(this);
    count_timer_->setSingleShot(true);
    count_timer_->setInterval(50);
    connect(count_timer_, &QTimer::timeout, this, &CRakudaView::UpdateCount);
    auto count = [this] {
        if (bulk_update_) return;
        if (!app_.state().Downloading) {
            // The timer is started only when it is not running, because start() would begin its 50
            // ms again: with ticks 30 ms apart the count would then wait until they stopped.
            UpdateCount();
        } else if (!count_timer_->isActive()) {
            count_timer_->start();
        }
    };
    connect(list_, &CUrlListCtrl::ItemsChanged, this, count);
    connect(list_, &CUrlListCtrl::InputRequested, this, &CRakudaView::OnInputUrl);
    connect(list_, &CUrlListCtrl::TickChanged, this, count);
    connect(list_->model(), &QAbstractItemModel::rowsInserted, this, count);
    connect(list_->model(), &QAbstractItemModel::rowsRemoved, this, count);
    // Sizes as the form gives them before the first layout.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // CaptureLayout later reads these sizes as the controls' natural ones.
        w->resize(w->sizeHint());
    }
}

// The order matters: the fields and button states are set first, then the first queued reserve set
// is loaded, and only then are the sizes captured and the controls placed. The function runs to
// its end even when the set is missing, since the close it asks for is queued.
bool CRakudaView::OnInitialUpdate() {
    AppSettings& s = app_.settings();
    list_->SetEditingEnabled(true);
    list_->SetPasteEnabled(true);
    folder_->setText(Qs(s.SaveDirectory));
    tool_tips_on_ = s.UseToolHint != 0;
    UpdateCount();
    for (CByteCountLabel* label : worker_labels_) label->SetCount("");
    total_->clear();
    hang_up_->setChecked(s.RasAutoHangUp != 0);
    EnableControls(true);
    ApplyToolTips();
    bool found = true;
    auto& queue = app_.state().PendingReserveSets;
    // The set at the front is loaded with start true, so its run follows without a click. An empty
    // queue is not an error and leaves the answer true.
    if (!queue.empty() && !LoadReserveSetIntoView(queue.front(), true)) {
        found = false;
        app_.NoteRunResult(false);
        steps_->RequestClose();
    }
    CaptureLayout();
    LayoutControls();
    // From here on resizeEvent lays the controls out again; before this captured_ would still be
    // empty.
    initialised_ = true;
    return found;
}

// Brings back the settings' value of the hang-up box as well, replacing what the user had ticked
// in the view. The save folder is left alone, unlike in OnInitialUpdate.
void CRakudaView::OnUpdate() {
    const AppSettings& s = app_.settings();
    comment_->setEnabled(s.CommentInLog != 0);
    tool_tips_on_ = s.UseToolHint != 0;
    ApplyToolTips();
    hang_up_->setChecked(s.RasAutoHangUp != 0);
}

void CRakudaView::ApplyToolTips() {
    for (int id : kTipControls) {
        FindControl<QWidget>(this, id)->setToolTip(tool_tips_on_ ? NumberedText(id) : QString());
    }
}

void CRakudaView::UpdateCount() {
    count_->setText(list_->CountText());
}

// ---------------------------------------------------------------------------------------
// Commands

WorkerEntry CRakudaView::Entry() {
    // Read when each worker starts, so that a run follows the settings of its Go; the
    // settings do not change during a run.
    return [this](CDownloadInfo* info) {
        WorkerEntryFor(app_.settings(), app_.resume_capable())(info);
    };
}

MessageHandler CRakudaView::Handler() {
    // Only the posted callback is replaced; whatever else the controller put into its handler
    // stays. The wrapper drops progress that arrives after completion and passes all other
    // messages on unchanged.
    MessageHandler handler = controller_->Handler();
    handler.posted = [this](unsigned message, CDownloadInfo* info) {
        // Progress still waiting once the run has ended (after Stop, the workers' last
        // lines) would cover the run's result and its final ticks.
        if (message == WM_DL_PROGRESS && controller_->completed()) {
            (void)info->TakeProgress();
            return;
        }
        controller_->HandleMessage(message, info);
    };
    return handler;
}

void CRakudaView::OnGo() {
    const AppSettings& s = app_.settings();
    // The settings are handed over at each Go, so changes made in the preferences since the last
    // run take effect here.
    controller_->SetSettings(s);
    // Any value other than 1 runs in the main view; both ways use the same controller.
    if (s.SmallDialog != 1) {
        controller_->Go();
        return;
    }
    // The small progress dialog is the owner window of this run.
    CSmallProgressDlg dialog(*this, *controller_, app_.state(),
                             [this](bool checked) { hang_up_->setChecked(checked); });
    // The view's top left corner is passed in screen coordinates.
    dialog.Run(window(), mapToGlobal(QPoint(0, 0)));
}

void CRakudaView::OnStop() {
    // Qt keeps override cursors on a stack, so each one set has to be matched by one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    controller_->Stop();
    QApplication::restoreOverrideCursor();
}

// Called when the rows no longer stand for the loaded reserve set. The name is cleared with the
// caption, so later steps such as OnBrowse do not take the old set for the current one.
void CRakudaView::ResetGroupCaption() {
    list_group_->setTitle(QString::fromUtf8(kViewGroupCaption));
    app_.state().CurrentReserveSet.clear();
}

// The context carries pointers to the application's own objects and a callback that captures this
// view, so it must not be kept longer than they live.
extract::ExtractContext CRakudaView::WizardContext() {
    extract::ExtractContext context;
    context.settings = &app_.settings();
    context.store = &app_.store();
    context.session = app_.session();
    context.prompter = &app_.prompter();
    context.dial_if_needed = [this] {
        DialUp& dial_up = app_.dial_up();
        platform::Error told;  // the wizard is never automatic: a message box has said why
        // The tests run from left to right and stop at the first true one. With RasAutoDial at 0
        // the answer is true without a look at the line; with it at 1 a standing connection is
        // enough, and otherwise a dial is made and its success is the answer.
        return app_.settings().RasAutoDial != 1 || dial_up.IsConnected() ||
               dial_up.DialConnection(&told);
    };
    return context;
}

void CRakudaView::OnExtract() {
    ExtractFrom("");
}

void CRakudaView::ExtractFrom(const std::string& page_url) {
    extract::ExtractContext context = WizardContext();
    context.page_url = page_url;
    CUrlInfoArray result;
    // When the wizard answers false the list, its caption and the current set's name stay as they
    // were.
    if (extract::RunExtractSheet(this, context, &result)) AppendNewEntries(result);
}

void CRakudaView::OnManualList() {
    extract::ManualList made;
    if (!extract::RunManualListDlg(this, app_.settings(), app_.prompter(), &made)) return;
    if (!made.append) {
        // The old rows go without a recount, as AppendNewEntries below counts once for both
        // changes. It is called even for an empty result, so the caption is reset in that case
        // too.
        bulk_update_ = true;
        list_->clear();
        bulk_update_ = false;
    }
    CUrlInfoArray entries;
    for (std::string& url : made.urls) entries.AddNew(1, std::move(url), "");
    AppendNewEntries(entries);
}

void CRakudaView::OnInputUrl() {
    reserve::CInputTextDlg input(this);
    input.setWindowTitle(Qs(strings::Load(kInputUrlCaption)));
    if (input.exec() != engine::msgbox::kIdOk) return;
    // The typed text goes through the same parser as the clipboard, so it may yield more than one
    // URL.
    const std::vector<std::string> urls = engine::ClipboardUrls(input.text);
    // An empty box confirmed with OK passes quietly; the message is only for text in which no URL
    // was found.
    if (urls.empty() && !input.text.empty()) {
        app_.prompter().MessageBox(strings::Load(kNotUrlText), engine::msgbox::kIconInformation);
        return;
    }
    list_->AddUrls(urls);
}

// Counts once after all rows are in, with painting held back in between. The caption is reset even
// when every entry was already in the list and no row was added.
void CRakudaView::AppendNewEntries(const CUrlInfoArray& entries) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bulk_update_ = true;
    list_->setUpdatesEnabled(false);
    list_->AppendNewRows(entries);
    list_->setUpdatesEnabled(true);
    bulk_update_ = false;
    QApplication::restoreOverrideCursor();
    UpdateCount();
    // The reset stands here, in the shared path, so both the wizard and the manual list detach the
    // rows from a loaded set.
    ResetGroupCaption();
}

// Clears more than the rows: the comment, the reserve sets still waiting in the queue, the link to
// the current set and the run's credentials go as well. The save folder and the check boxes stay.
void CRakudaView::OnClear() {
    bulk_update_ = true;
    list_->clear();
    bulk_update_ = false;
    UpdateCount();
    comment_->clear();
    app_.state().PendingReserveSets.clear();
    ResetGroupCaption();
    app_.run()->SetCredentials("", "");
}

void CRakudaView::OnBrowse() {
    std::string folder = SaveFolder();
    // The folder goes in as the starting value and comes back as the choice; on any answer but 1
    // the edit box is not touched.
    if (ChooseFolder(app_.settings().ShellAPI != 0, this, &folder,
                     app_.state().CurrentReserveSet) == 1) {
        SetSaveFolder(folder);
    }
}

void CRakudaView::OnHangUpBox() {
    controller_->HangUpBoxChanged(hang_up_->isChecked());
}

// Shows the log of the controller's workers. The pointers lead straight into the controller;
// EnableControls makes the button usable only while idle, so they are not gathered in the middle
// of a run.
void CRakudaView::OnLog() {
    std::vector<const CDownloadInfo*> workers;
    for (int i = 0; i < controller_->worker_count(); ++i)
        workers.push_back(&controller_->worker(i));
    const bool html = app_.settings().CreateHtmlLog != 0;
    LogViewOptions options;
    options.html = html;
    options.placement = window();
    options.folder = folder_->text();
    CLogViewDlg viewer(engine::dllog::JoinedSections(workers), options, this);
    viewer.exec();
}

void CRakudaView::OnHelp() {
    app_.OpenHelp(kHelpMainView);
}

void CRakudaView::OnReserveSets() {
    reserve_opener_->Open();
}

// ---------------------------------------------------------------------------------------
// Reserve sets

bool CRakudaView::LoadReserveSetIntoView(const std::string& name, bool start) {
    return reserve_->LoadReserveSetIntoView(name, start);
}

int CRakudaView::WriteBackCheckMarks(const std::string& name) {
    return reserve_->WriteBackCheckMarks(name);
}

// The ticks of a long list take a while to store: the store's part runs off the UI thread,
// so the window stays live, and the run ends when it is done.
void CRakudaView::WriteBackCheckMarksThen(const std::string& name, std::function<void(int)> done) {
    // The work is split in three: the ticks are taken from the view here on the UI thread, stored
    // on the writer thread, and finished on the UI thread again. The job is shared because the
    // thread and the queued callback both hold it, and the latter may outlast the former.
    auto job = std::make_shared<ReserveSteps::TickWriteBack>(reserve_->TakeTicks(name));
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // writer is waited for.
    if (tick_writer_.joinable()) tick_writer_.join();
    tick_writer_ = std::thread([this, job, done] {
        reserve_->StoreTicks(*job);
        // The view is the receiver, so the callback runs on the UI thread, where FinishWriteBack
        // and done may touch widgets.
        QMetaObject::invokeMethod(
            this,
            [this, job, done] {
                tick_writer_.join();
                done(reserve_->FinishWriteBack(*job));
            },
            Qt::QueuedConnection);
    });
}

// Leaves the group caption alone, unlike AppendNewEntries: the rows come from a reserve set, whose
// caption arrives through SetGroupCaption.
void CRakudaView::ReplaceItems(const CUrlInfoArray& entries) {
    bulk_update_ = true;
    list_->setUpdatesEnabled(false);
    list_->ReplaceRows(entries);
    list_->setUpdatesEnabled(true);
    bulk_update_ = false;
    UpdateCount();
    // Selecting row 0 needs a row, and a set may be empty.
    if (list_->Count() > 0) SelectOnlyItem(0);
}

void CRakudaView::SetComment(const std::string& comment) {
    comment_->setText(Qs(comment));
}

void CRakudaView::SetGroupCaption(const std::string& caption) {
    list_group_->setTitle(Qs(caption));
}

// Queued, so the code that loads a set returns before its run begins.
void CRakudaView::PostGo() {
    QMetaObject::invokeMethod(this, &CRakudaView::OnGo, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// The controller's view

int CRakudaView::ItemCount() const {
    return list_->Count();
}

std::string CRakudaView::ItemUrl(int index) const {
    return list_->Url(index);
}

bool CRakudaView::ItemChecked(int index) const {
    return list_->Checked(index);
}

void CRakudaView::SetItemChecked(int index, bool checked) {
    list_->SetChecked(index, checked);
}

void CRakudaView::SetItemsChecked(const std::vector<std::pair<int, bool>>& ticks) {
    list_->SetCheckedRows(ticks);
}

void CRakudaView::SelectOnlyItem(int index) {
    list_->SelectOnlyRow(index);
}

void CRakudaView::SetSingleSelection(bool single) {
    list_->setSelectionMode(single ? QAbstractItemView::SingleSelection
                                   : QAbstractItemView::ExtendedSelection);
}

std::string CRakudaView::SaveFolder() const {
    return Std(folder_->text());
}

void CRakudaView::SetSaveFolder(const std::string& folder) {
    folder_->setText(Qs(folder));
}

std::string CRakudaView::Comment() const {
    return Std(comment_->text());
}

bool CRakudaView::HangUpChecked() const {
    return hang_up_->isChecked();
}

bool CRakudaView::StopOnErrorChecked() const {
    return stop_on_error_->isChecked();
}

void CRakudaView::SetFrameTitle(const std::string& title) {
    painter_->SetTitle(title);
}

std::string CRakudaView::DocumentTitle() const {
    return app_.doc().Title();
}

// Despite its name this text ends in total_ (1009). The label count_ (1043) shows the list's own
// count and is filled by UpdateCount.
void CRakudaView::SetCountText(const std::string& text) {
    painter_->SetCount(text);
}

// The range is set at once, while positions wait for the painter. A negative maximum becomes 0,
// and QProgressBar shows a range of 0 to 0 as a busy indicator.
void CRakudaView::SetOverallRange(int maximum) {
    total_bar_->setRange(0, std::max(maximum, 0));
}

void CRakudaView::SetOverallPosition(int position) {
    painter_->SetOverallPosition(position);
}

void CRakudaView::SetWorkerBytes(int worker, const std::string& text) {
    painter_->SetWorkerBytes(worker, text);
}

void CRakudaView::SetWorkerPercent(int worker, int percent) {
    painter_->SetWorkerPercent(worker, percent);
}

void CRakudaView::SetStatusText(const std::string& text) {
    painter_->SetStatus(text);
}

// Each sink is the one place where a painted value reaches its widget; the setters above only hand
// their values to the painter.
void CRakudaView::CreatePainter() {
    engine::ProgressSinks sinks;
    sinks.title = [this](const std::string& t) { window()->setWindowTitle(Qs(t)); };
    sinks.count = [this](const std::string& t) { total_->setText(Qs(t)); };
    sinks.status = [this](const std::string& t) { status_->setText(Qs(t)); };
    sinks.overall_position = [this](int p) {
        // QProgressBar ignores a value outside its range instead of limiting it, so it is clamped
        // here, against the range in force at the moment of painting: with a range of 0 to 10,
        // position 12 shows as 10.
        total_bar_->setValue(std::clamp(p, total_bar_->minimum(), total_bar_->maximum()));
    };
    for (size_t w = 0; w < worker_labels_.size(); ++w) {
        // The index is captured by value, as the sinks are called long after this loop has ended.
        sinks.worker_bytes[w] = [this, w](const std::string& t) { worker_labels_[w]->SetCount(t); };
        sinks.worker_percent[w] = [this, w](int p) {
            worker_bars_[w]->setValue(std::clamp(p, 0, 100));
        };
    }
    // The painter is a child of the view, so Qt deletes it and painter_ is a plain pointer. The
    // second callback lets it ask at any time whether a run is going on.
    painter_ = new engine::ProgressPainter(this, std::move(sinks),
                                           [this] { return app_.state().Downloading; });
}

bool CRakudaView::IsMinimised() const {
    return window()->isMinimized();
}

void CRakudaView::SetUsable(int id, bool enabled, bool shown) {
    QWidget* w = FindControl<QWidget>(this, id);
    w->setEnabled(enabled);
    w->setVisible(shown);
}

void CRakudaView::ShowRunEnd() {
    // A count still waiting on the timer is covered by the one made below, so it need not fire
    // again.
    count_timer_->stop();
    painter_->PaintNow();
    UpdateCount();
}

// Sets every control's state from three things: idle or running, automatic mode, and the settings.
// In an automatic run, for example, the list's editing is off, 1040 is hidden, 1006 is visible but
// disabled, and of the run buttons only 1011 can be pressed.
void CRakudaView::EnableControls(bool idle) {
    if (idle) ShowRunEnd();  // a run's last values show at once, not a tick later
    const AppRunState& state = app_.state();
    const bool automatic = state.AutoRunMode;
    const bool normal = !automatic;
    list_->SetEditingEnabled(normal && idle);
    for (int id : {1040, 1180, 1054, 1007, 1039}) SetUsable(id, normal && idle, normal);
    SetUsable(1098, normal && idle && app_.settings().CommentInLog != 0);
    SetUsable(1006, normal && idle);
    // Not tied to idle: the box may be changed during a run, and OnHangUpBox passes the change to
    // the controller.
    SetUsable(1121, normal && state.RasAvailable);
    SetUsable(1023, normal && idle);
    SetUsable(1008, idle);
    SetUsable(1011, !idle);
    SetUsable(1019, idle);
    SetUsable(1150, idle);
    // These two stay enabled during a run and are merely hidden in automatic mode.
    for (int id : {1093, 1151}) {
        QWidget* w = FindControl<QWidget>(this, id);
        w->setVisible(normal);
        w->setEnabled(true);
    }
    update();
}

// ---------------------------------------------------------------------------------------
// Layout

void CRakudaView::CaptureLayout() {
    // The sizes must still be the natural ones from CreateControls. LayoutControls overwrites the
    // geometry, so a capture after it would take laid-out sizes for natural ones.
    auto size = [this](int id) { return SizeOf(FindControl<QWidget>(this, id)); };
    // One size for the right-hand column: the widest of its buttons.
    LayoutSize e = size(1040);
    // Only the width grows; the height stays that of 1040. Widths of 90, 120 and 80 give 120
    // before the count label is taken into account.
    for (int id : {1180, 1054}) e.w = std::max(e.w, size(id).w);
    // The count below them shares their width: wide enough for a list of a million rows.
    constexpr int kLongList = 1000000;
    // What the label's frame takes from its width, added again to the measured text below.
    const int frame = count_->width() - count_->contentsRect().width();
    e.w = std::max(e.w, count_->fontMetrics().horizontalAdvance(
                            CUrlListCtrl::CountText(kLongList, kLongList)) +
                            frame);
    captured_.E = e;
    captured_.CL = size(1138);
    // The comment box takes the column's width and keeps its own height.
    captured_.CE = {e.w, size(1098).h};
    captured_.SL = size(1139);
    captured_.SE = size(1006);
    captured_.BR = size(1007);
    captured_.HU = size(1121);
    captured_.ST = size(1023);
    LayoutSize go = size(1008);
    for (int id : {1011, 1019}) go.w = std::max(go.w, size(id).w);
    captured_.GO = go;
    LayoutSize fl = size(1140);
    for (int id : {1141, 1142}) fl.w = std::max(fl.w, size(id).w);
    captured_.FL = fl;
    captured_.PB = size(1039);
    // The run group holds the two boxes and the three progress rows.
    captured_.CG = {width() - 16, 16 + captured_.HU.h + captured_.ST.h + 2 + 3 * (fl.h + 2) + 8};
}

// Read afresh at each layout, so a changed style is followed the next time the controls are
// placed.
LayoutMetrics CRakudaView::Metrics() const {
    LayoutMetrics metrics;
    metrics.scroll_arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    metrics.edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The style's caption and frame, two pixels clear of the contents.
    constexpr int kClearance = 2;
    const QRect contents = platform::GroupBoxContents(FindControl<QGroupBox>(this, 1152));
    metrics.group_top = contents.top() + kClearance;
    metrics.group_bottom = FindControl<QGroupBox>(this, 1152)->height() - contents.bottom();
    return metrics;
}

void CRakudaView::LayoutControls() {
    // The qualified name is needed: inside the class, LayoutControls alone would mean this member.
    // The free function works out the rectangles, and this one applies them.
    const MainLayout layout = app::LayoutControls(width(), height(), captured_, Metrics());
    // Every id in the result must belong to a control made in CreateControls, as the widget found
    // is used without a check.
    for (const auto& [id, r] : layout.controls) {
        FindControl<QWidget>(this, id)->setGeometry(r.x, r.y, r.w, r.h);
    }
    // The group boxes stay behind the controls they frame.
    for (int id : {1132, 1152}) FindControl<QWidget>(this, id)->lower();
    list_->setColumnWidth(0, layout.column0);
    list_->setColumnWidth(1, layout.column1);
}

void CRakudaView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resizes that come before OnInitialUpdate has finished are skipped; it makes the first layout
    // itself, with the size the view has by then.
    if (initialised_) LayoutControls();
}

}  // namespace app
