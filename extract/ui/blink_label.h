#pragma once
// The busy text of the wizard's pages (control 1114): shown while a fetch runs, blinking at
// the page's pace. UI thread.
#include <QLabel>
#include <QTimer>

namespace extract {

inline constexpr char kBusyText[] = "HTMLﾄﾞｷｭﾒﾝﾄを取得中です";

class CBlinkLabel : public QLabel {
public:
    explicit CBlinkLabel(QWidget* parent);
    // interval 0: shown without blinking.
    void Start(int interval_ms);
    void Stop();
    bool running() const { return running_; }

private:
    QTimer timer_;
    bool running_ = false;
};

}  // namespace extract
