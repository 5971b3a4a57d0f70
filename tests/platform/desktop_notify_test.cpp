// The end-of-run notification against python3-dbusmock's notification daemon on a
// private session bus of the test's own.
#include "platform/desktop_notify.h"

#include <gtest/gtest.h>

#include "tests/support/peers.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::NotifyPeer;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(DesktopNotification, TheResultReachesTheServiceAndNothingHappensWithoutOne) {
    TempDir dir;
    NotifyPeer peer;
    EXPECT_TRUE(platform::SendDesktopNotification("Rakuda", "すべて正常終了", false));
    const std::string calls = peer.Calls();
    EXPECT_NE(calls.find("Notify \"Rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("すべて正常終了"), std::string::npos) << calls;
    // The program's own icon and the desktop entry it belongs to.
    EXPECT_NE(calls.find("\"rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("jp.kaze.Rakuda"), std::string::npos) << calls;

    peer.StopDaemon();
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
    EXPECT_EQ(peer.Calls().find("エラーが起きました"), std::string::npos);

    peer.StopBus();
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
    ScopedEnv none("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.str() + "/no-bus");
    EXPECT_FALSE(platform::SendDesktopNotification("Rakuda", "エラーが起きました", true));
}

}  // namespace
