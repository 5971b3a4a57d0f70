#pragma once
// What the host answers to one message of the browser's extension:
//   {"type":"add","urls":[...],"page":"..."}  -> {"ok":true,"added":N}
//   {"type":"extract","page":"..."}           -> {"ok":true}
//   {"type":"ping"}                           -> {"ok":true,"version":"..."}
// and {"ok":false,"error":"<Japanese reason>"} to anything that fails.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "nativehost/json.h"
#include "nativehost/window_bus.h"

namespace nativehost {

// How long a window we started may take to come onto the bus.
inline constexpr std::chrono::seconds kWindowStartLimit{10};

class Host {
public:
    // The reply to one message body.
    std::string Answer(std::string_view body);

    // The reply that tells `text` (a number of the string table) as the reason.
    static std::string ErrorReply(int text);

private:
    std::string Add(const JsonValue& message);
    std::string Extract(const JsonValue& message);
    // Starts a window with `args` and waits until it is on the bus; "" once it is, else
    // the error reply. `too_long` tells whether the system found the command line too long.
    std::string StartAndWait(const std::vector<std::string>& args, bool* too_long = nullptr);

    WindowBus bus_;
};

}  // namespace nativehost
