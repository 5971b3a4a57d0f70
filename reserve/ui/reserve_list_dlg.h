#pragma once
// The reserve list dialog (dialog 150, or 155 for the big layout, "予約リストの設定"): every
// stored set with its date and its place in the run queue, the contents of the selected one,
// the commands that make, edit, rename, delete, reorder, import and export sets, and the run
// of the marked sets. Modal; UI thread only.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/prompter.h"
#include "extract/ui/extract_sheet.h"
#include "reserve/reserve_list.h"
#include "reserve/reserve_set.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace engine {
class CUrlListCtrl;
}

namespace platform {
class Registry;
}

namespace settings {
struct AppRunState;
struct AppSettings;
}  // namespace settings

namespace reserve {

// What the dialog takes from the program; everything must outlive the dialog.
struct ReserveListContext {
    settings::AppSettings* settings = nullptr;
    settings::AppRunState* state = nullptr;  // the run queue, Downloading, the current set
    platform::Registry* store = nullptr;
    engine::Prompter* prompter = nullptr;
    extract::ExtractContext extract;  // the wizard of a new set
    std::function<void()> open_help;  // the reserve-set help topic
    // The folder choice (as ChooseFolder: 1, or 2 when cancelled); empty: ChooseFolder with
    // the ShellAPI setting.
    std::function<int(QWidget* owner, std::string* folder, const std::string& new_folder_name)>
        choose_folder;
    // The .rsf file to read (save false) or write; "" when cancelled. Empty: the desktop's
    // file dialog.
    std::function<std::string(QWidget* owner, bool save)> choose_file;
    int change_check_ms = 10000;  // timer 691: how often the store is asked for changes
};

class CReserveListDlg : public QDialog {
public:
    static constexpr int kRunResult = 1;  // exec() after the run command; 2 after close
    static constexpr int kChangeTimer = 691;

    // current: the main view's folder, comment and list, for "現状を追加".
    CReserveListDlg(ReserveListContext context, const CReserveSet& current,
                    QWidget* parent = nullptr);
    ~CReserveListDlg() override;

    // The names of the marked sets in list order, after the run command.
    const std::vector<std::string>& marked_names() const { return marked_names_; }
    CReserveList& list() { return list_; }
    QTreeWidget& set_list() { return *sets_; }
    engine::CUrlListCtrl& url_list() { return *urls_; }
    bool editing() const { return editing_; }

    // The word of the download controller that a run ended (WM_USER+6): handled once the
    // messages already waiting are. changed: the end of the run changed the stored list.
    void PostRunEnded(bool changed, int identifier);

    // The commands.
    void OnNewSet();
    void OnAddCurrent();
    void OnDelete();
    void OnEdit();
    void OnUpdate();
    void OnCancelEdit();
    void OnBrowse();
    void OnRename();
    void OnUp();
    void OnDown();
    void OnRun();
    void OnImport();
    void OnExport();
    // The set list's context menu (menu 129): on_row enables its three commands.
    std::unique_ptr<QMenu> BuildSetMenu(bool on_row);
    // Timer 691.
    void CheckChangedElsewhere();

    // Close (2): asks about unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class NameDelegate;
    friend class NameDelegate;
    class Busy;
    friend class Busy;

    void CreateControls();
    QPushButton* AddButton(int id, const char* text);
    QLineEdit* AddEdit(int id);
    void SetColumnWidths();
    // The width a cell of the set list needs for the widest of texts (with a check box).
    int CellWidth(const QStringList& texts, bool check) const;
    // The set list's scroll bar and frame.
    int SetListChrome() const;
    void FitSetListColumns();
    void ConnectCommands();

    // The list, the rows and the contents.
    bool LoadList();
    void FillSetList();
    void ShowContents(bool force = false);
    void UpdateCount();
    void FillUrlList(const engine::CUrlInfoArray& entries);
    void ReadUrlList(engine::CUrlInfoArray* entries) const;
    void AppendNewUrls(const engine::CUrlInfoArray& entries);
    // The names of the marked rows, top to bottom.
    std::vector<std::string> MarkedNames() const;
    CReserveSet* SetOfRow(const QTreeWidgetItem* item);
    QTreeWidgetItem* FirstSelectedRow() const;
    void SelectRowNamed(const std::string& name);
    void RefillAndSelect(const std::string& name);
    void UpdateButtons();
    void SetEditing(bool on);
    void MoveRow(int step);
    void EndRename(QTreeWidgetItem* item, const std::string& text);

    // The steps of the new-set and add-current commands.
    bool AskText(const char* caption, std::string* text);
    bool AskComment(std::string* comment);
    bool BuildNewList();
    bool ReadClipboard(engine::CUrlInfoArray* entries);

    bool SaveList();
    void OnRunEnded(bool changed);
    void Reload();
    int Ask(const std::string& text, unsigned flags);
    // Shows a command's refusal (see reserve_list_rules.h); true when there is one.
    bool Refused(const std::string& refusal, unsigned flags = engine::msgbox::kOk);

    ReserveListContext context_;
    std::vector<std::string> marked_names_;
    CReserveSet current_;
    CReserveSet working_;
    CReserveList list_;
    bool editing_ = false;
    bool prompts_off_ = false;
    bool bulk_fill_ = false;
    bool columns_set_ = false;
    // The name column shows this many full-width characters at the dialog's smallest.
    static constexpr int kLongestName = 16;
    int date_width_ = 0;
    int state_width_ = 0;
    int busy_ = 0;                         // commands under way (see Busy)
    std::optional<bool> waiting_run_end_;  // the word of a run's end that came meanwhile
    int new_list_choice_ = 0;

    QTreeWidget* sets_ = nullptr;
    engine::CUrlListCtrl* urls_ = nullptr;
    QGroupBox* contents_ = nullptr;
    QLineEdit* comment_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* count_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace reserve
