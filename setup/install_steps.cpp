/*
 * Checks the chosen install folder, copies single entries into it and records the uninstall
 * command. CheckInstallFolder yields the form with a trailing "/" that CopyEntry and Register rely
 * on when they join names to it. Problems of the folder and the copy go to the user through the
 * prompter, whereas Register only answers false.
 */
#include "setup/install_steps.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "setup/files.h"
#include "setup/texts.h"

namespace setup {

namespace {

// Compared with a tenth of the free space, so the question appears below 100 MiB free.
constexpr uint64_t kLowSpace = 10485760;

std::string LowSpaceQuestion(uint64_t tenth) {
    std::string question = text::kLowSpace;
    // Dividing by 102 and 1024 turns the tenth back into whole MiB of free space, since 102 is
    // about 1024 / 10. A tenth of 5242880 gives 51400, then 50.
    question.replace(question.find("%u"), 2, std::to_string(tenth / 102 / 1024));
    return question;
}

bool EnoughSpaceOrAccepted(const std::string& folder, Prompter& prompter) {
    const uint64_t tenth = TenthOfFreeSpace(folder);
    return tenth >= kLowSpace ||
           prompter.MessageBox(LowSpaceQuestion(tenth), msgbox::kYesNo | msgbox::kIconQuestion) ==
               msgbox::kIdYes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Installed files are readable by all and writable by their owner; programs stay programs.
unsigned NormalMode(unsigned source_mode) {
    return (source_mode & 0111) ? 0755 : 0644;
}

}  // namespace

uint64_t TenthOfFreeSpace(const std::string& folder) {
    std::filesystem::path probe = folder;
    struct statvfs fs {};
    // A folder that does not exist yet has no file system of its own, so the probe climbs:
    // "/opt/app/", "/opt/app", "/opt", "/". A path that is its own parent ends the climb with 0,
    // which counts as low space.
    while (statvfs(probe.c_str(), &fs) != 0) {
        if (probe == probe.parent_path()) return 0;
        probe = probe.parent_path();
    }
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize / 10;
}

std::string CheckInstallFolder(const std::string& text, Prompter& prompter) {
    const std::string folder = text.ends_with('/') ? text : text + "/";
    // An empty text has become "/" by now and is refused here too, as is "//".
    if (folder.find_first_not_of('/') == std::string::npos) {
        prompter.MessageBox(text::kRootFolder, msgbox::kIconError);
        return "";
    }
    if (!folder.starts_with('/')) {
        prompter.MessageBox(text::kBadPath, msgbox::kIconError);
        return "";
    }
    const std::string deepest = folder.substr(0, folder.size() - 1);
    if (!Exists(deepest)) {
        // Creating the folder proves that it can be made. The rmdir then takes the last level away
        // again, so a user who backs out does not leave it behind; CopyEntry creates it anew.
        if (!CreatePath(folder, folder, prompter)) return "";
        rmdir(deepest.c_str());
    }
    return EnoughSpaceOrAccepted(folder, prompter) ? folder : "";
}

void CopyEntry(const Session& session, int n, Prompter& prompter) {
    const Session::File file = session.InstallFile(n);
    const std::string parent = file.target.substr(0, file.target.rfind('/') + 1);
    if (!CreatePath(parent, session.install_folder, prompter)) return;
    std::string bytes;
    unsigned mode = 0;
    // ReadWholeFile gives no errno, so EIO stands for any failure to read and leads to the message
    // about the source.
    int error = ReadWholeFile(file.source, bytes, mode) ? 0 : EIO;
    if (!error) error = ReplaceFile(file.target, bytes, NormalMode(mode));
    if (error == EBUSY || error == ETXTBSY)
        prompter.MessageBox(file.target + text::kInUseSuffix, msgbox::kIconError);
    else if (error)
        prompter.MessageBox(file.source + text::kCopyFailedSuffix, msgbox::kIconError);
}

bool Register(const Session& session, platform::Registry& registry) {
    const std::string key = UninstallKey(session.script.folder);
    // The quotes keep a folder with spaces in one piece, as in "/opt/my app/setup" /r.
    // IsRemovableFolder later takes the folder back out of this command.
    const std::string command = "\"" + session.install_folder + session.setup_name + "\" /r";
    platform::Registry::Transaction batch(registry);
    return registry.SetString(platform::Hive::LocalMachine, key, "DisplayName",
                              session.script.title) &&
           registry.SetString(platform::Hive::LocalMachine, key, "UninstallString", command) &&
           batch.Commit();
}

}  // namespace setup
