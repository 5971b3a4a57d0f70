#pragma once
// The browsers' framing of native messages: a 32-bit length in the machine's own byte
// order, then that many bytes of UTF-8 JSON, in both directions.
#include <cstddef>
#include <string>

namespace nativehost {

// What a browser may send us, and what it accepts from us, in one message.
inline constexpr size_t kMaxMessageBytes = 1024 * 1024;

struct Frame {
    enum class Kind {
        Message,   // body holds the message
        End,       // the browser closed the pipe between messages
        Cut,       // the pipe ended inside a frame, or could not be read
        TooLarge,  // the length is above kMaxMessageBytes; its body is left unread
    };
    Kind kind = Kind::End;
    std::string body;
};

// The next frame from `fd`, read with blocking reads.
Frame ReadFrame(int fd);

// Writes `body` as one frame; false when the pipe is gone or `body` is too large.
bool WriteFrame(int fd, const std::string& body);

}  // namespace nativehost
