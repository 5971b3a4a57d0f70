#pragma once
// Private-profile (INI) files with the behaviour of the Windows profile functions:
// sections and keys match without regard to case, blanks around a value are not part of
// it, writing a key creates the file and the section, a missing value yields the default,
// and a read into a buffer of a given size is cut to it (size - 1 bytes, as the Windows
// call leaves room for the terminator). Files are read as UTF-8 or, when not valid UTF-8,
// as Shift_JIS (files written by the Windows program); they are written as UTF-8, each write
// through a temporary file renamed over the old one, so a crash never leaves half a file.
// As with the Windows call, one pair of matching quotes (" or ') around a value is dropped on
// reading; a value written with such quotes gets one more pair so that it reads back as given.
// Lines starting with ";" are comments. Calls are safe from several threads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reads a string value. buffer_size 0 means unlimited; otherwise the result is cut to
// buffer_size - 1 bytes (never inside a multibyte character). As with the Windows call, the
// default loses its trailing blanks.
std::string GetProfileString(const std::string& file, std::string_view section,
                             std::string_view key, std::string_view def, size_t buffer_size = 0);
// Reads an integer as the Windows call does: leading digits (with a sign) of the value,
// the default when the key is missing or empty, 0 when the value does not start with a number.
int32_t GetProfileInt(const std::string& file, std::string_view section, std::string_view key,
                      int32_t def);
// Writes a value, creating the file and the section as needed. false when it cannot write,
// or when the section or key name could not be read back (empty key, a key with "=" or
// starting with "[" or ";", a section with "]", line breaks). Line breaks in a value cannot
// be held by the file and are written as blanks.
[[nodiscard]] bool WriteProfileString(const std::string& file, std::string_view section,
                                      std::string_view key, std::string_view value);

// Many values in one rewrite of the file (an export of thousands of keys would otherwise
// rewrite the file once per key). Nothing is written when one of the names is refused.
struct ProfileEntry {
    std::string section, key, value;
};
[[nodiscard]] bool WriteProfileStrings(const std::string& file,
                                       const std::vector<ProfileEntry>& entries);

// A file read once for many lookups, with the rules of GetProfileString and GetProfileInt
// (an import of thousands of values would otherwise read the file once per value). Later
// changes of the file are not seen.
class ProfileReader {
public:
    explicit ProfileReader(const std::string& file);
    ~ProfileReader();
    ProfileReader(const ProfileReader&) = delete;
    ProfileReader& operator=(const ProfileReader&) = delete;
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          size_t buffer_size = 0) const;
    int32_t GetInt(std::string_view section, std::string_view key, int32_t def) const;
    // As GetProfileSections and GetProfileKeys: what a caller may look up, so that it never
    // has to try names one by one on a count the file declares.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

private:
    struct Index;
    std::unique_ptr<Index> index_;
};

// Section and key names of a file, in file order.
std::vector<std::string> GetProfileSections(const std::string& file);
std::vector<std::string> GetProfileKeys(const std::string& file, std::string_view section);

}  // namespace platform
