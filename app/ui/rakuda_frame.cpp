#include "app/ui/rakuda_frame.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShortcutEvent>
#include <algorithm>

#include "app/help_topics.h"
#include "app/ui/about_dlg.h"
#include "app/ui/main_layout.h"
#include "app/ui/pref_sheet.h"
#include "app/ui/qt_text.h"
#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_view.h"

using settings::AppRunState;
using settings::SettingsRect;

namespace app {

namespace {

// The size of a first start, before any placement was saved.
constexpr int kDefaultWidth = 600, kDefaultHeight = 520;

// Menu commands.
constexpr int kPreferences = 32771, kReserveSets = 32772, kHangUp = 32778, kAbout = 57664,
              kHelp = 57670, kExit = 57665;

}  // namespace

// Intersects the two rectangles, whose right and bottom edges are exclusive. A window saved at
// -100,50,500,570 on a work area of 0,0,1920,1080 comes back as 0,50,500,570: it is cut at the
// edge, not moved.
std::optional<SettingsRect> PlacementFrom(const SettingsRect& saved, const SettingsRect& work) {
    SettingsRect r{std::max(saved.left, work.left), std::max(saved.top, work.top),
                   std::min(saved.right, work.right), std::min(saved.bottom, work.bottom)};
    // A window saved at left 2000 on that area gets left 2000 and right 1920, so nothing is
    // visible. Equal edges count as empty too, which covers an all-zero rectangle.
    if (r.left >= r.right || r.top >= r.bottom) return std::nullopt;
    return r;
}

// The app's dial-up object must exist by now, as CreateMenus asks it for its states. The view must
// exist before CreateMenus, because ShareMnemonics searches it for buttons.
CRakudaFrame::CRakudaFrame(CRakudaApp& app) : app_(app) {
    // The class name of the program's main window.
    setObjectName(QStringLiteral("RakudaWndClass"));
    setAttribute(Qt::WA_QuitOnClose);
    setMinimumSize(kMinFrameWidth, kMinFrameHeight);
    view_ = new CRakudaView(app_, this);
    setCentralWidget(view_);
    CreateMenus();
    setWindowTitle(Qs(app_.doc().Title() + " - " + strings::Load(strings::kAppTitle)));
    PlaceWindow();
}

void CRakudaFrame::CreateMenus() {
    auto add = [this](QMenu* menu, int id, const char* text) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        return action;
    };
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("ファイル(&F)"));
    connect_menu_ = file->addMenu(QString::fromUtf8("接続(&C)"));
    connect_menu_->setObjectName(QStringLiteral("menuConnect"));
    connect_menu_->setEnabled(false);
    connect_menu_->addSeparator();  // the phone book's entries follow it
    QAction* hang_up = add(file, kHangUp, "切断(&H)");
    connect(hang_up, &QAction::triggered, this, [this] { app_.dial_up().HangUpCommand(); });
    file->addSeparator();
    QAction* exit = add(file, kExit, "ラクダの終了(&X)");
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* settings = menuBar()->addMenu(QString::fromUtf8("設定(&P)"));
    QAction* preferences = add(settings, kPreferences, "デフォルト値の設定(&D)...");
    connect(preferences, &QAction::triggered, this, [this] { OnPreferences(app_); });
    settings->addSeparator();
    QAction* reserve_sets = add(settings, kReserveSets, "予約設定(&R)...");
    connect(reserve_sets, &QAction::triggered, this, [this] { view_->OnReserveSets(); });

    QMenu* help = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
    QAction* usage = add(help, kHelp, "使い方(&H)");
    connect(usage, &QAction::triggered, this, [this] { app_.OpenHelp(kHelpMainTopic); });
    help->addSeparator();
    QAction* about = add(help, kAbout, "バージョン情報(&A)...");
    connect(about, &QAction::triggered, this, [this] {
        CAboutDlg box(this);
        box.exec();
    });

    for (QMenu* menu : {file, settings, help}) {
        connect(menu, &QMenu::aboutToShow, this, &CRakudaFrame::UpdateMenuStates);
    }
    UpdateMenuStates();
    ShareMnemonics();
    OpenMenusWithF10();
}

// F10 opens the first menu, as in other Qt and GTK programs; the arrow keys go on to the
// others. The menus whose letters a view button holds are reached this way too.
void CRakudaFrame::OpenMenusWithF10() {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(menuBar()->actions().first()); });
}

// ヘルプ(&H) and 設定(&P) are the mnemonics of a menu and of a button of the view. Qt would
// take turns between the two on each press, and the menu, once open, keeps the keyboard: the
// button could never be reached. As in a dialog, the window's button comes first; the menu
// opens from the menu bar (F10, or Alt and then the letter) and by the mnemonic while the
// button is hidden or disabled. The buttons give up their own shortcut, so the menu bar's is the
// only one and forwards it.
void CRakudaFrame::ShareMnemonics() {
    for (QAction* menu : menuBar()->actions()) {
        const QKeySequence key = QKeySequence::mnemonic(menu->text());
        for (auto* button : view_->findChildren<QPushButton*>()) {
            // Alt+H of ヘルプ(&H), for example, pairs the help menu with button 1151. Giving such a
            // button a new text later would bring its own shortcut back, as Qt derives it from the
            // text.
            if (QKeySequence::mnemonic(button->text()) != key) continue;
            button->setShortcut(QKeySequence());
            shared_mnemonics_.emplace_back(key, button);
        }
    }
    menuBar()->installEventFilter(this);
}

bool CRakudaFrame::eventFilter(QObject* watched, QEvent* event) {
    // An active action means the user is already moving through the menu bar, so the letter then
    // belongs to the menu. Returning true below keeps the menu closed; otherwise the event goes on
    // and opens it.
    if (watched == menuBar() && event->type() == QEvent::Shortcut && !menuBar()->activeAction()) {
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (const auto& [shared, button] : shared_mnemonics_) {
            if (shared == key && button->isVisible() && button->isEnabled()) {
                button->animateClick();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QAction* CRakudaFrame::Command(int id) const {
    return findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
}

void CRakudaFrame::UpdateMenuStates() {
    const AppRunState& state = app_.state();
    Command(kExit)->setEnabled(!state.Downloading);
    Command(kPreferences)->setEnabled(!state.Downloading && !state.AutoRunMode);
    Command(kReserveSets)->setEnabled(!state.AutoRunMode);
    // At the first call, during the start-up, this builds the Connect submenu.
    const dialup::MenuStates dial = app_.dial_up().MenuStates();
    // Built before the states are applied, so that new entries are enabled or disabled in the same
    // pass.
    if (dial.build_menu) BuildConnectMenu();
    Command(kHangUp)->setEnabled(dial.hang_up);
    const QList<QAction*> entries = ConnectItems();
    for (QAction* entry : entries) entry->setEnabled(dial.connect_items);
    connect_menu_->setEnabled(dial.connect_items && !entries.isEmpty());
}

QList<QAction*> CRakudaFrame::ConnectItems() const {
    QList<QAction*> items;
    for (QAction* action : connect_menu_->actions()) {
        if (!action->isSeparator()) items.push_back(action);
    }
    return items;
}

void CRakudaFrame::BuildConnectMenu() {
    const dialup::ConnectMenu menu = app_.dial_up().BuildConnectMenu();
    if (!menu.built) {
        connect_menu_->setEnabled(false);
        return;
    }
    // ConnectItems returns a list of its own, so deleting an action, which also takes it out of
    // the menu, does not disturb the loop. The separator is not in that list and stays.
    for (QAction* old : ConnectItems()) delete old;
    int id = dialup::kFirstConnectCommand;
    for (const std::string& text : menu.items) {
        QAction* item = connect_menu_->addAction(Qs(text));
        item->setObjectName(QStringLiteral("cmd%1").arg(id++));
        connect(item, &QAction::triggered, this,
                [this, item] { app_.dial_up().ConnectCommand(item->text().toStdString()); });
    }
    connect_menu_->setEnabled(!menu.items.empty());
}

SettingsRect CRakudaFrame::WindowRect() const {
    const QRect g = geometry();
    // QRect's right() is left + width - 1, so the exclusive edges are computed: left 100 and width
    // 600 give 700, and PlaceWindow gets 600 back from 700 - 100.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CRakudaFrame::PlaceWindow() {
    const QScreen* screen = this->screen();
    // Without a screen the work area is empty, PlacementFrom finds nothing visible and the default
    // size applies.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const SettingsRect work{area.left(), area.top(), area.left() + area.width(),
                            area.top() + area.height()};
    if (auto r = PlacementFrom(app_.settings().FrameRect, work)) {
        setGeometry(r->left, r->top, r->right - r->left, r->bottom - r->top);
    } else {
        resize(kDefaultWidth, kDefaultHeight);
    }
}

void CRakudaFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The visibility test keeps the sizing done during construction from overwriting the saved
    // rectangle. Minimized and maximized sizes are not remembered here.
    if (!isMinimized() && !isMaximized() && isVisible()) app_.settings().FrameRect = WindowRect();
}

void CRakudaFrame::closeEvent(QCloseEvent* event) {
    AppRunState& state = app_.state();
    if (state.Downloading) {
        event->ignore();
        return;
    }
    if (!state.AutoRunMode) {
        // The desktop asking the program to end has answered the question already.
        if (!app_.ending() &&
            app_.prompter().MessageBox(strings::Load(3000),
                                       engine::msgbox::kYesNo | engine::msgbox::kIconQuestion) !=
                engine::msgbox::kIdYes) {
            event->ignore();
            return;
        }
        const SettingsRect r = WindowRect();
        if (r.left >= 0 && r.top >= 0) app_.settings().FrameRect = r;
    }
    event->accept();
}

}  // namespace app
