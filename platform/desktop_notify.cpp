/*
 * Sends one notification over a session-bus connection opened for that call and closed when it
 * returns. SendDesktopNotification first asks ServiceRunning whether the service's name has an
 * owner, and only then calls Notify. A failure at any of these steps comes back as false.
 */
#include "platform/desktop_notify.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/desktop_identity.h"

namespace platform {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr uint64_t kTimeoutMicroseconds = 1000 * 1000;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

// Asking a name nobody owns could start a service by activation and hold the caller.
bool ServiceRunning(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const bool asked = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", &error, &reply,
                                          "s", kService) >= 0 &&
                       sd_bus_message_read(reply, "b", &owned) >= 0;
    // Released whether or not the question succeeded; a reply that never came is null, which unref
    // accepts.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return asked && owned;
}

}  // namespace

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool SendDesktopNotification(const std::string& summary, const std::string& body, bool error) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    std::unique_ptr<sd_bus, BusCloser> bus(raw);
    // Set before the first call, so it limits the question in ServiceRunning as well as Notify.
    sd_bus_set_method_call_timeout(raw, kTimeoutMicroseconds);
    if (!ServiceRunning(raw)) return false;
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout);
    // the desktop entry's id lets the desktop group the notification under the program.
    const uint8_t urgency = error ? 2 : 1;
    // After the body come 0 actions and 2 hints, each hint a key, its variant's type and its
    // value; a third hint needs the count raised to 3. The 0u replaces no earlier notification,
    // and -1 leaves the display time to the service.
    const int sent = sd_bus_call_method(
        raw, kService, "/org/freedesktop/Notifications", kService, "Notify", &failure, &reply,
        "susssasa{sv}i", "Rakuda", 0u, kAppIconName, summary.c_str(), body.c_str(), 0, 2, "urgency",
        "y", urgency, "desktop-entry", "s", kDesktopEntryId, -1);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&failure);
    return sent >= 0;
}

}  // namespace platform
