#include "platform/ui/long_text.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace platform {

namespace {

// Runs longer than this many characters get break opportunities.
constexpr int kLongestRun = 32;
// The width a single-line field asks for, in average characters.
constexpr int kPreferredChars = 60;

const QChar kBreak(0x200B);

}  // namespace

// Whole until the layout gives it a width.
CElidedLabel::CElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), full_(text) {
    setToolTip(full_);
}

int PreferredTextWidth(const QWidget* widget, const QString& text) {
    const QFontMetrics metrics = widget->fontMetrics();
    int longest = 0;
    for (const QString& line : text.split('\n')) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    return std::min(longest + 2, kPreferredChars * metrics.averageCharWidth());
}

QSize CElidedLabel::sizeHint() const {
    return {PreferredTextWidth(this, full_) + 2 * margin(), QLabel::sizeHint().height()};
}

QSize CElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4,
            QLabel::minimumSizeHint().height()};
}

void CElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void CElidedLabel::Elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
}

QString BreakableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        out += c;
        if (run >= kLongestRun) {
            out += kBreak;
            run = 0;
        }
    }
    return out;
}

namespace {

// The frame is not known before the window is shown; leave room for a usual one.
constexpr int kFrameAllowance = 16;

int ScreenWidth(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() - kFrameAllowance : 0;
}

// Widens its window to the caption's width whenever the window is about to show.
class CaptionFitter : public QObject {
public:
    explicit CaptionFitter(QWidget* window) : QObject(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) Fit(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void Fit(QWidget* window) {
        int width = CaptionWidth(window);
        if (const int screen = ScreenWidth(window); screen > 0) width = std::min(width, screen);
        // A message box sizes itself to its layout when shown, so the width goes in there.
        auto* grid = qobject_cast<QGridLayout*>(window->layout());
        if (qobject_cast<QMessageBox*>(window) && grid) {
            if (!spacer_) {
                spacer_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
                grid->addItem(spacer_, grid->rowCount(), 0, 1, grid->columnCount());
            }
            const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
            spacer_->changeSize(width - margins, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->invalidate();
        } else {
            window->setMinimumWidth(std::max(window->minimumWidth(), width));
        }
    }

    QSpacerItem* spacer_ = nullptr;  // owned by the layout
};

}  // namespace

void KeepWithinScreen(QWidget* window) {
    if (const int width = ScreenWidth(window); width > 0) window->setMaximumWidth(width);
}

int CaptionWidth(const QWidget* window) {
    QFont bold = window->font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(window->windowTitle());
    const int bar =
        std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                 QFontMetrics(bold).height() + 8);
    // The window's icon, three buttons and the bar's two ends.
    constexpr int kTitleBarItems = 5;
    return text + kTitleBarItems * bar;
}

void FitCaptionWhenShown(QWidget* window) {
    window->installEventFilter(new CaptionFitter(window));
}

}  // namespace platform
