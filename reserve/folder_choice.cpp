/*
 * Turns the text of a Linux mount table into a list of volumes, finds the volume a path lies on,
 * shortens a path for display and checks a typed folder name. Each table line is split, unescaped,
 * filtered and given a type before it enters the list. The root entry is there from the start, so
 * the list is never empty. The tests for "lies below this folder" share one helper that respects
 * folder boundaries. Nothing is kept between calls.
 */
#include "reserve/folder_choice.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace reserve {

namespace {

// Kernel, memory and container file systems: nothing a user saves downloads on.
constexpr std::array<std::string_view, 30> kPseudoTypes = {
    "proc",        "sysfs",           "devtmpfs",    "devpts",    "tmpfs",     "ramfs",
    "cgroup",      "cgroup2",         "securityfs",  "pstore",    "debugfs",   "tracefs",
    "configfs",    "fusectl",         "mqueue",      "hugetlbfs", "bpf",       "autofs",
    "binfmt_misc", "efivarfs",        "rpc_pipefs",  "nsfs",      "selinuxfs", "squashfs",
    "devfs",       "fuse.gvfsd-fuse", "fuse.portal", "nfsd",      "overlay",   "fuse.lxcfs"};
constexpr std::array<std::string_view, 9> kRemoteTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "ceph"};
constexpr std::array<std::string_view, 2> kCdRomTypes = {"iso9660", "udf"};
constexpr std::array<std::string_view, 3> kSystemTrees = {"/proc", "/sys", "/dev"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// A bare prefix is not enough: "/media" holds "/media" and "/media/usb" but not "/mediaserver",
// because the character after the prefix has to be a slash.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
    // "/" already ends in its slash, so the general test below would look for a second one and
    // refuse "/home".
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Mount tables write space, tab, newline and backslash as three octal digits.
std::string UnescapeMountField(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits behind it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            // Skips the digits; the loop's own step passes the backslash.
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

DriveType TypeOf(const std::string& mount_point, const std::string& fs_type) {
    // The file system type is asked before the mount point, so an iso9660 disc below /media counts
    // as a CD-ROM and not as removable.
    if (OneOf(kRemoteTypes, fs_type)) return kDriveRemote;
    if (OneOf(kCdRomTypes, fs_type)) return kDriveCdRom;
    if (StartsWithFolder(mount_point, "/media") || StartsWithFolder(mount_point, "/run/media")) {
        return kDriveRemovable;
    }
    return kDriveFixed;
}

bool IsRealVolume(const std::string& mount_point, const std::string& fs_type) {
    if (mount_point.empty() || mount_point[0] != '/' || OneOf(kPseudoTypes, fs_type)) {
        return false;
    }
    return std::none_of(kSystemTrees.begin(), kSystemTrees.end(),
                        [&](std::string_view t) { return StartsWithFolder(mount_point, t); });
}

// Code points of UTF-8 text, so a cut never splits a character.
std::vector<std::string_view> CodePoints(std::string_view text) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        // UTF-8 continuation bytes have the form 10xxxxxx and stay with the byte before them. The
        // pieces are views into text, which has to outlive them.
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string Join(const std::vector<std::string_view>& parts, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += parts[i];
    return out;
}

}  // namespace

std::vector<MountedVolume> ParseMountTable(std::string_view table) {
    std::vector<MountedVolume> out{{"/", kDriveFixed}};
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string source, mount_point, fs_type;
        if (!(fields >> source >> mount_point >> fs_type)) continue;
        // Unescaped only after the split, since a decoded space would have cut the mount point in
        // two.
        mount_point = UnescapeMountField(mount_point);
        if (!IsRealVolume(mount_point, fs_type)) continue;
        auto same = [&](const MountedVolume& v) { return v.path == mount_point; };
        if (mount_point == "/") {
            // A later line for "/" replaces its type, while other mount points keep the type of
            // their first line. A root of a pseudo type was dropped above and stays kDriveFixed.
            out[0].type = TypeOf(mount_point, fs_type);
        } else if (std::none_of(out.begin(), out.end(), same)) {
            out.push_back({mount_point, TypeOf(mount_point, fs_type)});
        }
    }
    std::sort(out.begin() + 1, out.end(),
              [](const MountedVolume& a, const MountedVolume& b) { return a.path < b.path; });
    return out;
}

std::vector<MountedVolume> MountedVolumes() {
    // If the file cannot be opened, the text stays empty and the answer is "/" alone.
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    return ParseMountTable(text.str());
}

int VolumeOf(const std::vector<MountedVolume>& volumes, std::string_view path) {
    int best = -1;
    for (size_t i = 0; i < volumes.size(); ++i) {
        if (!StartsWithFolder(path, volumes[i].path)) continue;
        // With "/" and "/home", the path "/home/a" matches both and the longer "/home" wins.
        if (best < 0 || volumes[i].path.size() > volumes[best].path.size()) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::string FolderLabel(std::string_view path) {
    std::vector<std::string_view> chars = CodePoints(path);
    // A shortened label has 3 + 5 + 44 = 52 characters, so it is shorter than any path it
    // replaces.
    if (chars.size() < 54) return std::string(path);
    return Join(chars, 0, 3) + " ... " + Join(chars, chars.size() - 44, chars.size());
}

std::string NewFolderNameProblem(std::string_view name) {
    if (name.empty()) return "フォルダ名を入力してください";
    if (name == "." || name == "..") return "フォルダ名に「.」や「..」は使えません";
    if (name.find('/') != std::string_view::npos) return "フォルダ名に「/」は使えません";
    if (name.find('\0') != std::string_view::npos)
        return "フォルダ名に使えない文字が含まれています";
    // Bytes count here, not characters: 85 kana of three bytes each make 255 and pass, 86 make 258
    // and do not.
    if (name.size() > 255) return "フォルダ名が長すぎます（255バイトまで）";
    return "";
}

}  // namespace reserve
