#pragma once
// Link values made absolute against the URL of the page they were found on.
#include <string>
#include <string_view>

namespace extract {

// The path of a URL: after "scheme://" the authority runs up to the first "/", "?" or "#",
// and the path from there up to "?" or "#". A text without "scheme://" is all path.
std::string_view UrlPath(std::string_view url);
// Removes the "." and ".." segments of the URL's path as RFC 3986 (5.2.4) does: ".." never
// climbs above the root, and the scheme, authority, query and fragment stay as they are.
void NormalizeDots(std::string& url);
// A link value (UTF-8) made absolute against the page URL, dots removed; empty when a
// root-relative value meets a page that is neither HTTP, HTTPS nor FTP.
std::string ResolveLink(const std::string& page_url, std::string_view value);
// The same into `url`, whose memory serves link after link.
void ResolveLinkInto(const std::string& page_url, std::string_view value, std::string& url);
// Whether url is a local file that a page from the network would lead to: such a page must
// not lead the extraction (or a download) to the user's own files.
bool LeadsToLocalFile(std::string_view page_url, std::string_view url);

}  // namespace extract
