/*
 * Makes and removes the links and menu entries below the system prefix. Creation and removal both
 * compute the wanted paths from the session and have LinkPlace or EntryPlace compare what is on
 * disk with what would be written there: only a free place is filled, only a matching one is
 * cleared. No list of created files is kept, so the removal needs the same script, install folder
 * and prefix as the installation.
 */
#include "setup/system_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "setup/files.h"
#include "setup/texts.h"

namespace setup {

namespace {

enum class Place { Free, Ours, Foreign };

// Free when nothing is at `path`; else ours when `is_ours` says so of what is there.
Place PlaceOf(const std::string& path, const std::function<bool(const struct stat&)>& is_ours) {
    // lstat looks at a link itself, so a dangling link still counts as taken. Errors other than
    // ENOENT, such as a denied search, give Foreign, and the path is left alone.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Place::Free : Place::Foreign;
    return is_ours(st) ? Place::Ours : Place::Foreign;
}

Place LinkPlace(const SystemLink& link) {
    return PlaceOf(link.path, [&](const struct stat& st) {
        std::error_code ec;
        // Compares the target stored in the link without resolving it; another link that reaches
        // the same file by a different route is foreign.
        return S_ISLNK(st.st_mode) && std::filesystem::read_symlink(link.path, ec) == link.target;
    });
}

// An entry edited since the installation no longer matches and is kept.
Place EntryPlace(const DesktopFile& file) {
    return PlaceOf(file.path, [&](const struct stat& st) {
        std::string bytes;
        unsigned mode = 0;
        return S_ISREG(st.st_mode) && ReadWholeFile(file.path, bytes, mode) &&
               bytes == DesktopEntryText(file);
    });
}

// Whether `path` is to be made: its place is free and its folder there. Another file in its
// place is reported and kept.
bool MayMake(const std::string& path, Place place, Prompter& prompter) {
    if (place == Place::Foreign)
        prompter.MessageBox(path + text::kForeignFileSuffix, msgbox::kIconError);
    // A place that is already ours needs no work and no message, so installing again passes over
    // it quietly.
    if (place != Place::Free) return false;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    return CreatePath(folder, folder, prompter);
}

void ReportFailure(bool failed, const std::string& path, Prompter& prompter) {
    if (failed) prompter.MessageBox(path + text::kMakeFailedSuffix, msgbox::kIconError);
}

// Climbs until rmdir fails, as it does on a folder that is not empty, or a top-level folder is
// reached. After "/usr/local/share/icons/a.png" it tries "share/icons", then stops at "share",
// which has no further "/" after the prefix.
void RemoveEmptyFolders(const std::string& removed) {
    const std::string top = SystemPrefix() + "/";
    std::filesystem::path folder = std::filesystem::path(removed).parent_path();
    while (folder.string().starts_with(top) &&
           folder.string().find('/', top.size()) != std::string::npos && rmdir(folder.c_str()) == 0)
        folder = folder.parent_path();
}

// With the icon "app.png", the link value "app.png,share/icons/hicolor/soft.png" gives the theme
// name "soft".
std::string SystemIcon(const Session& session) {
    for (const std::string& value : session.script.link) {
        const CommaSplit parts = SplitAtComma(value);
        if (parts.head == session.script.icon && parts.rest.starts_with("share/icons/"))
            return std::filesystem::path(parts.rest).stem().string();
    }
    return InstalledIcon(session);
}

}  // namespace

std::string SystemPrefix() {
    const char* value = std::getenv("RAKUDA_SETUP_PREFIX");
    if (!value || *value != '/') return "/usr/local";
    // Callers append "/" themselves, so "/tmp/p//" becomes "/tmp/p"; a lone "/" stays.
    std::string prefix = value;
    while (prefix.size() > 1 && prefix.ends_with('/')) prefix.pop_back();
    return prefix;
}

std::vector<SystemLink> SystemLinks(const Session& session) {
    std::vector<SystemLink> links;
    for (const std::string& value : session.script.link) {
        const CommaSplit parts = SplitAtComma(value);
        links.push_back({SystemPrefix() + "/" + parts.rest, session.install_folder + parts.head});
    }
    return links;
}

std::vector<DesktopFile> SystemMenuFiles(const Session& session) {
    const std::string& id = session.script.desktop_id;
    return MenuFiles(session, SystemPrefix() + "/share/applications/",
                     id.empty() ? session.script.folder : id, SystemIcon(session));
}

void CreateSystemEntries(const Session& session, bool menu, Prompter& prompter) {
    for (const SystemLink& link : SystemLinks(session)) {
        // symlink fails when the path exists, so a file that appears after the check is reported,
        // not replaced.
        if (MayMake(link.path, LinkPlace(link), prompter))
            ReportFailure(symlink(link.target.c_str(), link.path.c_str()) != 0, link.path,
                          prompter);
    }
    if (!menu) return;
    // Read by every user's desktop, written by root alone.
    for (const DesktopFile& file : SystemMenuFiles(session)) {
        if (MayMake(file.path, EntryPlace(file), prompter))
            ReportFailure(ReplaceFile(file.path, DesktopEntryText(file), 0644) != 0, file.path,
                          prompter);
    }
}

void RemoveSystemEntries(const Session& session) {
    // All places are judged before the first unlink, so no deletion can affect an ownership check.
    std::vector<std::string> ours;
    for (const SystemLink& link : SystemLinks(session))
        if (LinkPlace(link) == Place::Ours) ours.push_back(link.path);
    for (const DesktopFile& file : SystemMenuFiles(session))
        if (EntryPlace(file) == Place::Ours) ours.push_back(file.path);
    for (const std::string& path : ours)
        if (unlink(path.c_str()) == 0) RemoveEmptyFolders(path);
}

}  // namespace setup
