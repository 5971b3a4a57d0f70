#pragma once
// The log viewer (dialog 133): a run's log or a file list, shown over a window and saved on
// request exactly as given.
#include <QDialog>
#include <QPointer>
#include <string>

#include "engine/ui/save_file_chooser.h"

class QPlainTextEdit;
class QPushButton;

namespace engine {

struct LogViewOptions {
    QString caption = QStringLiteral("ログ表示");
    bool html = false;             // the flavour of the text, for the save chooser's filters
    bool show_save = true;         // "ログ保存(&S)..."
    QString folder;                // where the save chooser opens: the run's save folder
    QWidget* placement = nullptr;  // the window to cover; the parent when null
};

class CLogViewDlg : public QDialog {
public:
    CLogViewDlg(const std::string& text, const LogViewOptions& options, QWidget* parent = nullptr);

    // The viewer save asks for the path through this.
    SaveFileChooser chooser = ChooseSaveFile;

    // "ログ保存(&S)...": asks for a path and writes the text there in one piece.
    void Save();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CoverPlacementWindow();
    void LayoutControls(int width, int height);

    std::string text_;  // the bytes a save writes
    bool html_;
    QString folder_;
    QPointer<QWidget> placement_;
    bool placed_ = false;
    QPlainTextEdit* edit_;
    QPushButton* save_;
    QPushButton* close_;
};

}  // namespace engine
