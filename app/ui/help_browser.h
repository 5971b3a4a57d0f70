#pragma once
// Opens a help topic in the desktop's browser. UI thread.
class QWidget;

namespace app {

// topic: kHelpMainTopic, kHelpMainView, kHelpReserveList (app/help_topics.h). The help
// folder is $RAKUDA_HELP_DIR, else the installed or source-tree folder found from the
// program's own folder. Says so in a message box when there is no help or no browser;
// answers whether the browser was asked.
bool OpenHelp(QWidget* parent, int topic);

}  // namespace app
