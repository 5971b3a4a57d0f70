#include "engine/download_info.h"

namespace engine {

namespace {

// The token lives while any context lives: the first one creates it, the last one closes it.
// Every notification reads it, so it is read without the lock.
std::mutex token_lock;
int live_contexts = 0;
std::atomic<platform::Event*> ui_token{nullptr};

thread_local CDownloadInfo* current_worker = nullptr;

}  // namespace

CDownloadInfo::CDownloadInfo(int number) : worker_number(number) {
    std::lock_guard lock(token_lock);
    if (live_contexts++ == 0) {
        ui_token.store(new platform::Event(platform::Event::Reset::Auto, true),
                       std::memory_order_release);
    }
}

CDownloadInfo::~CDownloadInfo() {
    if (thread.joinable()) {
        UiToken().Set();
        cancel_event.Set();
        AbortTransfer();
        thread.join();
    }
    std::lock_guard lock(token_lock);
    if (--live_contexts == 0) delete ui_token.exchange(nullptr, std::memory_order_acq_rel);
}

platform::Event& CDownloadInfo::UiToken() {
    return *ui_token.load(std::memory_order_acquire);
}

void CDownloadInfo::Abandon() {
    std::lock_guard lock(owner_lock_);
    abandoned_ = true;
}

bool CDownloadInfo::PostIfOwned(unsigned message_id) {
    std::lock_guard lock(owner_lock_);
    if (abandoned() || !owner) {
        UiToken().Set();  // hand the token back: nobody will read this worker's fields
        return false;
    }
    owner->Post(message_id, this);
    return true;
}

bool CDownloadInfo::NotifyOwner(unsigned message_id, const Fill& fill) {
    if (abandoned()) return false;
    if (platform::WaitForEither(cancel_event, UiToken()) != 1) return false;
    if (fill) fill(*this);
    return PostIfOwned(message_id);
}

CDownloadInfo::Notified CDownloadInfo::NotifyOwnerIfFree(unsigned message_id, const Fill& fill) {
    if (abandoned()) return Notified::Cancelled;
    switch (platform::WaitForEither(cancel_event, UiToken(), std::chrono::milliseconds(0))) {
        case 0:
            return Notified::Cancelled;
        case 1:
            break;
        default:
            return Notified::TokenTaken;
    }
    if (fill) fill(*this);
    return PostIfOwned(message_id) ? Notified::Posted : Notified::Cancelled;
}

int CDownloadInfo::AskOwner(unsigned message_id, const Fill& fill) {
    if (abandoned()) return -1;
    if (platform::WaitForEither(cancel_event, UiToken()) != 1) return -1;
    if (fill) fill(*this);
    if (abandoned() || !owner) {
        UiToken().Set();
        return -1;
    }
    return owner->Send(message_id, this);
}

void CDownloadInfo::PostToOwnerUncancelled(unsigned message_id, const Fill& fill) {
    if (abandoned()) return;
    UiToken().Wait();
    if (fill) fill(*this);
    (void)PostIfOwned(message_id);  // an abandoned worker has no one left to tell
}

void CDownloadInfo::PostEnd(unsigned message_id) {
    std::lock_guard lock(owner_lock_);
    if (!abandoned() && owner) owner->Post(message_id, this);
}

void CDownloadInfo::SetTransfer(inet::Transfer* transfer) {
    std::lock_guard lock(transfer_lock_);
    transfer_ = transfer;
}

void CDownloadInfo::AbortTransfer() {
    std::lock_guard lock(transfer_lock_);
    if (transfer_) transfer_->Abort();
}

void CDownloadInfo::SetCurrentWorker(CDownloadInfo* info) {
    current_worker = info;
}

bool CDownloadInfo::CurrentWorkerAbandoned() {
    return current_worker && current_worker->abandoned();
}

}  // namespace engine
