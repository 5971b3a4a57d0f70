/*
 * Writes the manifests by which Firefox, Chromium and Chrome find this installation's host, and
 * takes them away again. NativeManifests pairs each template in the install folder with its place
 * in the user's home or configuration folder; installing and removing both walk that list, so a
 * browser added there is covered by both. Installing fills the host's path into the template's
 * text, and removing looks for the same path in the manifest it finds. Both must therefore go on
 * building it with HostPath and JsonEscaped.
 */
#include "setup/native_messaging.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/xdg.h"
#include "setup/files.h"
#include "setup/texts.h"

namespace setup {

namespace {

constexpr char kHostProgram[] = "rakuda-native-host";
constexpr char kManifestName[] = "jp.kaze.rakuda.json";
constexpr char kTemplateFolder[] = "share/rakuda/native-messaging/";
constexpr char kPathMark[] = "@RAKUDA_NATIVE_HOST_PATH@";

std::string HostPath(const Session& session) {
    return session.install_folder + kHostProgram;
}

// The host's path as a JSON string's contents.
std::string JsonEscaped(const std::string& text) {
    // Only a quote or a backslash gets a backslash before it: /opt/a"b/ becomes /opt/a\"b/.
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The line by which a manifest from our templates names this installation's host.
std::string PathLine(const Session& session) {
    // Removal searches for this text literally, so a template must write the key with exactly one
    // space after the colon, or its manifest is left behind.
    return "\"path\": \"" + JsonEscaped(HostPath(session)) + "\"";
}

struct NativeManifest {
    std::string template_path;  // in the install folder
    std::string path;           // where the browser looks
};

std::vector<NativeManifest> NativeManifests(const Session& session) {
    const std::string templates = session.install_folder + kTemplateFolder;
    const std::string config = platform::ConfigDir() + "/";
    return {
        {templates + "firefox.json",
         platform::HomeDir() + "/.mozilla/native-messaging-hosts/" + kManifestName},
        {templates + "chromium.json", config + "chromium/NativeMessagingHosts/" + kManifestName},
        {templates + "chromium.json",
         config + "google-chrome/NativeMessagingHosts/" + kManifestName},
    };
}

}  // namespace

void InstallNativeMessaging(const Session& session, Prompter& prompter) {
    if (access(HostPath(session).c_str(), X_OK) != 0) return;
    for (const NativeManifest& manifest : NativeManifests(session)) {
        std::string text;
        unsigned mode = 0;
        if (!ReadWholeFile(manifest.template_path, text, mode)) continue;
        const size_t mark = text.find(kPathMark);
        if (mark == std::string::npos) continue;
        // sizeof counts the terminating NUL, so one less gives the 25 characters of the mark.
        text.replace(mark, sizeof kPathMark - 1, JsonEscaped(HostPath(session)));
        std::error_code error;
        // The return value is false for a folder that already exists, so only the error code tells
        // a failure.
        std::filesystem::create_directories(std::filesystem::path(manifest.path).parent_path(),
                                            error);
        if (error || ReplaceFile(manifest.path, text, 0644) != 0)
            prompter.MessageBox(manifest.path + text::kCopyFailedSuffix, msgbox::kIconError);
    }
}

void RemoveNativeMessaging(const Session& session) {
    const std::string line = PathLine(session);
    for (const NativeManifest& manifest : NativeManifests(session)) {
        std::string text;
        unsigned mode = 0;
        // A manifest that names another installation's host stays.
        if (!ReadWholeFile(manifest.path, text, mode) || text.find(line) == std::string::npos)
            continue;
        std::error_code error;
        std::filesystem::remove(manifest.path, error);
        // The hosts' folder, and the browser's when this made it and nothing else is there.
        std::filesystem::path folder = std::filesystem::path(manifest.path).parent_path();
        // is_empty answers false on an error, which ends the climb as a folder still in use does.
        for (int level = 0; level < 2 && std::filesystem::is_empty(folder, error); ++level) {
            std::filesystem::remove(folder, error);
            folder = folder.parent_path();
        }
    }
}

}  // namespace setup
