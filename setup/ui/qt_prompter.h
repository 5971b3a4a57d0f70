#pragma once
// setup's message boxes: the shared message box, captioned with the product's title and
// owned by the current window.
#include <QString>
#include <QWidget>
#include <string>
#include <utility>

#include "platform/ui/message_box.h"
#include "setup/prompter.h"

namespace setup {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QString caption) : caption_(std::move(caption)) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    int MessageBox(const std::string& text, unsigned flags) override {
        return platform::ShowMessageBox(owner_, caption_, QString::fromStdString(text), flags);
    }

private:
    QString caption_;
    QWidget* owner_ = nullptr;
};

}  // namespace setup
