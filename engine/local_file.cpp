/*
 * Turns URLs into file names that stay inside one folder, and creates, opens, rewinds and writes
 * the files under them. A name passes from DisplayNameFor through the optional DecodeFileName to
 * MakeSafeFileName, which has to come last because decoding can bring in a "/" or a control byte.
 * Opening goes through OpenRegular, which refuses links and non-regular files, and WrapDescriptor,
 * which turns the descriptor into a LocalFile that closes itself. Errors travel as a system number
 * in platform::Error, and callers test that number to tell a taken name from a real failure.
 */
#include "engine/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/text_format.h"
#include "platform/encoding.h"
#include "platform/text.h"
#include "strings/string_table.h"

namespace engine {

std::string DisplayNameFor(std::string_view url, std::string_view host, std::string_view object) {
    if (object == "/") {
        std::string name(host);
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name + ".html";
    }
    size_t dir_end = object.find_last_of("/\\");
    std::string_view rest = dir_end == std::string_view::npos ? object : object.substr(dir_end + 1);
    size_t dot = rest.rfind('.');
    std::string_view base = rest.substr(0, dot);
    bool has_ext = dot != std::string_view::npos;
    if (base.empty()) {
        // For an object ending in "/" nothing follows the last slash, so that slash is dropped and
        // the segment before it gives the name.
        std::string_view shorter = object.substr(0, object.size() - 1);
        size_t slash = shorter.rfind('/');
        return std::string(slash == std::string_view::npos ? shorter : shorter.substr(slash + 1)) +
               ".html";
    }
    if (!has_ext) return std::string(base) + ".html";
    size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

namespace {

// The bytes of the escapes; false when the text holds none.
bool PercentDecode(std::string_view text, std::string* bytes) {
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each -1 carries over to low, so an incomplete or malformed escape such as "%4" or "%zz"
        // is copied as plain text. The bound on i + 2 keeps both digit reads inside the text.
        int high =
            i + 2 < text.size() && text[i] == '%' ? platform::HexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? platform::HexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            *bytes += text[i];
            continue;
        }
        *bytes += static_cast<char>(high * 16 + low);
        // Two digits are skipped here and the loop steps over the "%" itself. "%41" gave 4 * 16 +
        // 1 = 65, "A".
        i += 2;
        any = true;
    }
    return any;
}

}  // namespace

std::string DecodeFileName(std::string_view name) {
    const size_t query = std::min(name.find('?'), name.size());
    std::string bytes;
    if (!PercentDecode(name.substr(0, query), &bytes)) return std::string(name);
    std::string decoded;
    // UTF-8 is tried first because its strict byte patterns rarely fit Shift_JIS text by chance.
    // "%83%65" gives 0x83 0x65, which cannot start a UTF-8 character, so it is read as Shift_JIS.
    if (platform::IsValidUtf8(bytes)) {
        decoded = std::move(bytes);
    } else if (!platform::StrictSjisToUtf8(bytes, &decoded)) {
        return std::string(name);
    }
    return decoded.append(name.substr(query));
}

namespace {

// A cut that ends inside "%XX" would leave half an escape.
size_t DropPartialEscape(std::string_view text, size_t n) {
    // Looks only at the bytes before the cut: "ab%" loses one byte and "ab%4" two, while "ab%41"
    // ends in a whole escape and stays.
    if (n >= 1 && text[n - 1] == '%') return n - 1;
    if (n >= 2 && text[n - 2] == '%' && platform::HexDigitValue(text[n - 1]) >= 0) return n - 2;
    return n;
}

// Length of the longest prefix of `text` of at most `limit` bytes that ends on a UTF-8
// character boundary.
size_t Utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[n] is the first byte left out. If it is a continuation byte the cut lies inside a
    // character, so n moves back to the lead byte: 61 C3 A9 with limit 2 gives 1.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Characters that show as nothing or reorder the text around them: behind a right-to-left
// override (U+202E) "exe.jpg" reads as "gpj.exe".
struct CodeRange {
    char32_t first, last;
};
constexpr CodeRange kFormatCharacters[] = {
    {0x061C, 0x061C}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF},
};

// Bytes of the well-formed UTF-8 character at `at` when it is one of kFormatCharacters
// (all of two or three bytes), else 0.
size_t FormatCharacterLength(std::string_view text, size_t at) {
    // Past the end this reads as 0, which is no continuation byte, so a character cut off by the
    // end of the text does not match.
    const auto byte = [&](size_t i) -> char32_t {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const auto continues = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
    char32_t code = 0;
    size_t length = 0;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, hence the lower bound 0xC2.
    if (byte(0) >= 0xC2 && byte(0) <= 0xDF && continues(1)) {
        code = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        length = 2;
    } else if (byte(0) >= 0xE0 && byte(0) <= 0xEF && continues(1) && continues(2)) {
        // The lead byte gives 4 bits and the others 6 each: E2 80 AE becomes 0x2000 | 0 | 0x2E =
        // 0x202E.
        code = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        length = 3;
        if (code < 0x800) return 0;  // overlong: no character
    }
    for (const CodeRange& range : kFormatCharacters) {
        if (code >= range.first && code <= range.last) return length;
    }
    return 0;
}

// Each format character becomes "_", as a control character does.
std::string ReplaceFormatCharacters(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        const size_t length = FormatCharacterLength(name, at);
        if (length != 0) {
            out += '_';
            at += length;
        } else {
            // Going on by one byte, even inside a longer character, is enough: a continuation byte
            // cannot pass the lead byte tests.
            out += name[at++];
        }
    }
    return out;
}

}  // namespace

// The order matters: replacements come first, then the special names, then the length, so that the
// limit also covers an added "_".
bool MakeSafeFileName(std::string* name) {
    std::string safe = ReplaceFormatCharacters(
        ReplaceControls(*name, false, [](std::string* out, std::string_view) { *out += '_'; }));
    std::replace(safe.begin(), safe.end(), '/', '_');
    bool changed = safe != *name;
    *name = std::move(safe);
    if (name->empty() || *name == "." || *name == "..") {
        name->insert(0, "_");
        changed = true;
    }
    if (name->size() > kMaxFileNameBytes) {
        size_t dot = name->rfind('.');
        // An ending longer than 32 bytes with its dot is treated as part of the base, which leaves
        // the base at least 208 bytes.
        std::string ext =
            dot != std::string::npos && name->size() - dot <= 32 ? name->substr(dot) : "";
        // The base is longer than its limit here, so the cut is a real one. A 300-byte name ending
        // in ".zip" keeps up to 236 bytes of base plus 4 of extension.
        std::string_view base(name->data(), name->size() - ext.size());
        size_t keep = DropPartialEscape(base, Utf8Prefix(base, kMaxFileNameBytes - ext.size()));
        *name = std::string(base.substr(0, keep)) + ext;
        changed = true;
    }
    return changed;
}

// The three parts joined give the path again: "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz".
PathParts SplitPath(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view file = path.substr(start);
    size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) dot = file.size();
    return {std::string(path.substr(0, start)), std::string(file.substr(0, dot)),
            std::string(file.substr(dot))};
}

namespace {

// Every file a worker opens goes through here: the last component is never followed, and
// a FIFO or device that appeared under the name cannot block the open or take the bytes.
int OpenRegular(const std::string& path, int flags, platform::Error* error) {
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting for the other
    // end of a FIFO.
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        FailSystem(error, errno);
        return -1;
    }
    struct stat st;
    // Checking the descriptor rather than the path means that the file tested is the file opened,
    // even if the name changes meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    FailSystem(error, EINVAL);
    ::close(fd);
    return -1;
}

// Takes over fd: the stream owns it on success and it is closed on failure. A negative fd means
// that OpenRegular has already filled in the error.
bool WrapDescriptor(int fd, const char* mode, LocalFile* file, platform::Error* error) {
    if (fd < 0) return false;
    file->reset(::fdopen(fd, mode));
    if (!*file) {
        // errno is read before close, which could overwrite it.
        FailSystem(error, errno);
        ::close(fd);
        return false;
    }
    return true;
}

// Overwriting replaces a link or other non-regular entry itself, never what it points to.
void RemoveNonRegular(const std::string& path) {
    struct stat st;
    // A folder is left alone, so the open that follows reports it as an error.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
    }
}

}  // namespace

bool FailSystem(platform::Error* error, int error_number) {
    return platform::Fail(error, platform::ErrorCode::System,
                          strings::SystemErrorText(error_number), error_number);
}

bool ClaimUniquePath(std::string_view path, std::string* claimed, LocalFile* file,
                     platform::Error* error) {
    PathParts parts = SplitPath(path);
    for (unsigned long n = 1; n <= kMaxUniqueNames; ++n) {
        *claimed = parts.folder + parts.base + "_" + std::to_string(n) + parts.ext;
        platform::Error attempt;
        if (CreateLocalFile(*claimed, true, file, &attempt)) return true;
        // Only EEXIST is worth another number; any other failure, such as a missing folder, would
        // repeat for each candidate. "/d/a.zip" is tried as "/d/a_1.zip", then "/d/a_2.zip".
        if (attempt.system != EEXIST) {
            if (error) *error = std::move(attempt);
            return false;
        }
    }
    return FailSystem(error, EEXIST);
}

bool CreateLocalFile(const std::string& path, bool exclusive, LocalFile* file,
                     platform::Error* error) {
    if (!exclusive) RemoveNonRegular(path);
    // O_EXCL makes the test for existence and the creation one step, and it fails on a dangling
    // link too.
    int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
    return WrapDescriptor(OpenRegular(path, flags, error), "wb", file, error);
}

bool OpenExistingLocalFile(const std::string& path, LocalFile* file, platform::Error* error) {
    return WrapDescriptor(OpenRegular(path, O_RDWR, error), "r+b", file, error);
}

bool OpenForWriting(const std::string& path, bool exclusive, LocalFile* file, bool* created,
                    platform::Error* error) {
    *created = false;
    platform::Error attempt;
    // Trying the exclusive create first shows who made the file, which a check followed by an open
    // could not.
    if (CreateLocalFile(path, true, file, &attempt)) {
        *created = true;
        return true;
    }
    if (exclusive || attempt.system != EEXIST) {
        if (error) *error = std::move(attempt);
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FailSystem(error, errno);
    if (S_ISDIR(st.st_mode)) return FailSystem(error, EISDIR);
    if (!S_ISREG(st.st_mode)) {
        // Success with an empty *file: the caller has to test the pointer before it writes.
        file->reset();
        return true;
    }
    // Neither the flags nor fdopen truncates; "wb" empties a file only with fopen.
    return WrapDescriptor(OpenRegular(path, O_WRONLY, error), "wb", file, error);
}

void DiscardEmptyFile(LocalFile* file, const std::string& path) {
    struct stat held, named;
    // Device and inode together identify a file. The comparison comes before the reset because
    // fileno needs the open stream.
    const bool same = *file && ::fstat(::fileno(file->get()), &held) == 0 &&
                      ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                      held.st_ino == named.st_ino && named.st_size == 0;
    file->reset();
    if (same) ::unlink(path.c_str());
}

// Must run before any other operation on the stream, as setvbuf requires.
void SetWriteBuffer(std::FILE* file, char* buffer, size_t size) {
    std::setvbuf(file, buffer, _IOFBF, size);
}

// The stream must be readable, as OpenExistingLocalFile gives it. A failed seek counts as 0 bytes.
int64_t ReadLocalHead(std::FILE* file, char* buffer, size_t size) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, size, file));
}

bool RewindLocalFile(std::FILE* file, int64_t offset, platform::Error* error) {
    // Bytes still buffered would otherwise reach the file after the truncation. With 4096 bytes
    // stored, 512 buffered and offset 0, the file grows to 4608 and is then cut to 0.
    if (!FlushLocalFile(file, error)) return false;
    // A truncation marks the file for a flush to disk at its close (ext4), which costs a
    // small file more than its download: a file already of the offset's size is left alone.
    struct stat st;
    const int fd = ::fileno(file);
    if (::fstat(fd, &st) != 0 ||
        (st.st_size != offset && ::ftruncate(fd, static_cast<off_t>(offset)) != 0) ||
        ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return FailSystem(error, errno);
    }
    return true;
}

bool WriteLocalFile(std::FILE* file, const char* data, size_t size, platform::Error* error) {
    // fwrite may fail without setting errno, so an old value is cleared first.
    errno = 0;
    if (std::fwrite(data, 1, size, file) == size) return true;
    return FailSystem(error, errno != 0 ? errno : EIO);  // a short write names no reason itself
}

// Write errors may first show here, since WriteLocalFile may only have filled the stream's buffer.
bool FlushLocalFile(std::FILE* file, platform::Error* error) {
    return std::fflush(file) == 0 || FailSystem(error, errno);
}

LocalEntry LocalEntryAt(const std::string& path, int64_t* size) {
    *size = 0;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return LocalEntry::None;
    if (!S_ISREG(st.st_mode)) return LocalEntry::Other;
    *size = static_cast<int64_t>(st.st_size);
    return LocalEntry::Regular;
}

}  // namespace engine
