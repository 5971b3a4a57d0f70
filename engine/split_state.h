#pragma once
// What a file fetched in ranges keeps beside itself between runs: the remote file it is a
// copy of (size, ETag, Last-Modified) and the byte ranges already written, in a small
// control file "name.rkpart" that a stop or a kill -9 leaves readable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace engine {

// Bytes [begin, end) of the file.
struct ByteRange {
    int64_t begin = 0, end = 0;
    int64_t size() const { return end - begin; }
    bool operator==(const ByteRange&) const = default;
};

// What tells one version of the remote file from another.
struct RemoteVersion {
    int64_t size = 0;
    std::string etag;           // "" when the server gives none
    std::string last_modified;  // "" when the server gives none
    bool operator==(const RemoteVersion&) const = default;
};

struct SplitRecord {
    RemoteVersion version;
    std::vector<ByteRange> done;  // sorted, merged, inside [0, version.size)
};

// The control file of a local file.
std::string ControlPathFor(const std::string& local_path);

// Adds `range` to sorted, merged ranges, merging it with those it touches.
void AddRange(std::vector<ByteRange>* ranges, ByteRange range);
// The parts of [0, size) that `done` does not cover, in order.
std::vector<ByteRange> MissingRanges(const std::vector<ByteRange>& done, int64_t size);
// The bytes `ranges` cover.
int64_t CoveredBytes(const std::vector<ByteRange>& ranges);

// The control file's bytes: a magic, the format's version, the remote version, the done
// ranges and a checksum of all that. Decode answers nullopt for anything else, a record
// whose ranges lie outside the file or overlap included.
std::string EncodeSplitRecord(const SplitRecord& record);
std::optional<SplitRecord> DecodeSplitRecord(std::string_view bytes);

// Replaces the control file at `path` as a whole (a new file of mode 0600, renamed over
// the old one), so that a kill at any moment leaves either record. The name is never
// followed as a link. false with *error.
[[nodiscard]] bool WriteSplitRecord(const std::string& path, const SplitRecord& record,
                                    platform::Error* error);
// The record of a regular file at `path`, never through a link; nullopt when there is
// none or it is not a valid record.
std::optional<SplitRecord> ReadSplitRecord(const std::string& path);
// Removes the control file (a link under its name too, never its target).
void RemoveSplitRecord(const std::string& path);

}  // namespace engine
