#pragma once
// The local side of a download: the file name made from a URL, the unique-name rule and the
// file a worker writes. Names made from outside input are kept inside the save folder.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace engine {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using LocalFile = std::unique_ptr<std::FILE, FileCloser>;

// The local file name of a URL: the host with "." turned into "_" plus ".html" for the
// object "/", else the last path segment (".html" added when it has no extension; a
// query string stays part of the name).
std::string DisplayNameFor(std::string_view url, std::string_view host, std::string_view object);

// The name with the percent-escapes of its path part (up to a "?") decoded, when the bytes
// they give are UTF-8 or else Shift_JIS (converted to UTF-8); otherwise the name as it is.
// The result still needs MakeSafeFileName: an escape may give "/", a control byte or a
// format character.
std::string DecodeFileName(std::string_view name);

// Longest file name a worker creates, in bytes; room is left for the "_%d" of a unique name.
inline constexpr size_t kMaxFileNameBytes = 240;

// Makes a name safe as one file in the save folder: no "/", no control characters and no
// invisible format characters (bidirectional overrides and the like), never "", "." or "..",
// at most kMaxFileNameBytes bytes (cut at a character boundary and never inside a
// percent-escape, the extension kept). Answers true when the name had to be changed.
bool MakeSafeFileName(std::string* name);

// Splits a path into the folder (with its trailing "/"), the base name and the extension
// (from the last "." of the file name, the dot included).
struct PathParts {
    std::string folder, base, ext;
};
PathParts SplitPath(std::string_view path);

// Fills *error (may be null) with kSystem, the number and its text; answers false.
bool FailSystem(platform::Error* error, int error_number);

// The unique-name rule: the first of base_1.ext, base_2.ext, ... that this call could
// create exclusively (so no other worker or program copy gets it too), left empty and open
// in *file. false with *error when creating fails for another reason than existence, or
// with EEXIST when kMaxUniqueNames candidates are all taken.
inline constexpr unsigned long kMaxUniqueNames = 10000;
[[nodiscard]] bool ClaimUniquePath(std::string_view path, std::string* claimed, LocalFile* file,
                                   platform::Error* error);

// The file a worker writes (its job's LocalFile); never a symlink's target or anything
// but a regular file. Create: a new or truncated file; a link or other non-regular entry
// under the name is replaced (a folder is an error); with `exclusive` any existing entry
// is an error (EEXIST). OpenExisting: a regular file for reading and writing without
// truncating. false with *error.
[[nodiscard]] bool CreateLocalFile(const std::string& path, bool exclusive, LocalFile* file,
                                   platform::Error* error);
[[nodiscard]] bool OpenExistingLocalFile(const std::string& path, LocalFile* file,
                                         platform::Error* error);
// The file a job is to write, opened without changing what the name holds, so that a job
// that fails before its first bytes leaves it as it was: a free name is created empty
// (*created), a regular file is opened for writing as it is (RewindLocalFile replaces its
// bytes), and a link or other non-regular entry stays until CreateLocalFile replaces it
// (*file empty). A folder is an error; so, with `exclusive`, is any existing entry (EEXIST).
[[nodiscard]] bool OpenForWriting(const std::string& path, bool exclusive, LocalFile* file,
                                  bool* created, platform::Error* error);
// Closes a file that a job created and never wrote and removes it, as long as the name
// still holds that empty file (whatever was put there meanwhile stays).
void DiscardEmptyFile(LocalFile* file, const std::string& path);
// Gives a just opened file a larger buffer than the system's block; the buffer must outlive
// the file.
void SetWriteBuffer(std::FILE* file, char* buffer, size_t size);
// Reads up to `size` bytes from the start of the file; answers the count read.
int64_t ReadLocalHead(std::FILE* file, char* buffer, size_t size);
// Brings the file back to `offset` bytes; the next write lands there. false with *error.
[[nodiscard]] bool RewindLocalFile(std::FILE* file, int64_t offset, platform::Error* error);
// Stores every byte; false with *error when the system took fewer.
[[nodiscard]] bool WriteLocalFile(std::FILE* file, const char* data, size_t size,
                                  platform::Error* error);
// Hands buffered bytes to the system; false with *error on a write error.
[[nodiscard]] bool FlushLocalFile(std::FILE* file, platform::Error* error);

// What the save folder holds under a name, seen as the exclusive create sees it (a link
// is itself, never its target).
enum class LocalEntry { None, Regular, Other };
// *size: the bytes of a regular file, else 0.
LocalEntry LocalEntryAt(const std::string& path, int64_t* size);

}  // namespace engine
