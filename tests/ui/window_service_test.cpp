// The window's session-bus service on a private bus: URLs added as a paste adds them, the
// refusals, the wizard opened on a page, the list read back, and no name in automatic mode.
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDialog>
#include <QProcess>
#include <memory>

#include "app/ui/rakuda_service.h"
#include "extract/ui/extract_sheet.h"
#include "tests/support/peers.h"
#include "tests/ui/ui_support.h"

namespace {

using app::RakudaService;
using dialog_test::AnswerNextModal;
using dialog_test::PumpUntil;

// Runs the program's window against a bus of the test's own, with a second connection as the
// outside caller. Both ends share one thread, so a call from the client can be answered only while
// the event loop is being turned.
class WindowServiceTest : public ui_test::ProgramTest {
protected:
    void SetUp() override {
        ui_test::ProgramTest::SetUp();
        // Has to be set before a test calls Start(), which copies it into the start options;
        // otherwise the base fixture's address, where no bus listens, would be used.
        bus_address = bus.address();
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), QStringLiteral("service-test-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override {
        // The window goes first, while its bus is still up. The client handle is dropped before
        // the disconnect because Qt closes a named connection only when its last reference is
        // gone, and a connection left under this name would be handed to the next test, still tied
        // to the old bus.
        ui_test::ProgramTest::TearDown();
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service-test-client"));
    }

    bool NameOwned() {
        // Asks the bus itself who owns the name, not the program.
        return client->interface()->isServiceRegistered(QString::fromLatin1(app::kServiceName));
    }
    // A call answered while the window's event loop turns (both ends live in this thread).
    QDBusMessage Call(const QString& method, const QVariantList& args,
                      const QString& interface = QString::fromLatin1(app::kServiceInterface)) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QString::fromLatin1(app::kServiceName), QString::fromLatin1(app::kObjectPath),
            interface, method);
        message.setArguments(args);
        // Asynchronous on purpose: a blocking call would stop the very event loop that the service
        // needs to answer, and would end in a timeout.
        QDBusPendingCall pending = client->asyncCall(message);
        EXPECT_TRUE(PumpUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }
    QDBusMessage AddUrls(const QStringList& urls) {
        // The whole list travels as one argument, an array of strings, not as one argument per
        // URL.
        return Call(QStringLiteral("AddUrls"), {urls});
    }

    testing_support::SessionBusPeer bus;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(WindowServiceTest, AddUrlsAppendsAsAPasteTicked) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(NameOwned());
    list().AppendRow("http://h/a.zip", "", false);
    // Of the four, the first equals the held row apart from letter case and the last repeats the
    // second, so two are added. The held row stays unticked, which makes the count 2/3.
    const QDBusMessage reply =
        AddUrls({"http://H/A.ZIP", "https://h/b.zip", "ftp://h/c.zip", "https://h/b.zip"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toUInt(), 2u);
    ASSERT_EQ(list().Count(), 3);
    EXPECT_EQ(list().Url(1), "https://h/b.zip");
    EXPECT_EQ(list().Url(2), "ftp://h/c.zip");
    EXPECT_TRUE(list().Checked(1) && list().Checked(2));
    EXPECT_EQ(Text(1043), "総数 = 2/3");
}

// Every string is checked, and nothing is added from a call that holds a bad one.
TEST_F(WindowServiceTest, AddUrlsRefusesWhatIsNotAUrl) {
    ASSERT_TRUE(Start());
    struct Case {
        QStringList urls;
        QString error;
    };
    // 9 characters of prefix and 8192 of path make 8201, over the limit of 8192.
    const QString too_long = QStringLiteral("http://h/") + QString(8 * 1024, QLatin1Char('a'));
    QStringList too_many;
    // Each of these is a valid URL by itself, so only their number can be the reason for refusal,
    // and it has its own error name.
    for (int i = 0; i < 100001; ++i) too_many << QStringLiteral("http://h/%1").arg(i);
    const Case cases[] = {
        {{"http://h/a", "mailto:x@h"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{"HTTP://h/a"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{" http://h/a"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{"http://h/a\nhttp://h/b"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{"http://h/a\r"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{""}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {{too_long}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {too_many, "org.freedesktop.DBus.Error.LimitsExceeded"},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = AddUrls(c.urls);
        EXPECT_EQ(reply.errorName(), c.error) << c.urls.value(0).left(40).toStdString();
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
    EXPECT_EQ(list().Count(), 0);
    // The longest URL taken is 8 KiB.
    EXPECT_EQ(AddUrls({too_long.left(8 * 1024)}).type(), QDBusMessage::ReplyMessage);
}

TEST_F(WindowServiceTest, RefusedWhileARunIsOnOrTheListIsLocked) {
    ASSERT_TRUE(Start());
    // The flag alone stands for a run; no download is started.
    app.state().Downloading = true;
    QDBusMessage reply = AddUrls({"http://h/a"});
    EXPECT_EQ(reply.errorName().toStdString(), RakudaService::kErrorRunning);
    EXPECT_EQ(reply.errorMessage().toStdString(), "ダウンロード中のためURLを受け付けられません");
    reply = Call(QStringLiteral("Extract"), {QStringLiteral("http://h/page.html")});
    EXPECT_EQ(reply.errorName().toStdString(), RakudaService::kErrorRunning);
    // Cleared before the list is locked, so that the next refusal can come only from the lock.
    app.state().Downloading = false;
    list().SetEditingEnabled(false);
    reply = AddUrls({"http://h/a"});
    EXPECT_EQ(reply.errorName().toStdString(), RakudaService::kErrorLocked);
    EXPECT_EQ(list().Count(), 0);
    list().SetEditingEnabled(true);
    // The same call succeeds once both conditions are lifted, so a refusal leaves nothing behind.
    EXPECT_EQ(AddUrls({"http://h/a"}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(list().Count(), 1);
}

TEST_F(WindowServiceTest, ExtractOpensTheWizardOnThePage) {
    ASSERT_TRUE(Start());
    QString shown;
    bool answered = false;
    // Must be in place before the call, since the wizard is modal and waits for an answer.
    AnswerNextModal([&](QWidget* modal) {
        if (auto* sheet = qobject_cast<QDialog*>(modal)) {
            if (auto* url = sheet->findChild<QComboBox*>("ctl1044")) shown = url->currentText();
            sheet->reject();
        }
        // Set even if the modal is not a dialog, so that the wait below ends and the text
        // comparison reports the failure.
        answered = true;
    });
    const QDBusMessage reply =
        Call(QStringLiteral("Extract"), {QStringLiteral("http://h/links.html")});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The reply can arrive before the wizard has been answered, so the two are waited for
    // separately.
    ASSERT_TRUE(PumpUntil([&] { return answered; }));
    EXPECT_EQ(shown.toStdString(), "http://h/links.html");
    EXPECT_EQ(Call(QStringLiteral("Extract"), {QStringLiteral("file:///etc/passwd")}).errorName(),
              "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(WindowServiceTest, UrlsPropertyAndRaise) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    list().AppendRow("ftp://h/b", "", false);
    // Properties are read through the standard D-Bus interface, with the service's own interface
    // passed as an argument. The reply holds the value inside a variant, which is unwrapped below.
    const QDBusMessage reply =
        Call(QStringLiteral("Get"), {QString::fromLatin1(app::kServiceInterface), "Urls"},
             QStringLiteral("org.freedesktop.DBus.Properties"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toStringList(),
              QStringList({"http://h/a", "ftp://h/b"}));
    // The value is wrapped in a QDBusVariant as the Set signature demands, so the error is about
    // the property and not about mistyped arguments.
    const QDBusMessage set = Call(QStringLiteral("Set"),
                                  {QString::fromLatin1(app::kServiceInterface), "Urls",
                                   QVariant::fromValue(QDBusVariant(QStringList{"http://h/c"}))},
                                  QStringLiteral("org.freedesktop.DBus.Properties"));
    EXPECT_EQ(set.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(list().Count(), 2);

    frame().showMinimized();
    EXPECT_EQ(Call(QStringLiteral("Raise"), {}).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(frame().isMinimized());
}

// rakuda URL…: no window runs, so this start opens one with the URLs in its list.
TEST_F(WindowServiceTest, CommandLineUrlsStartAWindowWithThem) {
    // The third URL is the first in other letter case, so two rows remain.
    ASSERT_TRUE(Start({"http://h/a.zip", "ftp://h/b.zip", "http://H/A.ZIP"}));
    EXPECT_FALSE(app.state().AutoRunMode);
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Url(1), "ftp://h/b.zip");
    EXPECT_TRUE(list().Checked(0) && list().Checked(1));
    EXPECT_TRUE(NameOwned());
}

// One argument that is no URL (a capitalised scheme) makes them all reserve-set names.
TEST_F(WindowServiceTest, CommandLineWithAnotherArgumentNamesSets) {
    ASSERT_TRUE(Start({"http://h/a.zip", "HTTP://h/c"}));
    EXPECT_TRUE(app.state().AutoRunMode);
    // The valid URL is counted as a set name too: both arguments are pending.
    EXPECT_EQ(app.state().PendingReserveSets.size(), 2u);
    EXPECT_FALSE(NameOwned());
}

// rakuda URL… while a window runs: the URLs go to it and the new start ends cleanly.
TEST_F(WindowServiceTest, CommandLineUrlsGoToTheRunningWindow) {
    ASSERT_TRUE(Start());
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Puts the second process on the same private bus, where it can find this window; the
    // offscreen platform lets it run without a display.
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(RAKUDA_GUI_PATH, {"http://h/a.zip", "https://h/b.zip"});
    // Pumps events instead of calling waitForFinished(), because this thread must answer the
    // second process's call before that process can end.
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_EQ(list().Count(), 2);
    EXPECT_EQ(list().Url(0), "http://h/a.zip");
    EXPECT_EQ(list().Url(1), "https://h/b.zip");
}

// A reserve set with exactly that name keeps the command line's old meaning.
TEST_F(WindowServiceTest, ASetNamedAsTheUrlIsRunAsASet) {
    // The set has to exist before Start(), which decides there whether the argument is a set or a
    // URL. Without the set, the same argument would open a window.
    auto made = testing_support::RunCli(
        {"sets", "new", "http://h/a.zip", "-o", home.dir().str() + "/save"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_TRUE(Start({"http://h/a.zip"}));
    EXPECT_TRUE(app.state().AutoRunMode);
    EXPECT_FALSE(NameOwned());
}

// Unattended runs own no name, so URLs from outside never land in a reserve set's run.
TEST_F(WindowServiceTest, AutomaticModeOwnsNoName) {
    ASSERT_TRUE(Start({"/ALL"}));
    // The bus is reachable, as SetUp() has checked with the client, so the missing name comes from
    // the mode and not from a failed connection.
    EXPECT_FALSE(NameOwned());
}

}  // namespace
