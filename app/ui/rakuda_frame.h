#pragma once
// The main window: the menu bar, the placement remembered in FrameRect, the minimum size,
// and the close request that a run refuses. It holds the main view. UI thread only.
#include <QKeySequence>
#include <QMainWindow>
#include <optional>
#include <utility>
#include <vector>

#include "settings/settings.h"

class QAction;
class QMenu;
class QPushButton;

namespace app {

class CRakudaApp;
class CRakudaView;

// Where a window saved at `saved` comes back on a screen whose work area is `work`: the
// visible part of the saved rectangle, or nothing (the default placement) when none of it
// is visible.
std::optional<settings::SettingsRect> PlacementFrom(const settings::SettingsRect& saved,
                                                    const settings::SettingsRect& work);

class CRakudaFrame : public QMainWindow {
public:
    explicit CRakudaFrame(CRakudaApp& app);

    CRakudaView* view() const { return view_; }
    // The menu command of a number ("cmd57665" as objectName), or null.
    QAction* Command(int id) const;
    // Enables the menu commands as the run state says; runs before a menu opens.
    void UpdateMenuStates();
    // Fills File > 接続(&C) with the phone book's first entries (commands 32779-32788).
    void BuildConnectMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateMenus();
    void ShareMnemonics();
    void OpenMenusWithF10();
    void PlaceWindow();
    settings::SettingsRect WindowRect() const;
    QList<QAction*> ConnectItems() const;

    CRakudaApp& app_;
    CRakudaView* view_;
    QMenu* connect_menu_ = nullptr;
    // A menu's mnemonic that a view button has too, and the button.
    std::vector<std::pair<QKeySequence, QPushButton*>> shared_mnemonics_;
};

}  // namespace app
