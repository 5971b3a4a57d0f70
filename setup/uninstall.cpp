/*
 * Reads the mode from the arguments and, for a removal, asks the user, writes a copy of the
 * running program into a fresh temporary folder and starts it with "x" and the setup's path. In
 * the new process ParseCommandLine turns those arguments into Worker mode. DeleteOwnCopy
 * recognises the copy's folder by the prefix that CopyToPrivateFolder gave it, so both must keep
 * using the same constant.
 */
#include "setup/uninstall.h"

#include <unistd.h>

#include <filesystem>

#include "setup/files.h"
#include "setup/texts.h"

namespace setup {

namespace {

constexpr char kWorkerFolderPrefix[] = "setup-remove-";

std::string RemovalQuestion(const Session& session) {
    std::string question = session.script.title + text::kRemoveAskSuffix;
    if (session.script.tsr) question += text::kRemoveAskTsr;
    return question;
}

// A new folder only this user can enter, holding a copy of setup; "" when it cannot be made.
std::string CopyToPrivateFolder(const Session& session) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string(kWorkerFolderPrefix) + "XXXXXX"))
            .string();
    // mkdtemp overwrites the six X in the string itself, so from here on folder holds the real
    // name, created with mode 0700.
    if (!mkdtemp(folder.data())) return "";
    std::string bytes;
    unsigned mode = 0;
    const std::string copy = folder + "/" + session.setup_name;
    if (ReadWholeFile(OwnPath(), bytes, mode) && ReplaceFile(copy, bytes, 0700) == 0) return copy;
    rmdir(folder.c_str());
    return "";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    std::string first = args[0].starts_with('/') ? args[0].substr(1) : args[0];
    if (first.starts_with('r') || first.starts_with('R')) return {CommandLine::Mode::Request, ""};
    // One argument can carry both parts: "x /opt/setup" gives "/opt/setup", while "x " with
    // nothing behind it falls through to an install.
    if (first.starts_with("x ") && first.size() > 2)
        return {CommandLine::Mode::Worker, first.substr(2)};
    if (first == "x" && args.size() > 1) return {CommandLine::Mode::Worker, args[1]};
    return {};
}

std::string OwnPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

bool RequestRemoval(const Session& session, Prompter& prompter, Launcher& launcher) {
    if (prompter.MessageBox(RemovalQuestion(session),
                            msgbox::kOkCancel | msgbox::kIconInformation) != msgbox::kIdOk)
        return false;
    const std::string copy = CopyToPrivateFolder(session);
    const std::string folder = copy.substr(0, copy.rfind('/'));
    if (!copy.empty() && launcher.Start(copy, {"x", session.setup_path}, folder)) return true;
    // No worker is running to remove the copy, so it is removed here.
    if (!copy.empty()) DeleteOwnCopy(copy);
    prompter.MessageBox(text::kWorkerStartFailed, msgbox::kIconError);
    return false;
}

void DeleteOwnCopy(const std::string& own_path) {
    const std::filesystem::path own(own_path);
    const std::filesystem::path folder = own.parent_path();
    std::error_code ec;
    // equivalent compares the folders themselves, not their spelling, and yields false on an
    // error, so doubt leads to the early return.
    if (!std::filesystem::equivalent(folder.parent_path(), std::filesystem::temp_directory_path(),
                                     ec) ||
        !folder.filename().string().starts_with(kWorkerFolderPrefix))
        return;
    unlink(own.c_str());
    rmdir(folder.c_str());
}

}  // namespace setup
