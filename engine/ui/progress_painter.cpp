/*
 * Collects display values and hands them to the sinks, at once outside a run and by timer during
 * one. The setters pass through Record, which stores the latest value and decides whether it needs
 * painting; PaintNow then delivers every field marked dirty.
 */
#include "engine/ui/progress_painter.h"

#include <QTimer>
#include <utility>

namespace engine {

QString ProgressBarName(const char* row_label, int worker_number) {
    QString name = QString::fromUtf8(row_label);
    // Cut after decoding, so one whole character goes and not one byte.
    name.chop(1);
    return worker_number > 0 ? name + ' ' + QString::number(worker_number) : name;
}

ProgressPainter::ProgressPainter(QObject* parent, ProgressSinks sinks,
                                 std::function<bool()> running)
    : QObject(parent),
      sinks_(std::move(sinks)),
      running_(std::move(running)),
      timer_(new QTimer(this)) {
    // Later changes do not restart a pending timer, so a steady stream of updates cannot put off
    // the paint beyond its interval.
    timer_->setSingleShot(true);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] { PaintNow(); });
}

template <class T>
void ProgressPainter::Record(Field<T>& field, const T& value) {
    const bool running = running_();
    field.latest = value;
    // During a run, a value that returns to what is shown needs no paint: with 10 shown, 11 and
    // then 10 before the tick leaves the field unmarked.
    field.dirty = !running || !field.shown || *field.shown != value;
    if (!running) {
        PaintNow();
    } else if (field.dirty && !timer_->isActive()) {
        timer_->start();
    }
}

void ProgressPainter::SetTitle(const std::string& text) {
    Record(title_, text);
}

void ProgressPainter::SetCount(const std::string& text) {
    Record(count_, text);
}

void ProgressPainter::SetOverallPosition(int position) {
    Record(overall_position_, position);
}

void ProgressPainter::SetStatus(const std::string& text) {
    Record(status_, text);
}

void ProgressPainter::SetWorkerBytes(int worker, const std::string& text) {
    // Worker numbers count from 0 here, and any outside the arrays are dropped.
    if (worker >= 0 && worker < kMaxWorkers) Record(worker_bytes_[worker], text);
}

void ProgressPainter::SetWorkerPercent(int worker, int percent) {
    if (worker >= 0 && worker < kMaxWorkers) Record(worker_percent_[worker], percent);
}

void ProgressPainter::PaintNow() {
    timer_->stop();
    auto paint = [](auto& field, const auto& sink) {
        if (!field.dirty) return;
        // A field without a sink is still marked as shown, since calling an empty std::function
        // would throw.
        if (sink) sink(field.latest);
        field.shown = field.latest;
        field.dirty = false;
    };
    paint(title_, sinks_.title);
    paint(count_, sinks_.count);
    paint(overall_position_, sinks_.overall_position);
    for (size_t w = 0; w < worker_bytes_.size(); ++w) {
        paint(worker_bytes_[w], sinks_.worker_bytes[w]);
        paint(worker_percent_[w], sinks_.worker_percent[w]);
    }
    paint(status_, sinks_.status);
}

}  // namespace engine
