#include "platform/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The live mappings, for the bus-error handler: it may take no lock.
struct Range {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
std::array<Range, 16> g_ranges;
struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;

bool InMappedRange(std::uintptr_t address) {
    for (const Range& range : g_ranges) {
        const std::uintptr_t begin = range.begin.load(std::memory_order_acquire);
        if (begin != 0 && begin <= address && address < range.end.load(std::memory_order_acquire)) {
            return true;
        }
    }
    return false;
}

// A page of a mapped file that no longer reaches it (the file was cut short) is replaced by
// a page of zeros, and the read or write that faulted runs again on it.
void OnBusError(int signal_number, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (InMappedRange(address)) {
        void* page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
        if (::mmap(page, g_page_size, PROT_READ | PROT_WRITE,
                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            return;
        }
    }
    // Not ours: what would have happened without this handler.
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal_number, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal_number);
    } else {
        ::signal(SIGBUS, SIG_DFL);
        ::raise(SIGBUS);
    }
}

void InstallHandler() {
    g_page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

Range* Register(const char* data, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (Range& range : g_ranges) {
        std::uintptr_t free = 0;
        if (range.begin.compare_exchange_strong(free, begin, std::memory_order_acq_rel)) {
            range.end.store(begin + size, std::memory_order_release);
            return &range;
        }
    }
    return nullptr;
}

void Unregister(const char* data) {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (Range& range : g_ranges) {
        if (range.begin.load(std::memory_order_acquire) == begin) {
            range.end.store(0, std::memory_order_release);
            range.begin.store(0, std::memory_order_release);
            return;
        }
    }
}

}  // namespace

MappedFile::~MappedFile() {
    Unmap();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool MappedFile::Map(int fd, std::size_t size, Error* error) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);
    Unmap();
    if (size == 0) return true;
    // Writable but not populated: reads map the cached pages as they are, and only a page
    // written to is copied.
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        const int failure = errno;
        return Fail(error, ErrorCode::System, std::strerror(failure), failure);
    }
    if (!Register(static_cast<char*>(mapped), size)) {
        ::munmap(mapped, size);
        return Fail(error, ErrorCode::System, std::strerror(ENOMEM), ENOMEM);
    }
    data_ = static_cast<char*>(mapped);
    size_ = size;
    return true;
}

void MappedFile::Unmap() {
    if (!data_) return;
    Unregister(data_);
    ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace platform
