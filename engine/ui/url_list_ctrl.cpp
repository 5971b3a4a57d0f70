/*
 * Turns the user's clicks, keys, menu choices and drops into changes of the URL rows, which the
 * model stores and reports back to the view. Menu and shortcut keys share CommandEnabled as their
 * gate and RunCommand as their way in, while pasted and dropped text meet in AddUrls, where URLs
 * already held are left out. The flags editing_enabled_ and paste_enabled_ limit what the user can
 * do; the owner's direct calls to change rows ignore them. Deleting and replacing reset the model,
 * so row numbers and a selection taken earlier no longer hold afterwards.
 */
#include "engine/ui/url_list_ctrl.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <cstdio>
#include <iterator>

#include "engine/clipboard_urls.h"
#include "engine/prompter.h"
#include "engine/ui/message_box.h"
#include "engine/ui/url_list_model.h"
#include "strings/string_table.h"

namespace engine {

namespace {

constexpr const char* kOpenFailed =
    "クリップボードがオープンできません\n他のアプリケーションが使用中と思われます";

struct MenuItem {
    int command;
    const char* text;
};
// The table's order is the menu's order. The number travels in the action's data to RunCommand, so
// a new entry needs a case there, and one in CommandEnabled unless it depends on the selection.
constexpr MenuItem kMenu[] = {
    {CUrlListCtrl::kDelete, "選択範囲のURL削除(&D)"},
    {CUrlListCtrl::kInvert, "選択範囲のチェックマーク反転(&R)"},
    {CUrlListCtrl::kCopy, "選択範囲のマーク付きURLをクリップボードへコピー(&C)"},
    {CUrlListCtrl::kPaste, "クリップボードからURLを追加(&P)"},
    {CUrlListCtrl::kInput, "URLを入力(&I)..."},
};

std::vector<CUrlListModel::Entry> EntriesOf(const CUrlInfoArray& entries) {
    std::vector<CUrlListModel::Entry> rows;
    rows.reserve(entries.size());
    // Any non-zero check counts as ticked. The elements are dereferenced untested, so none may be
    // null.
    for (const auto& e : entries) rows.push_back({e->url, e->note, e->check != 0});
    return rows;
}

QString ToQString(std::string_view text) {
    // The length must be passed: the model keeps a row's note directly behind its URL in one
    // buffer, so reading on to a terminator would run into the note and the next rows.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A drop's text: a uri-list as it came (its comment lines fail the URL rule), else plain text.
std::string DroppedText(const QMimeData* mime) {
    const QString uri_list = QStringLiteral("text/uri-list");
    if (mime->hasFormat(uri_list)) return mime->data(uri_list).toStdString();
    return mime->text().toStdString();
}

}  // namespace

CUrlListCtrl::CUrlListCtrl(QWidget* parent) : QTreeView(parent), rows_(new CUrlListModel(this)) {
    setModel(rows_);
    // A change of one cell is a tick; a change over the list is a bulk one, not told so.
    connect(rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) {
                // SetChecked names the same cell as first and last; SetCheckedRows names the first
                // and last row of the list.
                if (first == last) emit TickChanged();
            });
    setRootIsDecorated(false);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row instead of all of them, which matters for very long lists.
    setUniformRowHeights(true);
    setTextElideMode(Qt::ElideMiddle);
}

QString CUrlListCtrl::CutUrlAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != 0) return {};
    const QString url = index.data().toString();
    // The check box and the item's margins take part of the column.
    const int decoration = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                           4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
    // With a 13 pixel indicator and a margin of 2, decoration is 13 + 4 * 2 = 21; a 200 pixel
    // column then leaves 179, so a URL 180 wide is cut and one 179 wide is not.
    const bool cut = fontMetrics().horizontalAdvance(url) > columnWidth(0) - decoration;
    return cut ? url : QString();
}

bool CUrlListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QString url = CutUrlAt(help->pos()); !url.isEmpty()) {
            QToolTip::showText(help->globalPos(), url, viewport());
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void CUrlListCtrl::SetPasteEnabled(bool enabled) {
    paste_enabled_ = enabled;
    setAcceptDrops(enabled);
    setDragDropMode(enabled ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

// Asked again on each drag event and at the drop itself, so a lock set while a drag is under way
// still refuses it.
bool CUrlListCtrl::TakesDrop(const QMimeData* mime) const {
    return editing_enabled_ && paste_enabled_ && mime &&
           (mime->hasFormat(QStringLiteral("text/uri-list")) || mime->hasText());
}

bool CUrlListCtrl::AcceptAsCopy(QDropEvent* event) const {
    if (!TakesDrop(event->mimeData())) {
        event->ignore();
        return false;
    }
    // Forced to a copy whatever the source proposes, since a source told of a move may delete its
    // own data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void CUrlListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    AcceptAsCopy(event);
}

// The base class is not called: the model's rows carry no drop flag, and the URLs go to the end of
// the list, not to the row under the pointer.
void CUrlListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    AcceptAsCopy(event);
}

void CUrlListCtrl::dropEvent(QDropEvent* event) {
    if (AcceptAsCopy(event)) AddUrls(ClipboardUrls(DroppedText(event->mimeData())));
}

// The previous value lets a caller put back the state it found, so nested locks do not release
// each other early.
bool CUrlListCtrl::SetEditingEnabled(bool enabled) {
    const bool previous = editing_enabled_;
    editing_enabled_ = enabled;
    return previous;
}

int CUrlListCtrl::Count() const {
    return rows_->Count();
}

std::string CUrlListCtrl::Url(int row) const {
    // Copied because the model answers a view into its text buffer, which a later append or
    // replacement can move or free. The row must lie between 0 and Count() - 1; it is not checked.
    return std::string(rows_->Url(row));
}

std::string CUrlListCtrl::Note(int row) const {
    return std::string(rows_->Note(row));
}

bool CUrlListCtrl::Checked(int row) const {
    return rows_->Checked(row);
}

void CUrlListCtrl::SetChecked(int row, bool checked) {
    rows_->SetChecked(row, checked);
}

void CUrlListCtrl::SetCheckedRows(const std::vector<std::pair<int, bool>>& ticks) {
    rows_->SetCheckedRows(ticks);
}

// Unlike AppendNewRows, takes a URL the list already holds. Each call is an insertion of its own,
// so many rows are better added together.
void CUrlListCtrl::AppendRow(const std::string& url, const std::string& note, bool checked) {
    rows_->Append({{url, note, checked}});
}

int CUrlListCtrl::AppendNewRows(const CUrlInfoArray& entries) {
    return rows_->AppendNew(EntriesOf(entries));
}

void CUrlListCtrl::ReplaceRows(const CUrlInfoArray& entries) {
    rows_->Replace(EntriesOf(entries));
}

void CUrlListCtrl::clear() {
    rows_->Clear();
}

int CUrlListCtrl::FindExact(const std::string& url) const {
    const QString wanted = QString::fromStdString(url);
    // A walk over the whole list, fit for a single lookup; AppendNew uses a hash table instead,
    // because one such walk per added URL would be quadratic.
    for (int row = 0; row < Count(); ++row) {
        if (ToQString(rows_->Url(row)).compare(wanted, Qt::CaseInsensitive) == 0) return row;
    }
    return -1;
}

int CUrlListCtrl::CheckedCount() const {
    return rows_->CheckedCount();
}

QString CUrlListCtrl::CountText() const {
    return CountText(CheckedCount(), Count());
}

QString CUrlListCtrl::CountText(int checked, int all) {
    char text[64];
    // String 3007 must take exactly two ints, ticked before all; a result over 63 bytes is cut.
    std::snprintf(text, sizeof text, strings::Load(3007).c_str(), checked, all);
    return QString::fromUtf8(text);
}

bool CUrlListCtrl::MouseBlocked(const QMouseEvent* event) const {
    // Other buttons still reach the view, so a right click opens the menu during a lock, with its
    // commands grayed.
    return !editing_enabled_ && event->button() == Qt::LeftButton;
}

void CUrlListCtrl::mousePressEvent(QMouseEvent* event) {
    if (!MouseBlocked(event)) QTreeView::mousePressEvent(event);
}

void CUrlListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The view toggles a tick box on the release, so dropping the press alone would not protect
    // the ticks.
    if (!MouseBlocked(event)) QTreeView::mouseReleaseEvent(event);
}

void CUrlListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!MouseBlocked(event)) QTreeView::mouseDoubleClickEvent(event);
}

QRect CUrlListCtrl::RowRect(int row) const {
    const QRect url = visualRect(rows_->index(row, CUrlListModel::kUrlColumn));
    return url.united(visualRect(rows_->index(row, CUrlListModel::kNoteColumn)));
}

void CUrlListCtrl::SelectOnlyRow(int row) {
    const QModelIndex cell = rows_->index(row, CUrlListModel::kUrlColumn);
    selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate leaves the selection just made as it is; the current row is where keyboard movement
    // and Shift+F10 start.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    scrollTo(cell);
}

void CUrlListCtrl::SelectRow(int row) {
    selectionModel()->select(rows_->index(row, CUrlListModel::kUrlColumn),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool CUrlListCtrl::AnySelected() const {
    const QItemSelection selection = selectionModel()->selection();
    // Looks at ranges, not rows, and counts those that include the URL column, the same test as in
    // SelectedRows.
    return std::any_of(selection.begin(), selection.end(),
                       [](const QItemSelectionRange& r) { return r.left() == 0; });
}

// From the selection's ranges: asking the selection of each row in turn is quadratic when
// the selection is in many pieces.
std::vector<bool> CUrlListCtrl::SelectedRows() const {
    std::vector<bool> selected(static_cast<size_t>(Count()));
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.left() != CUrlListModel::kUrlColumn) continue;
        // Both ends of a range are inclusive, hence the + 1: a range from 2 to 4 fills up to, but
        // not including, 5 and marks rows 2, 3 and 4.
        std::fill(selected.begin() + range.top(), selected.begin() + range.bottom() + 1, true);
    }
    return selected;
}

bool CUrlListCtrl::ClipboardHasText() const {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime && mime->hasText();
}

bool CUrlListCtrl::CommandEnabled(int command) const {
    if (!editing_enabled_) return false;
    switch (command) {
        case kPaste:
            return paste_enabled_ && ClipboardHasText();
        case kInput:
            return paste_enabled_;
        default:
            // Delete, invert and copy need a selection; copying is therefore also off during a
            // lock.
            return AnySelected();
    }
}

std::unique_ptr<QMenu> CUrlListCtrl::BuildContextMenu() {
    // Owned by the caller although the list is its Qt parent, so it must be destroyed before the
    // list is. The graying is fixed here and does not follow later changes.
    auto menu = std::make_unique<QMenu>(this);
    for (const MenuItem& item : kMenu) {
        // Typing a URL belongs with the paste, to the main view only.
        if (item.command == kInput && !paste_enabled_) continue;
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QStringLiteral("cmd%1").arg(item.command));
        action->setData(item.command);
        action->setEnabled(CommandEnabled(item.command));
    }
    return menu;
}

// The keys a user tries first run the menu's commands, grayed as the menu would be; Ctrl+A
// (select all) stays the view's own. Shift+F10 opens the menu at the current row, as the
// Menu key does.
void CUrlListCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QModelIndex current = currentIndex();
        // Without a current row the menu opens at the viewport's top left corner.
        const QPoint at = current.isValid() ? RowRect(current.row()).center() : QPoint();
        QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu_event);
        event->accept();
        return;
    }
    const QKeySequence::StandardKey keys[] = {QKeySequence::Delete, QKeySequence::Copy,
                                              QKeySequence::Paste};
    // Paired with keys by position; both arrays must keep the same order and length.
    const Command commands[] = {kDelete, kCopy, kPaste};
    // Insert counts only without modifiers, because Shift+Insert and Ctrl+Insert can be the
    // platform's paste and copy keys, which the loop below matches.
    const bool insert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier;
    if (insert) {
        if (CommandEnabled(kInput)) RunCommand(kInput);
        event->accept();
        return;
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!event->matches(keys[i])) continue;
        if (CommandEnabled(commands[i])) RunCommand(commands[i]);
        // Accepted even when the command is disabled, so the key does not go on to the base view.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CUrlListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (QAction* chosen = menu->exec(event->globalPos())) RunCommand(chosen->data().toInt());
}

// Does not ask CommandEnabled: the keys ask first, and a grayed menu item cannot be chosen. Other
// callers have to ask themselves.
void CUrlListCtrl::RunCommand(int command) {
    switch (command) {
        case kDelete:
            DeleteSelected();
            break;
        case kInvert:
            InvertSelected();
            break;
        case kCopy:
            CopySelected();
            break;
        case kPaste:
            Paste();
            break;
        case kInput:
            emit InputRequested();
            break;
        default:
            break;
    }
}

void CUrlListCtrl::DeleteSelected() {
    // RemoveMarked rebuilds the list through a model reset, which also clears the selection.
    if (AnySelected()) rows_->RemoveMarked(SelectedRows());
    emit ItemsChanged();
}

void CUrlListCtrl::InvertSelected() {
    const std::vector<bool> selected = SelectedRows();
    std::vector<std::pair<int, bool>> ticks;
    for (int row = 0; row < Count(); ++row) {
        // Gathered first and applied in one change: with row 1 ticked and row 2 not, both
        // selected, the pairs are (1, false) and (2, true).
        if (selected[static_cast<size_t>(row)]) ticks.emplace_back(row, !Checked(row));
    }
    SetCheckedRows(ticks);
    emit ItemsChanged();
}

void CUrlListCtrl::CopySelected() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        ShowMessageBox(this, QString::fromUtf8(kOpenFailed), engine::msgbox::kIconInformation);
        return;
    }
    const std::vector<bool> selected = SelectedRows();
    std::string text;
    for (int row = 0; row < Count(); ++row) {
        // A row must be both selected and ticked: of three selected rows with two ticks, two URLs
        // are copied. Each ends in CR LF, the last one too, and notes are left out.
        if (!selected[static_cast<size_t>(row)] || !Checked(row)) continue;
        text += rows_->Url(row);
        text += "\r\n";
    }
    clipboard->setText(QString::fromStdString(text));
}

void CUrlListCtrl::Paste() {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard) {
        ShowMessageBox(this, QString::fromUtf8(kOpenFailed), engine::msgbox::kIconInformation);
        return;
    }
    AddUrls(ClipboardUrls(clipboard->text().toStdString()));
}

int CUrlListCtrl::AddUrls(const std::vector<std::string>& urls) {
    std::vector<CUrlListModel::Entry> entries;
    entries.reserve(urls.size());
    for (const std::string& url : urls) entries.push_back({url, "", true});
    // With "x" held, the input "X", "y", "Y" adds just "y" and answers 1. ItemsChanged follows
    // even when nothing was added.
    const int added = rows_->AppendNew(entries);
    emit ItemsChanged();
    return added;
}

}  // namespace engine
