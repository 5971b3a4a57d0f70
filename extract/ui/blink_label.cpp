#include "extract/ui/blink_label.h"

#include "platform/ui/control_id.h"

namespace extract {

CBlinkLabel::CBlinkLabel(QWidget* parent) : QLabel(QString::fromUtf8(kBusyText), parent) {
    platform::Numbered(this, 1114);
    // Blinking hides the text, not the label, so the page's layout stays put.
    connect(&timer_, &QTimer::timeout, this,
            [this] { setText(text().isEmpty() ? QString::fromUtf8(kBusyText) : QString()); });
    hide();
}

void CBlinkLabel::Start(int interval_ms) {
    running_ = true;
    setText(QString::fromUtf8(kBusyText));
    show();
    if (interval_ms > 0) timer_.start(interval_ms);
}

void CBlinkLabel::Stop() {
    running_ = false;
    timer_.stop();
    hide();
}

}  // namespace extract
