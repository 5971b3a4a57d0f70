/*
 * Carries the settings through the preferences sheet and back. OnPreferences has CopyIn fill a
 * PrefSheetValues, the sheet keeps its own copy and gives each page its part by reference, and
 * accept makes the pages write their controls into those parts. CopyBack then moves them into the
 * settings, and the save, the sound events, the session and the view follow in that order.
 */
#include "app/ui/pref_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/ui/pref_pages.h"
#include "app/ui/qt_text.h"
#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_frame.h"
#include "app/ui/rakuda_view.h"
#include "app/ui/sound.h"
#include "platform/ui/control_id.h"
#include "settings/settings.h"

using platform::Numbered;
using settings::AppRunState;
using settings::AppSettings;

namespace app {

namespace {

constexpr char kNotSaved[] = "設定を保存できませんでした\n変更は終了時にもう一度保存します";

}  // namespace

CPrefSheet::CPrefSheet(AppSettings& settings, const PrefSheetValues& values,
                       const std::vector<std::string>& entry_names, engine::Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent), values_(values), tabs_(new QTabWidget(this)) {
    setObjectName(QStringLiteral("dlgPreferences"));
    // The desktop's wording for an object's properties, after the application title.
    setWindowTitle(NumberedText(strings::kAppTitle) + QString::fromUtf8("のプロパティ"));
    // Every tab in sight, as on a property sheet: the sheet is as wide as its tab row.
    tabs_->setUsesScrollButtons(false);
    // The pages take references into the member values_, not the constructor's argument, which is
    // a temporary in OnPreferences and gone after that statement.
    AddPage(new CPrefExtractPage(values_.extract, settings));
    AddPage(new CPrefManualPage(values_.manual, prompter));
    AddPage(new CPrefSavePage(values_.save, values_.resume_available, settings.ShellAPI != 0));
    if (values_.ras_available) AddPage(new CPrefRasPage(values_.ras, entry_names));
    AddPage(new CPrefDLPage(values_.dl));
    AddPage(new CPrefEtcPage(values_.etc));
    AddPage(new CPrefFTypePage(values_.ftype, settings));
    // A tab's index is also its place in pages_, since AddPage appends to both. Index 3 is the
    // dial-up page when it exists, else CPrefDLPage.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this](int index) { pages_[static_cast<size_t>(index)]->OnSetActive(); });
    tabs_->setCurrentIndex(0);
    // Tab 0 is already current here, so no currentChanged comes and the first page has to be told
    // directly.
    pages_.front()->OnSetActive();

    // OK and Cancel only: nothing is applied before the sheet closes.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok =
        Numbered(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    Numbered(buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole), 2);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrefSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPrefSheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

void CPrefSheet::AddPage(CPrefPage* page) {
    pages_.push_back(page);
    tabs_->addTab(page, page->caption());
}

void CPrefSheet::accept() {
    // Pages that were never brought to the front are taken too. This comes before QDialog::accept,
    // so values() is complete once exec returns.
    for (CPrefPage* page : pages_) page->TakeControls();
    QDialog::accept();
}

void OnPreferences(CRakudaApp& app) {
    AppSettings& s = app.settings();
    const AppRunState& state = app.state();
    if (state.Downloading || state.AutoRunMode) return;
    std::vector<std::string> entries;
    if (state.RasAvailable) entries = app.dial_up().EntryNames();
    CPrefSheet sheet(s, CopyIn(s, state.RasAvailable, app.resume_capable()), entries,
                     app.prompter(), app.frame());
    if (sheet.exec() != QDialog::Accepted) return;
    // Everything below reads the settings, so the copies must be in them first.
    CopyBack(sheet.values(), s);
    // The record stays authoritative when the store refuses it; the exit saves again.
    if (!settings::SaveSettings(app.store(), s, state.AutoRunMode))
        app.prompter().MessageBox(kNotSaved, engine::msgbox::kOk | engine::msgbox::kIconWarning);
    if (s.UseBeep != 0 && s.BeepMode == 1) RegisterSoundEvents(app.store());
    // If the new session can't be opened, ReopenSession returns early and the old one stays in
    // use.
    if (s.UseResume != 0) app.ReopenSession();
    if (CRakudaView* view = app.view()) view->OnUpdate();
}

}  // namespace app
