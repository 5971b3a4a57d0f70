// URLs on libcurl: splitting them, and the pieces requests are built from.
#include <memory>
#include <string>

#include "engine/internet_curl.h"

namespace engine::inet {
namespace {

// The match ignores case. A scheme not listed here, such as "ws", becomes Other, for which
// DefaultPort gives 0.
Service ServiceOfScheme(std::string_view scheme) {
    if (EqualsNoCase(scheme, "http")) return Service::Http;
    if (EqualsNoCase(scheme, "https")) return Service::Https;
    if (EqualsNoCase(scheme, "ftp")) return Service::Ftp;
    if (EqualsNoCase(scheme, "file")) return Service::File;
    return Service::Other;
}

uint16_t DefaultPort(Service service) {
    switch (service) {
        case Service::Http:
            return 80;
        case Service::Https:
            return 443;
        case Service::Ftp:
            return 21;
        default:
            return 0;
    }
}

// A URL whose authority is empty ("http:///x", "http://:80/"): libcurl refuses it or takes
// the path for the host, but it is a URL of its service without a host name.
bool CrackHostless(std::string_view url, UrlParts* parts) {
    size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0) return false;
    std::string_view rest = url.substr(sep + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Without an "@" rfind gives npos, and npos + 1 wraps to 0, which keeps the whole authority.
    std::string_view host = authority.substr(authority.rfind('@') + 1);
    // An IPv6 literal such as "[::1]" is cut to "[", which is not empty, so it is left to libcurl.
    host = host.substr(0, host.find(':'));
    if (!host.empty()) return false;
    parts->service = ServiceOfScheme(url.substr(0, sep));
    parts->host.clear();
    std::string_view object = rest.substr(authority.size());
    object = object.substr(0, object.find('#'));
    parts->object = object.empty() ? "/" : std::string(object);
    parts->port = DefaultPort(parts->service);
    return true;
}

// libcurl allocates the text, so it is copied and then released; curl_free accepts the null that a
// failed call leaves. A failure gives "", and present tells it from an empty value.
std::string GetPart(CURLU* url, CURLUPart part, unsigned flags, bool* present = nullptr) {
    char* text = nullptr;
    bool ok = curl_url_get(url, part, &text, flags) == CURLUE_OK;
    if (present) *present = ok;
    std::string value = ok ? text : "";
    curl_free(text);
    return value;
}

}  // namespace

std::string EncodeForWire(std::string_view object) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : object) {
        // "%" passes unchanged, so escapes already in the object are not encoded twice. c is
        // unsigned, which keeps the index within 0 to 15: byte 0xE9 gives kHex[14] and kHex[9],
        // "%E9".
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

std::string BaseUrl(const char* scheme, std::string_view host, uint16_t port) {
    // A bare "::1" needs brackets, or its colons would run into the port. front() is read only
    // once a colon was found, so an empty host is no problem.
    bool ipv6 = host.find(':') != std::string_view::npos && host.front() != '[';
    std::string url = std::string(scheme) + "://";
    url += ipv6 ? "[" + std::string(host) + "]" : std::string(host);
    return url + ":" + std::to_string(port);
}

bool CrackUrl(std::string_view url, UrlParts* parts) {
    if (CrackHostless(url, parts)) return true;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return false;
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return false;
    parts->service = ServiceOfScheme(GetPart(handle.get(), CURLUPART_SCHEME, 0));
    parts->host = GetPart(handle.get(), CURLUPART_HOST, 0);
    parts->object = GetPart(handle.get(), CURLUPART_PATH, 0);
    if (parts->object.empty()) parts->object = "/";
    bool has_query = false;
    std::string query = GetPart(handle.get(), CURLUPART_QUERY, 0, &has_query);
    if (has_query) parts->object += "?" + query;
    // libcurl fills in the default port of a scheme it knows. For others the text is empty, and
    // stoi, which throws on that, is skipped.
    std::string port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts->port =
        port.empty() ? DefaultPort(parts->service) : static_cast<uint16_t>(std::stoi(port));
    return true;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    const time_t time = curl_getdate(std::string(text).c_str(), nullptr);
    if (time == -1) return std::nullopt;
    return static_cast<int64_t>(time);
}

const char* ProtocolLabel(Service service) {
    switch (service) {
        case Service::Https:
            return "HTTPS";
        case Service::Ftp:
            return "FTP";
        default:
            return "HTTP";
    }
}

}  // namespace engine::inet
