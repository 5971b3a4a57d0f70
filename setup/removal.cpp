/*
 * Uninstalls: checks that the folder really is the registered installation, then deletes the
 * script's registry keys, the listed files and, after asking, whatever else lies in the folder.
 * Only then do the uninstall registration, the shortcuts, the system entries and the browser
 * manifests go. The steps pass a Walk value upwards that decides whether the removal goes on, and
 * RemoveInstallation turns it into the bool that RemovalReport words for the user. Folder paths
 * carry a trailing "/" throughout, which is cut off before a call that must see the folder itself.
 */
#include "setup/removal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>

#include "platform/xdg.h"
#include "setup/files.h"
#include "setup/native_messaging.h"
#include "setup/shortcuts.h"
#include "setup/system_links.h"
#include "setup/texts.h"

namespace setup {

namespace {

using platform::Hive;

// Kept (a file the user chose to keep) and Failed go on with the next entry; Stopped ends
// the walk; Cancelled ends the removal. Kept is no error: the folders above the file stay
// without a message, and the report says that files remain.
enum class Walk { Done, Kept, Failed, Stopped, Cancelled };

void RemoveRegEntries(const Session& session, platform::Registry& registry, Prompter& prompter) {
    for (const std::string& value : session.script.reg) {
        Hive hive;
        std::string key;
        if (ParseRegEntry(value, hive, key))
            (void)registry.DeleteKey(hive, key);  // a key that is already gone is no failure
        else
            prompter.MessageBox(text::kBadReg, msgbox::kIconError);
    }
}

// lstat makes a dangling symlink count as existing, so it is deleted too.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A file below the install folder, never through a symlinked folder (unlink of a symlink
// removes the link only).
bool DeleteFileBelow(const Session& session, const std::string& path) {
    return !ReachedThroughLink(session.install_folder, path) && unlink(path.c_str()) == 0;
}

void ReportSkip(const std::string& path, Prompter& prompter) {
    prompter.MessageBox(path + text::kDeleteFailedSuffix, msgbox::kIconError);
}

// From the last entry down to setup's own copy (-1). Answers Stopped when the main program
// could not be deleted: it is most likely running.
Walk RemoveListedFiles(const Session& session, Prompter& prompter) {
    Walk result = Walk::Done;
    for (int n = session.InstallCount(); n >= -1; --n) {
        const std::string target = session.InstallFile(n).target;
        // A file that is already gone counts as removed, so a repeated removal passes over it.
        if (!Exists(target) || DeleteFileBelow(session, target)) continue;
        ReportSkip(target, prompter);
        result = Walk::Failed;
        // Entry 1 is the main program. With three entries the order is 3, 2, 1, 0, -1, so stopping
        // here leaves setup's own copy in place for another try.
        if (n == 1) {
            prompter.MessageBox(target + text::kMainDeleteFailedSuffix + session.script.title +
                                    text::kQuitAndRetrySuffix,
                                msgbox::kIconError);
            return Walk::Stopped;
        }
    }
    return result;
}

// Tells the files that are deleted without a question: "A.GID" is one, "a.gid.bak" is not, as only
// the text after the last dot counts, in any case.
bool IsHelpIndex(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "gid";
}

Walk WalkFolder(const Session& session, const std::string& folder, Prompter& prompter);

// One entry of a folder; folders are walked (never through a symlink: a link is a file).
Walk RemoveEntry(const Session& session, const std::string& path, const std::string& name,
                 Prompter& prompter) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return Walk::Done;
    if (S_ISDIR(st.st_mode)) {
        const Walk inside = WalkFolder(session, path + "/", prompter);
        // A failure in a subfolder has been reported and keeps every folder above it from being
        // emptied, so the walk ends here instead of adding a failed rmdir message for each level.
        // Kept and Cancelled pass unchanged.
        return inside == Walk::Failed ? Walk::Stopped : inside;
    }
    if (!IsHelpIndex(name)) {
        const int answer = prompter.MessageBox(path + text::kAskDeleteSuffix,
                                               msgbox::kYesNoCancel | msgbox::kIconQuestion);
        if (answer == msgbox::kIdCancel) return Walk::Cancelled;
        if (answer != msgbox::kIdYes) return Walk::Kept;
    }
    if (DeleteFileBelow(session, path)) return Walk::Done;
    ReportSkip(path, prompter);
    return Walk::Failed;
}

// The names are collected before anything is deleted, because removing entries while readdir runs
// may or may not affect what it returns. An unreadable folder gives an empty list; the rmdir in
// WalkFolder then shows whether it was empty.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

Walk WalkFolder(const Session& session, const std::string& folder, Prompter& prompter) {
    Walk result = Walk::Done;
    for (const std::string& name : FolderNames(folder)) {
        const Walk entry = RemoveEntry(session, folder + name, name, prompter);
        if (entry == Walk::Stopped || entry == Walk::Cancelled) return entry;
        // Relies on the order of Walk's enumerators: a Kept followed by a Failed gives Failed, and
        // a later Done lowers neither.
        result = std::max(result, entry);
    }
    // With a kept file inside, rmdir could only fail, so it is not tried and no message appears.
    if (result == Walk::Kept) return result;
    const std::string path = folder.substr(0, folder.size() - 1);
    if (Exists(path) && rmdir(path.c_str()) != 0) {
        prompter.MessageBox(path + text::kRmdirFailedSuffix, msgbox::kIconError);
        return Walk::Failed;
    }
    return result;
}

// Compares the folders themselves, not their spelling: "/opt/a" and "/opt/./a" are the same. A
// path that cannot be examined gives false.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

// For a hive named H, "H\Software\X" gives the key "Software\X". "H\" and "H\\" are refused, so a
// bare hive never reaches DeleteKey. After false, `hive` and `key` must not be used.
bool ParseRegEntry(const std::string& value, Hive& hive, std::string& key) {
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
        const std::string root = std::string(platform::HiveName(h)) + "\\";
        if (value.size() > root.size() && value.starts_with(root)) {
            hive = h;
            key = value.substr(root.size());
            return key.find_first_not_of('\\') != std::string::npos;
        }
    }
    return false;
}

// The guard before any deletion: the folder must be a real directory, neither the root nor the
// home folder under whatever spelling, and the one the uninstall registration names.
bool IsRemovableFolder(const Session& session, const platform::Registry& registry) {
    const std::string& folder = session.install_folder;
    // Both "" and "/" become an empty path, which is refused below. Without its "/" the path also
    // lets lstat see a symlink as such instead of following it.
    const std::string path = folder.substr(0, folder.size() - 1);
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (SameFolder(path, "/") || SameFolder(path, platform::HomeDir())) return false;
    const std::string registered = FolderOfCommand(registry.GetString(
        Hive::LocalMachine, UninstallKey(session.script.folder), "UninstallString", ""));
    return !registered.empty() && SameFolder(registered, folder);
}

bool RemoveInstallation(const Session& session, platform::Registry& registry, Prompter& prompter) {
    if (!IsRemovableFolder(session, registry)) {
        prompter.MessageBox(session.install_folder + text::kNotInstalledFolderSuffix,
                            msgbox::kIconError);
        return false;
    }
    RemoveRegEntries(session, registry, prompter);
    const Walk files = RemoveListedFiles(session, prompter);
    // This return and the one for Cancelled come before the uninstall key is deleted, since
    // IsRemovableFolder needs that key to allow another attempt.
    if (files == Walk::Stopped) return false;
    // Also meets listed files that could not be deleted above and are still in the folder. Kept,
    // Failed and Stopped from here still go on to the clean-up below.
    const Walk rest = WalkFolder(session, session.install_folder, prompter);
    if (rest == Walk::Cancelled) return false;
    (void)registry.DeleteKey(Hive::LocalMachine, UninstallKey(session.script.folder));  // as above
    for (ShortcutKind kind : {ShortcutKind::Programs, ShortcutKind::Desktop, ShortcutKind::Startup})
        RemoveShortcuts(session, kind);
    RemoveSystemEntries(session);
    RemoveNativeMessaging(session);
    // A file the user kept makes this false as well, so the report says that files remain.
    return files == Walk::Done && rest == Walk::Done;
}

std::string RemovalReport(const Session& session, bool removed) {
    return removed ? session.script.title + text::kRemovedSuffix
                   : session.install_folder + text::kFilesRemainSuffix;
}

}  // namespace setup
