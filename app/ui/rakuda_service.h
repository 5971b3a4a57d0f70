#pragma once
// The interactive window's session-bus service (jp.kaze.Rakuda, object /jp/kaze/Rakuda,
// interface jp.kaze.Rakuda1): URLs from outside the program (rakuda URL…, the browser's
// host, scripts) reach the main list here. Unattended runs own no name. UI thread only.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include "platform/desktop_identity.h"

namespace app {

class CRakudaApp;

inline constexpr const char* kServiceName = platform::kDesktopEntryId;
inline constexpr const char* kObjectPath = platform::kWindowObjectPath;
inline constexpr const char* kServiceInterface = platform::kWindowInterface;

class RakudaService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "jp.kaze.Rakuda1")
    Q_PROPERTY(QStringList Urls READ Urls)

public:
    // Errors the calls answer with; the message is the Japanese reason.
    static constexpr char kErrorRunning[] = "jp.kaze.Rakuda1.Error.Running";
    static constexpr char kErrorLocked[] = "jp.kaze.Rakuda1.Error.Locked";

    RakudaService(CRakudaApp& app, QDBusConnection bus);
    ~RakudaService() override;
    // Puts the object and the name on the bus; false when the bus is missing or another
    // window owns the name already.
    bool Register();

    QStringList Urls() const;

public slots:
    // Appends as a paste does; answers how many rows were added.
    uint AddUrls(const QStringList& urls);
    // Opens the extraction wizard on page_url once the call has been answered.
    void Extract(const QString& page_url);
    void Raise();

private:
    // Answers the caller with an error and true while the list takes nothing.
    bool RefusedNow();
    // Answers the caller with an error and true unless every string is a URL we take.
    bool RefusedUrls(const QStringList& urls);
    void Refuse(const char* error, int text);

    CRakudaApp& app_;
    QDBusConnection bus_;
    bool registered_ = false;
};

}  // namespace app
