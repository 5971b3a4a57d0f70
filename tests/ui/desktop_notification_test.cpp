// The end-of-run notification against python3-dbusmock's notification daemon on a
// private session bus of the test's own.
#include "app/ui/desktop_notification.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <chrono>
#include <thread>

#include "tests/support/peers.h"
#include "tests/support/test_support.h"
#include "tests/ui/modal_answer.h"

namespace {

using testing_support::PeerProcess;
using testing_support::ReadFile;
using testing_support::TempDir;

// The bus name that desktop notification services own by convention. The wait below succeeds only
// when the mock claims exactly this name.
constexpr char kService[] = "org.freedesktop.Notifications";

// Waits until the service's name is owned (or no longer owned) on the bus.
bool WaitForService(const QDBusConnection& bus, bool owned) {
    // Up to 200 looks, 50 ms apart, give a slow process about ten seconds before the answer is
    // false.
    for (int i = 0; i < 200; ++i) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value() == owned)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(DesktopNotification, TheResultReachesTheServiceAndNothingHappensWithoutOne) {
    dialog_test::App();
    TempDir dir;
    PeerProcess daemon;
    // --print-address makes dbus-daemon write the new bus's address to its standard output, where
    // ReadLine picks it up. --nofork keeps it in the foreground as the process started here.
    daemon.Start({"dbus-daemon", "--session", "--nofork", "--print-address"}, true);
    const std::string address = daemon.ReadLine();
    // A connection opened under its own name is separate from the process's default session bus.
    // The same name is needed again to disconnect it.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("test-bus"));
    ASSERT_TRUE(bus.isConnected()) << address;

    const std::string log = dir.str() + "/notify.log";
    PeerProcess mock;
    // env sets the address for the mock alone, so it registers on the private bus. The -l file
    // receives a line for each call, and the test reads its results there.
    mock.Start({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, "/usr/bin/python3", "-m", "dbusmock",
                "--template", "notification_daemon", "-l", log},
               false);
    // A started process has not necessarily claimed its name yet, and a message sent too early
    // would find no service.
    ASSERT_TRUE(WaitForService(bus, true));
    EXPECT_TRUE(app::SendDesktopNotification(bus, QStringLiteral("Rakuda"),
                                             QStringLiteral("すべて正常終了"), false));
    const std::string calls = ReadFile(log);
    EXPECT_NE(calls.find("Notify \"Rakuda\""), std::string::npos) << calls;
    EXPECT_NE(calls.find("すべて正常終了"), std::string::npos) << calls;

    mock.Stop();
    // The bus gives up the name only once it notices that the mock's connection is gone, so the
    // test waits for that before it expects a refusal.
    ASSERT_TRUE(WaitForService(bus, false));
    EXPECT_FALSE(app::SendDesktopNotification(bus, QStringLiteral("Rakuda"),
                                              QStringLiteral("エラーが起きました"), true));
    EXPECT_EQ(ReadFile(log).find("エラーが起きました"), std::string::npos);

    QDBusConnection::disconnectFromBus(QStringLiteral("test-bus"));
    // Nothing listens at this path, so this connection is not open at all, unlike the case above
    // of a live bus without a service.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString(dir.str() + "/no-bus"),
        QStringLiteral("no-bus"));
    EXPECT_FALSE(app::SendDesktopNotification(none, QStringLiteral("Rakuda"),
                                              QStringLiteral("エラーが起きました"), true));
}

}  // namespace
