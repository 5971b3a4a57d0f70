#include "extract/ui/extract_frame_page.h"

#include <QCursor>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "engine/prompter.h"
#include "extract/ui/blink_label.h"
#include "extract/ui/extract_sheet.h"
#include "extract/url_resolve.h"
#include "platform/ui/control_id.h"

using platform::Numbered;

namespace extract {

namespace {

constexpr char kFrameNote[] =
    "※フレームソース内のリンクは追いかけていないので、\n正常に抽出されない可能性があります。\n"
    "できたらフレームソースのURLを\n抽出するURLに指定してください";

// Wayland lets no client move or confine the pointer: there the grab alone must do.
bool CanWarpPointer() {
    // The prefix match also covers variants of the plugin name such as wayland-egl.
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

}  // namespace

CFramePreview::CFramePreview(QWidget* parent) : QWidget(parent) {
    Numbered(this, 1058);
    setMinimumSize(160, 120);
}

// Rebuilds the rectangles from the tree for the current size, so it can run again after each
// resize. A repaint is requested even when the layout fails.
bool CFramePreview::Layout() {
    rects_.clear();
    const bool laid_out = LayoutFrames(root_, {0, 0, width(), height(), nullptr}, rects_);
    update();
    return laid_out;
}

// Clears tree, rectangles and selection together, because the rectangles and selected_ hold
// pointers to frames. It also empties the string behind selected_url(), so a caller that still
// needs the source must copy it first.
void CFramePreview::Reset() {
    root_ = CFrameInfo();
    rects_.clear();
    selected_ = nullptr;
    selected_url_.clear();
    update();
}

// Blocks in a nested event loop, so painting and resizing go on while it waits. The mouse grab
// brings clicks here even when they fall outside the widget. A left release or hideEvent ends the
// loop; after hideEvent the previous selection still stands.
void CFramePreview::SelectFrame() {
    setCursor(Qt::CrossCursor);
    grabMouse();
    if (CanWarpPointer()) QCursor::setPos(mapToGlobal(rect().center()));
    selecting_ = true;
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    // The loop lives on this stack frame, so the pointer must be cleared before returning; a later
    // hideEvent would otherwise call quit() on a dead object.
    loop_ = nullptr;
    selecting_ = false;
    unsetCursor();
    releaseMouse();
}

void CFramePreview::mouseReleaseEvent(QMouseEvent* event) {
    if (!selecting_ || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const CRectInfo* hit = FrameAt(rects_, at.x(), at.y());
    // A click that hits no rectangle also drops an earlier selection: the source becomes empty and
    // OnChoose then offers only Back.
    selected_ = hit ? hit->frame : nullptr;
    selected_url_ = selected_ ? selected_->source_url : std::string();
    selecting_ = false;
    update();
    if (loop_) loop_->quit();
}

void CFramePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without rectangles nothing has been laid out since the last Reset. The tree itself is not
    // rebuilt, so the highlighted frame survives the resize.
    if (!rects_.empty()) Layout();
}

void CFramePreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    selecting_ = false;
    if (loop_) loop_->quit();
}

void CFramePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    for (const CRectInfo& r : rects_) {
        painter.setBrush(r.frame == selected_ ? QColor(64, 224, 128) : QColor(208, 208, 208));
        // A one-pixel pen makes drawRect cover one pixel more than the given size: left 0 and
        // right 80 give width 79, which paints columns 0 to 79.
        painter.drawRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1);
    }
}

CExtractFramePage::CExtractFramePage(CExtractSheet& sheet)
    : CExtractPage(sheet, kPageFrame, "フレーム指定"),
      owner_(sheet.prompter(),
             [this](FetchResult result, CHtmlDownInfo* job) { OnFetchDone(result, job); }) {
    preview_ = new CFramePreview(this);
    preview_->setAccessibleName(caption());  // "フレーム指定"
    choose_ = Numbered(new QPushButton(QStringLiteral("←フレームを選択してください"), this), 1059);
    source_ = Numbered(new QLabel(this), 1056);
    source_->setWordWrap(true);
    source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    busy_ = new CBlinkLabel(this);
    connect(choose_, &QPushButton::clicked, this, &CExtractFramePage::OnChoose);

    auto* layout = new QGridLayout(this);
    layout->addWidget(preview_, 0, 0, 3, 1);
    layout->addWidget(choose_, 0, 1);
    layout->addWidget(source_, 1, 1);
    layout->addWidget(new QLabel(QString::fromUtf8(kFrameNote), this), 2, 1);
    layout->addWidget(busy_, 3, 0, 1, 2);
    layout->setColumnStretch(0, 1);
}

// Returns false so that OnSetActive can pass it straight on.
bool CExtractFramePage::Decline() {
    sheet().prompter().MessageBox(kFatalAnalysisMessage, engine::msgbox::kIconWarning);
    return false;
}

bool CExtractFramePage::OnSetActive() {
    sheet().SetWizardButtons(CExtractSheet::kBack);
    choose_->setEnabled(true);
    set_next_page(kStayOnPage);
    source_->clear();
    preview_->Reset();
    const CHtmlDownInfo& first = sheet().jobs[0];
    if (!BuildFrameTree(first.analysis_level, {first.document_text(), first.document_is_utf8()},
                        first.page_url, preview_->root())) {
        return Decline();
    }
    // Only a frameset page has frames to choose (the page is passed on the way back too).
    if (preview_->root().kind != kFrameFrameset) return false;
    return preview_->Layout() || Decline();
}

void CExtractFramePage::OnChoose() {
    preview_->SelectFrame();
    const std::string& url = preview_->selected_url();
    source_->setText(QString::fromStdString(url));
    // A page from the network never leads the extraction to the user's own files.
    const bool usable = !url.empty() && !LeadsToLocalFile(sheet().jobs[0].page_url, url);
    // With the header's values this is 1 | 2 = 3 for a usable source and 1 otherwise, which leaves
    // Next disabled.
    sheet().SetWizardButtons(CExtractSheet::kBack | (usable ? CExtractSheet::kNext : 0));
}

int CExtractFramePage::OnWizardNext() {
    if (next_page() != kStayOnPage) return next_page();
    CHtmlDownInfo& first = sheet().jobs[0];
    // A copy is needed: selected_url() returns a reference to the string that Reset clears on the
    // next line.
    const std::string source = preview_->selected_url();
    preview_->Reset();
    choose_->setEnabled(false);
    sheet().SetWizardButtons(0);
    // The mode stays the one chosen on the first page for this extraction.
    first.page_url = source;
    first.StartFetch(&owner_, sheet().context().session);
    busy_->Start(0);
    return kStayOnPage;
}

void CExtractFramePage::OnFetchDone(FetchResult result, CHtmlDownInfo* job) {
    if (result == FetchResult::Stopped) return;  // Cancel stopped it: the sheet is going
    busy_->Stop();
    set_next_page(kStayOnPage);
    if (result != FetchResult::Ok) {
        sheet().SetWizardButtons(CExtractSheet::kBack);
        sheet().prompter().MessageBox(job->error_text, engine::msgbox::kIconWarning);
        return;
    }
    set_next_page(PageAfterAnalysis(job->AnalyzeHtml(sheet().prompter())));
    if (next_page() == kStayOnPage) {
        sheet().SetWizardButtons(CExtractSheet::kBack);
        sheet().prompter().MessageBox(kFatalAnalysisMessage, engine::msgbox::kIconWarning);
        return;
    }
    sheet().PressNext();
}

int CExtractFramePage::OnWizardBack() {
    preview_->Reset();
    return kPageUrl;
}

void CExtractFramePage::OnCancel() {
    sheet().jobs[0].StopFetch();
}

}  // namespace extract
