#pragma once
// The text form of Windows registry exports (.reg), so that settings and reserve sets move
// between the Windows program and this store.
//
// Export writes "Windows Registry Editor Version 5.00" text in UTF-8: "[HIVE\path]" lines,
// "name"="string" with \\ and \" escapes, "name"=dword:xxxxxxxx, @ for the default value,
// a blank line after each key. A string with a line break cannot stand on one line and is
// written as hex(1) (UTF-16LE bytes), the form regedit uses for it.
//
// Import reads that format and "REGEDIT4", as UTF-16LE with BOM (how regedit writes it),
// UTF-8 with or without BOM, or Shift_JIS; [-key] deletes a key, "name"=- a value; a line
// ending in "\" continues on the next. hex(1) and hex(4) become strings and integers; other
// value kinds (hex:, hex(2), hex(7), ...) cannot be held by the store and are reported with
// their line and skipped. A malformed line is reported with its line number and nothing is
// imported. All changes go into the store in one transaction.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/registry.h"

namespace platform {

// Splits "HKEY_CURRENT_USER\Software\Kaze" (or "HKCU\...") into hive and path; false for
// an unknown hive.
[[nodiscard]] bool ParseKeyPath(std::string_view text, Hive* hive, std::string* path);

// The text of one key and everything below it ("HIVE\path"), or of the whole store when
// `key` is empty. false (kFormat) when the key is not a key path or does not exist.
[[nodiscard]] bool ExportRegFile(const Registry& registry, std::string_view key, std::string* text,
                                 Error* error);

// One change read from a file, in file order.
struct RegFileOp {
    enum class Kind { DeleteKey, CreateKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    Hive hive = Hive::CurrentUser;
    std::string key;
    RegValue value;  // SetValue: the value; DeleteValue: its name
};

struct RegFileContent {
    std::vector<RegFileOp> ops;
    std::vector<std::string> skipped;  // one message per skipped value, with its line number
};

// Reads the bytes of a file. false (kFormat, the line in the detail) when the file is not in
// the format or a line is malformed; *content is then empty.
[[nodiscard]] bool ParseRegFile(std::string_view bytes, RegFileContent* content, Error* error);

// Applies the changes in one transaction; on failure (kStore) nothing is changed. Deleting a
// key or value that is not there is no failure (regedit ignores it too).
[[nodiscard]] bool ApplyRegFile(Registry& registry, const std::vector<RegFileOp>& ops,
                                Error* error);

}  // namespace platform
