#pragma once
// The road to the window: its session-bus service jp.kaze.Rakuda, called through sd-bus.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop_identity.h"

struct sd_bus;

namespace nativehost {

inline constexpr const char* kWindowService = platform::kDesktopEntryId;

struct BusAnswer {
    enum class Kind {
        Done,      // the window took the call
        NoWindow,  // nobody owns the service's name
        Refused,   // the window refused; reason is its own Japanese message
        Failed,    // anything else; reason tells it in Japanese
    };
    Kind kind = Kind::Done;
    uint32_t added = 0;
    std::string reason;
};

class WindowBus {
public:
    WindowBus() = default;
    ~WindowBus();
    WindowBus(const WindowBus&) = delete;
    WindowBus& operator=(const WindowBus&) = delete;

    // Connects to the user's session bus once; false (and `reason`) when there is none.
    bool Connect(std::string& reason);

    BusAnswer AddUrls(const std::vector<std::string>& urls);
    BusAnswer Extract(const std::string& page_url);

    // Waits until a window owns the service's name; false when `started` ends first or the
    // name has not come within `limit`.
    bool WaitForWindow(pid_t started, std::chrono::milliseconds limit);

private:
    bool NameOwned();

    sd_bus* bus_ = nullptr;
};

}  // namespace nativehost
