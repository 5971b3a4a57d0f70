#include "extract/url_resolve.h"

#include "engine/internet.h"

namespace {

const char* SchemePrefix(inet::Service service) {
    switch (service) {
        case inet::Service::Http:
            return "http:";
        case inet::Service::Https:
            return "https:";
        case inet::Service::Ftp:
            return "ftp:";
        default:
            return nullptr;
    }
}

// The folder of the page: up to and including its last "/". A URL with nothing after the
// host ("http://host") is its own folder.
std::string PageBase(const std::string& page_url) {
    const size_t scheme_end = page_url.find("://");
    if (scheme_end != std::string::npos &&
        page_url.find('/', scheme_end + 3) == std::string::npos) {
        return page_url + "/";
    }
    const size_t last_slash = page_url.rfind('/');
    return last_slash == std::string::npos ? "" : page_url.substr(0, last_slash + 1);
}

struct PageOrigin {
    std::string page_url;
    const char* prefix = nullptr;  // null: the page has no host to go to
    std::string host;
    std::string base;  // PageBase of the page
};

// Every link of a page is resolved against the same page URL: the last page's split is
// kept (for each thread).
const PageOrigin& OriginOf(const std::string& page_url) {
    thread_local PageOrigin origin;
    if (origin.page_url != page_url) {
        inet::UrlParts parts;
        origin.page_url = page_url;
        origin.prefix = inet::CrackUrl(page_url, &parts) ? SchemePrefix(parts.service) : nullptr;
        origin.host = parts.host;
        origin.base = PageBase(page_url);
    }
    return origin;
}

}  // namespace

namespace extract {

void NormalizeDots(std::string& url) {
    for (size_t a; (a = url.find("../")) != std::string::npos;) {
        std::string head = a > 0 ? url.substr(0, a - 1) : "";
        const size_t slash = head.rfind('/');
        head.resize(slash == std::string::npos ? 0 : slash);
        url = head + url.substr(a + 2);
    }
    for (size_t a; (a = url.find("./")) != std::string::npos;) url.erase(a, 2);
}

std::string ResolveLink(const std::string& page_url, std::string_view value) {
    std::string url;
    if (value.find("http:") != std::string_view::npos ||
        value.find("https:") != std::string_view::npos ||
        value.find("ftp:") != std::string_view::npos) {
        url = value;
    } else if (!value.empty() && value[0] == '/') {
        const PageOrigin& origin = OriginOf(page_url);
        if (!origin.prefix) return "";
        // "//host/path" names its own host; only the scheme comes from the page.
        url = origin.prefix;
        if (value.size() < 2 || value[1] != '/') url.append("//").append(origin.host);
        url.append(value);
    } else {
        const std::string& base = OriginOf(page_url).base;
        url.reserve(base.size() + value.size());
        url.append(base).append(value);
    }
    NormalizeDots(url);
    return url;
}

}  // namespace extract
