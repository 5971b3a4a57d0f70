// Help topics: which page holds each topic, the file URL, where the help folder is found,
// and that the pages of docs/help hold every anchor their topics and links name.
#include "app/help_topics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/support/test_support.h"

using app::FindHelpFolder;
using app::HelpFolderCandidates;
using app::HelpPage;
using app::HelpTopicUrl;
using app::kHelpMainTopic;
using app::kHelpMainView;
using app::kHelpReserveList;

namespace {

namespace fs = std::filesystem;

// The pages are read from the source tree named at build time, so the tests need no installed
// help.
const fs::path kHelpDir = fs::path(RAKUDA_SOURCE_DIR) / "docs" / "help";

// A file that cannot be opened gives an empty string rather than an error, which is why PageHolds
// tests for the file first.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether page (with an optional "#anchor") exists in the help folder with that anchor.
::testing::AssertionResult PageHolds(const std::string& target) {
    const size_t hash = target.find('#');
    // Without a "#", hash is npos and substr keeps the whole target. A bare "#anchor" leaves the
    // folder itself, which is no regular file, so links within a page must name their page too.
    const fs::path page = kHelpDir / target.substr(0, hash);
    if (!fs::is_regular_file(page)) return ::testing::AssertionFailure() << page << " is missing";
    if (hash == std::string::npos) return ::testing::AssertionSuccess();
    // "reserve.html#reserve-list" is searched as id="reserve-list". The closing quote keeps a
    // longer id that merely starts the same from matching, and the pages have to write their ids
    // in double quotes.
    const std::string id = "id=\"" + target.substr(hash + 1) + "\"";
    if (ReadFile(page).find(id) == std::string::npos) {
        return ::testing::AssertionFailure() << page << " has no " << id;
    }
    return ::testing::AssertionSuccess();
}

TEST(HelpTopics, EachTopicHasItsPage) {
    struct Case {
        int topic;
        const char* page;
    } cases[] = {
        {kHelpMainTopic, "index.html"},
        {kHelpMainView, "index.html#main-window"},
        {kHelpReserveList, "reserve.html#reserve-list"},
        {131223, "index.html"},  // unknown: the contents
        {-1, "index.html"},
    };
    // Each expected page is also looked up on disk, so renaming an anchor in the help fails here
    // even if the mapping is unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(HelpPage(c.topic), c.page) << c.topic;
        EXPECT_TRUE(PageHolds(c.page));
    }
}

TEST(HelpTopics, LinksBetweenThePagesLeadToPagesAndAnchorsThatExist) {
    // Excluding the colon leaves out targets with a scheme, such as https: or mailto:, so only
    // links between the pages are followed.
    const std::regex href("href=\"([^\":]+)\"");
    int links = 0;
    for (const auto& entry : fs::directory_iterator(kHelpDir)) {
        if (entry.path().extension() != ".html") continue;
        const std::string text = ReadFile(entry.path());
        EXPECT_NE(text.find("<meta charset=\"UTF-8\">"), std::string::npos) << entry.path();
        for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it) {
            EXPECT_TRUE(PageHolds((*it)[1])) << "in " << entry.path();
            ++links;
        }
    }
    // Guards against an empty pass: if the pattern or the folder stopped matching, the loop would
    // check nothing and still succeed.
    EXPECT_GT(links, 20);
}

// A label reads in the pages as the user sees it on the button, 実行(G): the "&" before
// the mnemonic letter is markup of the resources, not of the window.
TEST(HelpTopics, PagesWriteLabelsWithoutMnemonicMarkup) {
    // Matches both "(&G)" and its escaped form "(&amp;G)", as either would show the "&" to the
    // reader. The second pattern counts the proper form, "(G)".
    const std::regex markup("\\(&(amp;)?[0-9A-Za-z]\\)");
    const std::regex label("\\([A-Z]\\)");
    int labels = 0;
    for (const auto& entry : fs::directory_iterator(kHelpDir)) {
        if (entry.path().extension() != ".html") continue;
        const std::string text = ReadFile(entry.path());
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, markup))
            << entry.path() << " shows " << found.str();
        labels += static_cast<int>(std::distance(
            std::sregex_iterator(text.begin(), text.end(), label), std::sregex_iterator()));
    }
    EXPECT_GT(labels, 20) << "the pages name the labels";
}

// The window's F10 and the shared Alt letters are found only when the help says so.
TEST(HelpTopics, KeysSectionTellsHowTheMenusOpen) {
    EXPECT_TRUE(PageHolds("index.html#keys"));
    const std::string text = ReadFile(kHelpDir / "index.html");
    // The search starts at the anchor, so the same words earlier in the page do not count; it runs
    // on to the end of the page.
    const std::string keys = text.substr(text.find("id=\"keys\""));
    for (const char* needle : {"F10 キーでメニュー「ファイル(F)」が開きます", "← → キー",
                               "Alt キーを押して離す", "Alt+P と Alt+H"}) {
        EXPECT_NE(keys.find(needle), std::string::npos) << needle;
    }
}

// The expected URLs have one slash between folder and page, whether or not the folder ends in one,
// and for the root too. A "#" in the folder becomes %23 so that it does not start the fragment,
// while the topic's own "#" stays. Other characters are encoded by UTF-8 byte: ラ becomes
// %E3%83%A9.
TEST(HelpTopics, FileUrlEncodesThePath) {
    struct Case {
        int topic;
        const char* folder;
        const char* url;
    } cases[] = {
        {kHelpReserveList, "/usr/share/rakuda/help",
         "file:///usr/share/rakuda/help/reserve.html#reserve-list"},
        {kHelpMainTopic, "/usr/share/rakuda/help/", "file:///usr/share/rakuda/help/index.html"},
        {kHelpMainView, "/opt/ラクダ/my help#1",
         "file:///opt/%E3%83%A9%E3%82%AF%E3%83%80/my%20help%231/index.html#main-window"},
        {kHelpMainTopic, "/", "file:///index.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpTopicUrl(c.topic, c.folder), c.url) << c.folder;
}

// Each level gives two candidates, share/rakuda/help before docs/help, from the program's folder
// up to the root. The trailing slash adds no level of its own, and an empty folder gives no
// candidates.
TEST(HelpTopics, FolderCandidatesClimbFromTheProgramsFolder) {
    EXPECT_EQ(HelpFolderCandidates("/usr/bin/"),
              (std::vector<std::string>{"/usr/bin/share/rakuda/help", "/usr/bin/docs/help",
                                        "/usr/share/rakuda/help", "/usr/docs/help",
                                        "/share/rakuda/help", "/docs/help"}));
    EXPECT_TRUE(HelpFolderCandidates("").empty());
}

TEST(HelpTopics, TheFirstFolderWithTheContentsPageIsTaken) {
    testing_support::TempDir dir;
    const fs::path installed = dir.path() / "prefix/share/rakuda/help";
    const fs::path source = dir.path() / "docs/help";
    // This folder exists but holds no index.html, so it shows that existence alone is not enough.
    const fs::path empty = dir.path() / "prefix/bin/docs/help";
    for (const fs::path& p : {installed, source, empty}) fs::create_directories(p);
    // The temporary stream is closed at the end of the statement, so the page is on disk before
    // the search.
    std::ofstream(installed / "index.html") << "installed";
    std::ofstream(source / "index.html") << "source";

    const auto candidates = HelpFolderCandidates((dir.path() / "prefix/bin").string());
    // Climbing from prefix/bin meets the empty docs/help first and passes over it, then takes
    // prefix/share/rakuda/help before it reaches the docs/help one level higher.
    EXPECT_EQ(FindHelpFolder(candidates), installed.string());
    EXPECT_EQ(FindHelpFolder({"", empty.string(), source.string()}), source.string());
    // With no contents page in any candidate the answer is an empty string, also when a folder
    // does not exist.
    EXPECT_EQ(FindHelpFolder({empty.string(), (dir.path() / "none").string()}), "");
}

}  // namespace
