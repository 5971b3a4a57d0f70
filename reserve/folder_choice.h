#pragma once
// The Qt-free rules of the folder dialog: the mounted volumes that stand in for drives,
// the path label, and which new folder names are accepted.
#include <string>
#include <string_view>
#include <vector>

namespace reserve {

// Drive types of the folder tree; each picks the drive's image.
enum DriveType {
    kDriveRemovable = 1,
    kDriveFixed = 2,
    kDriveRemote = 3,
    kDriveCdRom = 4,
    kDriveOther = 5
};

struct MountedVolume {
    std::string path;  // the mount point, "/" first
    DriveType type = kDriveFixed;
};

// The volumes of a mount table in the format of /proc/self/mounts: "/" and every real file
// system (kernel and memory file systems left out), each mount point once, sorted.
std::vector<MountedVolume> ParseMountTable(std::string_view table);
// The volumes of this process's mount table.
std::vector<MountedVolume> MountedVolumes();

// The index of the volume whose mount point holds path (the longest one), or -1.
int VolumeOf(const std::vector<MountedVolume>& volumes, std::string_view path);

// The path line of the dialog: the path itself when shorter than 54 characters, else its
// first 3 characters, " ... " and its last 44.
std::string FolderLabel(std::string_view path);

// A new folder name typed by the user. Answers "" when the file system can take it as one
// folder inside the selected one, else the message that says why not.
std::string NewFolderNameProblem(std::string_view name);

}  // namespace reserve
