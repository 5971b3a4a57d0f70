#pragma once
// Folder selection: the desktop's folder chooser, or the program's own folder dialog
// (dialog 130) with "/" and the mounted volumes as its drives.
#include <QDialog>
#include <string>
#include <vector>

#include "reserve/folder_choice.h"

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace reserve {

class CFolderDlg : public QDialog {
public:
    // folder: where the tree starts; new_folder_name: the name the new-folder command offers.
    CFolderDlg(const std::string& folder, const std::string& new_folder_name,
               QWidget* parent = nullptr, std::vector<MountedVolume> volumes = MountedVolumes());

    // exec() answers 1 (OK: folder() is the chosen folder) or 2 (cancelled).
    const std::string& folder() const { return folder_; }

    void accept() override;
    void reject() override;

private:
    // Item states kept in the item data.
    enum State { kRoot = 0, kUnread = 1, kRead = 2 };

    void FillTree();
    void SelectFolder(const std::string& folder);
    void ReadChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* AddFolderItem(QTreeWidgetItem* parent, const QString& name);
    std::string ItemPath(const QTreeWidgetItem* item) const;
    void SelectionChanged(QTreeWidgetItem* current);
    void ShowHiddenClicked(bool checked);
    void NewFolder();
    // The selected drive or folder; nullptr (after saying so) for the root or no selection.
    QTreeWidgetItem* SelectedFolderItem();

    std::string folder_;
    std::string new_folder_name_;
    std::vector<MountedVolume> volumes_;
    bool show_hidden_ = false;
    QLabel* path_label_;
    QTreeWidget* tree_;
    QTreeWidgetItem* root_ = nullptr;
    QCheckBox* hidden_;
};

// The folder choice of every "browse" command. use_shell is the ShellAPI setting. folder is
// the starting folder and, when one was chosen, the chosen folder (the desktop chooser's
// with a trailing "/"). Answers 1, or 2 when the program's dialog was cancelled.
int ChooseFolder(bool use_shell, QWidget* owner, std::string* folder,
                 const std::string& new_folder_name);

}  // namespace reserve
