/*
 * Finds the help folder, builds the topic's URL and hands it to the desktop, stopping with a
 * message box at the first step that fails.
 */
#include "app/ui/help_browser.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "app/help_topics.h"
#include "engine/prompter.h"
#include "engine/ui/message_box.h"

using engine::ShowMessageBox;

namespace app {

bool OpenHelp(QWidget* parent, int topic) {
    // The variable's folder comes first and so wins over the others. When unset it gives an empty
    // string, which FindHelpFolder skips.
    std::vector<std::string> candidates{qEnvironmentVariable("RAKUDA_HELP_DIR").toStdString()};
    for (std::string& folder :
         HelpFolderCandidates(QCoreApplication::applicationDirPath().toStdString())) {
        candidates.push_back(std::move(folder));
    }
    const std::string folder = FindHelpFolder(candidates);
    if (folder.empty()) {
        ShowMessageBox(parent, QStringLiteral("ヘルプファイルが見つかりません"),
                       engine::msgbox::kIconInformation);
        return false;
    }
    // The path is percent-encoded already; QUrl keeps sequences such as %20 instead of encoding
    // their percent signs again.
    const QUrl url(QString::fromStdString(HelpTopicUrl(topic, folder)));
    if (!QDesktopServices::openUrl(url)) {
        ShowMessageBox(parent, QStringLiteral("ヘルプを表示できませんでした\n") + url.toString(),
                       engine::msgbox::kIconInformation);
        return false;
    }
    return true;
}

}  // namespace app
