/*
 * Edits the reserve sets in memory, in list_, and writes them to the store when the user runs sets
 * or agrees to save on closing. The rows of sets_ stand in the order of list_ and carry the
 * identifiers of their sets, while the ticks live in the rows alone. ShowContents displays the
 * topmost selected set, and edit mode gathers changes in the boxes until OnUpdate puts them into
 * the set. Commands that ask questions or open windows hold a Busy object, which makes the timer
 * and the word of a run's end wait before they may reload the list.
 */
#include "reserve/ui/reserve_list_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/clipboard_urls.h"
#include "engine/prompter.h"
#include "engine/ui/save_file_chooser.h"
#include "engine/ui/url_list_ctrl.h"
#include "extract/ui/manual_list_dlg.h"
#include "platform/ui/control_id.h"
#include "reserve/reserve_file.h"
#include "reserve/reserve_list_rules.h"
#include "reserve/ui/folder_dialog.h"
#include "reserve/ui/input_text_dialog.h"
#include "reserve/ui/new_list_dlg.h"
#include "settings/run_state.h"
#include "settings/settings.h"

using engine::CUrlInfoArray;
using engine::CUrlListCtrl;
using platform::FindControl;
using platform::Numbered;
namespace msgbox = engine::msgbox;

namespace reserve {

namespace {

constexpr int kNameColumn = 0, kDateColumn = 1, kStateColumn = 2;
// The URL list's label, which also names it.
constexpr const char* kUrlListLabel = "ファイル一覧";
// The identifier sits on the name cell. It stays with the row through a rename or a move, so
// SetOfRow depends on neither name nor position.
constexpr int kIdRole = Qt::UserRole;
// These are control numbers; kCloseButton is also the result reject ends the dialog with.
constexpr int kRunButton = 1, kCloseButton = 2, kUpButton = 1164, kDownButton = 1165;
constexpr int kMenuDelete = 32774, kMenuEdit = 32775, kMenuRename = 32776;

constexpr char kNameCaption[] = "予約セット名";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QString& text) {
    return text.toStdString();
}

// Narrows the int that FillSetList stored back to the char the list's lookups take.
char IdOfRow(const QTreeWidgetItem* row) {
    return static_cast<char>(row->data(kNameColumn, kIdRole).toInt());
}

// The wait cursor for the life of the object.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so these objects may nest, but a copy would restore
    // once too often.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The answer of work done under the wait cursor.
template <class Work>
auto Waiting(Work work) {
    // Gone by the time the caller has the answer, so a message about a failure appears under the
    // normal cursor.
    const WaitCursor wait;
    return work();
}

// The size of a dialog template in dialog units, in pixels of the dialog's font.
QSize DialogUnits(const QWidget* dialog, int width, int height) {
    const QFontMetrics metrics = dialog->fontMetrics();
    // Multiplies before dividing to round once. With an average character width of 7 and a height
    // of 16, 375 by 367 units become 656 by 734 pixels.
    return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

// The desktop's file dialog for a reserve set file to read or (save) to write.
std::string ChooseSetFile(QWidget* owner, bool save) {
    const QStringList filters = {QString::fromUtf8("予約セットファイル(*.rsf)"),
                                 QString::fromUtf8("すべてのファイル(*.*)")};
    if (save) {
        return S(
            engine::ChooseSaveFile(owner, {QString::fromUtf8("予約セットの書き出し"), filters,
                                           QStringLiteral("*.rsf"), QStringLiteral("rsf"), true}));
    }
    QFileDialog dialog(owner, QString::fromUtf8("予約セットの読み込み"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("rsf"));
    dialog.selectFile(QStringLiteral("*.rsf"));
    // An empty path tells the import and export commands that the user gave up.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return S(dialog.selectedFiles().first());
}

}  // namespace

// Label editing of the set names: the dialog decides whether a new name is taken, so the
// editor's text never reaches the row by itself.
class CReserveListDlg::NameDelegate : public QStyledItemDelegate {
public:
    // The dialog is the parent and so deletes the delegate; a view does not take ownership of the
    // delegate it is given.
    explicit NameDelegate(CReserveListDlg& dialog)
        : QStyledItemDelegate(&dialog), dialog_(dialog) {}

    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit) return;
        // The list is flat, so the index's row is the top-level item. The row's text changes in
        // EndRename, once the name has been accepted.
        dialog_.EndRename(dialog_.sets_->topLevelItem(index.row()), S(edit->text()));
    }

private:
    CReserveListDlg& dialog_;
};

// A command's questions and windows run event loops of their own, in which the timer and the
// word of a run's end would reload the list under the command's feet (rows and sets it holds
// would go): those wait until the command has ended.
class CReserveListDlg::Busy {
public:
    explicit Busy(CReserveListDlg& dialog) : dialog_(dialog) { ++dialog_.busy_; }
    ~Busy() {
        // busy_ is a count, so these objects may nest; the last one to go passes on a run end kept
        // by OnRunEnded.
        if (--dialog_.busy_ != 0 || !dialog_.waiting_run_end_) return;
        const bool changed = *dialog_.waiting_run_end_;
        dialog_.waiting_run_end_.reset();
        // Posted and not called directly, because OnRunEnded may ask and reload while the command
        // owning this object is still returning. The identifier is ignored there, so 0 will do.
        dialog_.PostRunEnded(changed, 0);
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    CReserveListDlg& dialog_;
};

CReserveListDlg::CReserveListDlg(ReserveListContext context, const CReserveSet& current,
                                 QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
    current_.CopyFrom(current);
    if (!context_.choose_folder) {
        // Captured by value: the kind of chooser is settled when the dialog opens.
        const bool shell = context_.settings->ShellAPI != 0;
        context_.choose_folder = [shell](QWidget* owner, std::string* folder,
                                         const std::string& name) {
            return ChooseFolder(shell, owner, folder, name);
        };
    }
    if (!context_.choose_file) context_.choose_file = ChooseSetFile;
    const bool big = context_.settings->BigReserveMgr == 1;
    setObjectName(big ? QStringLiteral("dlg155") : QStringLiteral("dlg150"));
    setWindowTitle(QString::fromUtf8("予約リストの設定"));
    CreateControls();
    resize(big ? DialogUnits(this, 375, 367) : DialogUnits(this, 283, 281));

    // Initialisation: the list, the current state, the rows, the timer.
    LoadList();
    working_.CopyFrom(current_);
    urls_->SetEditingEnabled(false);
    FillSetList();
    // FillSetList selects the first row with signals blocked, so the contents have to be shown by
    // an explicit call.
    ShowContents();
    UpdateButtons();
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timer%1").arg(kChangeTimer));
    timer_->setInterval(context_.change_check_ms);
    connect(timer_, &QTimer::timeout, this, &CReserveListDlg::CheckChangedElsewhere);
    timer_->start();
}

CReserveListDlg::~CReserveListDlg() = default;

QPushButton* CReserveListDlg::AddButton(int id, const char* text) {
    return Numbered(new QPushButton(QString::fromUtf8(text), this), id);
}

// The boxes start read-only; SetEditing opens them for the time of an edit.
QLineEdit* CReserveListDlg::AddEdit(int id) {
    auto* edit = Numbered(new QLineEdit(this), id);
    edit->setReadOnly(true);
    return edit;
}

// Builds the widgets and layouts. Most buttons are kept by number alone and looked up again with
// FindControl, so the numbers here, in ConnectCommands, UpdateButtons and SetEditing must agree.
void CReserveListDlg::CreateControls() {
    auto* import_button = AddButton(1187, "ファイルから予約セットを読み込む");
    auto* export_button = AddButton(3, "予約セットをファイルに書き出す");

    auto* set_group = Numbered(new QGroupBox(QString::fromUtf8("予約セット"), this), 1166);
    sets_ = Numbered(new QTreeWidget(this), 1096);
    sets_->setAccessibleName(set_group->title());
    sets_->setRootIsDecorated(false);
    // Several rows may be selected for OnDelete; the contents, edit, rename and move work on the
    // topmost one.
    sets_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sets_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens the name editor by itself; OnRename does so through editItem.
    sets_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sets_->setContextMenuPolicy(Qt::CustomContextMenu);
    sets_->setHeaderLabels(
        {QString::fromUtf8("セット名"), QString::fromUtf8("日付"), QString::fromUtf8("状態")});
    sets_->setItemDelegateForColumn(kNameColumn, new NameDelegate(*this));
    auto* set_buttons = new QVBoxLayout;
    set_buttons->addWidget(AddButton(kUpButton, "↑"));
    set_buttons->addWidget(AddButton(kDownButton, "↓"));
    set_buttons->addStretch();
    for (const auto& [id, text] : {std::pair{1094, "新規登録"}, std::pair{1101, "現状を追加"},
                                   std::pair{1095, "削除"}, std::pair{1097, "編集"}}) {
        set_buttons->addWidget(AddButton(id, text));
    }
    FitSetListColumns();
    auto* set_row = new QHBoxLayout(set_group);
    set_row->addWidget(sets_, 1);
    set_row->addLayout(set_buttons);

    contents_ = Numbered(new QGroupBox(Q(ContentsTitle(nullptr)), this), 1110);
    comment_ = AddEdit(1098);
    folder_ = AddEdit(1099);
    user_ = AddEdit(1070);
    password_ = AddEdit(1071);
    password_->setEchoMode(QLineEdit::Password);
    count_ = Numbered(new QLabel(QString::fromUtf8("総数 = 0"), this), 1107);
    urls_ = Numbered(new CUrlListCtrl(this), 1041);
    // A label names the box it stands by for a screen reader.
    auto label = [this](const char* text, QWidget* buddy = nullptr) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    urls_->setAccessibleName(QString::fromUtf8(kUrlListLabel));
    auto* grid = new QGridLayout(contents_);
    grid->addWidget(label("コメント：", comment_), 0, 0);
    grid->addWidget(comment_, 0, 1, 1, 3);
    grid->addWidget(label("保存フォルダ：", folder_), 1, 0);
    auto* folder_row = new QHBoxLayout;
    folder_row->addWidget(folder_);
    folder_row->addWidget(AddButton(1100, "参照"));
    grid->addLayout(folder_row, 1, 1, 1, 3);
    grid->addWidget(label("ユーザー名：", user_), 2, 0);
    grid->addWidget(user_, 2, 1);
    grid->addWidget(label("パスワード：", password_), 2, 2);
    grid->addWidget(password_, 2, 3);
    auto* list_row = new QHBoxLayout;
    list_row->addWidget(label(kUrlListLabel));
    list_row->addStretch();
    list_row->addWidget(count_);
    list_row->addWidget(AddButton(1091, "更新"));
    list_row->addWidget(AddButton(1092, "ｷｬﾝｾﾙ"));
    grid->addLayout(list_row, 3, 0, 1, 4);
    grid->addWidget(urls_, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* run = AddButton(kRunButton, "マークした予約セットを実行する");
    auto* close = AddButton(kCloseButton, "閉じる");
    close->setDefault(true);
    auto* help = AddButton(57670, "ヘルプ");
    auto* top = new QHBoxLayout;
    top->addWidget(import_button);
    top->addWidget(export_button);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(help);
    bottom->addStretch();
    bottom->addWidget(run);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(set_group, 2);
    layout->addWidget(contents_, 3);
    layout->addLayout(bottom);
    // Browse, update and cancel belong to edit mode, and SetEditing shows them.
    for (int id : {1100, 1091, 1092}) FindControl<QWidget>(this, id)->hide();
    // Comes last because it looks the buttons up by number, so they must exist.
    ConnectCommands();
}

void CReserveListDlg::ConnectCommands() {
    auto on = [this](int id, void (CReserveListDlg::*handler)()) {
        connect(FindControl<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    on(1187, &CReserveListDlg::OnImport);
    on(3, &CReserveListDlg::OnExport);
    on(kUpButton, &CReserveListDlg::OnUp);
    on(kDownButton, &CReserveListDlg::OnDown);
    on(1094, &CReserveListDlg::OnNewSet);
    on(1101, &CReserveListDlg::OnAddCurrent);
    on(1095, &CReserveListDlg::OnDelete);
    on(1097, &CReserveListDlg::OnEdit);
    on(1100, &CReserveListDlg::OnBrowse);
    on(1091, &CReserveListDlg::OnUpdate);
    on(1092, &CReserveListDlg::OnCancelEdit);
    on(kRunButton, &CReserveListDlg::OnRun);
    on(kCloseButton, &CReserveListDlg::reject);
    connect(FindControl<QPushButton>(this, 57670), &QPushButton::clicked, this, [this] {
        if (context_.open_help) context_.open_help();
    });
    connect(sets_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowContents(); });
    // OnRun works on the ticked rows, not on the row that was double-clicked.
    connect(sets_, &QTreeWidget::itemDoubleClicked, this, &CReserveListDlg::OnRun);
    connect(sets_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu is a temporary that lives until exec returns. A click beside the rows still
        // opens it, with its commands disabled.
        BuildSetMenu(sets_->itemAt(at) != nullptr)->exec(sets_->viewport()->mapToGlobal(at));
    });
    // While bulk_fill_ is set the signals of single rows are passed over, and the filling method
    // counts once at its end.
    auto count = [this] {
        if (!bulk_fill_) UpdateCount();
    };
    connect(urls_, &CUrlListCtrl::ItemsChanged, this, count);
    connect(urls_, &CUrlListCtrl::TickChanged, this, count);
    connect(urls_->model(), &QAbstractItemModel::rowsInserted, this, count);
    connect(urls_->model(), &QAbstractItemModel::rowsRemoved, this, count);
}

std::unique_ptr<QMenu> CReserveListDlg::BuildSetMenu(bool on_row) {
    auto menu = std::make_unique<QMenu>(this);
    const std::pair<int, void (CReserveListDlg::*)()> items[] = {
        {kMenuDelete, &CReserveListDlg::OnDelete},
        {kMenuEdit, &CReserveListDlg::OnEdit},
        {kMenuRename, &CReserveListDlg::OnRename},
    };
    // Runs parallel to items: text i belongs to command i, so a new command needs an entry in
    // both.
    const char* const texts[] = {"削除", "編集", "予約セット名の変更"};
    for (size_t i = 0; i < std::size(items); ++i) {
        QAction* action = menu->addAction(QString::fromUtf8(texts[i]));
        action->setObjectName(QStringLiteral("cmd%1").arg(items[i].first));
        action->setEnabled(on_row);
        connect(action, &QAction::triggered, this, items[i].second);
    }
    return menu;
}

void CReserveListDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The lists have their laid-out widths by now. Done once, so that showing the dialog again
    // keeps column widths the user has changed.
    if (!columns_set_) SetColumnWidths();
}

int CReserveListDlg::CellWidth(const QStringList& texts, bool check) const {
    const QFontMetrics metrics = sets_->fontMetrics();
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    // An item view's cell keeps a margin each side of its text and of its check box.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sets_) + 1;
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, sets_) + 2 * margin;
    // With a text of 100, a margin of 3 and a check box of 13, box is 19 and the cell 100 + 6 + 19
    // + 3 = 128; without a check box it is 109.
    return widest + 2 * margin + (check ? box : 0) + margin;
}

// The width the columns cannot use: the frame on both sides and a scroll bar, counted even while
// none is shown, so that its appearance does not squeeze the columns.
int CReserveListDlg::SetListChrome() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
           2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

// The set list is made wide enough for a name of 16 full-width characters beside the
// whole date and state; widening the dialog widens only the name.
void CReserveListDlg::FitSetListColumns() {
    const int date =
        CellWidth({QStringLiteral("0000/00/00 00:00:00"), QString::fromUtf8("日付")}, false);
    const int state = CellWidth(
        {QString::fromUtf8("実行中"), QString::fromUtf8("予約済"), QString::fromUtf8("状態")},
        false);
    const int name = CellWidth({QString(kLongestName, QChar(0x4E88))}, true);  // 予
    // SetColumnWidths takes the same date, state and chrome widths off again, so at this minimum
    // width the name column gets exactly name.
    sets_->setMinimumWidth(name + date + state + SetListChrome());
    date_width_ = date;
    state_width_ = state;
}

void CReserveListDlg::SetColumnWidths() {
    columns_set_ = true;
    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int w = sets_->width();
    // The name column takes whatever the fixed date and state columns leave.
    sets_->setColumnWidth(kNameColumn, w - date_width_ - state_width_ - SetListChrome());
    sets_->setColumnWidth(kDateColumn, date_width_);
    sets_->setColumnWidth(kStateColumn, state_width_);
    const int u = urls_->width();
    // Shares of 7 and 4 elevenths, the second less the scroll bar and frame: at a width of 550
    // with a scroll bar of 15 and an edge of 1, the columns get 350 and 183.
    urls_->setColumnWidth(0, 7 * u / 11);
    urls_->setColumnWidth(1, 4 * u / 11 - scroll - 2 * edge);
}

int CReserveListDlg::Ask(const std::string& text, unsigned flags) {
    return context_.prompter->MessageBox(text, flags);
}

// The rule functions answer an empty text when a command may go on. Any other text is shown here,
// and the caller then stops.
bool CReserveListDlg::Refused(const std::string& refusal, unsigned flags) {
    if (refusal.empty()) return false;
    Ask(refusal, flags);
    return true;
}

// ---------------------------------------------------------------------------------------
// The list, its rows and the contents of the selected set

bool CReserveListDlg::LoadList() {
    const bool loaded = Waiting([this] { return list_.Load(*context_.store); });
    if (!loaded) Ask(kReserveAllocFailed, msgbox::kOk);
    return loaded;
}

void CReserveListDlg::FillSetList() {
    const WaitCursor wait;
    // Clearing and selecting would otherwise call ShowContents on a half-filled list. Callers
    // therefore show the contents themselves afterwards.
    const QSignalBlocker quiet(sets_);
    // Must come before clear(), because the ticks exist only in the old rows. They are carried
    // over by set name.
    const std::vector<SetRow> rows = SetRows(list_, *context_.state, MarkedNames());
    sets_->clear();
    for (const SetRow& set : rows) {
        auto* row = new QTreeWidgetItem(sets_, QStringList{Q(set.name), Q(set.date), Q(set.state)});
        row->setData(kNameColumn, kIdRole, static_cast<int>(set.identifier));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        row->setCheckState(kNameColumn, set.marked ? Qt::Checked : Qt::Unchecked);
    }
    if (QTreeWidgetItem* first = sets_->topLevelItem(0)) {
        first->setSelected(true);
        // NoUpdate moves the focus row without touching the selection made one line above.
        sets_->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
    }
}

// The names come in row order, so the order the user gave the sets with the arrow buttons is kept
// in marked_names_.
std::vector<std::string> CReserveListDlg::MarkedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < sets_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = sets_->topLevelItem(i);
        if (row->checkState(kNameColumn) == Qt::Checked) names.push_back(S(row->text(kNameColumn)));
    }
    return names;
}

// The pointer leads into list_, so it must not be held across a reload; fetch it again from the
// row.
CReserveSet* CReserveListDlg::SetOfRow(const QTreeWidgetItem* item) {
    return item ? list_.GetById(IdOfRow(item)) : nullptr;
}

// The topmost selected row, whichever was clicked first; the order of selectedItems() would not
// promise that.
QTreeWidgetItem* CReserveListDlg::FirstSelectedRow() const {
    for (int i = 0; i < sets_->topLevelItemCount(); ++i) {
        if (sets_->topLevelItem(i)->isSelected()) return sets_->topLevelItem(i);
    }
    return nullptr;
}

void CReserveListDlg::SelectRowNamed(const std::string& name) {
    // The index in list_ is used as the row number, which holds because rows are filled in list
    // order. An unknown name leaves the selection as it is.
    const int index = list_.FindByName(name);
    QTreeWidgetItem* row = index >= 0 ? sets_->topLevelItem(index) : nullptr;
    if (!row) return;
    const QSignalBlocker quiet(sets_);
    sets_->clearSelection();
    row->setSelected(true);
    sets_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    sets_->scrollToItem(row);
}

void CReserveListDlg::RefillAndSelect(const std::string& name) {
    FillSetList();
    SelectRowNamed(name);
    // Needed because both calls above change the selection with signals blocked.
    ShowContents();
}

// force: refill even when the group box names the set already (after a reload or a
// cancelled edit the boxes may show what the set no longer holds).
void CReserveListDlg::ShowContents(bool force) {
    const CReserveSet* set = SetOfRow(FirstSelectedRow());
    const QString title = Q(ContentsTitle(set));
    if (!set) {
        contents_->setTitle(title);
        comment_->clear();
        folder_->clear();
        user_->clear();
        password_->clear();
        FillUrlList({});
        return;
    }
    // The title stands for the set on show, so extending the selection below the same topmost row
    // does not fill the URL list again.
    if (!force && contents_->title() == title) return;
    contents_->setTitle(title);
    comment_->setText(Q(set->comment));
    folder_->setText(Q(set->folder));
    FillUrlList(set->urls);
    urls_->SetEditingEnabled(editing_);
    user_->setText(Q(set->user_name));
    password_->setText(Q(set->password));
}

void CReserveListDlg::FillUrlList(const CUrlInfoArray& entries) {
    bulk_fill_ = true;
    urls_->setUpdatesEnabled(false);
    urls_->ReplaceRows(entries);
    urls_->setUpdatesEnabled(true);
    bulk_fill_ = false;
    if (urls_->Count() > 0) urls_->SelectRow(0);
    // Counts once for the whole fill, and also brings the total to zero when entries is empty.
    UpdateCount();
}

void CReserveListDlg::ReadUrlList(CUrlInfoArray* entries) const {
    // The array may still hold a set's earlier entries, as working_.urls does in OnUpdate; the
    // rows on screen replace them.
    entries->RemoveAll();
    for (int i = 0; i < urls_->Count(); ++i) {
        entries->AddNew(urls_->Checked(i) ? 1 : 0, urls_->Url(i), urls_->Note(i));
    }
}

void CReserveListDlg::AppendNewUrls(const CUrlInfoArray& entries) {
    bulk_fill_ = true;
    // The list may still show the selected set's URLs, which must not get into the new set.
    urls_->clear();
    urls_->AppendNewRows(entries);
    bulk_fill_ = false;
    UpdateCount();
}

void CReserveListDlg::UpdateCount() {
    count_->setText(urls_->CountText());
}

// The run state can change without the dialog's doing, so CheckChangedElsewhere calls this again
// at each timer tick that finds no command busy.
void CReserveListDlg::UpdateButtons() {
    const bool free = RunAndMoveEnabled(editing_, *context_.state);
    for (int id : {kRunButton, kUpButton, kDownButton}) {
        FindControl<QWidget>(this, id)->setEnabled(free);
    }
}

// ---------------------------------------------------------------------------------------
// New set and add current

bool CReserveListDlg::AskText(const char* caption, std::string* text) {
    CInputTextDlg input(this);
    input.setWindowTitle(QString::fromUtf8(caption));
    input.text = *text;
    // *text is written on OK alone, so a cancelled question leaves the caller's value as it was.
    if (input.exec() != msgbox::kIdOk) return false;
    *text = input.text;
    return true;
}

// False means that the user cancelled. When the setting asks for no comment, the comment is
// emptied and the command goes on without a question.
bool CReserveListDlg::AskComment(std::string* comment) {
    if (context_.settings->CommentInLog != 1) {
        comment->clear();
        return true;
    }
    return AskText("ログファイルへのコメント入力", comment);
}

void CReserveListDlg::OnNewSet() {
    const Busy busy(*this);
    // Taken before the questions, so a full list is refused at once. busy keeps a reload out
    // meanwhile, so the identifier is still free when AddSet uses it.
    const char id = list_.NextFreeId();
    if (Refused(SetLimitRefusal(id))) return;
    std::string name = DefaultSetName(list_);
    if (!AskText(kNameCaption, &name) || Refused(NewSetNameRefusal(list_, name))) return;
    std::string comment;
    if (!AskComment(&comment)) return;
    std::string folder = context_.settings->SaveDirectory;
    // Everything is asked before AddSet, so giving up at any step leaves list_ unchanged. Any
    // answer but 2 goes on with the folder as it stands.
    if (context_.choose_folder(this, &folder, name) == 2) return;
    folder_->setText(Q(folder));
    if (!BuildNewList()) return;
    CUrlInfoArray urls;
    // urls_ carries the entries between the two steps: BuildNewList fills it, and the set is made
    // from what its rows then hold.
    ReadUrlList(&urls);
    AddSet(list_, id, name, std::move(comment), std::move(folder), urls);
    RefillAndSelect(name);
}

// Fills the URL list the way CNewListDlg names; false when the user or the clipboard ends
// the command (a cancelled wizard makes no set of what the list showed before).
bool CReserveListDlg::BuildNewList() {
    CNewListDlg how(this);
    // 0 means that nothing has been chosen in this dialog yet; CNewListDlg then shows its own
    // default.
    if (new_list_choice_ != 0) how.SetChoice(new_list_choice_);
    if (how.exec() != QDialog::Accepted) return false;
    new_list_choice_ = how.choice();
    CUrlInfoArray entries;
    switch (how.choice()) {
        case CNewListDlg::kFromHtml:
            if (!extract::RunExtractSheet(this, context_.extract, &entries)) return false;
            break;
        case CNewListDlg::kByHand: {
            extract::ManualList made;
            if (!extract::RunManualListDlg(this, *context_.settings, *context_.prompter, &made))
                return false;
            // URLs made by hand, like those from the clipboard below, start ticked and without a
            // note.
            for (std::string& url : made.urls) entries.AddNew(1, std::move(url), "");
            break;
        }
        default:
            if (!ReadClipboard(&entries)) return false;
            break;
    }
    // Reached once the source has delivered, so until then the list keeps the entries it showed.
    AppendNewUrls(entries);
    return true;
}

bool CReserveListDlg::ReadClipboard(CUrlInfoArray* entries) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Ask("クリップボードがオープンできません\n他のアプリケーションが使用中と思われます",
            msgbox::kOk);
        return false;
    }
    for (std::string& url : engine::ClipboardUrls(S(clipboard->text()))) {
        entries->AddNew(1, std::move(url), "");
    }
    // Text without a URL is no failure: entries stays empty and the command goes on.
    return true;
}

void CReserveListDlg::OnAddCurrent() {
    const Busy busy(*this);
    if (Refused(AddCurrentRefusal(*context_.state))) return;
    std::string name = DefaultSetName(list_);
    // Runs until the name is unused. For a name in use, Yes overwrites that set and ends, Cancel
    // ends, and No asks again with the typed name still in the box.
    for (;;) {
        if (!AskText(kNameCaption, &name) || Refused(NameRequiredRefusal(name))) return;
        const int index = list_.FindByName(name);
        if (index < 0) break;
        const int answer = Ask("既にある予約セットを置き換えますか", msgbox::kYesNoCancel);
        if (answer == msgbox::kIdCancel) return;
        if (answer == msgbox::kIdYes) {
            ReplaceByCurrent(list_, list_[index], current_);
            RefillAndSelect(name);
            return;
        }
    }
    // The limit is tested this late because replacing a set, handled above, needs no new
    // identifier.
    const char id = list_.NextFreeId();
    if (Refused(SetLimitRefusal(id))) return;
    // The current comment is what the question offers; AskComment empties it if log comments are
    // switched off.
    std::string comment = current_.comment;
    if (!AskComment(&comment)) return;
    AddSet(list_, id, name, std::move(comment), current_.folder, current_.urls);
    RefillAndSelect(name);
}

// ---------------------------------------------------------------------------------------
// Delete, edit, rename, move

void CReserveListDlg::OnDelete() {
    const Busy busy(*this);
    // Each round either deletes the topmost selected row or, when the set is refused, deselects
    // it, so the loop comes to an end. One refused set does not keep the others from being
    // deleted.
    while (QTreeWidgetItem* row = FirstSelectedRow()) {
        if (Refused(DeleteSet(list_, *context_.state, IdOfRow(row)))) {
            row->setSelected(false);
            continue;
        }
        // Deleting the item also takes it out of the tree widget.
        delete row;
    }
    FillSetList();
    ShowContents();
}

void CReserveListDlg::OnEdit() {
    const Busy busy(*this);
    QTreeWidgetItem* row = FirstSelectedRow();
    if (!row) return;
    {
        const QSignalBlocker quiet(sets_);
        // An edit concerns one set. With the others deselected, OnUpdate finds the same row again
        // through FirstSelectedRow.
        for (QTreeWidgetItem* other : sets_->selectedItems()) other->setSelected(other == row);
    }
    // The blocker held back the selection signal, so the boxes are brought up to date before they
    // are opened for editing.
    ShowContents();
    const CReserveSet* set = SetOfRow(row);
    if (!set || Refused(EditRefusal(*context_.state, set->name))) return;
    working_.CopyFrom(*set);
    SetEditing(true);
    comment_->setFocus();
    comment_->selectAll();
}

void CReserveListDlg::SetEditing(bool on) {
    editing_ = on;
    // 1096 is the set list itself: while it is disabled the user cannot click another row in the
    // middle of an edit.
    for (int id : {1096, 1094, 1101, 1095, 1097, kCloseButton}) {
        FindControl<QWidget>(this, id)->setEnabled(!on);
    }
    for (int id : {1100, 1092, 1091}) FindControl<QWidget>(this, id)->setVisible(on);
    for (QLineEdit* box : {comment_, folder_, user_, password_}) box->setReadOnly(!on);
    urls_->SetEditingEnabled(on);
    // Reads editing_, which is why the flag is set at the top. Run and the arrows also depend on
    // the run state, so they are not in the loops above.
    UpdateButtons();
}

void CReserveListDlg::OnBrowse() {
    const Busy busy(*this);
    std::string folder = BrowseStartFolder(working_.folder);
    if (context_.choose_folder(this, &folder, working_.name) == 1) {
        working_.folder = folder;
        // OnUpdate takes the folder from the box, so a choice kept in working_ alone would be
        // overwritten there.
        folder_->setText(Q(folder));
    }
}

void CReserveListDlg::OnUpdate() {
    // The boxes merely become read-only, so their texts can still be read below.
    SetEditing(false);
    working_.comment = S(comment_->text());
    working_.folder = S(folder_->text());
    ReadUrlList(&working_.urls);
    working_.user_name = S(user_->text());
    working_.password = S(password_->text());
    // Fetched again from the row and not remembered from OnEdit, because a reload in between makes
    // new sets.
    CReserveSet* set = SetOfRow(FirstSelectedRow());
    if (!set) return;  // another copy deleted it meanwhile and the list was reloaded
    UpdateSet(list_, *set, working_);
    RefillAndSelect(set->name);
}

void CReserveListDlg::OnCancelEdit() {
    SetEditing(false);
    ShowContents(true);
}

// Only opens the editor on the name cell; the typed name comes back through NameDelegate and
// EndRename.
void CReserveListDlg::OnRename() {
    if (QTreeWidgetItem* row = FirstSelectedRow()) sets_->editItem(row, kNameColumn);
}

void CReserveListDlg::EndRename(QTreeWidgetItem* item, const std::string& text) {
    const Busy busy(*this);
    CReserveSet* set = SetOfRow(item);
    // On refusal the row still shows the old name, since the delegate has written nothing into it.
    if (!set || Refused(RenameSet(list_, *set, text))) return;
    item->setText(kNameColumn, Q(text));
    // The title names the set, so the new name makes it differ and the contents are filled again.
    ShowContents();
}

void CReserveListDlg::OnUp() {
    MoveRow(-1);
}

void CReserveListDlg::OnDown() {
    MoveRow(1);
}

// Moves the selected row, its check mark with it, and the set's place in the list.
void CReserveListDlg::MoveRow(int step) {
    QTreeWidgetItem* row = FirstSelectedRow();
    if (!row) return;
    const int r = sets_->indexOfTopLevelItem(row);
    // The list is moved first and decides whether the step is possible; if not, the row stays too,
    // and both keep the same order.
    if (!MoveSet(list_, r, step)) return;
    const QSignalBlocker quiet(sets_);
    // The same item is taken out and put back, so its tick and identifier go with it. Moving row 1
    // down: once it is out, the old row 2 stands at 1, and inserting at 2 puts the item after it.
    sets_->takeTopLevelItem(r);
    sets_->insertTopLevelItem(r + step, row);
    sets_->clearSelection();
    row->setSelected(true);
    sets_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------------------------------
// Run, close, import, export

// The dialog's list was loaded without the lock and edited for long: what another copy
// saved meanwhile is kept.
bool CReserveListDlg::SaveList() {
    // Callers must stay open on false, or the changes held in list_ would be lost with the dialog.
    const bool saved = Waiting([this] { return list_.SaveMerged(*context_.store); });
    if (!saved) Ask(list_.LastError().detail, msgbox::kOk | msgbox::kIconError);
    return saved;
}

// Tests, questions and the save come before done, so any refusal, No or failed save leaves the
// dialog open with its list intact.
void CReserveListDlg::OnRun() {
    const Busy busy(*this);
    if (Refused(RunRefusal(*context_.state), msgbox::kOk | msgbox::kIconInformation)) return;
    const std::string replace = ReplaceQueueQuestion(*context_.state);
    if (!replace.empty() && Ask(replace, msgbox::kYesNo) != msgbox::kIdYes) return;
    // Kept in the member so that the names of the sets to run are still there after the dialog has
    // ended with kRunResult.
    marked_names_ = MarkedNames();
    if (Refused(MarkedRefusal(marked_names_))) return;
    if (list_.modified && !SaveList()) return;
    timer_->stop();
    done(kRunResult);
}

void CReserveListDlg::reject() {
    // Esc and the window's close button arrive here as well, and disabling the button does not
    // stop those.
    if (editing_) return;  // "閉じる" is disabled in edit mode
    const Busy busy(*this);
    if (list_.modified) {
        const int answer = Ask("変更した予約リストを保存しますか",
                               msgbox::kYesNoCancel | msgbox::kIconInformation);
        // Cancel and a failed save keep the dialog open; No closes it and drops the changes.
        if (answer == msgbox::kIdCancel) return;
        if (answer == msgbox::kIdYes && !SaveList()) return;
    }
    timer_->stop();
    done(kCloseButton);
}

void CReserveListDlg::OnImport() {
    const Busy busy(*this);
    const std::string path = context_.choose_file(this, false);
    if (path.empty()) return;
    platform::Error error;
    const int added =
        Waiting([&] { return ImportReserveSets(list_, path, *context_.prompter, &error); });
    // A negative count means failure, with the reason in error; the rows are then left as they
    // are.
    if (added < 0) {
        Ask(error.detail, msgbox::kOk | msgbox::kIconError);
        return;
    }
    // Imported sets join list_ in memory, like any other change, and reach the store through
    // SaveList.
    FillSetList();
    ShowContents(true);
}

void CReserveListDlg::OnExport() {
    const Busy busy(*this);
    const std::string path = context_.choose_file(this, true);
    if (path.empty()) return;
    platform::Error error;
    // Writes list_ as it stands in the dialog, with changes that have not been saved to the store.
    if (!Waiting([&] { return ExportReserveSets(list_, path, &error); }))
        Ask(error.detail, msgbox::kOk | msgbox::kIconError);
}

// ---------------------------------------------------------------------------------------
// Changes made elsewhere

void CReserveListDlg::CheckChangedElsewhere() {
    if (busy_ != 0) return;  // asked at a later tick
    const Busy busy(*this);
    // With prompts_off_ set, the store is not even looked at.
    if (!prompts_off_ && list_.IsChangedElsewhere(*context_.store)) {
        // The question runs an event loop of its own, so the timer rests until it is answered and
        // then starts a full interval afresh.
        timer_->stop();
        if (Ask(ReloadQuestion(list_.modified != 0), msgbox::kYesNo) == msgbox::kIdYes) {
            Reload();
        } else {
            // After a No the dialog does not ask again at the next tick, although the store still
            // differs.
            prompts_off_ = true;
        }
        timer_->start();
    }
    UpdateButtons();
}

void CReserveListDlg::PostRunEnded(bool changed, int /*identifier*/) {
    // Queued, so the work runs later from the dialog's own event loop and not inside the caller.
    // Qt drops the call if the dialog has been destroyed by then.
    QMetaObject::invokeMethod(
        this, [this, changed] { OnRunEnded(changed); }, Qt::QueuedConnection);
}

void CReserveListDlg::OnRunEnded(bool changed) {
    if (busy_ != 0) {
        // Several run ends during one command become one, which counts as changed if any of them
        // was: false and then true gives true. Busy posts it when the command ends.
        waiting_run_end_ = waiting_run_end_.value_or(false) || changed;
        return;
    }
    const Busy busy(*this);
    // From here on the timer asks no more about changes elsewhere; the reaction below deals with
    // those of the run.
    prompts_off_ = true;
    using Step = RunEndReaction::Step;
    const RunEndReaction reaction = ReactToRunEnd(changed, list_.modified != 0);
    // One kind of reaction tells the user and reloads without a choice, the other reloads on Yes.
    bool reload = reaction.step == Step::TellAndReload;
    if (reload) Ask(reaction.text, msgbox::kOk);
    if (reaction.step == Step::AskToReload)
        reload = Ask(reaction.text, msgbox::kYesNo) == msgbox::kIdYes;
    if (reload) {
        Reload();
    } else {
        // Even without a reload the rows are made again, because their state column comes from the
        // run state.
        FillSetList();
        ShowContents(true);
    }
    UpdateButtons();
}

void CReserveListDlg::Reload() {
    // Ends an edit first, giving up what was typed, since the set being edited may not exist after
    // loading.
    if (editing_) SetEditing(false);
    LoadList();
    FillSetList();
    // Forced, because a set of the same name may have come back with other contents. Ticks survive
    // by name through FillSetList.
    ShowContents(true);
}

}  // namespace reserve
