#pragma once
// The preferences sheet and command 32771: the settings are copied into the pages, and only
// the sheet's OK copies them back, saves them and brings the session, the sound events and
// the main view up to date. UI thread only.
#include <QDialog>
#include <string>
#include <vector>

#include "app/preferences.h"

class QTabWidget;

namespace engine {
class Prompter;
}
namespace settings {
struct AppSettings;
}

namespace app {

class CRakudaApp;
class CPrefPage;

class CPrefSheet : public QDialog {
public:
    // `settings` is read for the titles and the folder choice and written only by the
    // file-type page's "更新(&U)"; entry_names fill the dial-up page (when it exists).
    CPrefSheet(settings::AppSettings& settings, const PrefSheetValues& values,
               const std::vector<std::string>& entry_names, engine::Prompter& prompter,
               QWidget* parent);

    // The pages' copies; after OK they hold what the controls showed.
    const PrefSheetValues& values() const { return values_; }
    QTabWidget* tabs() const { return tabs_; }

    void accept() override;

private:
    void AddPage(CPrefPage* page);

    PrefSheetValues values_;
    QTabWidget* tabs_;
    std::vector<CPrefPage*> pages_;
};

// Command 32771; nothing while a run is on or in automatic mode.
void OnPreferences(CRakudaApp& app);

}  // namespace app
