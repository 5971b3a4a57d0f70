/*
 * Moves length-prefixed messages over a file descriptor: ReadFrame takes the four length bytes and
 * then the body, and WriteFrame sends them in that order. No state is kept between calls, so after
 * Cut or TooLarge the reader has lost its place and the next bytes are no longer a header.
 */
#include "nativehost/framing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/write_all.h"

namespace nativehost {

namespace {

// Reads exactly `size` bytes unless the pipe ends first; answers how many came.
size_t ReadFully(int fd, char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

Frame ReadFrame(int fd) {
    char header[sizeof(uint32_t)];
    const size_t got = ReadFully(fd, header, sizeof header);
    if (got == 0) return {Frame::Kind::End, {}};
    if (got < sizeof header) return {Frame::Kind::Cut, {}};
    uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    // Tested before the body is allocated, so a huge claimed length costs no memory.
    if (length > kMaxMessageBytes) return {Frame::Kind::TooLarge, {}};
    std::string body(length, '\0');
    if (ReadFully(fd, body.data(), length) < length) return {Frame::Kind::Cut, {}};
    return {Frame::Kind::Message, std::move(body)};
}

bool WriteFrame(int fd, const std::string& body) {
    // Keeps the narrowing to 32 bits below from losing anything.
    if (body.size() > kMaxMessageBytes) return false;
    const auto length = static_cast<uint32_t>(body.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    return platform::WriteAll(fd, {header, sizeof header}) && platform::WriteAll(fd, body);
}

}  // namespace nativehost
