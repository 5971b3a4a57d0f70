#pragma once
// setup's message boxes: captioned with the product's title, owned by the current window.
#include <QString>
#include <QWidget>

#include "setup/prompter.h"

namespace setup {

class QtPrompter : public Prompter {
public:
    explicit QtPrompter(QString caption) : caption_(std::move(caption)) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    int MessageBox(const std::string& text, unsigned flags) override;

private:
    QString caption_;
    QWidget* owner_ = nullptr;
};

}  // namespace setup
