/*
 * Calls the window over the user's session bus and sorts what comes back into a BusAnswer. Connect
 * must succeed before the other methods, which share its one connection in bus_. AddUrls and
 * Extract build a message with NewCall, append their arguments and pass it to Send, which tells a
 * missing window, a refusal and other failures apart. WaitForWindow watches for the service's name
 * to gain an owner, with NameOwned as the direct question.
 */
#include "nativehost/window_bus.h"

#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <memory>

#include "nativehost/reason.h"
#include "platform/desktop_identity.h"

namespace nativehost {

namespace {

constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

constexpr int kNoBusText = 9965;
constexpr int kTalkFailedText = 9968;

// The errors by which the window refuses, each with its Japanese reason.
bool IsRefusal(std::string_view name) {
    // The trailing dot keeps the match to names below the interface: jp.kaze.Rakuda1.Error.X
    // passes, jp.kaze.Rakuda1.ErrorX does not.
    static const std::string window_errors = std::string(platform::kWindowInterface) + ".Error.";
    return name.starts_with(window_errors) || name == "org.freedesktop.DBus.Error.InvalidArgs" ||
           name == "org.freedesktop.DBus.Error.LimitsExceeded";
}

bool IsNoOwner(std::string_view name) {
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

struct ErrorFree {
    void operator()(sd_bus_error* e) const { sd_bus_error_free(e); }
};

BusAnswer Failure(int text, const std::string& detail) {
    return {BusAnswer::Kind::Failed, 0, Reason(text, detail)};
}

// Sends `call` to the window (never starting a service for the name) and sorts the outcome.
BusAnswer Send(sd_bus* bus, sd_bus_message* call, MessagePtr& reply) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::unique_ptr<sd_bus_error, ErrorFree> guard(&error);
    sd_bus_message* answer = nullptr;
    const int r = sd_bus_call(bus, call, 0, &error, &answer);
    reply.reset(answer);
    if (r >= 0) return {};
    if (!sd_bus_error_is_set(&error)) return Failure(kTalkFailedText, strings::SystemErrorText(-r));
    const std::string name = error.name;
    const std::string message = error.message != nullptr ? error.message : "";
    if (IsNoOwner(name)) return {BusAnswer::Kind::NoWindow, 0, {}};
    // A refusal without a text has no reason to show, so it falls through to Failed, which then
    // carries the error's name.
    if (IsRefusal(name) && !message.empty()) return {BusAnswer::Kind::Refused, 0, message};
    return Failure(kTalkFailedText, message.empty() ? name : name + ": " + message);
}

MessagePtr NewCall(sd_bus* bus, const char* method) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, kWindowService, platform::kWindowObjectPath,
                                       platform::kWindowInterface, method) < 0)
        return nullptr;
    sd_bus_message_set_auto_start(call, 0);
    return MessagePtr(call);
}

}  // namespace

WindowBus::~WindowBus() {
    sd_bus_flush_close_unref(bus_);
}

bool WindowBus::Connect(std::string& reason) {
    if (bus_ != nullptr) return true;
    const int r = sd_bus_open_user(&bus_);
    if (r >= 0) return true;
    // Back to null, so that a later Connect tries again instead of taking the failed attempt for a
    // connection.
    bus_ = nullptr;
    reason = Reason(kNoBusText, strings::SystemErrorText(-r));
    return false;
}

BusAnswer WindowBus::AddUrls(const std::vector<std::string>& urls) {
    MessagePtr call = NewCall(bus_, "AddUrls");
    if (!call) return Failure(kTalkFailedText, "AddUrls");
    std::vector<char*> list;
    // One slot more than there are URLs, because sd-bus reads the array up to a null pointer: two
    // URLs make three entries, and an empty vector sends an empty array.
    list.reserve(urls.size() + 1);
    for (const std::string& url : urls) list.push_back(const_cast<char*>(url.c_str()));
    list.push_back(nullptr);
    const int r = sd_bus_message_append_strv(call.get(), list.data());
    if (r < 0) return Failure(kTalkFailedText, strings::SystemErrorText(-r));
    MessagePtr reply;
    BusAnswer answer = Send(bus_, call.get(), reply);
    // Only a Done answer has a reply with a count to read. A reply of another shape turns the
    // answer into Failed, although the window took the call.
    if (answer.kind == BusAnswer::Kind::Done &&
        sd_bus_message_read(reply.get(), "u", &answer.added) < 0)
        return Failure(kTalkFailedText, "AddUrls");
    return answer;
}

BusAnswer WindowBus::Extract(const std::string& page_url) {
    MessagePtr call = NewCall(bus_, "Extract");
    if (!call) return Failure(kTalkFailedText, "Extract");
    const int r = sd_bus_message_append(call.get(), "s", page_url.c_str());
    if (r < 0) return Failure(kTalkFailedText, strings::SystemErrorText(-r));
    MessagePtr reply;
    return Send(bus_, call.get(), reply);
}

bool WindowBus::NameOwned() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::unique_ptr<sd_bus_error, ErrorFree> guard(&error);
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus_, kBusService, kBusPath, kBusService, "NameHasOwner", &error, &reply,
                           "s", kWindowService) < 0)
        return false;
    MessagePtr owned_reply(reply);
    int owned = 0;
    return sd_bus_message_read(reply, "b", &owned) >= 0 && owned != 0;
}

bool WindowBus::WaitForWindow(pid_t started, std::chrono::milliseconds limit) {
    // The match first, then the question: a name that comes in between is not missed.
    bool came = false;
    const auto on_change = [](sd_bus_message* m, void* flag, sd_bus_error*) {
        const char* name = nullptr;
        const char* old_owner = nullptr;
        const char* new_owner = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) >= 0 &&
            new_owner != nullptr && *new_owner != '\0')
            *static_cast<bool*>(flag) = true;
        return 0;
    };
    const std::string rule = std::string("type='signal',sender='") + kBusService + "',path='" +
                             kBusPath + "',interface='" + kBusService +
                             "',member='NameOwnerChanged',arg0='" + kWindowService + "'";
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus_, &slot, rule.c_str(), +on_change, &came) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A signal that arrives during this call is queued for sd_bus_process below, so this
    // assignment cannot overwrite what on_change set.
    came = NameOwned();
    // A started program that ends (a hand-over to a window that came meanwhile, or a
    // failure) ends the wait: it is asked about between short waits on the bus.
    constexpr auto kSlice = std::chrono::milliseconds(100);
    while (!came && std::chrono::steady_clock::now() < deadline) {
        // waitpid gives 0 while the child runs and its id once it has ended, which also collects
        // it. One last question then decides, since another window may own the name. An id of 0 or
        // less must not get here: waitpid would take it for a group of children.
        if (started > 0 && waitpid(started, nullptr, WNOHANG) == started) {
            came = NameOwned();
            break;
        }
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) break;
        // Something was processed and more may be queued, so came and the deadline are looked at
        // again before any sleep.
        if (r > 0) continue;
        // With 30 ms left the sleep is at most 30 ms; with 2 s left it is the 100 ms slice, passed
        // on as 100000 microseconds.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            std::min<std::chrono::steady_clock::duration>(
                deadline - std::chrono::steady_clock::now(), kSlice));
        if (left.count() > 0) sd_bus_wait(bus_, static_cast<uint64_t>(left.count()));
    }
    // The callback writes through the address of came, so the match has to go before this function
    // returns.
    sd_bus_slot_unref(slot);
    return came;
}

}  // namespace nativehost
