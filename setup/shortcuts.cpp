/*
 * Works out the desktop entries of an installation, and writes or deletes them. ShortcutFiles
 * derives paths and contents from the session and the XDG folders alone; nothing records what was
 * created. RemoveShortcuts therefore finds the files of CreateShortcuts only while Folder, the
 * number of [Group] entries and those folders stay the same. MenuFiles and DesktopEntryText also
 * serve the system-wide menu.
 */
#include "setup/shortcuts.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "platform/xdg.h"
#include "setup/files.h"

namespace setup {

namespace {

// File names of desktop entries keep to letters, digits, "-", "_" and ".".
std::string EntryId(const std::string& folder) {
    // "My Soft" becomes "My_Soft".
    std::string id = folder;
    for (char& c : id) {
        // std::isalnum is undefined for negative values, which a plain char can hold for bytes
        // above 127.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '-' && c != '_' && c != '.') c = '_';
    }
    return id;
}

std::string KindFolder(ShortcutKind kind) {
    switch (kind) {
        case ShortcutKind::Programs:
            return platform::DataDir() + "/applications/";
        case ShortcutKind::Desktop:
            return platform::DesktopDir() + "/";
        case ShortcutKind::Startup:
            return platform::ConfigDir() + "/autostart/";
    }
    return "";
}

// One argument of an Exec line: quoted, with the characters the rules reserve escaped.
std::string ExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // "%" begins a field code in an Exec line, so it is doubled: "50%" becomes "50%%".
        if (c == '%') quoted += '%';
    }
    return quoted + "\"";
}

// Backslashes and line breaks cannot stand in a value as they are.
std::string EntryValue(const std::string& value) {
    // For Exec this is a second layer over ExecArgument: its "\$" is written as "\\$", because a
    // reader first undoes the escapes of the value and then those of the quoting.
    std::string escaped;
    for (char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n' || c == '\r')
            escaped += ' ';
        else
            escaped += c;
    }
    return escaped;
}

// Arguments are split at spaces alone, and runs of spaces count as one: "-a  b" adds "-a" and "b",
// each quoted. After the last argument start becomes npos, which ends the loop.
std::string ExecLine(const DesktopFile& file) {
    std::string line = ExecArgument(file.program);
    size_t start = 0;
    while ((start = file.args.find_first_not_of(' ', start)) != std::string::npos) {
        const size_t end = file.args.find(' ', start);
        line += " " + ExecArgument(file.args.substr(start, end - start));
        start = end;
    }
    return line;
}

DesktopFile MainEntry(const Session& session, const std::string& path, const std::string& icon) {
    return {path, session.script.title, session.MainProgram(), "", session.install_folder, icon};
}

}  // namespace

// Without an icon the result must stay empty, not the bare install folder: DesktopEntryText then
// leaves out the Icon line.
std::string InstalledIcon(const Session& session) {
    return session.script.icon.empty() ? "" : session.install_folder + session.script.icon;
}

std::vector<DesktopFile> ShortcutFiles(const Session& session, ShortcutKind kind) {
    if (kind == ShortcutKind::Programs)
        return MenuFiles(session, KindFolder(kind), session.script.folder, InstalledIcon(session));
    // The desktop and autostart get the main program only, whatever [Group] lists.
    return {MainEntry(session, KindFolder(kind) + EntryId(session.script.folder) + ".desktop",
                      InstalledIcon(session))};
}

std::vector<DesktopFile> MenuFiles(const Session& session, const std::string& folder,
                                   const std::string& name, const std::string& icon) {
    const std::string base = folder + EntryId(name);
    if (session.script.group.empty()) return {MainEntry(session, base + ".desktop", icon)};
    std::vector<DesktopFile> files;
    for (int n = 1; n <= static_cast<int>(session.script.group.size()); ++n) {
        const Session::Shortcut item = session.GroupItem(n);
        // Starts from the main program's entry to keep its working folder and icon. With the name
        // "Soft" and two entries the files are "Soft-1.desktop" and "Soft-2.desktop"; with no
        // entries it is "Soft.desktop".
        DesktopFile file = MainEntry(session, base + "-" + std::to_string(n) + ".desktop", icon);
        file.name = item.name;
        file.program = item.target;
        file.args = item.args;
        files.push_back(file);
    }
    return files;
}

// The system-wide removal compares a file with this text byte for byte, so after a change here,
// entries written earlier no longer count as this installation's.
std::string DesktopEntryText(const DesktopFile& file) {
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(file.name) +
                       "\nExec=" + EntryValue(ExecLine(file)) +
                       "\nPath=" + EntryValue(file.work_dir) + "\n";
    if (!file.icon.empty()) text += "Icon=" + EntryValue(file.icon) + "\n";
    return text + "Categories=Utility;\n";
}

void CreateShortcuts(const Session& session, ShortcutKind kind) {
    std::error_code ec;
    // The error code overload keeps a failure from throwing.
    std::filesystem::create_directories(KindFolder(kind), ec);
    // Desktops start only entries their owner marked as programs.
    for (const DesktopFile& file : ShortcutFiles(session, kind))
        ReplaceFile(file.path, DesktopEntryText(file), 0755);
}

void RemoveShortcuts(const Session& session, ShortcutKind kind) {
    for (const DesktopFile& file : ShortcutFiles(session, kind)) unlink(file.path.c_str());
}

}  // namespace setup
