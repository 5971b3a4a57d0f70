#include "engine/ui/small_progress_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"

using platform::ButtonRow;
using platform::Numbered;

namespace engine {

namespace {

// Byte-count text and file bar of workers 0, 1, 2.
constexpr int kBytesIds[kMaxWorkers] = {1128, 1134, 1136};
constexpr int kBarIds[kMaxWorkers] = {1129, 1135, 1137};

// An empty label has almost no width; the minimum keeps the column from starting collapsed and
// widening with the first text.
QLabel* FieldText(int id, QWidget* parent) {
    auto* label = Numbered(new QLabel(parent), id);
    label->setMinimumWidth(160);
    return label;
}

}  // namespace

CSmallProgressDlg::CSmallProgressDlg(DownloadView& main_view, DownloadController& controller,
                                     const settings::AppRunState& app,
                                     std::function<void(bool)> set_main_hang_up)
    : main_(&main_view),
      controller_(controller),
      app_(app),
      set_main_hang_up_(std::move(set_main_hang_up)) {
    setObjectName(QStringLiteral("dlg149"));
    setWindowTitle(QStringLiteral("通信状況"));

    auto* group = new QGroupBox(QStringLiteral("通信状況"), this);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QString::fromUtf8(kFileRowLabel), group), 0, 0);
    for (int i = 0; i < kMaxWorkers; ++i) {
        bytes_[i] = FieldText(kBytesIds[i], group);
        bars_[i] = Numbered(new QProgressBar(group), kBarIds[i]);
        bars_[i]->setAccessibleName(ProgressBarName(kFileRowLabel, i + 1));
        grid->addWidget(bytes_[i], i, 1);
        grid->addWidget(bars_[i], i, 2);
    }
    count_ = FieldText(1009, group);
    overall_ = Numbered(new QProgressBar(group), 1004);
    overall_->setAccessibleName(ProgressBarName(kTotalRowLabel, 0));
    status_ = FieldText(1013, group);
    grid->addWidget(new QLabel(QString::fromUtf8(kTotalRowLabel), group), kMaxWorkers, 0);
    grid->addWidget(count_, kMaxWorkers, 1);
    grid->addWidget(overall_, kMaxWorkers, 2);
    grid->addWidget(new QLabel(QStringLiteral("ｽﾃｰﾀｽ:"), group), kMaxWorkers + 1, 0);
    grid->addWidget(status_, kMaxWorkers + 1, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    for (QProgressBar* bar : bars_) bar->setMinimumWidth(200);
    overall_->setMinimumWidth(200);

    stop_ = Numbered(new QPushButton(QStringLiteral("中断(&B)"), this), 1011);
    // Enter must not end the dialog while its workers run.
    stop_->setAutoDefault(false);
    hang_up_ = Numbered(new QCheckBox(QStringLiteral("実行後ﾀﾞｲｱﾙｱｯﾌﾟを切断する(&U)"), this), 1121);
    connect(stop_, &QPushButton::clicked, this, &CSmallProgressDlg::Stop);
    connect(hang_up_, &QCheckBox::clicked, this, &CSmallProgressDlg::HangUpClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(ButtonRow({hang_up_}, {stop_}));
    CreatePainter();
}

void CSmallProgressDlg::CreatePainter() {
    auto text_of = [](QLabel* label) {
        return [label](const std::string& t) { label->setText(QString::fromStdString(t)); };
    };
    ProgressSinks sinks;
    // The frame's title too: the main view paints it on its own timer.
    sinks.title = [this](const std::string& t) {
        setWindowTitle(QString::fromStdString(t));
        main_->SetFrameTitle(t);
    };
    sinks.count = text_of(count_);
    sinks.status = text_of(status_);
    sinks.overall_position = [this](int p) { overall_->setValue(p); };
    for (size_t w = 0; w < bytes_.size(); ++w) {
        sinks.worker_bytes[w] = text_of(bytes_[w]);
        sinks.worker_percent[w] = [bar = bars_[w]](int p) { bar->setValue(p); };
    }
    painter_ = new ProgressPainter(this, std::move(sinks), [this] { return app_.Downloading; });
}

CSmallProgressDlg::~CSmallProgressDlg() = default;

uint32_t CSmallProgressDlg::Run(QWidget* frame, const QPoint& position) {
    stop_->setEnabled(true);
    // Without dial-up the box is disabled but keeps the main view's state: it still makes
    // the run unattended, and the end of the run copies it back.
    hang_up_->setEnabled(app_.RasAvailable);
    hang_up_->setChecked(main_->HangUpChecked());
    for (QProgressBar* bar : bars_) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    controller_.SetView(*this);
    // Go itself may end the run before the dialog shows: that end waits as well.
    controller_.SetEndDeferred([this] {
        if (isVisible()) CloseAfterRun();
    });
    controller_.Go();
    if (controller_.AnyWorkerRunning()) {
        move(position);
        if (frame) frame->showMinimized();
        exec();
        if (frame) frame->showNormal();
    }
    // The run ends on the restored main window: its status line and title show the
    // result, and the announcement is not skipped as for a minimised window.
    controller_.SetView(*main_);
    controller_.SetEndDeferred(nullptr);
    if (!controller_.EndPending()) return 0;
    controller_.FinishRun();
    return controller_.last_result();
}

bool CSmallProgressDlg::HangUpChecked() const {
    return hang_up_->isChecked();
}

void CSmallProgressDlg::HangUpClicked(bool checked) {
    controller_.HangUpBoxChanged(checked);
}

// The run's end, which Stop reaches at once, closes the dialog.
void CSmallProgressDlg::Stop() {
    stop_->setEnabled(false);
    controller_.Stop();
}

void CSmallProgressDlg::CloseAfterRun() {
    // Values still waiting for the painter's tick are shown before the dialog goes. The box's
    // state is handed over before accept(), and so before Run reaches FinishRun.
    painter_->PaintNow();
    if (set_main_hang_up_) set_main_hang_up_(hang_up_->isChecked());
    accept();
}

void CSmallProgressDlg::reject() {
    // Escape or closing the window during a run acts as the stop button: leaving exec() alone
    // would not stop the workers.
    if (controller_.AnyWorkerRunning()) {
        Stop();
    } else {
        QDialog::reject();
    }
}

void CSmallProgressDlg::SetFrameTitle(const std::string& title) {
    painter_->SetTitle(title);
}

void CSmallProgressDlg::SetCountText(const std::string& text) {
    painter_->SetCount(text);
}

void CSmallProgressDlg::SetOverallRange(int maximum) {
    // The range bypasses the painter, which holds positions only, and takes effect at once.
    overall_->setRange(0, maximum);
}

void CSmallProgressDlg::SetOverallPosition(int position) {
    painter_->SetOverallPosition(position);
}

void CSmallProgressDlg::SetWorkerBytes(int worker, const std::string& text) {
    painter_->SetWorkerBytes(worker, text);
}

void CSmallProgressDlg::SetWorkerPercent(int worker, int percent) {
    painter_->SetWorkerPercent(worker, percent);
}

void CSmallProgressDlg::SetStatusText(const std::string& text) {
    painter_->SetStatus(text);
}

}  // namespace engine
