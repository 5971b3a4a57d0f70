#pragma once
// Link values made absolute against the URL of the page they were found on.
#include <string>
#include <string_view>

namespace extract {

// Removes "../" and "./" segments.
void NormalizeDots(std::string& url);
// A link value (UTF-8) made absolute against the page URL, dots removed; empty when a
// root-relative value meets a page that is neither HTTP, HTTPS nor FTP.
std::string ResolveLink(const std::string& page_url, std::string_view value);

}  // namespace extract
