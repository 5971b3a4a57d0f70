// A request cancelled while its host name is still being looked up. The lookup of one name
// is held here until the test lets it go, as a name server that does not answer would hold
// it; every other name goes to the C library.
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>

#include "engine/internet.h"
#include "engine/session.h"
#include "platform/sync.h"
#include "settings/settings.h"

namespace {

constexpr char kHeldName[] = "held-lookup.invalid";

struct HeldLookup {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    void Enter() {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
    }
    bool WaitEntered() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [this] { return entered; });
    }
    void Release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
};

HeldLookup& Held() {
    static HeldLookup* held = new HeldLookup;  // the lookup thread may outlive the test
    return *held;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    if (node && std::strcmp(node, kHeldName) == 0) {
        Held().Enter();
        return EAI_NONAME;
    }
    using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

TEST(NameLookup, CancelDoesNotWaitForALookupThatHangs) {
    platform::Error error;
    auto session = engine::inet::OpenCurlSession(
        engine::inet::AgentString(), engine::inet::SessionOptionsFrom(settings::AppSettings()),
        nullptr, &error);
    ASSERT_TRUE(session) << error.detail;
    platform::Event cancel(platform::Event::Reset::Manual, false);
    auto asking = std::async(std::launch::async, [&] {
        platform::Error failure;
        auto connection = session->ConnectHttp(engine::inet::Service::Http, kHeldName, 80, "", "",
                                               &cancel, &failure);
        if (!connection) return failure;
        auto request = connection->OpenRequest("GET", "/", engine::inet::kFlagReload);
        if (request) (void)request->Send(&failure);
        return failure;  // the request and its connection go here, as a worker's do
    });
    ASSERT_TRUE(Held().WaitEntered());
    cancel.Set();
    // Cleaning up after the cancel must not join the lookup, which never ends by itself.
    const bool ended = asking.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    Held().Release();
    ASSERT_TRUE(ended);
    EXPECT_EQ(asking.get().code, platform::ErrorCode::Cancelled);
}

}  // namespace
