/*
 * Turns one message body into one reply string, with failures told as replies too. Answer parses
 * the body and hands it to Add or Extract by its "type"; both check the whole message before they
 * touch the bus. They then connect, try the window that is already there, and only when the bus
 * reports NoWindow start one through StartAndWait and call again. The connection in bus_ is shared
 * by these steps, so Connect comes before any other call on it.
 */
#include "nativehost/host.h"

#include <cerrno>

#include "engine/clipboard_urls.h"
#include "nativehost/reason.h"
#include "nativehost/window_start.h"
#include "rakuda_version.h"
#include "strings/string_table.h"

namespace nativehost {

namespace {

constexpr int kBadUrlText = 9952;  // the window's own words for the same rule
constexpr int kTooManyText = 9953;
constexpr int kNotJsonText = 9962;
constexpr int kBadFormText = 9963;
constexpr int kUnknownTypeText = 9964;
constexpr int kCannotStartText = 9966;
constexpr int kNoWindowText = 9967;

// Replies are short whatever the window says, far inside what a browser takes.
constexpr size_t kMaxReasonBytes = 4096;

std::string Cut(std::string text) {
    if (text.size() <= kMaxReasonBytes) return text;
    // text[end] is the first byte dropped; while it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte. A three-byte character at 4094 to 4096 moves
    // end from 4096 to 4094 and is left out whole.
    size_t end = kMaxReasonBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    text.resize(end);
    return text;
}

std::string Failed(const std::string& reason) {
    return "{\"ok\":false,\"error\":" + JsonQuoted(Cut(reason)) + "}";
}

// A URL the window takes: its own rule, and no NUL, which a bus string cannot carry.
bool IsWindowUrl(const std::string& text) {
    return text.find('\0') == std::string::npos && engine::IsOutsideUrl(text);
}

// The reply to the window's answer: `done` when it took the call.
std::string Reply(const BusAnswer& answer, const std::string& done) {
    switch (answer.kind) {
        case BusAnswer::Kind::Done:
            return done;
        case BusAnswer::Kind::NoWindow:
            return Host::ErrorReply(kNoWindowText);
        case BusAnswer::Kind::Refused:
        case BusAnswer::Kind::Failed:
            break;
    }
    // Refused and Failed both bring their own reason, which goes out cut to length and quoted.
    return Failed(answer.reason);
}

std::string AddedReply(uint32_t added) {
    return "{\"ok\":true,\"added\":" + std::to_string(added) + "}";
}

}  // namespace

std::string Host::ErrorReply(int text) {
    return Failed(strings::Load(text));
}

std::string Host::Answer(std::string_view body) {
    const std::optional<JsonValue> message = ParseJson(body);
    if (!message) return ErrorReply(kNotJsonText);
    const JsonValue* type = message->Member("type");
    if (type == nullptr || type->AsString() == nullptr) return ErrorReply(kBadFormText);
    const std::string& kind = *type->AsString();
    if (kind == "ping") return "{\"ok\":true,\"version\":" + JsonQuoted(RAKUDA_VERSION_TEXT) + "}";
    if (kind == "add") return Add(*message);
    if (kind == "extract") return Extract(*message);
    return ErrorReply(kUnknownTypeText);
}

std::string Host::Add(const JsonValue& message) {
    const JsonValue* urls_value = message.Member("urls");
    const JsonArray* items = urls_value != nullptr ? urls_value->AsArray() : nullptr;
    const JsonValue* page = message.Member("page");
    // "page" may be missing here, but when present it must be a string; its text is not used
    // further.
    if (items == nullptr || (page != nullptr && page->AsString() == nullptr))
        return ErrorReply(kBadFormText);
    std::vector<std::string> urls;
    urls.reserve(items->size());
    for (const JsonValue& item : *items) {
        if (item.AsString() == nullptr) return ErrorReply(kBadFormText);
        urls.push_back(*item.AsString());
    }
    // The count is tested before the URLs themselves, so a list that is both too long and holds a
    // bad URL is told as too long.
    if (urls.size() > engine::kMaxOutsideUrls) return ErrorReply(kTooManyText);
    // One bad URL refuses the whole list, before any of it reaches a window.
    for (const std::string& url : urls) {
        if (!IsWindowUrl(url)) return ErrorReply(kBadUrlText);
    }
    // An empty list succeeds without a connection, and so never starts a window.
    if (urls.empty()) return AddedReply(0);
    std::string reason;
    if (!bus_.Connect(reason)) return Failed(reason);
    const BusAnswer answer = bus_.AddUrls(urls);
    if (answer.kind != BusAnswer::Kind::NoWindow) return Reply(answer, AddedReply(answer.added));
    // A new window starts with them in its list; those too long together for a command
    // line are handed to it once it is on the bus.
    bool too_long = false;
    std::string failure = StartAndWait(urls, &too_long);
    if (failure.empty()) return AddedReply(static_cast<uint32_t>(urls.size()));
    // Only a command line that was too long is worth a second start; any other failure would leave
    // nothing new to try.
    if (!too_long) return failure;
    failure = StartAndWait({});
    if (!failure.empty()) return failure;
    const BusAnswer later = bus_.AddUrls(urls);
    // This count is the window's own answer, whereas a start with arguments reports the number of
    // URLs passed.
    return Reply(later, AddedReply(later.added));
}

std::string Host::Extract(const JsonValue& message) {
    const JsonValue* page = message.Member("page");
    if (page == nullptr || page->AsString() == nullptr) return ErrorReply(kBadFormText);
    const std::string& url = *page->AsString();
    if (!IsWindowUrl(url)) return ErrorReply(kBadUrlText);
    std::string reason;
    if (!bus_.Connect(reason)) return Failed(reason);
    const std::string done = "{\"ok\":true}";
    BusAnswer answer = bus_.Extract(url);
    if (answer.kind != BusAnswer::Kind::NoWindow) return Reply(answer, done);
    std::string failure = StartAndWait({});
    if (!failure.empty()) return failure;
    // Tried once more only; a second NoWindow becomes the error reply.
    return Reply(bus_.Extract(url), done);
}

std::string Host::StartAndWait(const std::vector<std::string>& args, bool* too_long) {
    const pid_t started = StartWindow(args);
    if (started < 0) {
        // errno is saved first, since the calls that build the message may overwrite it.
        const int error = errno;
        if (too_long != nullptr) *too_long = error == E2BIG;
        return Failed(Reason(kCannotStartText, strings::SystemErrorText(error)));
    }
    if (!bus_.WaitForWindow(started, kWindowStartLimit)) return ErrorReply(kNoWindowText);
    return {};
}

}  // namespace nativehost
