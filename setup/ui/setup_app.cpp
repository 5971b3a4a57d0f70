/*
 * Runs setup from the parsed command line to the exit code. The registry is opened before the
 * session is built, because the normal start-up looks there for an earlier installation. RunMode
 * then hands both to the wizard, the removal request or the removal worker. The exit code is 0
 * when the chosen mode succeeded and 1 otherwise.
 */
#include "setup/ui/setup_app.h"

#include <QApplication>

#include "platform/ui/qt_translation.h"
#include "setup/texts.h"
#include "setup/ui/install_wizard.h"
#include "setup/ui/qt_prompter.h"
#include "setup/ui/uninstall_dialog.h"
#include "setup/uninstall.h"

namespace setup {

namespace {

// Used before a session exists, so the caption is a fixed "setup" instead of the product's title.
int Fail(const std::string& message) {
    QtPrompter(QStringLiteral("setup")).MessageBox(message, msgbox::kIconError);
    return 1;
}

int RunMode(const CommandLine& command, Session& session, platform::Registry& registry) {
    // Prompter and launcher are declared before the windows that keep references to them, so they
    // are destroyed after them.
    QtPrompter prompter(QString::fromStdString(session.script.title));
    Launcher launcher;
    switch (command.mode) {
        case CommandLine::Mode::Install: {
            InstallWizard wizard(session, registry, prompter, launcher);
            prompter.SetOwner(&wizard);
            return wizard.exec() == QDialog::Accepted ? 0 : 1;
        }
        case CommandLine::Mode::Request:
            return RequestRemoval(session, prompter, launcher) ? 0 : 1;
        case CommandLine::Mode::Worker: {
            UninstallDialog dialog(session, registry, prompter);
            prompter.SetOwner(&dialog);
            dialog.exec();
            // Waits until the dialog has closed. The worker runs from a copy of its own, distinct
            // from the installed setup named on the command line.
            DeleteOwnCopy(OwnPath());
            return dialog.removed() ? 0 : 1;
        }
    }
    return 1;
}

}  // namespace

int RunSetup(const std::vector<std::string>& args) {
    platform::LoadQtTranslation();
    const CommandLine command = ParseCommandLine(args);
    platform::Error error;
    std::unique_ptr<platform::Registry> registry = platform::Registry::OpenDefault(&error);
    if (!registry) return Fail(error.detail);
    // The worker's own path would lead to its copy, so it takes the installed path from the
    // command line; the other modes start from where they run.
    std::optional<Session> session = command.mode == CommandLine::Mode::Worker
                                         ? StartUpWorker(command.installed_setup)
                                         : StartUp(OwnPath(), *registry);
    if (!session) return Fail(text::kBrokenScript);
    return RunMode(command, *session, *registry);
}

}  // namespace setup
