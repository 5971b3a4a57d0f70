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
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolTip>
#include <cstdio>
#include <iterator>

#include "engine/clipboard_urls.h"
#include "engine/prompter.h"
#include "engine/ui/message_box.h"
#include "strings/string_table.h"

namespace engine {

namespace {

constexpr const char* kOpenFailed =
    "クリップボードがオープンできません\n他のアプリケーションが使用中と思われます";

struct MenuItem {
    int command;
    const char* text;
};
constexpr MenuItem kMenu[] = {
    {CUrlListCtrl::kDelete, "選択範囲のURL削除(&D)"},
    {CUrlListCtrl::kInvert, "選択範囲のチェックマーク反転(&R)"},
    {CUrlListCtrl::kCopy, "選択範囲のマーク付きURLをクリップボードへコピー(&C)"},
    {CUrlListCtrl::kPaste, "クリップボードからURLを追加(&P)"},
    {CUrlListCtrl::kInput, "URLを入力(&I)..."},
};

QTreeWidgetItem* NewRow(QString url, const std::string& note, bool checked) {
    auto* item = new QTreeWidgetItem({std::move(url), QString::fromStdString(note)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Two URLs equal by FindExact (letter case ignored) fold to the same text.
QString FoldedUrl(const QString& url) {
    return url.toCaseFolded();
}

// A drop's text: a uri-list as it came (its comment lines fail the URL rule), else plain text.
std::string DroppedText(const QMimeData* mime) {
    const QString uri_list = QStringLiteral("text/uri-list");
    if (mime->hasFormat(uri_list)) return mime->data(uri_list).toStdString();
    return mime->text().toStdString();
}

}  // namespace

CUrlListCtrl::CUrlListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("URL"), QStringLiteral("NOTE")});
    setRootIsDecorated(false);
    setSortingEnabled(false);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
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
    return QTreeWidget::viewportEvent(event);
}

void CUrlListCtrl::SetPasteEnabled(bool enabled) {
    paste_enabled_ = enabled;
    setAcceptDrops(enabled);
    setDragDropMode(enabled ? QAbstractItemView::DropOnly : QAbstractItemView::NoDragDrop);
}

bool CUrlListCtrl::TakesDrop(const QMimeData* mime) const {
    return editing_enabled_ && paste_enabled_ && mime &&
           (mime->hasFormat(QStringLiteral("text/uri-list")) || mime->hasText());
}

bool CUrlListCtrl::AcceptAsCopy(QDropEvent* event) const {
    if (!TakesDrop(event->mimeData())) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void CUrlListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    AcceptAsCopy(event);
}

void CUrlListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    AcceptAsCopy(event);
}

void CUrlListCtrl::dropEvent(QDropEvent* event) {
    if (AcceptAsCopy(event)) AddUrls(ClipboardUrls(DroppedText(event->mimeData())));
}

bool CUrlListCtrl::SetEditingEnabled(bool enabled) {
    const bool previous = editing_enabled_;
    editing_enabled_ = enabled;
    return previous;
}

std::string CUrlListCtrl::Url(int row) const {
    return topLevelItem(row)->text(0).toStdString();
}

std::string CUrlListCtrl::Note(int row) const {
    return topLevelItem(row)->text(1).toStdString();
}

bool CUrlListCtrl::Checked(int row) const {
    return topLevelItem(row)->checkState(0) == Qt::Checked;
}

void CUrlListCtrl::SetChecked(int row, bool checked) {
    topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// The view hears of the change once, at the end: for a change of one row it looks the row
// up from the top, so a long list changed a row at a time is quadratic.
void CUrlListCtrl::SetCheckedRows(const std::vector<std::pair<int, bool>>& ticks) {
    if (ticks.empty()) return;
    {
        const QSignalBlocker quiet(model());
        for (const auto& [row, checked] : ticks) SetChecked(row, checked);
    }
    emit model()->dataChanged(model()->index(0, 0), model()->index(Count() - 1, 0),
                              {Qt::CheckStateRole});
}

void CUrlListCtrl::AppendRow(const std::string& url, const std::string& note, bool checked) {
    addTopLevelItem(NewRow(QString::fromStdString(url), note, checked));
}

// Lists of a million rows are filled: one insertion, one search structure, never a scan of
// the list per row.
int CUrlListCtrl::AppendNewRows(const CUrlInfoArray& entries) {
    QSet<QString> present;
    present.reserve(Count() + entries.GetSize());
    for (int row = 0; row < Count(); ++row) present.insert(FoldedUrl(topLevelItem(row)->text(0)));
    QList<QTreeWidgetItem*> rows;
    for (const auto& entry : entries) {
        QString url = QString::fromStdString(entry->url);
        const qsizetype before = present.size();
        present.insert(FoldedUrl(url));
        if (present.size() == before) continue;
        rows.append(NewRow(std::move(url), entry->note, entry->check != 0));
    }
    addTopLevelItems(rows);
    return static_cast<int>(rows.size());
}

void CUrlListCtrl::ReplaceRows(const CUrlInfoArray& entries) {
    clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(entries.GetSize());
    for (const auto& entry : entries) {
        rows.append(NewRow(QString::fromStdString(entry->url), entry->note, entry->check != 0));
    }
    addTopLevelItems(rows);
}

int CUrlListCtrl::FindExact(const std::string& url) const {
    const QString wanted = QString::fromStdString(url);
    for (int row = 0; row < Count(); ++row) {
        if (topLevelItem(row)->text(0).compare(wanted, Qt::CaseInsensitive) == 0) return row;
    }
    return -1;
}

int CUrlListCtrl::CheckedCount() const {
    int n = 0;
    for (int row = 0; row < Count(); ++row) n += Checked(row) ? 1 : 0;
    return n;
}

QString CUrlListCtrl::CountText() const {
    return CountText(CheckedCount(), Count());
}

QString CUrlListCtrl::CountText(int checked, int all) {
    char text[64];
    std::snprintf(text, sizeof text, strings::Load(3007).c_str(), checked, all);
    return QString::fromUtf8(text);
}

bool CUrlListCtrl::MouseBlocked(const QMouseEvent* event) const {
    return !editing_enabled_ && event->button() == Qt::LeftButton;
}

void CUrlListCtrl::mousePressEvent(QMouseEvent* event) {
    if (!MouseBlocked(event)) QTreeWidget::mousePressEvent(event);
}

void CUrlListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (!MouseBlocked(event)) QTreeWidget::mouseReleaseEvent(event);
}

void CUrlListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!MouseBlocked(event)) QTreeWidget::mouseDoubleClickEvent(event);
}

bool CUrlListCtrl::AnySelected() const {
    for (int row = 0; row < Count(); ++row) {
        if (topLevelItem(row)->isSelected()) return true;
    }
    return false;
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
            return AnySelected();
    }
}

std::unique_ptr<QMenu> CUrlListCtrl::BuildContextMenu() {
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
        const QPoint at = currentItem() ? visualItemRect(currentItem()).center() : QPoint();
        QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu_event);
        event->accept();
        return;
    }
    const QKeySequence::StandardKey keys[] = {QKeySequence::Delete, QKeySequence::Copy,
                                              QKeySequence::Paste};
    const Command commands[] = {kDelete, kCopy, kPaste};
    const bool insert = event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier;
    if (insert) {
        if (CommandEnabled(kInput)) RunCommand(kInput);
        event->accept();
        return;
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!event->matches(keys[i])) continue;
        if (CommandEnabled(commands[i])) RunCommand(commands[i]);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CUrlListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (QAction* chosen = menu->exec(event->globalPos())) RunCommand(chosen->data().toInt());
}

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

// The rows are taken out and the kept ones put back in one insertion each: removing rows
// one by one moves the rest of the list every time.
void CUrlListCtrl::DeleteSelected() {
    if (!AnySelected()) {
        emit ItemsChanged();
        return;
    }
    QList<QTreeWidgetItem*> kept;
    QList<QTreeWidgetItem*> deleted;
    for (int row = 0; row < Count(); ++row) {
        QTreeWidgetItem* item = topLevelItem(row);
        (item->isSelected() ? deleted : kept).append(item);
    }
    (void)invisibleRootItem()->takeChildren();
    addTopLevelItems(kept);
    qDeleteAll(deleted);
    emit ItemsChanged();
}

void CUrlListCtrl::InvertSelected() {
    std::vector<std::pair<int, bool>> ticks;
    for (int row = 0; row < Count(); ++row) {
        if (topLevelItem(row)->isSelected()) ticks.emplace_back(row, !Checked(row));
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
    QString text;
    for (int row = 0; row < Count(); ++row) {
        if (topLevelItem(row)->isSelected() && Checked(row)) {
            text += topLevelItem(row)->text(0) + QStringLiteral("\r\n");
        }
    }
    clipboard->setText(text);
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
    CUrlInfoArray entries;
    for (const std::string& url : urls) entries.AddNew(1, url, "");
    const int added = AppendNewRows(entries);
    emit ItemsChanged();
    return added;
}

}  // namespace engine
