// rakuda-native-host: the browsers' native messaging host. The extension's messages come
// framed on standard input, one reply goes out on standard output for each; a one-shot
// message and a long-lived port are the same loop, which ends when the browser closes
// the pipe.
#include <unistd.h>

#include <csignal>

#include "nativehost/framing.h"
#include "nativehost/host.h"
#include "nativehost/window_start.h"

namespace nativehost {

namespace {

constexpr int kCutText = 9960;
constexpr int kTooLargeText = 9961;

int Serve() {
    Host host;
    while (true) {
        Frame frame = ReadFrame(STDIN_FILENO);
        ReapStartedWindows();
        switch (frame.kind) {
            case Frame::Kind::End:
                return 0;
            // The stream cannot be followed further: say why, then stop.
            case Frame::Kind::Cut:
                WriteFrame(STDOUT_FILENO, Host::ErrorReply(kCutText));
                return 1;
            case Frame::Kind::TooLarge:
                WriteFrame(STDOUT_FILENO, Host::ErrorReply(kTooLargeText));
                return 1;
            case Frame::Kind::Message:
                break;
        }
        if (!WriteFrame(STDOUT_FILENO, host.Answer(frame.body))) return 1;
    }
}

}  // namespace

}  // namespace nativehost

int main() {
    // A browser that has gone away is told by a failed write, not by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return nativehost::Serve();
}
