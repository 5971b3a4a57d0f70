#pragma once
// The About box (form 100): product name, version and rights notice from the program's
// version record, and the author's home page and mail address, opened by the desktop.
// UI thread only.
#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

#include "app/version_info.h"

namespace app {

// The author's addresses, build options of the project.
extern const char kHomePageUrl[];
extern const char kMailAddress[];

class CAboutDlg : public QDialog {
public:
    // record: the version record to read (the program's own; null for none).
    explicit CAboutDlg(QWidget* parent, const VersionRecord* record = &ProgramVersionRecord());

    // How an address is opened: the desktop's handler for it (tests record it instead).
    std::function<void(const QUrl&)> open_url = [](const QUrl& url) { OpenWithDesktop(url); };

    void OnHomePage();
    void OnMail();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static void OpenWithDesktop(const QUrl& url);

    std::string product_version_;  // for the mail's subject
};

}  // namespace app
