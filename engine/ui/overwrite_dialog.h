#pragma once
// The overwrite confirmation (dialog 147): what to do with an existing local file.
#include <QDialog>

#include "engine/ui/save_file_chooser.h"

namespace engine {

class COverwriteDlg : public QDialog {
public:
    COverwriteDlg(const QString& url, const QString& path, QWidget* parent = nullptr);

    // exec() answers kOverwriteYes (also after another path was chosen), kOverwriteAll or
    // kOverwriteSkip; a cancelled chooser leaves the question open.
    QString path() const { return path_; }

    // Asks for another path on "いいえ(&N)".
    SaveFileChooser chooser = ChooseSaveFile;

    void reject() override;  // the cancel key skips

private:
    void ChooseOtherPath();

    QString path_;
};

}  // namespace engine
