// The end-of-run notification against python3-dbusmock's notification daemon on a
// private session bus of the test's own.
#include "platform/desktop_notify.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::PeerProcess;
using testing_support::ReadFile;
using testing_support::TempDir;

// Waits until the notification service's name is owned, or no longer owned.
bool WaitForService(bool owned) {
    for (int i = 0; i < 200; ++i) {
        sd_bus* bus = nullptr;
        int has = 0;
        if (sd_bus_open_user(&bus) >= 0) {
            sd_bus_message* reply = nullptr;
            if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s",
                                   "org.freedesktop.Notifications") >= 0)
                (void)sd_bus_message_read(reply, "b", &has);
            sd_bus_message_unref(reply);
            sd_bus_flush_close_unref(bus);
        }
        if ((has != 0) == owned) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The session bus of the process for the test's life.
class ScopedSessionBus {
public:
    explicit ScopedSessionBus(const std::string& address) {
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (old) old_ = old;
        had_ = old != nullptr;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~ScopedSessionBus() {
        if (had_)
            setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(DesktopNotification, TheResultReachesTheServiceAndNothingHappensWithoutOne) {
    TempDir dir;
    PeerProcess daemon;
    daemon.Start({"dbus-daemon", "--session", "--nofork", "--print-address"}, true);
    const std::string address = daemon.ReadLine();
    ScopedSessionBus session(address);

    const std::string log = dir.str() + "/notify.log";
    PeerProcess mock;
    mock.Start(
        {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log},
        false);
    ASSERT_TRUE(WaitForService(true));
    EXPECT_TRUE(platform::SendDesktopNotification("Rakuda", "すべて正常終了", false));
    const std::string calls = ReadFile(log);
    EXPECT_NE(calls.find("Notify \"Rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("すべて正常終了"), std::string::npos) << calls;
    // The program's own icon and the desktop entry it belongs to.
    EXPECT_NE(calls.find("\"rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("jp.kaze.Rakuda"), std::string::npos) << calls;

    mock.Stop();
    ASSERT_TRUE(WaitForService(false));
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
    EXPECT_EQ(ReadFile(log).find("エラーが起きました"), std::string::npos);

    daemon.Stop();
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
    ScopedSessionBus none("unix:path=" + dir.str() + "/no-bus");
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
}

}  // namespace
