#pragma once
// The frame page (dialog 143): the frameset of job 1's page drawn as nested rectangles, a
// click on the frame whose source is to be analysed, then that source fetched and analysed
// with job 1 as the first page does. UI thread.
#include <QWidget>
#include <string>
#include <vector>

#include "extract/frame_tree.h"
#include "extract/ui/extract_page.h"
#include "extract/ui/qt_fetch_owner.h"

class QEventLoop;
class QLabel;
class QPushButton;

namespace extract {

class CBlinkLabel;

// The preview (item 1058): every frameset divides its area into equal parts.
class CFramePreview : public QWidget {
public:
    explicit CFramePreview(QWidget* parent);

    CFrameInfo& root() { return root_; }
    // The rectangles for the client area; false (after message 3016 through the caller)
    // when a part of a frameset is neither a frame nor a frameset.
    bool Layout();
    void Reset();
    // Lets the user click a frame: afterwards selected_url() is the frame's source, empty
    // when the click hit no frame. Returns once the click came (or the window went).
    void SelectFrame();
    const std::string& selected_url() const { return selected_url_; }
    bool selecting() const { return selecting_; }
    const std::vector<CRectInfo>& rects() const { return rects_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The rectangles follow the client area.
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A page or window that goes away ends a selection still waiting for its click.
    void hideEvent(QHideEvent* event) override;

private:
    CFrameInfo root_;
    std::vector<CRectInfo> rects_;
    std::string selected_url_;
    const CFrameInfo* selected_ = nullptr;  // the selected rectangle's frame
    bool selecting_ = false;
    QEventLoop* loop_ = nullptr;  // SelectFrame's, while it runs
};

class CExtractFramePage : public CExtractPage {
public:
    explicit CExtractFramePage(CExtractSheet& sheet);

    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnCancel() override;

    CFramePreview& preview() { return *preview_; }

private:
    void OnChoose();
    void OnFetchDone(FetchResult result, CHtmlDownInfo* job);
    bool Decline();

    QtFetchOwner owner_;
    CFramePreview* preview_;
    QPushButton* choose_;
    QLabel* source_;
    CBlinkLabel* busy_;
};

}  // namespace extract
