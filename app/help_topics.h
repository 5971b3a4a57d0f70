#pragma once
// Help topics of the program and the pages of docs/help that hold them. Qt-free: the front
// end asks for the URL and hands it to the desktop's browser.
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Topic numbers as the windows that open help use them.
inline constexpr int kHelpMainTopic = 0;         // the help command 57670: the contents
inline constexpr int kHelpMainView = 131200;     // the main view's button 1151
inline constexpr int kHelpReserveList = 131222;  // the reserve list dialog's button 57670

// The page and anchor of a topic, relative to the help folder ("reserve.html#reserve-list");
// an unknown topic gives the contents page.
std::string HelpPage(int topic);

// Where the help may lie for a program in exe_dir: for the folder itself and each folder
// above it, its share/rakuda/help (installed) and its docs/help (run from the source tree).
std::vector<std::string> HelpFolderCandidates(std::string_view exe_dir);

// The first of the candidate folders that holds the help's contents page, or "".
std::string FindHelpFolder(const std::vector<std::string>& candidates);

// The file URL of a topic's page inside folder, with the path percent-encoded.
std::string HelpTopicUrl(int topic, std::string_view folder);

}  // namespace app
