/*
 * Lets the user pick a folder, either through Qt's directory chooser or through a tree of mounted
 * volumes that is read from disk one level at a time. Each tree item carries a state in its user
 * data, and ReadChildren lists a directory while that state is kUnread, then marks it kRead.
 * FillTree rebuilds the tree from the volumes, and SelectFolder walks down to folder_, reading
 * levels on the way. folder_ follows the selection, so the dialog can return to the same place
 * after a rebuild. ItemPath turns an item back into a path from the texts of its ancestors.
 */
#include "reserve/ui/folder_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/prompter.h"
#include "engine/ui/message_box.h"
#include "platform/ui/button_row.h"
#include "platform/ui/control_id.h"
#include "reserve/ui/input_text_dialog.h"

using engine::ShowMessageBox;
using platform::ButtonRow;
using platform::Numbered;

namespace reserve {

namespace {

// Shown both when the current item disappears and when a command needs a folder but the root or
// nothing is selected.
const QString kSelectFolder = QStringLiteral("ディレクトリを選択してください");

QIcon DriveIcon(const QStyle* style, DriveType type) {
    switch (type) {
        case kDriveRemovable:
            return style->standardIcon(QStyle::SP_DriveFDIcon);
        case kDriveRemote:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case kDriveCdRom:
            return style->standardIcon(QStyle::SP_DriveCDIcon);
        default:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

// The open-folder picture is added for the Selected mode, so the view swaps the pictures by itself
// and no selection handler has to.
QIcon FolderIcon(const QStyle* style) {
    QIcon icon = style->standardIcon(QStyle::SP_DirClosedIcon);
    icon.addPixmap(style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    return icon;
}

// An item without data reads as 0, which is kRoot, so a new drive or folder item must be given
// kUnread or ReadChildren will not list it.
int StateOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).toInt();
}

// Looks at direct children only and compares the whole name, case included.
QTreeWidgetItem* ChildNamed(QTreeWidgetItem* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == name) return parent->child(i);
    }
    return nullptr;
}

// Adds a slash only where one is missing: "/" and "usr" give "/usr", "/home" and "a" give
// "/home/a". An empty name leaves the folder with a trailing slash, which ChooseFolder relies on.
std::string JoinPath(std::string folder, const std::string& name) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + name;
}

}  // namespace

CFolderDlg::CFolderDlg(const std::string& folder, const std::string& new_folder_name,
                       QWidget* parent, std::vector<MountedVolume> volumes)
    : QDialog(parent),
      folder_(folder),
      new_folder_name_(new_folder_name),
      volumes_(std::move(volumes)) {
    setObjectName(QStringLiteral("dlg130"));
    setWindowTitle(QStringLiteral("フォルダの選択"));

    path_label_ = Numbered(new QLabel(this), 1031);
    tree_ = Numbered(new QTreeWidget(this), 1012);
    tree_->setHeaderHidden(true);
    // Sorting stays on while items are added, so a folder made by NewFolder lands in name order
    // without reading the level again.
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(0, Qt::AscendingOrder);
    tree_->setMinimumSize(320, 280);
    tree_->setAccessibleName(windowTitle());
    hidden_ = Numbered(new QCheckBox(QStringLiteral("隠し属性も表示(&H)"), this), 1016);
    auto* create = Numbered(new QPushButton(QStringLiteral("新規フォルダ(&N)..."), this), 1014);
    auto* ok = Numbered(new QPushButton(QStringLiteral("OK(&O)"), this), 1);
    auto* cancel = Numbered(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), this), 2);
    ok->setDefault(true);

    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { SelectionChanged(current); });
    // Expanding an item is what reads its level. A double click can reach ReadChildren through
    // both signals; the second call finds the item read and returns.
    connect(tree_, &QTreeWidget::itemExpanded, this, &CFolderDlg::ReadChildren);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &CFolderDlg::ReadChildren);
    connect(hidden_, &QCheckBox::clicked, this, &CFolderDlg::ShowHiddenClicked);
    connect(create, &QPushButton::clicked, this, &CFolderDlg::NewFolder);
    connect(ok, &QPushButton::clicked, this, &CFolderDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CFolderDlg::reject);

    auto* path_line = new QHBoxLayout;
    path_line->addWidget(new QLabel(QStringLiteral("ﾃﾞｨﾚｸﾄﾘ:"), this));
    path_line->addWidget(path_label_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(path_line);
    layout->addWidget(tree_, 1);
    layout->addLayout(ButtonRow({hidden_}, {create, ok, cancel}));

    // Comes last because it needs the widgets, and because the path label is filled through the
    // currentItemChanged connection made above.
    FillTree();
}

void CFolderDlg::FillTree() {
    {
        // Emptying the tree is no selection change the user made.
        const QSignalBlocker blocker(tree_);
        path_label_->clear();
        tree_->clear();
        // clear() has deleted the item root_ pointed to, so the pointer is renewed before anything
        // else uses it.
        root_ = new QTreeWidgetItem(tree_, {QStringLiteral("ﾏｲ ｺﾝﾋﾟｭｰﾀｰ")});
        root_->setData(0, Qt::UserRole, kRoot);
        root_->setIcon(0, style()->standardIcon(QStyle::SP_ComputerIcon));
        for (const MountedVolume& volume : volumes_) {
            auto* drive = new QTreeWidgetItem(root_, {QString::fromStdString(volume.path)});
            drive->setData(0, Qt::UserRole, kUnread);
            // An unread drive has no child items yet; without the forced indicator it would show
            // no expander to open it with.
            drive->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            drive->setIcon(0, DriveIcon(style(), volume.type));
        }
        root_->setExpanded(true);
    }
    // Runs after the blocker is gone, since this selection has to reach SelectionChanged to fill
    // the label cleared above.
    SelectFolder(folder_);
}

// Goes as deep as the tree allows and selects the last item found. With the volume "/" and the
// folder "/home/a", the rest is "home/a"; if "a" is gone or hidden, "home" is selected. A folder
// on no known volume selects the root.
void CFolderDlg::SelectFolder(const std::string& folder) {
    QTreeWidgetItem* item = root_;
    const int volume = VolumeOf(volumes_, folder);
    if (volume >= 0) {
        const std::string& drive = volumes_[volume].path;
        item = ChildNamed(root_, QString::fromStdString(drive));
        const QString rest = QString::fromStdString(folder.substr(drive.size()));
        // Skipping empty parts makes slashes at either end harmless: below "/mnt", "/x/" yields
        // just "x".
        for (const QString& component : rest.split(u'/', Qt::SkipEmptyParts)) {
            if (!item) break;
            // The child items must exist before one can be looked up by name.
            ReadChildren(item);
            QTreeWidgetItem* child = ChildNamed(item, component);
            if (!child) break;
            item = child;
        }
        if (!item) item = root_;
    }
    item->setExpanded(true);
    // Callers pass folder_ itself, and SelectionChanged may assign to it during this call, so
    // folder must not be read from here on.
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
}

// The expander is shown before it is known whether there are subfolders; ReadChildren takes it
// away if it finds none.
QTreeWidgetItem* CFolderDlg::AddFolderItem(QTreeWidgetItem* parent, const QString& name) {
    auto* child = new QTreeWidgetItem(parent, {name});
    child->setData(0, Qt::UserRole, kUnread);
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    child->setIcon(0, FolderIcon(style()));
    return child;
}

void CFolderDlg::ReadChildren(QTreeWidgetItem* item) {
    if (!item || StateOf(item) != kUnread) return;
    // Marked before the listing, so an empty or unreadable folder is not tried again. Later
    // changes on disk show after FillTree has made new items.
    item->setData(0, Qt::UserRole, kRead);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (show_hidden_) filters |= QDir::Hidden;
    const QStringList names = QDir(QString::fromStdString(ItemPath(item))).entryList(filters);
    for (const QString& name : names) AddFolderItem(item, name);
    if (names.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    QApplication::restoreOverrideCursor();
}

// The drive's mount point joined with the folder names below it; "" for the root.
std::string CFolderDlg::ItemPath(const QTreeWidgetItem* item) const {
    // Collected from the item upwards, so the drive comes last: {"a", "home", "/"} is joined in
    // reverse to "/home" and then "/home/a".
    std::vector<std::string> names;
    for (; item && item != root_; item = item->parent())
        names.push_back(item->text(0).toStdString());
    if (names.empty()) return "";
    std::string path = names.back();
    for (auto it = names.rbegin() + 1; it != names.rend(); ++it) path = JoinPath(path, *it);
    return path;
}

void CFolderDlg::SelectionChanged(QTreeWidgetItem* current) {
    if (!current) {
        ShowMessageBox(this, kSelectFolder, engine::msgbox::kIconInformation);
        return;
    }
    // Selecting the root empties the label but keeps the last real folder in folder_, which
    // FillTree goes back to.
    if (current != root_) folder_ = ItemPath(current);
    path_label_->setText(current == root_ ? QString()
                                          : QString::fromStdString(FolderLabel(folder_)));
}

// The path is taken before FillTree deletes the items. The new items start unread, so each level
// is listed again with the new filter.
void CFolderDlg::ShowHiddenClicked(bool checked) {
    show_hidden_ = checked;
    if (QTreeWidgetItem* current = tree_->currentItem(); current && current != root_) {
        folder_ = ItemPath(current);
    }
    FillTree();
}

QTreeWidgetItem* CFolderDlg::SelectedFolderItem() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (item && item != root_) return item;
    ShowMessageBox(this, kSelectFolder, engine::msgbox::kIconInformation);
    return nullptr;
}

void CFolderDlg::NewFolder() {
    // The root has no path of its own: a name there would land in the process's folder.
    QTreeWidgetItem* item = SelectedFolderItem();
    if (!item) return;
    CInputTextDlg input(this);
    input.setWindowTitle(QStringLiteral("新規フォルダの作成"));
    input.text = new_folder_name_;
    if (input.exec() != engine::msgbox::kIdOk) return;
    if (const std::string problem = NewFolderNameProblem(input.text); !problem.empty()) {
        ShowMessageBox(this, QString::fromStdString(problem), engine::msgbox::kIconError);
        return;
    }
    const std::string path = JoinPath(ItemPath(item), input.text);
    // Makes one level only, with the mode cut down by the process's umask, and also fails when the
    // name already exists.
    if (::mkdir(path.c_str(), 0777) != 0) {
        ShowMessageBox(this, QStringLiteral("新規フォルダの作成に失敗しました"),
                       engine::msgbox::kIconError);
        return;
    }
    // The parent may have lost its expander when it was read and found empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // A parent already read gets the child by hand, since ReadChildren would return at once. An
    // unread one finds the new folder on disk in the next line, so adding it here too would list
    // it twice.
    if (StateOf(item) == kRead) AddFolderItem(item, QString::fromStdString(input.text));
    ReadChildren(item);
    tree_->setCurrentItem(item);
    folder_ = path;
    SelectFolder(folder_);
}

// With the root or nothing selected the message is shown and the dialog stays open.
void CFolderDlg::accept() {
    QTreeWidgetItem* item = SelectedFolderItem();
    if (!item) return;
    folder_ = ItemPath(item);
    done(engine::msgbox::kIdOk);
}

// QDialog's own reject would end with 0, while callers of exec() expect 2.
void CFolderDlg::reject() {
    done(engine::msgbox::kIdCancel);
}

int ChooseFolder(bool use_shell, QWidget* owner, std::string* folder,
                 const std::string& new_folder_name) {
    if (use_shell) {
        const QString chosen = QFileDialog::getExistingDirectory(
            owner, QStringLiteral("受信ﾌｧｲﾙを保存するﾌｫﾙﾀﾞを選択して下さい"),
            QString::fromStdString(*folder), QFileDialog::ShowDirsOnly);
        // Joining with an empty name gives the trailing slash: "/home/a" becomes "/home/a/", and
        // "/" stays as it is.
        if (!chosen.isEmpty()) *folder = JoinPath(chosen.toStdString(), "");
        // A cancelled desktop chooser leaves *folder unchanged and also answers 1, so the caller
        // goes on with the starting folder.
        return engine::msgbox::kIdOk;
    }
    CFolderDlg dialog(*folder, new_folder_name, owner);
    const int answer = dialog.exec();
    if (answer == engine::msgbox::kIdOk) *folder = dialog.folder();
    return answer;
}

}  // namespace reserve
