/*
 * Runs a modal save dialog built from the request and returns the path, or an empty string when
 * cancelled or when the path's folder does not exist.
 */
#include "engine/ui/save_file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace engine {

QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request) {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirm_overwrite);
    const QFileInfo start(request.start);
    // "/tmp/a.log" opens /tmp with a.log filled in; a relative start contributes only its file
    // name.
    if (start.isAbsolute()) dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().first();
    return QFileInfo(path).absoluteDir().exists() ? path : QString();
}

}  // namespace engine
