#pragma once
// The ticked two-column URL list (URL, note) of the main view, the wizard's selection pages
// and the reserve list dialog, with its context menu and the lock that keeps the mouse out
// during a run. The rows live in a model of their own (CUrlListModel). UI thread only.
#include <QTreeView>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/url_info.h"

class QMenu;
class QMimeData;

namespace engine {

class CUrlListModel;

class CUrlListCtrl : public QTreeView {
    Q_OBJECT

public:
    // Context-menu commands.
    enum Command { kDelete = 1000, kInvert = 1001, kCopy = 1002, kPaste = 1003, kInput = 1004 };

    explicit CUrlListCtrl(QWidget* parent = nullptr);

    // Answers the previous value. While false, left clicks are dropped and the menu's
    // editing commands are grayed.
    bool SetEditingEnabled(bool enabled);
    bool EditingEnabled() const { return editing_enabled_; }
    // Only the main view offers the paste command, takes drops of URLs as a paste and offers
    // the typing of a URL (the owner answers InputRequested).
    void SetPasteEnabled(bool enabled);

    int Count() const;
    std::string Url(int row) const;
    std::string Note(int row) const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);
    // Each (row, tick) in one change.
    void SetCheckedRows(const std::vector<std::pair<int, bool>>& ticks);
    void AppendRow(const std::string& url, const std::string& note, bool checked);
    // Appends the entries whose URLs the list does not hold yet, letter case ignored (of
    // equal entries only the first), in one insertion; answers how many were appended.
    int AppendNewRows(const CUrlInfoArray& entries);
    // Every row replaced by the entries as they are, in one insertion.
    void ReplaceRows(const CUrlInfoArray& entries);
    // Every row removed.
    void clear();
    // Appends, ticked, the URLs no row holds yet (letter case ignored), then tells the
    // parent; answers how many rows were added.
    int AddUrls(const std::vector<std::string>& urls);
    // The first row whose URL equals url, letter case ignored; -1 when none.
    int FindExact(const std::string& url) const;
    int CheckedCount() const;
    // "総数 = %d/%d" (string 3007) with the ticked rows and all rows.
    QString CountText() const;
    static QString CountText(int checked, int all);
    // The whole URL of the row at pos of the viewport when its column cuts it, else empty.
    // The column leaves out the middle of a long URL, so the pages of one site still differ.
    QString CutUrlAt(const QPoint& pos) const;
    // The row's rectangle in the viewport, both columns.
    QRect RowRect(int row) const;
    // Only the row selected, current and scrolled to.
    void SelectOnlyRow(int row);
    // The row added to the selection.
    void SelectRow(int row);

    // The pop-up menu of the context-menu request, its items graying as the state says.
    // Each action carries its command number as objectName "cmd1000" and as data.
    std::unique_ptr<QMenu> BuildContextMenu();
    // Whether the menu offers the command now.
    bool CommandEnabled(int command) const;
    void RunCommand(int command);

signals:
    // After delete, invert and paste: the rows changed as a whole.
    void ItemsChanged();
    // One row's tick changed (a click, the space key, SetChecked).
    void TickChanged();
    // The input command (Insert, or the menu's "URLを入力(&I)..."): the owner asks for a URL.
    void InputRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A cut URL shows whole in its tool tip; elsewhere the list's own tip shows.
    bool viewportEvent(QEvent* event) override;

private:
    bool MouseBlocked(const QMouseEvent* event) const;
    bool AnySelected() const;
    // One flag per row: whether its URL cell is selected.
    std::vector<bool> SelectedRows() const;
    bool ClipboardHasText() const;
    bool TakesDrop(const QMimeData* mime) const;
    // Accepts a drag or drop of URLs as a copy; ignores any other.
    bool AcceptAsCopy(QDropEvent* event) const;
    void DeleteSelected();
    void InvertSelected();
    void CopySelected();
    void Paste();

    CUrlListModel* rows_;
    bool editing_enabled_ = true;
    bool paste_enabled_ = false;
};

}  // namespace engine
