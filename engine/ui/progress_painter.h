#pragma once
// The progress fields of a run's display (title, count, overall bar, each worker's bytes and
// bar, status) with their latest values. While a run is on, a timer paints the changed ones
// about 20 times a second, so a message handler never repaints and a burst of updates costs
// one paint; outside a run a value shows as it is set.
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/download_controller.h"

class QTimer;

namespace engine {

// The labels of the progress rows, in the main view and the small progress dialog.
inline constexpr const char* kFileRowLabel = "ﾌｧｲﾙ:";
inline constexpr const char* kTotalRowLabel = "ﾄｰﾀﾙ:";
// A bar's name for a screen reader: its row's label without the colon, and the worker's
// number (from 1) in the row of the three workers ("ﾌｧｲﾙ 2"); 0 for the total bar.
QString ProgressBarName(const char* row_label, int worker_number);

// Where each field is painted.
struct ProgressSinks {
    std::function<void(const std::string&)> title, count, status;
    std::function<void(int)> overall_position;
    std::array<std::function<void(const std::string&)>, kMaxWorkers> worker_bytes;
    std::array<std::function<void(int)>, kMaxWorkers> worker_percent;
};

class ProgressPainter : public QObject {
public:
    // running: whether a run is on (then only the timer paints).
    ProgressPainter(QObject* parent, ProgressSinks sinks, std::function<bool()> running);

    void SetTitle(const std::string& text);
    void SetCount(const std::string& text);
    void SetOverallPosition(int position);
    void SetWorkerBytes(int worker, const std::string& text);
    void SetWorkerPercent(int worker, int percent);
    void SetStatus(const std::string& text);
    // Paints what changed now: a run's last values show at once, not a tick later.
    void PaintNow();

private:
    template <class T>
    struct Field {
        T latest{};
        std::optional<T> shown;  // none before the first paint
        bool dirty = false;
    };
    template <class T>
    void Record(Field<T>& field, const T& value);

    ProgressSinks sinks_;
    std::function<bool()> running_;
    QTimer* timer_;
    Field<std::string> title_, count_, status_;
    Field<int> overall_position_;
    std::array<Field<std::string>, kMaxWorkers> worker_bytes_;
    std::array<Field<int>, kMaxWorkers> worker_percent_;
};

}  // namespace engine
