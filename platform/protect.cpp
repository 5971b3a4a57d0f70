/*
 * Turns passwords into printable text under a key in the user's config folder, and back again.
 * ProtectString and UnprotectString both make libsodium ready and then ask UserKey, which keeps
 * one key and its path behind a mutex. Protecting may create the key; opening may not. Failures
 * come back as an empty string, without a reason.
 */
#include "platform/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <optional>

#include "platform/xdg.h"

namespace platform {

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

std::string KeyPath() {
    return AppConfigDir() + "/secret.key";
}

// The length must match exactly: a short read fails, and so does a longer file, which the one-byte
// second read finds. O_NOFOLLOW makes a symbolic link at this name fail to open.
std::optional<Key> ReadKey(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    Key key;
    unsigned char extra;
    ssize_t n = read(fd, key.data(), key.size());
    bool exact = n == static_cast<ssize_t>(key.size()) && read(fd, &extra, 1) == 0;
    close(fd);
    if (!exact) return std::nullopt;
    return key;
}

// The key is written in full to a private temporary file and then linked to its name:
// link() fails when the name exists, so two processes racing end with one key, and no
// reader ever sees a half-written file.
std::optional<Key> CreateKey(const std::string& path) {
    Key key;
    randombytes_buf(key.data(), key.size());
    // mkostemp fills in the X's in place. The file lies beside its target because link() cannot
    // cross file systems.
    std::string tmp = path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return std::nullopt;
    // The data is flushed before link() gives it its name, so the name does not appear ahead of
    // the key.
    bool ok = fchmod(fd, 0600) == 0 &&
              write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
              fsync(fd) == 0;
    // close() stands first so that it runs even when a step above failed.
    ok = close(fd) == 0 && ok;
    // A failed link means another process won: its key counts, read back below.
    if (ok) {
        [[maybe_unused]] const int linked = link(tmp.c_str(), path.c_str());
    }
    unlink(tmp.c_str());
    sodium_memzero(key.data(), key.size());
    if (!ok) return std::nullopt;
    return ReadKey(path);
}

// The user's key, read once per key file (tests move the config folder).
std::optional<Key> UserKey(bool create) {
    static std::mutex mutex;
    static std::string cached_path;
    static std::optional<Key> cached;
    std::lock_guard lock(mutex);
    std::string path = KeyPath();
    if (cached && cached_path == path) return cached;
    cached = ReadKey(path);
    // A key is made only where no file exists; one of the wrong length is left as it is. A miss is
    // not kept, so the next call looks again.
    if (!cached && create && access(path.c_str(), F_OK) != 0) cached = CreateKey(path);
    cached_path = path;
    return cached;
}

bool SodiumReady() {
    // sodium_init() answers 1 when it has already run, so 0 and 1 both pass.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool IsProtected(std::string_view value) {
    return value.starts_with(kProtectedPrefix);
}

std::string ProtectString(std::string_view clear) {
    if (clear.empty() || !SodiumReady()) return "";
    std::optional<Key> key = UserKey(true);
    if (!key) return "";
    // A 6-byte password makes 24 (nonce) + 16 (MAC) + 6 = 46 bytes, which are 64 base64
    // characters, or 72 with the prefix.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A fresh nonce per call lets one key serve many values.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          key->data());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), nonce, box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminator
    return std::string(kProtectedPrefix) + text;
}

std::string UnprotectString(std::string_view value) {
    if (!IsProtected(value)) return std::string(value);
    value.remove_prefix(kProtectedPrefix.size());
    if (!SodiumReady()) return "";
    std::string box(value.size(), '\0');
    size_t box_size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), value.data(),
                          value.size(), nullptr, &box_size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        box_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        return "";
    }
    // No key is created here: a new one could not open an existing value.
    std::optional<Key> key = UserKey(false);
    if (!key) return "";
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.data());
    // The length check above keeps this from wrapping: 46 bytes give 6, and 40 give none.
    std::string clear(box_size - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
            box_size - crypto_secretbox_NONCEBYTES, nonce, key->data()) != 0) {
        return "";
    }
    return clear;
}

}  // namespace platform
