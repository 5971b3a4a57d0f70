/*
 * Runs the dialog through three cases: the held choice appears as the checked radio button, a
 * click on another button becomes the choice through accept(), and reject() leaves the held one.
 */
#include "reserve/ui/new_list_dlg.h"

#include <QRadioButton>

#include "tests/ui/ui_support.h"

using platform::FindControl;
using reserve::CNewListDlg;

namespace {

TEST(NewListDlg, HeldChoiceShownAndChosenOnOk) {
    ui_test::App();
    struct Case {
        int held, clicked;
        bool ok;
        int answer;
    };
    const Case cases[] = {
        {1108, 1153, true, 1153},
        {1109, 1108, true, 1108},
        {1109, 1153, false, 1109},  // cancel changes nothing
    };
    // A new dialog per case, so choice() is back at 1108 before SetChoice.
    for (const Case& c : cases) {
        CNewListDlg dialog;
        EXPECT_EQ(dialog.windowTitle().toStdString(), "新規リスト作成");
        EXPECT_EQ(dialog.choice(), 1108);
        dialog.SetChoice(c.held);
        EXPECT_TRUE(FindControl<QRadioButton>(&dialog, c.held)->isChecked());
        FindControl<QRadioButton>(&dialog, c.clicked)->click();
        if (c.ok) {
            dialog.accept();
        } else {
            dialog.reject();
        }
        EXPECT_EQ(dialog.choice(), c.answer);
    }
}

}  // namespace
