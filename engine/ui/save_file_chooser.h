#pragma once
// The desktop's save-file chooser, behind a function type so a dialog's owner (and a test)
// can put another in its place.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace engine {

struct SaveFileRequest {
    QString title;
    QStringList filters;  // "ログファイル(*.log)" and the like, the first one chosen
    QString start;        // the path, or the file name, shown first
    QString default_suffix;
    bool confirm_overwrite = true;
};

// Answers the chosen path, which lies in an existing folder, or "" when cancelled.
using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;

QString ChooseSaveFile(QWidget* parent, const SaveFileRequest& request);

}  // namespace engine
