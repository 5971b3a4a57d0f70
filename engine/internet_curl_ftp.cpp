// FTP on libcurl: the logged-in connection and the files it opens.
#include "engine/internet_curl.h"
#include "strings/string_table.h"

namespace engine::inet {
namespace {

using platform::Error;
using platform::ErrorCode;

// FTP server replies that start the transfer of a file.
bool IsTransferStart(std::string_view reply) {
    return reply.substr(0, 4) == "150 " || reply.substr(0, 4) == "125 ";
}

class CurlFtpFile final : public Transfer {
public:
    explicit CurlFtpFile(std::shared_ptr<Channel> channel)
        : stream_(
              std::move(channel), [this](std::string_view r) { opened_ |= IsTransferStart(r); },
              [](std::string_view) {}) {}

    bool Open(const std::string& url, int64_t offset, Error* error) {
        CURL* easy = stream_.easy();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
        return stream_.Start([this] { return opened_ || stream_.body_started(); },
                             [this] { opened_ = false; }, error);
    }
    int64_t Read(char* buffer, size_t size, Error* error) override {
        return stream_.Read(buffer, size, error);
    }
    void Abort() override { stream_.Abort(); }
    int64_t Length() const override {
        curl_off_t length = -1;
        if (curl_easy_getinfo(stream_.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
            CURLE_OK) {
            return -1;
        }
        return length;
    }

private:
    Stream stream_;
    bool opened_ = false;
};

// Whether libcurl would list a folder for this object instead of fetching a file: the
// path (up to a ";type=" code, escapes decoded, as libcurl splits it) ends in no file
// name, or the type code asks for a listing.
bool NamesFtpListing(CURL* easy, std::string_view object) {
    std::string_view path = object.substr(0, object.find('?'));
    constexpr std::string_view kType = ";type=";
    if (const size_t type = path.find(kType); type != std::string_view::npos) {
        const size_t code = type + kType.size();
        if (code < path.size() && (path[code] == 'd' || path[code] == 'D')) return true;
        path = path.substr(0, type);
    }
    int length = 0;
    char* decoded = curl_easy_unescape(easy, path.data(), static_cast<int>(path.size()), &length);
    if (!decoded) return true;
    const bool folder = length == 0 || decoded[length - 1] == '/';
    curl_free(decoded);
    return folder;
}

class CurlFtpConnection final : public FtpConnection {
public:
    CurlFtpConnection(std::shared_ptr<Channel> channel, std::string base)
        : channel_(std::move(channel)), base_(std::move(base)) {}

    // Connects and logs in: the root without a body is the login and nothing more.
    bool Login(Error* error) {
        CURL* easy = channel_->easy;
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(easy, CURLOPT_URL, (base_ + "/").c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        Stream login(
            channel_, [](std::string_view) {}, [](std::string_view) {});
        return login.Start([] { return false; }, [] {}, error);
    }

    std::unique_ptr<Transfer> OpenFile(std::string_view object, int64_t offset,
                                       Error* error) override {
        // A folder's listing is no file to save.
        if (NamesFtpListing(channel_->easy, object)) {
            platform::Fail(error, ErrorCode::Network, strings::Load(9510));
            return nullptr;
        }
        auto file = std::make_unique<CurlFtpFile>(channel_);
        if (!file->Open(base_ + EncodeForWire(object), offset, error)) return nullptr;
        return file;
    }

private:
    std::shared_ptr<Channel> channel_;
    std::string base_;  // ftp://host:port
};

}  // namespace

std::unique_ptr<FtpConnection> LogInFtp(std::shared_ptr<Channel> channel, std::string base,
                                        Error* error) {
    auto connection = std::make_unique<CurlFtpConnection>(std::move(channel), std::move(base));
    if (!connection->Login(error)) return nullptr;
    return connection;
}

}  // namespace engine::inet
