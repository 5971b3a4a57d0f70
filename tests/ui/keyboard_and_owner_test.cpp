// What a user meets first in every dialog: a message opens in front of the window that
// asked for it, Return presses the highlighted default button and Escape cancels.
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "app/preferences.h"
#include "app/ui/about_dlg.h"
#include "app/ui/pref_sheet.h"
#include "app/ui/qt_prompter.h"
#include "engine/session.h"
#include "engine/ui/countdown_dialog.h"
#include "engine/ui/log_viewer.h"
#include "engine/ui/overwrite_dialog.h"
#include "engine/ui/password_dialog.h"
#include "extract/ui/extract_page.h"
#include "extract/ui/extract_sheet.h"
#include "extract/ui/manual_list_dlg.h"
#include "extract/wizard_rules.h"
#include "platform/registry.h"
#include "platform/ui/message_box.h"
#include "reserve/ui/folder_dialog.h"
#include "reserve/ui/input_text_dialog.h"
#include "reserve/ui/new_list_dlg.h"
#include "reserve/ui/reserve_list_dlg.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "strings/string_table.h"
#include "tests/support/peers.h"
#include "tests/ui/ui_support.h"

using extract::CExtractSheet;
using platform::FindControl;

namespace {

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_window.show();
        prompter.SetParent(&main_window);  // as the program does once its window is up
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        ASSERT_TRUE(store) << error.detail;
        session = engine::inet::OpenCurlSession(engine::inet::AgentString(), {}, nullptr, &error);
        ASSERT_TRUE(session) << error.detail;
        context.settings = &settings;
        context.store = store.get();
        context.session = session.get();
        context.prompter = &prompter;
    }

    // Opens dialog modally, has ask() make it ask something and answers the box, which must
    // be the active modal window, owned by the dialog; closes the dialog. The box's text.
    std::string BoxAskedBy(QDialog& dialog, const std::function<void()>& ask) {
        dialog.open();
        std::string shown;
        QWidget* owner = nullptr;
        dialog_test::AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            shown = box->text().toStdString();
            owner = box->parentWidget();
            box->done(QMessageBox::Ok);
        });
        ask();
        EXPECT_TRUE(dialog_test::PumpUntil([&] { return !shown.empty(); }));
        EXPECT_EQ(owner, &dialog) << shown;
        dialog.reject();
        return shown;
    }

    testing_support::TempHome home;
    QApplication& qt_app = ui_test::App();  // before any widget
    QMainWindow main_window;
    app::QtPrompter prompter;
    std::unique_ptr<platform::Registry> store;
    std::unique_ptr<engine::inet::Session> session;
    settings::AppSettings settings;
    extract::ExtractContext context;
};

TEST_F(OwnerTest, WizardFetchFailureIsOwnedByTheWizard) {
    testing_support::TempDir root;
    testing_support::NginxPeer web(root.path());
    CExtractSheet sheet(context, &main_window);
    FindControl<QComboBox>(sheet.Page(extract::kPageUrl), 1044)
        ->setCurrentText(QString::fromStdString(web.http_url() + "/missing.html"));
    const std::string shown = BoxAskedBy(
        sheet, [&] { FindControl<QPushButton>(&sheet, CExtractSheet::kNextId)->click(); });
    EXPECT_NE(shown.find("見つかりません"), std::string::npos) << shown;  // the 404
}

TEST_F(OwnerTest, SerialPatternMessageIsOwnedByDialog141) {
    extract::CManualListDlg dialog(settings, prompter, &main_window);
    FindControl<QComboBox>(&dialog, 1001)->setCurrentText(QStringLiteral("plain.jpg"));
    const std::string shown =
        BoxAskedBy(dialog, [&] { FindControl<QPushButton>(&dialog, 1)->click(); });
    EXPECT_EQ(shown, strings::Load(3017));
}

TEST_F(OwnerTest, PreferencesMessageIsOwnedByTheSheet) {
    app::CPrefSheet sheet(settings, app::CopyIn(settings, true, true), {}, prompter, &main_window);
    FindControl<QLineEdit>(&sheet, 1001)->setText(QStringLiteral("plain.jpg"));
    const std::string shown =
        BoxAskedBy(sheet, [&] { FindControl<QPushButton>(&sheet, 1024)->click(); });
    EXPECT_EQ(shown, strings::Load(3017));
}

TEST_F(OwnerTest, ReserveListMessageIsOwnedByTheDialog) {
    settings::AppRunState state;
    reserve::ReserveListContext list_context;
    list_context.settings = &settings;
    list_context.state = &state;
    list_context.store = store.get();
    list_context.prompter = &prompter;
    list_context.choose_file = [&](QWidget*, bool) { return (home.data() / "none.rsf").string(); };
    reserve::CReserveListDlg dialog(list_context, reserve::CReserveSet{}, &main_window);
    const std::string shown =
        BoxAskedBy(dialog, [&] { FindControl<QPushButton>(&dialog, 1187)->click(); });
    EXPECT_NE(shown, "");
}

// A box asked for over the main window while a dialog is up is that dialog's: this is what
// every other window's message gets, through the prompter or directly.
TEST_F(OwnerTest, BoxForTheMainWindowGoesToTheOpenDialog) {
    QDialog dialog(&main_window);
    const std::string shown = BoxAskedBy(dialog, [&] {
        platform::ShowMessageBox(&main_window, QStringLiteral("t"), QStringLiteral("direct"), 0);
    });
    EXPECT_EQ(shown, "direct");
    // With no dialog open the box is the asker's.
    QWidget* owner = nullptr;
    dialog_test::AnswerNextModal([&](QWidget* modal) {
        owner = modal->parentWidget();
        qobject_cast<QDialog*>(modal)->done(QMessageBox::Ok);
    });
    prompter.MessageBox("main", 0);
    EXPECT_EQ(owner, &main_window);
}

// Presses key where the keyboard is now in the shown dialog (the dialog when nothing has the
// focus).
void PressKey(QDialog& dialog, Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && dialog.isAncestorOf(focused) ? focused : &dialog, key);
}

// A dialog as the program opens it, and the number of its highlighted default button.
struct KeyCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> open;
    int default_button;
};

class KeysTest : public ::testing::Test {
protected:
    KeysTest() {
        platform::Error error;
        store = platform::Registry::OpenDefault(&error);
        context.settings = &settings;
        context.state = &state;
        context.store = store.get();
        context.prompter = &prompter;
        context.choose_folder = [](QWidget*, std::string*, const std::string&) { return 2; };
        context.choose_file = [](QWidget*, bool) { return std::string(); };
    }

    std::vector<KeyCase> Cases() {
        using std::make_unique;
        return {
            {"manual list 141",
             [this] { return make_unique<extract::CManualListDlg>(settings, prompter); }, 1},
            {"overwrite 147",
             [] { return make_unique<engine::COverwriteDlg>("http://h/a", "/tmp/a"); }, 6},
            {"password 148", [] { return make_unique<engine::CPasswordDlg>("realm"); }, 1},
            {"countdown 153",
             [] {
                 return make_unique<engine::CCountdownDlg>(engine::kCountdownYesNoCancel,
                                                           "question", 60);
             },
             engine::msgbox::kIdYes},
            {"log viewer 133",
             [] { return make_unique<engine::CLogViewDlg>("", engine::LogViewOptions{}); }, 2},
            {"about 100",
             [] {
                 auto about = make_unique<app::CAboutDlg>(nullptr);
                 about->open_url = [](const QUrl&) {};
                 return about;
             },
             1},
            {"preferences",
             [this] {
                 return make_unique<app::CPrefSheet>(settings, app::CopyIn(settings, true, true),
                                                     std::vector<std::string>{}, prompter, nullptr);
             },
             1},
            {"reserve list 150",
             [this] {
                 return make_unique<reserve::CReserveListDlg>(context, reserve::CReserveSet{});
             },
             2},
            {"new list", [] { return make_unique<reserve::CNewListDlg>(); }, 1},
            {"text input 152", [] { return make_unique<reserve::CInputTextDlg>(); }, 1},
            {"folder", [] { return make_unique<reserve::CFolderDlg>("/", "新しいフォルダ"); }, 1},
        };
    }

    testing_support::TempHome home;
    QApplication& qt_app = ui_test::App();
    std::unique_ptr<platform::Registry> store;
    settings::AppSettings settings;
    settings::AppRunState state;
    ui_test::TestPrompter prompter;
    reserve::ReserveListContext context;
};

// The result a dialog of c ends with after key, or after a click on its キャンセル (number 2;
// Escape alone when there is none); -1 while it is still open.
int EndedBy(const KeyCase& c, std::optional<Qt::Key> key) {
    std::unique_ptr<QDialog> dialog = c.open();
    dialog->show();
    QApplication::processEvents();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    auto* cancel = FindControl<QPushButton>(dialog.get(), 2);
    if (key || !cancel)
        PressKey(*dialog, key.value_or(Qt::Key_Escape));
    else
        cancel->click();
    return finished.count() == 1 ? finished.at(0).at(0).toInt() : -1;
}

// Return presses the highlighted default button wherever the dialog put the keyboard, and
// Escape ends the dialog as キャンセル does.
TEST_F(KeysTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
    for (const KeyCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.open();
        auto* button = FindControl<QPushButton>(dialog.get(), c.default_button);
        ASSERT_TRUE(button);
        dialog->show();
        QApplication::processEvents();
        EXPECT_TRUE(button->isDefault());
        QSignalSpy pressed(button, &QPushButton::clicked);
        PressKey(*dialog, Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1);
        dialog->hide();

        const int cancelled = EndedBy(c, std::nullopt);
        EXPECT_NE(cancelled, -1);
        EXPECT_EQ(EndedBy(c, Qt::Key_Escape), cancelled);
    }
}

}  // namespace
