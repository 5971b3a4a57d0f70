#include "extract/url_resolve.h"

#include <algorithm>

#include "engine/internet.h"
#include "extract/html_scan.h"

namespace extract {

namespace {

const char* SchemePrefix(engine::inet::Service service) {
    switch (service) {
        case engine::inet::Service::Http:
            return "http:";
        case engine::inet::Service::Https:
            return "https:";
        case engine::inet::Service::Ftp:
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
        engine::inet::UrlParts parts;
        origin.page_url = page_url;
        origin.prefix =
            engine::inet::CrackUrl(page_url, &parts) ? SchemePrefix(parts.service) : nullptr;
        origin.host = parts.host;
        origin.base = PageBase(page_url);
    }
    return origin;
}

// The first of the bytes at or after `from`, else the size. Every link's URL is searched
// a few times: find_first_of would call memchr on the set for each of its bytes.
template <char... Bytes>
size_t FindAny(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (((text[i] == Bytes) || ...)) return i;
    }
    return text.size();
}

// Whether a segment of the path begins with "."; only such a segment can be a dot segment.
// Asked for every link: a path has few dots, and a search for "/." would stop at every
// slash.
bool HasDotSegment(std::string_view path) {
    for (size_t at = path.find('.'); at != std::string_view::npos; at = path.find('.', at + 1)) {
        if (at == 0 || path[at - 1] == '/') return true;
    }
    return false;
}

// Whether "http:", "https:" or "ftp:" occurs anywhere in the value, by its colons: most
// links have none.
bool NamesScheme(std::string_view value) {
    for (size_t at = value.find(':'); at != std::string_view::npos; at = value.find(':', at + 1)) {
        const std::string_view before = value.substr(0, at);
        if (before.ends_with("http") || before.ends_with("https") || before.ends_with("ftp")) {
            return true;
        }
    }
    return false;
}

// RFC 3986, 5.2.4: the input is consumed from the front, a ".." segment drops the last
// segment already written.
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.remove_prefix(3);
        } else if (in.starts_with("./") || in.starts_with("/./")) {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? "/" : in.substr(3);
            out.resize(std::min(out.rfind('/'), out.size()));
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            const size_t end = std::min(in.find('/', 1), in.size());
            out.append(in.substr(0, end));
            in.remove_prefix(end);
        }
    }
    return out;
}

}  // namespace

std::string_view UrlPath(std::string_view url) {
    size_t begin = FindAny<'/', '?', '#'>(url, 0);
    if (begin == url.size() || begin == 0 || url.substr(begin - 1, 3) != "://") {
        begin = 0;
    } else {
        begin = FindAny<'/', '?', '#'>(url, begin + 2);
    }
    const size_t end = FindAny<'?', '#'>(url, begin);
    return url.substr(begin, end - begin);
}

void NormalizeDots(std::string& url) {
    // A dot segment of the path is one of the URL: most URLs have none, and need no split.
    if (!HasDotSegment(url)) return;
    const std::string_view path = UrlPath(url);
    if (!HasDotSegment(path)) return;
    const size_t begin = static_cast<size_t>(path.data() - url.data());
    url.replace(begin, path.size(), RemoveDotSegments(path));
}

std::string ResolveLink(const std::string& page_url, std::string_view value) {
    std::string url;
    ResolveLinkInto(page_url, value, url);
    return url;
}

void ResolveLinkInto(const std::string& page_url, std::string_view value, std::string& url) {
    url.clear();
    if (NamesScheme(value)) {
        url = value;
    } else if (!value.empty() && value[0] == '/') {
        const PageOrigin& origin = OriginOf(page_url);
        if (!origin.prefix) return;
        // "//host/path" names its own host; only the scheme comes from the page.
        url = origin.prefix;
        if (value.size() < 2 || value[1] != '/') url.append("//").append(origin.host);
        url.append(value);
    } else {
        url.append(OriginOf(page_url).base).append(value);
    }
    NormalizeDots(url);
}

namespace {

// Asked for every link: compared in place.
bool IsFileUrl(std::string_view url) {
    constexpr std::string_view kFile = "file:";
    return url.size() >= kFile.size() &&
           std::equal(kFile.begin(), kFile.end(), url.begin(),
                      [](char f, char c) { return extract::ToLowerAscii(c) == f; });
}

}  // namespace

bool LeadsToLocalFile(std::string_view page_url, std::string_view url) {
    return IsFileUrl(url) && !IsFileUrl(page_url);
}

}  // namespace extract
