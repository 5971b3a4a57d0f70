/*
 * Puts the running main window on a D-Bus connection, so that other processes can read its URL
 * list, add to it, start an extraction or bring the window up. Register must succeed before a
 * caller can reach the object by its service name. Requests that bring URLs first pass the checks
 * on the URLs, then those on the window's state; a failed check sends the error reply itself, and
 * the slot then just returns.
 */
#include "app/ui/rakuda_service.h"

#include <QDBusError>
#include <QTimer>
#include <string>
#include <vector>

#include "app/ui/rakuda_app.h"
#include "app/ui/rakuda_frame.h"
#include "app/ui/rakuda_view.h"
#include "engine/clipboard_urls.h"
#include "engine/ui/url_list_ctrl.h"
#include "strings/string_table.h"

namespace app {

namespace {

constexpr int kRunningText = 9950;
constexpr int kLockedText = 9951;
constexpr int kBadUrlText = 9952;
constexpr int kTooManyText = 9953;

}  // namespace

RakudaService::RakudaService(CRakudaApp& app, QDBusConnection bus)
    : app_(app), bus_(std::move(bus)) {}

RakudaService::~RakudaService() {
    // Set only once both registrations have succeeded, so a failed Register leaves nothing to undo
    // here.
    if (!registered_) return;
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    bus_.unregisterService(QString::fromLatin1(kServiceName));
}

bool RakudaService::Register() {
    if (!bus_.isConnected()) return false;
    if (!bus_.registerObject(
            QString::fromLatin1(kObjectPath), this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        return false;
    }
    // The name comes after the object, so whoever sees the name finds the object already there. If
    // the name can't be had, the object is withdrawn again.
    if (!bus_.registerService(QString::fromLatin1(kServiceName))) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    registered_ = true;
    return true;
}

QStringList RakudaService::Urls() const {
    QStringList urls;
    const engine::CUrlListCtrl& list = app_.view()->list();
    for (int row = 0; row < list.Count(); ++row) urls << QString::fromStdString(list.Url(row));
    return urls;
}

void RakudaService::Refuse(const char* error, int text) {
    sendErrorReply(QString::fromLatin1(error), QString::fromStdString(strings::Load(text)));
}

bool RakudaService::RefusedNow() {
    if (app_.state().Downloading) {
        Refuse(kErrorRunning, kRunningText);
        return true;
    }
    if (!app_.view()->list().EditingEnabled()) {
        Refuse(kErrorLocked, kLockedText);
        return true;
    }
    return false;
}

bool RakudaService::RefusedUrls(const QStringList& urls) {
    // A list of exactly kMaxOutsideUrls still passes, and so does an empty one.
    if (static_cast<size_t>(urls.size()) > engine::kMaxOutsideUrls) {
        sendErrorReply(QDBusError::LimitsExceeded,
                       QString::fromStdString(strings::Load(kTooManyText)));
        return true;
    }
    for (const QString& url : urls) {
        // One bad URL refuses the whole list, so nothing is added in part.
        if (!engine::IsOutsideUrl(url.toStdString())) {
            sendErrorReply(QDBusError::InvalidArgs,
                           QString::fromStdString(strings::Load(kBadUrlText)));
            return true;
        }
    }
    return false;
}

uint RakudaService::AddUrls(const QStringList& urls) {
    // The || stops at the first refusal, so one call gets one error reply. Qt then ignores the 0.
    if (RefusedUrls(urls) || RefusedNow()) return 0;
    std::vector<std::string> taken;
    taken.reserve(urls.size());
    for (const QString& url : urls) taken.push_back(url.toStdString());
    return static_cast<uint>(app_.view()->list().AddUrls(taken));
}

void RakudaService::Extract(const QString& page_url) {
    if (RefusedUrls({page_url}) || RefusedNow()) return;
    // The wizard is modal: it opens after the caller has its answer.
    CRakudaView* view = app_.view();
    // The view as context drops the call if it is destroyed first; the URL is copied because
    // page_url may not outlive this slot.
    QTimer::singleShot(0, view, [view, url = page_url.toStdString()] { view->ExtractFrom(url); });
}

void RakudaService::Raise() {
    CRakudaFrame* frame = app_.frame();
    // raise() alone does not restore a minimized window.
    if (frame->isMinimized()) frame->showNormal();
    frame->raise();
    frame->activateWindow();
}

}  // namespace app
