#pragma once
// The manual list dialog (dialog 141, "手動リスト設定"): a base URL, a file-name pattern
// with one number conversion and a range of numbers make one URL per number. A URL dropped
// from a browser is split into base URL and file name. UI thread.
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace engine {
class Prompter;
}

namespace settings {
struct AppSettings;
}

namespace extract {

class CManualListDlg : public QDialog {
public:
    // The histories of settings are updated by OK; prompter shows messages 3017 and 3018.
    CManualListDlg(settings::AppSettings& settings, engine::Prompter& prompter,
                   QWidget* parent = nullptr);

    // List button (1024): the list as text in the viewer "ファイルリスト表示".
    void ShowPreview();
    void accept() override;

    // Valid after OK.
    const std::vector<std::string>& result() const { return result_; }
    bool append() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The base URL with its trailing "/", also shown in the box.
    std::string CorrectedBase();
    int Number(const QLineEdit* edit) const;

    settings::AppSettings& settings_;
    engine::Prompter& prompter_;
    QComboBox* base_;
    QComboBox* pattern_;
    QLineEdit* start_;
    QLineEdit* end_;
    QCheckBox* append_;
    std::vector<std::string> result_;
};

struct ManualList {
    std::vector<std::string> urls;
    bool append = false;  // keep the main list's rows
};

// Runs the dialog modally over parent; true with the list unless it was cancelled.
bool RunManualListDlg(QWidget* parent, settings::AppSettings& settings, engine::Prompter& prompter,
                      ManualList* list);

}  // namespace extract
