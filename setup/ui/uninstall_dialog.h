#pragma once
// Dialog 101 of the uninstall worker: "削除しています..." while the removal runs, then the
// result and an enabled "終了".
#include <QDialog>

#include "platform/registry.h"
#include "setup/prompter.h"
#include "setup/session.h"

class QLabel;
class QPushButton;

namespace setup {

class UninstallDialog : public QDialog {
public:
    UninstallDialog(const Session& session, platform::Registry& registry, Prompter& prompter,
                    QWidget* parent = nullptr);
    bool removed() const { return removed_; }

private:
    void RunRemoval();

    const Session& session_;
    platform::Registry& registry_;
    Prompter& prompter_;
    QLabel* status_;
    QPushButton* close_;
    bool removed_ = false;
};

}  // namespace setup
