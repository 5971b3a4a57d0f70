// What a user meets first in every dialog: a message opens in front of the window that
// asked for it, Return presses the highlighted default button and Escape cancels.
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "app/ui/qt_prompter.h"
#include "engine/session.h"
#include "extract/ui/extract_page.h"
#include "extract/ui/extract_sheet.h"
#include "extract/ui/manual_list_dlg.h"
#include "extract/wizard_rules.h"
#include "platform/registry.h"
#include "platform/ui/message_box.h"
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

}  // namespace
