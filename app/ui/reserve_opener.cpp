/*
 * Gathers the main view's folder, comment and URL rows into a reserve set, runs the reserve list
 * dialog modally on it, and on the run result queues the marked names and loads the first into the
 * view. The dialog lives on the stack, and dialog_ points at it just while exec() runs. Notify
 * depends on that pointer: a run that ends while the dialog is open is passed on, otherwise
 * dropped.
 */
#include "app/ui/reserve_opener.h"

#include "app/help_topics.h"
#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_view.h"
#include "engine/ui/url_list_ctrl.h"
#include "reserve/ui/reserve_list_dlg.h"

using reserve::CReserveListDlg;

namespace app {

void ReserveListOpener::Open() {
    settings::AppRunState& state = app_.state();
    state.ReserveDialogOpen = true;
    reserve::CReserveSet current;
    current.folder = view_.SaveFolder();
    // Gives "/home/a" the form "/home/a/"; an empty folder stays empty, so it cannot turn into the
    // root.
    if (!current.folder.empty() && current.folder.back() != '/') current.folder += '/';
    current.comment = view_.Comment();
    const engine::CUrlListCtrl& list = view_.list();
    for (int i = 0; i < list.Count(); ++i) {
        current.urls.AddNew(list.Checked(i) ? 1 : 0, list.Url(i), list.Note(i));
    }
    reserve::ReserveListContext context;
    context.settings = &app_.settings();
    context.state = &state;
    context.store = &app_.store();
    context.prompter = &app_.prompter();
    context.extract = view_.WizardContext();
    context.open_help = [this] { app_.OpenHelp(kHelpReserveList); };

    CReserveListDlg dialog(std::move(context), current, view_.window());
    dialog_ = &dialog;
    const int result = dialog.exec();
    dialog_ = nullptr;
    if (result == CReserveListDlg::kRunResult) {
        state.PendingReserveSets = dialog.marked_names();
        view_.LoadReserveSetIntoView(state.PendingReserveSets.front(),
                                     app_.settings().GoReserve == 1);
    }
    state.ReserveDialogOpen = false;
}

void ReserveListOpener::Notify(bool changed, int identifier) {
    if (dialog_) dialog_->PostRunEnded(changed, identifier);
}

}  // namespace app
