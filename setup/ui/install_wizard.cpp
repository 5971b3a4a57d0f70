/*
 * Walks the user from choosing a folder, through optional shortcut choices, to the copy itself,
 * with the pages sharing one Session by reference. The folder page writes the checked folder into
 * the session, and the copy page reads it together with the two check boxes of the shortcut page.
 * The nextId overrides set the path: 100, 107, 103, or straight from 100 to 103 when script.tsr is
 * set. The copy runs on the event loop as a chain of single-shot timers, and pressing Finish
 * afterwards launches the program.
 */
#include "setup/ui/install_wizard.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/control_id.h"
#include "setup/files.h"
#include "setup/install_steps.h"
#include "setup/native_messaging.h"
#include "setup/shortcuts.h"
#include "setup/system_links.h"
#include "setup/texts.h"

using platform::Numbered;

namespace setup {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Page 100: where to install.
class FolderPage : public QWizardPage {
public:
    FolderPage(Session& session, Prompter& prompter) : session_(session), prompter_(prompter) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Numbered(new QLabel(Q(session.script.title + text::k1000Suffix)), 1000));
        auto* row = new QHBoxLayout;
        folder_ = Numbered(new QLineEdit, 1001);
        // The limit also holds for setText, so a longer path from the session or the folder dialog
        // is cut to 259 characters.
        folder_->setMaxLength(259);
        auto* browse = Numbered(new QPushButton(text::k1002), 1002);
        row->addWidget(folder_);
        row->addWidget(browse);
        layout->addLayout(row);
        layout->addStretch();
        auto* note = new QLabel(QString(text::kNoteHead) + text::kNote);
        note->setWordWrap(true);
        layout->addWidget(note);
        connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    }
    void initializePage() override { folder_->setText(Q(session_.install_folder)); }
    // QWizard calls this on Next. An empty answer from CheckInstallFolder keeps the page open and
    // the session unchanged; otherwise the returned string is stored, not the typed one, so the
    // copy works with the checked form.
    bool validatePage() override {
        const std::string folder = CheckInstallFolder(folder_->text().toStdString(), prompter_);
        if (folder.empty()) return false;
        session_.install_folder = folder;
        return true;
    }
    int nextId() const override {
        return session_.script.tsr ? InstallWizard::kCopyPage : InstallWizard::kShortcutPage;
    }

private:
    void Browse() {
        // The dialog answers an empty string when it is cancelled, and the typed folder then
        // stays.
        const QString chosen = QFileDialog::getExistingDirectory(this, {}, folder_->text());
        if (!chosen.isEmpty()) folder_->setText(chosen);
    }
    Session& session_;
    Prompter& prompter_;
    QLineEdit* folder_;
};

// Page 107: the Start-menu entries and the desktop shortcut.
class ShortcutPage : public QWizardPage {
public:
    ShortcutPage() {
        auto* layout = new QVBoxLayout(this);
        programs_ = Numbered(new QCheckBox(text::k1006), 1006);
        programs_->setChecked(true);
        desktop_ = Numbered(new QCheckBox(text::k1005), 1005);
        layout->addWidget(programs_);
        layout->addWidget(desktop_);
        layout->addStretch();
    }
    int nextId() const override { return InstallWizard::kCopyPage; }
    // CopyPage reads both answers directly in its last step, long after this page was left, so the
    // page has to live as long as the wizard.
    bool programs() const { return programs_->isChecked(); }
    bool desktop() const { return desktop_->isChecked(); }

private:
    QCheckBox* programs_;
    QCheckBox* desktop_;
};

// Page 103: the copy as a chain of steps, each queued by the one before, so the window
// repaints between them.
class CopyPage : public QWizardPage {
public:
    CopyPage(Session& session, platform::Registry& registry, Prompter& prompter, Launcher& launcher,
             const ShortcutPage& shortcuts)
        : session_(session),
          registry_(registry),
          prompter_(prompter),
          launcher_(launcher),
          shortcuts_(shortcuts) {
        auto* layout = new QVBoxLayout(this);
        status_ = Numbered(new QLabel(text::k1008Copying), 1008);
        progress_ = Numbered(new QProgressBar, 1003);
        hint_ = Numbered(new QLabel, 1012);
        hint_->setWordWrap(true);
        hint_->hide();
        layout->addWidget(status_);
        layout->addWidget(progress_);
        layout->addWidget(hint_);
        layout->addStretch();
    }
    // Cancel is disabled before the first step is queued, so the copy cannot be abandoned halfway.
    // The 300 ms let the page appear first, and with this as the context the timer is dropped if
    // the page is destroyed.
    void initializePage() override {
        wizard()->button(QWizard::CancelButton)->setEnabled(false);
        QTimer::singleShot(300, this, [this] { RunStep(0); });
    }
    // -1 makes this the final page, so QWizard offers Finish instead of Next.
    int nextId() const override { return -1; }
    // Keeps Finish disabled until the chain of steps has ended.
    bool isComplete() const override { return done_; }
    // Runs when Finish is pressed, which isComplete() permits only after the copy. It always
    // answers true, so the launches have no say in whether the wizard closes.
    bool validatePage() override {
        launcher_.Start(session_.MainProgram(), {}, session_.install_folder);
        if (!session_.script.open.empty())
            launcher_.Open(session_.script.open, session_.install_folder);
        return true;
    }

private:
    // With InstallCount() at 5 this is 8: step 0 creates the folder, steps 1 to 7 call CopyEntry
    // with -1 to 5, and step 8 makes the shortcuts and registers. CopyEntry therefore also
    // receives the two values just outside 0 to 4.
    int LastStep() const { return session_.InstallCount() + 3; }

    void RunStep(int step) {
        if (step == 0) {
            progress_->setRange(0, LastStep());
            CreatePath(session_.install_folder, session_.install_folder, prompter_);
        } else if (step < LastStep()) {
            CopyEntry(session_, step - 2, prompter_);
        } else {
            CreateChosenShortcuts();
            InstallNativeMessaging(session_, prompter_);
            // A failed registration is only reported: the files and shortcuts stay and the chain
            // still reaches Finish().
            if (!Register(session_, registry_)) {
                prompter_.MessageBox(text::kRegisterFailed, msgbox::kIconError);
            }
        }
        // With a range of 0 to 8, step 7 already fills the bar. Step 8 would set 9, which
        // QProgressBar ignores as out of range, and Finish() then hides the bar.
        progress_->setValue(step + 1);
        if (step < LastStep())
            QTimer::singleShot(0, this, [this, step] { RunStep(step + 1); });
        else
            Finish();
    }
    // Installed for every user, the menu entry is the system's instead of root's own.
    void CreateChosenShortcuts() {
        // The tsr test is needed because page 107 was skipped in that case, while its programs box
        // is checked from the start and would count as a yes.
        const bool menu = !session_.script.tsr && shortcuts_.programs();
        if (session_.system_wide) CreateSystemEntries(session_, menu, prompter_);
        if (session_.script.tsr) {
            CreateShortcuts(session_, ShortcutKind::Startup);
            return;
        }
        // A system-wide menu entry was already handed to CreateSystemEntries above, so making one
        // here too would double it. The desktop shortcut does not depend on system_wide.
        if (menu && !session_.system_wide) CreateShortcuts(session_, ShortcutKind::Programs);
        if (shortcuts_.desktop()) CreateShortcuts(session_, ShortcutKind::Desktop);
    }
    void Finish() {
        progress_->hide();
        status_->setText(text::k1008Done);
        // The folder is known only now: page 100 may have changed it.
        hint_->setText(Q(text::k1012Head + session_.install_folder + session_.setup_name + " /r" +
                         text::k1012Tail));
        hint_->show();
        wizard()->button(QWizard::CancelButton)->hide();
        // Must be set before the signal: QWizard asks isComplete() again when completeChanged
        // arrives, and would otherwise leave Finish disabled.
        done_ = true;
        emit completeChanged();
    }

    Session& session_;
    platform::Registry& registry_;
    Prompter& prompter_;
    Launcher& launcher_;
    const ShortcutPage& shortcuts_;
    QLabel* status_;
    QProgressBar* progress_;
    QLabel* hint_;
    bool done_ = false;
};

}  // namespace

InstallWizard::InstallWizard(Session& session, platform::Registry& registry, Prompter& prompter,
                             Launcher& launcher, QWidget* parent)
    : QWizard(parent) {
    setWindowTitle(Q(session.script.title + text::kCaptionSuffix));
    setWizardStyle(QWizard::ClassicStyle);
    // The wizard only goes forward: no page offers Back.
    setButtonLayout(
        {QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton});
    setButtonText(QWizard::NextButton, text::kNext);
    setButtonText(QWizard::FinishButton, text::kFinish);
    setButtonText(QWizard::CancelButton, text::kCancel);
    // Created ahead of the others because CopyPage takes a reference to it; setPage then gives the
    // wizard ownership of all three pages.
    auto* shortcuts = new ShortcutPage;
    setPage(kFolderPage, new FolderPage(session, prompter));
    setPage(kShortcutPage, shortcuts);
    setPage(kCopyPage, new CopyPage(session, registry, prompter, launcher, *shortcuts));
    // By number the pages would run 100, 103, 107, with the copy before the shortcut choices; the
    // nextId overrides give the real order from this start.
    setStartId(kFolderPage);
    resize(520, 300);
}

// Escape is キャンセル's key: while the copy runs (キャンセル grayed) or after it (gone) it
// must not close the wizard, which would cut the copy short or skip starting the program.
void InstallWizard::keyPressEvent(QKeyEvent* event) {
    // On pages 100 and 107 the button is enabled and visible, so Escape goes on to QWizard and
    // cancels as usual. The copy page disables it on entry, and nothing here enables it again.
    const QAbstractButton* cancel = button(QWizard::CancelButton);
    if (event->matches(QKeySequence::Cancel) && (!cancel->isEnabled() || cancel->isHidden())) {
        event->accept();
        return;
    }
    QWizard::keyPressEvent(event);
}

}  // namespace setup
