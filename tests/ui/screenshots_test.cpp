// Pictures of the main window for the eye (and the README): at its default size, and
// during a run. Written to screenshots/ in the build folder.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>

#include "tests/support/peers.h"
#include "tests/ui/ui_support.h"

namespace {

using testing_support::WriteFile;

class Screenshots : public ui_test::ProgramTest {
protected:
    // Saves the frame as it is drawn now; answers the picture's size.
    QSize Save(const char* name) {
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        EXPECT_TRUE(frame().grab().save(path)) << path.toStdString();
        return QImage(path).size();
    }
};

TEST_F(Screenshots, MainWindowIdleAndDuringARun) {
    testing_support::TempDir root, save;
    testing_support::FaultPeer fault(root.path());
    for (const char* name : {"photo1.jpg", "photo2.jpg", "photo3.jpg"}) {
        WriteFile(root.path() / name, std::string(40000, 'p'));
    }
    ASSERT_TRUE(Start());
    app.settings().DLThreadNum = 3;
    // At rest: a list as a user would have it.
    Control<QLineEdit>(1006)->setText("/home/user/ダウンロード/写真/");
    Control<QLineEdit>(1098)->setText("今日の写真");
    for (int i = 1; i <= 12; ++i) {
        list().AppendRow("http://www.example.com/photo/" + std::to_string(i) + ".jpg",
                         i % 4 == 0 ? "夕焼け" : "", i % 5 != 0);
    }
    frame().show();
    QApplication::processEvents();
    EXPECT_EQ(Save("main_window.png"), frame().size());

    view().OnClear();
    Control<QLineEdit>(1006)->setText(QString::fromStdString(save.str()));
    for (const char* name : {"photo1.jpg", "photo2.jpg", "photo3.jpg"}) {
        list().AppendRow(fault.url() + "/stall=20000/" + name, "", true);
    }
    list().AppendRow(fault.url() + "/index.html", "", false);
    view().OnGo();
    QElapsedTimer timer;
    timer.start();
    // Every worker has shown its first bytes (bounded against a hang, not a speed check).
    auto shown = [&] {
        for (int id : {1128, 1134, 1136}) {
            if (Text(id).empty()) return false;
        }
        return true;
    };
    while (!shown() && timer.elapsed() < 60000) QApplication::processEvents();
    EXPECT_TRUE(shown());
    EXPECT_EQ(Save("main_window_running.png"), frame().size());
    view().OnStop();
}

}  // namespace
