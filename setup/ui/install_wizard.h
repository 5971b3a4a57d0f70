#pragma once
// The install wizard: the folder (page 100), the shortcut choices (page 107) and the copy
// (page 103). Controls carry their numbers as objectName "ctl<number>".
#include <QWizard>

#include "platform/registry.h"
#include "setup/prompter.h"
#include "setup/session.h"

namespace setup {

class InstallWizard : public QWizard {
public:
    // The wizard keeps references to everything it is given; they must outlive it.
    InstallWizard(Session& session, platform::Registry& registry, Prompter& prompter,
                  Launcher& launcher, QWidget* parent = nullptr);

    enum PageId { kFolderPage = 100, kShortcutPage = 107, kCopyPage = 103 };

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace setup
