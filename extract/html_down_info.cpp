#include "extract/html_down_info.h"

#include <algorithm>

#include "extract/url_resolve.h"

using extract::HtmlText;

namespace {

constexpr size_t kAttrValueLimit = 259;
constexpr size_t kExtensionLimit = 39;

constexpr std::string_view kLinkAttributeNames[] = {"href=", "src=", "alt=", "background="};
constexpr std::string_view kAltName = "alt=";
constexpr char kPageExtensions[] = ".htm;.html;.shtml;.asp;.pl;.cgi;";

// The attribute index of a link tag, -1 for any other tag.
int LinkAttributeIndex(std::string_view name, bool image_tags) {
    if (name == "a" || name == "area") return 0;
    if (!image_tags) return -1;
    if (name == "img" || name == "bgsound") return 1;
    if (name == "body" || name == "table" || name == "td") return 3;
    return -1;
}

// The last segment of the URL's path: after "scheme://", the authority runs up to the first
// "/", "?" or "#" and the path from there up to "?" or "#". A text without "://" is all
// path. The analysis asks this for every link, so it is split here rather than by a full
// URL parser.
std::string_view LastPathSegment(std::string_view url) {
    size_t begin = 0;
    if (const size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        begin = scheme_end + 3;
        while (begin < url.size() && url[begin] != '/' && url[begin] != '?' && url[begin] != '#') {
            ++begin;
        }
    }
    size_t segment = begin, end = begin;
    for (; end < url.size() && url[end] != '?' && url[end] != '#'; ++end) {
        if (url[end] == '/') segment = end + 1;
    }
    return url.substr(segment, end - segment);
}

bool IsFileUrl(const std::string& url) {
    return extract::LowerAscii(url.substr(0, 5)) == "file:";
}

bool IsQuote(unsigned char c) {
    return c == '"' || c == '\'';
}

}  // namespace

struct CHtmlDownInfo::Pass {
    int follow = 0;
    bool image_tags = false;
    CUrlInfoArray* list = nullptr;
    size_t pos = 0;
    int in_tag = 0;
    int skip_mode = extract::kSkipNone;
    int open_link = -1;
    bool link_active = false;
    std::string name, closing_name, link_text;
};

void CHtmlDownInfo::SetDocument(std::string_view bytes, bool utf8) {
    document_text_ = std::string(bytes.substr(0, bytes.find('\0')));
    document_is_utf8_ = utf8;
}

int CHtmlDownInfo::AnalyzeHtml(Prompter& prompter) {
    if (mode == kModeSecondLevelPage && IsFrameset()) return kAnalyzeFrameset;
    Pass files;
    files.image_tags = mode == kModeSecondLevelPage || img_option == 1;
    files.list = &found_files;
    RunPass(files);
    if (files.in_tag != 0 || files.skip_mode != extract::kSkipNone) {
        prompter.MessageBox(kSyntaxErrorMessage, msgbox::kOk | msgbox::kIconInformation);
        return kAnalyzeSyntaxError;
    }
    if (mode != kModeTwoLevels) return kAnalyzeDone;
    Pass pages;
    pages.follow = 1;
    pages.list = &pages_to_follow;
    RunPass(pages);
    return pages_to_follow.empty() ? kAnalyzeNoPages : kAnalyzePagesFound;
}

void CHtmlDownInfo::RunPass(Pass& p) {
    const HtmlText text = Text();
    while (p.pos < text.size()) {
        const unsigned char c = text.at(p.pos++);
        if (p.in_tag == 0) {
            // Text is collected only for an open entry; any other is emptied by the next
            // "a" or "area" before it could be used.
            const bool collect = p.link_active && p.open_link != -1;
            extract::TagBuffers buffers{&p.name, extract::kTagNameCapacity,
                                        collect ? &p.link_text : nullptr,
                                        extract::kLinkTextCapacity, analysis_level};
            p.in_tag = extract::ReadTag(p.pos, text, p.skip_mode, buffers);
            continue;
        }
        if (p.skip_mode != extract::kSkipNone) {
            if (extract::SkipBlock(p.pos, text, p.closing_name, p.skip_mode, analysis_level)) {
                p.in_tag = 0;
            } else {
                p.pos = text.size();
            }
            continue;
        }
        const int index = LinkAttributeIndex(p.name, p.image_tags);
        if (index == 0) {
            p.link_text.clear();
            p.link_active = true;
        }
        const std::string_view name = p.name;
        if (p.open_link != -1 && (name == "/a" || name == "/area")) {
            if (name == "/a") (*p.list)[p.open_link].note = text.ToUtf8(p.link_text);
            p.open_link = -1;
            p.link_active = false;
        }
        if (c != '>' && index >= 0) {
            const int entry = ScanLinkAttributes(p.pos, p.in_tag, index, p.follow);
            if (index == 0) p.open_link = entry;
        } else if (!extract::CheckSkipElement(p.name, p.closing_name, p.skip_mode,
                                              analysis_level)) {
            p.in_tag = 0;
            if (c != '>') extract::SkipPastTagEnd(p.pos, text);
        }
    }
}

bool CHtmlDownInfo::IsFrameset() const {
    const std::string lower = extract::LowerAscii(document_text_);
    if (lower.find("frameset") == std::string::npos) return false;
    const HtmlText text{lower, document_is_utf8_};
    std::string name, closing_name;
    extract::TagBuffers buffers{&name, extract::kTagNameCapacity, nullptr, 0, analysis_level};
    size_t pos = 0;
    int in_tag = 0, skip_mode = extract::kSkipNone;
    while (pos < text.size()) {
        const unsigned char c = text.at(pos++);
        if (in_tag == 0) {
            in_tag = extract::ReadTag(pos, text, skip_mode, buffers);
            if (pos >= text.size()) return false;
        } else if (skip_mode != extract::kSkipNone) {
            if (!extract::SkipBlock(pos, text, closing_name, skip_mode, analysis_level)) {
                return false;
            }
            in_tag = 0;
        } else if (name == "frameset") {
            return true;
        } else if (!extract::CheckSkipElement(name, closing_name, skip_mode, analysis_level)) {
            in_tag = 0;
            if (c != '>') extract::SkipPastTagEnd(pos, text);
        }
    }
    return false;
}

int CHtmlDownInfo::ScanLinkAttributes(size_t& pos, int& in_tag, int attribute_index, int follow) {
    const HtmlText text = Text();
    const std::string_view name = kLinkAttributeNames[attribute_index];
    size_t matched = 0;
    bool alt_mode = false, found = false;
    std::string value, alt_text;
    while (pos < text.size()) {
        const unsigned char c = text.at(pos++);
        if (extract::IsBlank(c)) {
            const std::string_view active = alt_mode ? kAltName : name;
            if (matched < active.size() - 2) matched = 0;
            continue;
        }
        if (c == '>') {
            in_tag = 0;
            break;
        }
        const char lower = extract::ToLowerAscii(static_cast<char>(c));
        if (matched == 0 && lower == 'a') alt_mode = true;
        if (alt_mode) {
            if (matched < kAltName.size()) {
                if (lower == kAltName[matched]) {
                    ++matched;
                } else {
                    matched = 0;
                    alt_mode = false;
                }
            } else {
                ReadAttrValue(alt_text, c, pos);
                matched = 0;
                alt_mode = false;
            }
        } else if (matched < name.size()) {
            matched = lower == name[matched] ? matched + 1 : 0;
        } else {
            ReadAttrValue(value, c, pos);
            found = true;
            matched = 0;
        }
    }
    return found ? AddFoundUrl(follow, text.ToUtf8(value), text.ToUtf8(alt_text)) : -1;
}

void CHtmlDownInfo::ReadAttrValue(std::string& value, unsigned char first, size_t& pos) const {
    const HtmlText text = Text();
    const bool loose = analysis_level == extract::kLevelLoose;
    unsigned char quote = 0;
    size_t start = pos;  // the value is the text from start to end
    if (IsQuote(first)) {
        if (!loose) quote = first;
    } else {
        start = pos - 1;
        pos += text.CharLength(pos - 1) - 1;
    }
    size_t end = pos;
    while (pos < text.size() && end - start < kAttrValueLimit) {
        const unsigned char c = text.at(pos);
        if (c == '>' || c == '\0') break;  // the caller sees the end of the tag
        const size_t length = text.CharLength(pos);
        if (length == 1) {
            const bool closing_quote = quote ? c == quote : loose && IsQuote(c);
            if (closing_quote || (!quote && extract::IsBlank(c))) {
                ++pos;
                break;
            }
        }
        if (end - start + length > kAttrValueLimit) break;
        pos += length;
        end = pos;
    }
    // No byte of a two-byte character is a "#", "?" or "&".
    const std::string_view taken = text.bytes.substr(start, end - start);
    value.assign(taken.begin(), std::find_if(taken.begin(), taken.end(), [](char c) {
                     return c == '#' || c == '?' || c == '&';
                 }));
}

int CHtmlDownInfo::AddFoundUrl(int follow, const std::string& value, const std::string& alt_text) {
    std::string url = extract::ResolveLink(page_url, value);
    // A root-relative link on a local page has no host to go to; and a page from the
    // network must not lead the extraction (or a download) to the user's own files.
    if (url.empty() || (IsFileUrl(url) && !IsFileUrl(page_url))) return -1;
    if (follow == 1) {
        return MatchExtList(url, kPageExtensions)
                   ? pages_to_follow.AddNew(1, std::move(url), alt_text)
                   : -1;
    }
    return IsWantedFile(url) ? found_files.AddNew(1, std::move(url), alt_text) : -1;
}

bool CHtmlDownInfo::IsWantedFile(const std::string& url) const {
    // Asked for every link of a page: the list's room is kept between calls.
    thread_local std::string list;
    list.clear();
    for (size_t i = 0; i < type_flags.size(); ++i) {
        if (type_flags[i]) list.append(type_extensions[i]).push_back(';');
    }
    if (other_flag) list.append(other_extensions).push_back(';');
    return MatchExtList(url, list);
}

bool CHtmlDownInfo::MatchExtList(const std::string& url, const std::string& ext_list) const {
    const std::string_view segment = LastPathSegment(url);
    const size_t dot = segment.rfind('.');
    const std::string_view extension = dot == std::string::npos ? ".html" : segment.substr(dot);
    if (extension.size() > kExtensionLimit) return false;
    return ext_list.find(extract::LowerAscii(extension) + ";") != std::string::npos;
}
