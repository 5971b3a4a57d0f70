#pragma once
// GUI test helpers: an offscreen application, and answers for the modal windows a call
// opens while the test waits inside that call.
#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <source_location>
#include <string>

#include "tests/support/test_support.h"

namespace dialog_test {

// The process's application on the offscreen platform, made on first use unless another
// helper of the suite has made it already.
inline QApplication& App() {
    if (!QApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "rakuda_ui_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication*>(QApplication::instance());
}

// Runs act once ready() holds, checking on every turn of the event loop (no timing). A
// ready() that does not hold within the tests' hang bound fails the test at `where`.
inline void OnceTrue(std::function<bool()> ready, std::function<void()> act,
                     std::string what = "the condition given here to hold",
                     std::source_location where = std::source_location::current()) {
    auto* check = new QTimer;
    check->setInterval(0);
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kWaitBound;
    QObject::connect(check, &QTimer::timeout, [check, ready, act, what, where, deadline] {
        if (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                testing_support::FailHungWait(what, where);
            return;
        }
        check->stop();
        check->deleteLater();
        act();
    });
    check->start();
}

// Once a modal window other than the one active now is open, hands it to answer (which
// must close it).
inline void AnswerNextModal(std::function<void(QWidget*)> answer,
                            std::source_location where = std::source_location::current()) {
    QWidget* before = QApplication::activeModalWidget();
    OnceTrue(
        [before] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal && modal != before;
        },
        [answer] { answer(QApplication::activeModalWidget()); }, "a new modal window to answer",
        where);
}

// Pumps the event loop until done() holds; false when it never did within a bound far
// beyond any wait of the tests (a hang, not a speed check).
inline bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > std::chrono::milliseconds(testing_support::kWaitBound).count())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The widget that a drag over control reaches: its edit field when it has one.
inline QWidget* DropTargetOf(QWidget* control) {
    auto* field = control->findChild<QLineEdit*>();
    return field ? field : control;
}

// Drags data from outside onto target and drops it there, as a browser would; answers
// whether the drop was accepted.
inline bool Drop(QWidget* target, const QMimeData& data) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

}  // namespace dialog_test
