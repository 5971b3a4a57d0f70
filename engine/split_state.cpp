/*
 * Turns the record of a partly fetched file into bytes and back, keeps its list of finished byte
 * ranges sorted and merged, and stores it on disk. Writing encodes the whole record, puts it in a
 * temporary file and renames that over the old one. Reading goes the other way and trusts nothing:
 * size, magic, version, lengths, checksum and ranges must all hold, or the caller gets no record.
 * The encoder and the decoder must keep the same field order and widths. Nothing here locks, so
 * callers guard a range list they share.
 */
#include "engine/split_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/local_file.h"
#include "platform/write_all.h"

namespace engine {

namespace {

constexpr std::string_view kMagic{"RKPART\x1a\n", 8};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMaxTextBytes = 4096;  // an ETag or a date longer than this is no header
constexpr uint32_t kMaxRanges = 65536;
constexpr size_t kMaxRecordBytes = 1 << 20;

// Low byte first whatever the host's byte order, as Reader::Number expects: 0x01020304 becomes 04
// 03 02 01.
void PutU32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void PutU64(std::string* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void PutText(std::string* out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out->append(text);
}

// FNV-1a: a torn or bit-flipped record is told from a written one.
uint64_t Checksum(std::string_view bytes) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    // The bytes must be unsigned here: a signed char of 0x80 or more would extend its sign into
    // the upper bits of the hash.
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

// Reads the fields in order; any short read sets failed for good.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Number(int width) {
        // pos_ never passes the end, so the subtraction cannot wrap.
        if (failed_ || bytes_.size() - pos_ < static_cast<size_t>(width)) {
            failed_ = true;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += static_cast<size_t>(width);
        return v;
    }
    std::string Text() {
        const uint64_t length = Number(4);
        if (failed_ || length > kMaxTextBytes || bytes_.size() - pos_ < length) {
            failed_ = true;
            return {};
        }
        std::string text(bytes_.substr(pos_, length));
        pos_ += length;
        return text;
    }
    size_t pos() const { return pos_; }
    bool failed() const { return failed_; }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
    bool failed_ = false;
};

bool ValidRanges(const std::vector<ByteRange>& ranges, int64_t size) {
    int64_t last_end = -1;
    for (const ByteRange& r : ranges) {
        // Starting last_end at -1 lets the first range begin at 0. Ranges that merely touch are
        // refused too, since AddRange would have merged them: {0,10},{10,20} fails, {0,10},{11,20}
        // passes.
        if (r.begin < 0 || r.begin >= r.end || r.end > size || r.begin <= last_end) return false;
        last_end = r.end;
    }
    return true;
}

}  // namespace

std::string ControlPathFor(const std::string& local_path) {
    return local_path + ".rkpart";
}

void AddRange(std::vector<ByteRange>* ranges, ByteRange range) {
    if (range.begin >= range.end) return;
    // The first range that ends at or after the new begin, so one that only touches it counts.
    // Adding {10,20} to {0,10},{20,30} starts at {0,10}, absorbs both and leaves {0,30}.
    auto first = std::lower_bound(ranges->begin(), ranges->end(), range.begin,
                                  [](const ByteRange& r, int64_t at) { return r.end < at; });
    auto last = first;
    while (last != ranges->end() && last->begin <= range.end) {
        range.begin = std::min(range.begin, last->begin);
        range.end = std::max(range.end, last->end);
        ++last;
    }
    // With nothing to merge, first equals last, the erase removes nothing and the range is
    // inserted in its sorted place.
    ranges->insert(ranges->erase(first, last), range);
}

// Walks the gaps between sorted ranges: done {10,20} of size 50 gives {0,10} and {20,50}. An empty
// list gives the whole file, a size of 0 nothing.
std::vector<ByteRange> MissingRanges(const std::vector<ByteRange>& done, int64_t size) {
    std::vector<ByteRange> missing;
    int64_t at = 0;
    for (const ByteRange& r : done) {
        if (r.begin > at) missing.push_back({at, r.begin});
        at = std::max(at, r.end);
    }
    if (at < size) missing.push_back({at, size});
    return missing;
}

int64_t CoveredBytes(const std::vector<ByteRange>& ranges) {
    int64_t bytes = 0;
    for (const ByteRange& r : ranges) bytes += r.size();
    return bytes;
}

std::string EncodeSplitRecord(const SplitRecord& record) {
    std::string out(kMagic);
    PutU32(&out, kFormatVersion);
    PutU64(&out, static_cast<uint64_t>(record.version.size));
    PutText(&out, record.version.etag);
    PutText(&out, record.version.last_modified);
    PutU32(&out, static_cast<uint32_t>(record.done.size()));
    for (const ByteRange& r : record.done) {
        PutU64(&out, static_cast<uint64_t>(r.begin));
        PutU64(&out, static_cast<uint64_t>(r.end));
    }
    // The sum is computed before its own bytes are appended, so it covers the magic and all fields
    // but not itself.
    PutU64(&out, Checksum(out));
    return out;
}

std::optional<SplitRecord> DecodeSplitRecord(std::string_view bytes) {
    if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    Reader in(bytes.substr(kMagic.size()));
    if (in.Number(4) != kFormatVersion) return std::nullopt;
    SplitRecord record;
    record.version.size = static_cast<int64_t>(in.Number(8));
    record.version.etag = in.Text();
    record.version.last_modified = in.Text();
    const uint64_t count = in.Number(4);
    if (in.failed() || count > kMaxRanges || record.version.size < 0) return std::nullopt;
    // Stopping at the first short read keeps a false count from filling the list with empty
    // ranges.
    for (uint64_t i = 0; i < count && !in.failed(); ++i) {
        const auto begin = static_cast<int64_t>(in.Number(8));
        record.done.push_back({begin, static_cast<int64_t>(in.Number(8))});
    }
    // Taken before the checksum is read, to mark where the summed bytes end; the reader's position
    // does not include the magic.
    const size_t summed = kMagic.size() + in.pos();
    const uint64_t checksum = in.Number(8);
    if (in.failed() || kMagic.size() + in.pos() != bytes.size() ||
        checksum != Checksum(bytes.substr(0, summed)) ||
        !ValidRanges(record.done, record.version.size)) {
        return std::nullopt;
    }
    return record;
}

bool WriteSplitRecord(const std::string& path, const SplitRecord& record, platform::Error* error) {
    // Beside the target, so the rename stays within one directory.
    const std::string temp = path + ".new";
    const std::string bytes = EncodeSplitRecord(record);
    // A stale temporary file (of a killed run) or a link planted under its name goes first;
    // the exclusive create never follows a link.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return FailSystem(error, errno);
    const bool written = platform::WriteAll(fd, bytes);
    // Saved before close, which may overwrite it.
    const int write_errno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return FailSystem(error, written ? errno : write_errno);
    }
    // rename replaces a link under the name itself, never the file it points to.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int rename_errno = errno;
        ::unlink(temp.c_str());
        return FailSystem(error, rename_errno);
    }
    return true;
}

std::optional<SplitRecord> ReadSplitRecord(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO under this name; the regular file check
    // below then rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<size_t>(st.st_size) <= kMaxRecordBytes) {
        bytes.resize(static_cast<size_t>(st.st_size));
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
        // A failed read leaves no bytes, and the decoder refuses those for lack of the magic.
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return DecodeSplitRecord(bytes);
}

void RemoveSplitRecord(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace engine
