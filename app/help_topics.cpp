/*
 * Maps a topic number to a page and joins it with a help folder into a file URL.
 * HelpFolderCandidates only builds strings; FindHelpFolder is the step that looks at the disk.
 * HelpTopicUrl does not test whether its page exists, so it relies on a folder that was found
 * beforehand.
 */
#include "app/help_topics.h"

#include <sys/stat.h>

#include <cstdio>

namespace app {

namespace {

constexpr char kContentsPage[] = "index.html";

struct TopicPage {
    int topic;
    const char* page;
};
constexpr TopicPage kTopicPages[] = {
    {kHelpMainTopic, "index.html"},
    {kHelpMainView, "index.html#main-window"},
    {kHelpReserveList, "reserve.html#reserve-list"},
};

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The slash is let through as well, so that an encoded path keeps its separators.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

std::string PercentEncoded(std::string_view path) {
    std::string out;
    // Bytes are taken as unsigned: a negative char such as the UTF-8 byte E3 would be widened with
    // its sign and print as FFFFFFE3.
    for (unsigned char c : path) {
        if (IsUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            // Room for three characters and the terminating null, as in "%20" for a blank.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string HelpPage(int topic) {
    for (const TopicPage& t : kTopicPages) {
        if (t.topic == topic) return t.page;
    }
    return kContentsPage;
}

std::vector<std::string> HelpFolderCandidates(std::string_view exe_dir) {
    std::vector<std::string> out;
    std::string dir(exe_dir);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    while (!dir.empty()) {
        // The root becomes an empty base, so its candidates start with one slash instead of two.
        const std::string base = dir == "/" ? "" : dir;
        out.push_back(base + "/share/rakuda/help");
        out.push_back(base + "/docs/help");
        if (dir == "/") break;
        const size_t slash = dir.rfind('/');
        // From /opt/app/bin the walk goes to /opt/app, /opt and /. A relative path ends once no
        // slash is left.
        dir = slash == 0 ? "/" : slash == std::string::npos ? "" : dir.substr(0, slash);
    }
    return out;
}

std::string FindHelpFolder(const std::vector<std::string>& candidates) {
    for (const std::string& folder : candidates) {
        // An empty folder is skipped, since it would otherwise test /index.html at the root.
        if (!folder.empty() && IsFile(folder + "/" + kContentsPage)) return folder;
    }
    return "";
}

std::string HelpTopicUrl(int topic, std::string_view folder) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    std::string page = HelpPage(topic);
    std::string anchor;
    // The anchor is split off before encoding: its '#' would become %23 and be read as part of the
    // file name.
    if (size_t hash = page.find('#'); hash != std::string::npos) {
        anchor = page.substr(hash);
        page.resize(hash);
    }
    return "file://" + PercentEncoded(path + page) + anchor;
}

}  // namespace app
