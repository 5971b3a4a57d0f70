#pragma once
// Opens the reserve list dialog over the main window (command 32772 and button 1093), queues
// and loads the marked sets when it ends with the run command, and hands the dialog the
// download controller's word that a run ended. UI thread.
#include <QPointer>

namespace reserve {
class CReserveListDlg;
}

namespace app {

class CRakudaApp;
class CRakudaView;

class ReserveListOpener {
public:
    ReserveListOpener(CRakudaApp& app, CRakudaView& view) : app_(app), view_(view) {}

    // Runs the dialog modally; ReserveDialogOpen is set while it is open.
    void Open();
    // The message WM_USER+6 of the end of a run; nothing when the dialog is not open.
    void Notify(bool changed, int identifier);

private:
    CRakudaApp& app_;
    CRakudaView& view_;
    QPointer<reserve::CReserveListDlg> dialog_;
};

}  // namespace app
