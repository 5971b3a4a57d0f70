#include "extract/html_down_info.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "extract/url_resolve.h"
#include "platform/parallel.h"

using engine::Prompter;
using extract::HtmlText;

namespace extract {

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

std::string_view LastPathSegment(std::string_view url) {
    const std::string_view path = extract::UrlPath(url);
    return path.substr(path.rfind('/') + 1);  // all of it when it has no "/"
}

// With nothing matched yet, only ">", the "a" of "alt=" and the first letter of the link
// attribute's name (lowercase) change the state of ScanLinkAttributes; the position of the
// next of them.
size_t NextNameStart(const HtmlText& text, size_t pos, char first) {
    const char upper = static_cast<char>(first - 'a' + 'A');
    for (; pos < text.size(); ++pos) {
        const auto c = static_cast<char>(text.at(pos));
        if (c == '>' || c == 'a' || c == 'A' || c == first || c == upper) break;
    }
    return pos;
}

bool IsQuote(unsigned char c) {
    return c == '"' || c == '\'';
}

// Whether the text holds the word (lowercase letters) in any case. Most pages do not, and
// need no lowered copy: a Horspool search whose skips hold both cases of each letter steps
// over most of the text without looking at it.
bool ContainsAnyCase(std::string_view text, std::string_view word) {
    const size_t length = word.size();
    if (length == 0 || text.size() < length) return length == 0;
    std::array<size_t, 256> skip;
    skip.fill(length);
    for (size_t i = 0; i + 1 < length; ++i) {
        const auto letter = static_cast<unsigned char>(word[i]);
        skip[letter] = skip[static_cast<unsigned char>(letter - 'a' + 'A')] = length - 1 - i;
    }
    for (size_t at = 0; at + length <= text.size();
         at += skip[static_cast<unsigned char>(text[at + length - 1])]) {
        const std::string_view here = text.substr(at, length);
        if (std::equal(here.begin(), here.end(), word.begin(),
                       [](char c, char w) { return extract::ToLowerAscii(c) == w; })) {
            return true;
        }
    }
    return false;
}

// The same on several cores for a large page; the parts overlap by the word's length less
// one, so a word across a part's end is found in the next.
bool ContainsAnyCaseInParts(std::string_view text, std::string_view word) {
    const size_t parts = platform::PartCount(text.size(), size_t{4} << 20);
    const size_t part = text.size() / parts;
    std::atomic<bool> found{false};
    platform::RunParts(parts, [&](size_t i) {
        const size_t end = i + 1 == parts ? text.size() : (i + 1) * part + word.size() - 1;
        if (ContainsAnyCase(text.substr(i * part, end - i * part), word)) found = true;
    });
    return found;
}

}  // namespace

// One list that a walk over the text fills, with the link whose note it is waiting for.
struct CHtmlDownInfo::Pass {
    int follow = 0;
    bool image_tags = false;
    LinkList* list = nullptr;
    int open_link = -1;
    bool link_active = false;
    // Text is collected only for an open entry; any other is emptied by the next "a" or
    // "area" before it could be used.
    bool collecting() const { return link_active && open_link != -1; }
};

// The scanner's place in the text, shared by the passes of one walk. The passes of a walk
// see the same tags and clear their link text at the same "a" and "area" tags, so a pass
// that reads the link text finds in the one buffer what it would have collected alone.
struct CHtmlDownInfo::Walk {
    size_t pos = 0;
    int in_tag = 0;
    int skip_mode = extract::kSkipNone;
    std::string name, closing_name, link_text;
    std::string_view wanted_extensions;
    // A later pass would have ended an image tag at another byte than the first pass did.
    bool diverged = false;
    // Reused from link to link: the resolved URL and the notes converted to UTF-8.
    std::string url, note, alt_note;
    // The text before `given_back` is read for the last time; its memory goes back.
    bool give_back = false;
    size_t given_back = 0;
};

void CHtmlDownInfo::SetDocument(std::string_view bytes, bool utf8) {
    TakeDocument({PageBytes(std::string(bytes.substr(0, bytes.find('\0')))), utf8});
}

void CHtmlDownInfo::TakeDocument(PageText page) {
    document_text_ = std::move(page.text);
    document_is_utf8_ = page.utf8;
}

int CHtmlDownInfo::AnalyzeHtml(Prompter& prompter) {
    UrlArrayLinks files(found_files);
    return Analyze(prompter, files, false);
}

int CHtmlDownInfo::AnalyzeHtmlOnce(Prompter& prompter, LinkList& files) {
    const int result = Analyze(prompter, files, true);
    document_text_ = PageBytes();
    return result;
}

int CHtmlDownInfo::Analyze(Prompter& prompter, LinkList& files, bool last_reading) {
    if (mode == kModeSecondLevelPage && IsFrameset()) return kAnalyzeFrameset;
    UrlArrayLinks pages(pages_to_follow);
    Pass passes[2];
    passes[0].image_tags = mode == kModeSecondLevelPage || img_option == 1;
    passes[0].list = &files;
    passes[1].follow = 1;
    passes[1].list = &pages;
    // The pages to follow are read in the same walk as the files: the walk is most of the
    // analysis, and both passes step through the text alike.
    const size_t pages_before = pages.size();
    const std::string wanted = WantedExtensions();
    Walk walk;
    walk.wanted_extensions = wanted;
    // Two levels may need a second walk over the text.
    walk.give_back = last_reading && mode != kModeTwoLevels;
    RunPasses(walk, std::span(passes, mode == kModeTwoLevels ? 2 : 1));
    if (walk.in_tag != 0 || walk.skip_mode != extract::kSkipNone) {
        pages.Truncate(pages_before);  // the pages are not analysed after an error
        prompter.MessageBox(kSyntaxErrorMessage,
                            engine::msgbox::kOk | engine::msgbox::kIconInformation);
        return kAnalyzeSyntaxError;
    }
    if (mode != kModeTwoLevels) return kAnalyzeDone;
    if (walk.diverged) {
        pages.Truncate(pages_before);
        Pass alone_pages;
        alone_pages.follow = 1;
        alone_pages.list = &pages;
        Walk alone;
        alone.wanted_extensions = wanted;
        RunPasses(alone, std::span(&alone_pages, 1));
    }
    return pages_to_follow.empty() ? kAnalyzeNoPages : kAnalyzePagesFound;
}

void CHtmlDownInfo::RunPasses(Walk& w, std::span<Pass> passes) {
    constexpr size_t kGiveBackStep = size_t{1} << 20;
    // More than a memory page: the page that held the last end went back only in part.
    constexpr size_t kPageSlack = size_t{1} << 16;
    const HtmlText text = Text();
    while (w.pos < text.size()) {
        // Nothing before the byte at pos is read again.
        if (w.give_back && w.pos - w.given_back >= kGiveBackStep) {
            const size_t from = w.given_back - std::min(w.given_back, kPageSlack);
            document_text_.Release(from, w.pos - from);
            w.given_back = w.pos;
        }
        const unsigned char c = text.at(w.pos++);
        if (w.in_tag == 0) {
            const bool collect = std::any_of(passes.begin(), passes.end(),
                                             [](const Pass& p) { return p.collecting(); });
            extract::TagBuffers buffers{&w.name, extract::kTagNameCapacity,
                                        collect ? &w.link_text : nullptr,
                                        extract::kLinkTextCapacity, analysis_level};
            w.in_tag = extract::ReadTag(w.pos, text, w.skip_mode, buffers);
            continue;
        }
        if (w.skip_mode != extract::kSkipNone) {
            if (extract::SkipBlock(w.pos, text, w.closing_name, w.skip_mode, analysis_level)) {
                w.in_tag = 0;
            } else {
                w.pos = text.size();
            }
            continue;
        }
        // The first pass takes the most tags as link tags.
        const int index = LinkAttributeIndex(w.name, passes[0].image_tags);
        if (index == 0) w.link_text.clear();
        const std::string_view name = w.name;
        for (Pass& p : passes) {
            if (index == 0) p.link_active = true;
            if (p.open_link != -1 && (name == "/a" || name == "/area")) {
                if (name == "/a") p.list->SetNote(p.open_link, text.AsUtf8(w.link_text, w.note));
                p.open_link = -1;
                p.link_active = false;
            }
        }
        if (c != '>' && index >= 0) {
            ScanLinkTag(w, passes, index);
        } else if (!extract::CheckSkipElement(w.name, w.closing_name, w.skip_mode,
                                              analysis_level)) {
            w.in_tag = 0;
            if (c != '>') extract::SkipPastTagEnd(w.pos, text);
        }
    }
}

void CHtmlDownInfo::ScanLinkTag(Walk& w, std::span<Pass> passes, int attribute_index) {
    const HtmlText text = Text();
    const size_t start = w.pos;
    std::string_view value, alt_text;
    const bool found = ScanLinkAttributes(w.pos, w.in_tag, attribute_index, value, alt_text);
    std::string url_storage;
    const std::string_view url_value = text.AsUtf8(value, url_storage);
    const std::string_view note = text.AsUtf8(alt_text, w.alt_note);
    for (Pass& p : passes) {
        if (LinkAttributeIndex(w.name, p.image_tags) != attribute_index) {
            // This pass passes over the tag up to its first ">". In Shift_JIS a lead byte
            // in a value may have taken that ">"; an unended tag is a syntax error anyway.
            const size_t end = text.bytes.find('>', start);
            if (w.in_tag == 0 && end + 1 != w.pos) w.diverged = true;
            continue;
        }
        const int entry =
            found ? AddLink(*p.list, p.follow, url_value, note, w.wanted_extensions, w.url) : -1;
        if (attribute_index == 0) p.open_link = entry;
    }
}

bool CHtmlDownInfo::IsFrameset() const {
    if (!ContainsAnyCaseInParts(document_text(), "frameset")) return false;
    const std::string lower = extract::LowerAscii(document_text());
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

bool CHtmlDownInfo::ScanLinkAttributes(size_t& pos, int& in_tag, int attribute_index,
                                       std::string_view& value, std::string_view& alt_text) const {
    const HtmlText text = Text();
    const std::string_view name = kLinkAttributeNames[attribute_index];
    size_t matched = 0;
    bool alt_mode = false, found = false;
    while (pos < text.size()) {
        if (matched == 0 && !alt_mode) {
            pos = NextNameStart(text, pos, name.front());
            if (pos == text.size()) break;
        }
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
    return found;
}

namespace {

// The end of a quoted value read from `start` on: the first quote, ">" or NUL, when it lies
// within the value's limit and begins a character. Those bytes are ASCII, which no UTF-8
// character holds and a Shift_JIS character holds only after a lead byte that takes it;
// otherwise (false) the value is read character by character.
bool FindQuotedEnd(const HtmlText& text, size_t start, unsigned char quote, size_t* pos) {
    const size_t limit = std::min(text.size(), start + kAttrValueLimit);
    size_t at = *pos;
    for (unsigned char c; at < limit && (c = text.at(at)) != quote && c != '>' && c != '\0';) ++at;
    if (at == limit) return false;
    if (!text.utf8 && IsSjisTrail(text, start, at)) return false;
    *pos = at;
    return true;
}

}  // namespace

void CHtmlDownInfo::ReadAttrValue(std::string_view& value, unsigned char first, size_t& pos) const {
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
    const bool quick = quote && FindQuotedEnd(text, start, quote, &pos);
    if (quick) {
        end = pos;
        if (text.at(pos) == quote) ++pos;
    }
    while (!quick && pos < text.size() && end - start < kAttrValueLimit) {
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
    const auto cut = std::find_if(taken.begin(), taken.end(),
                                  [](char c) { return c == '#' || c == '?' || c == '&'; });
    value = taken.substr(0, cut - taken.begin());
}

int CHtmlDownInfo::AddFoundUrl(int follow, std::string_view value, std::string_view alt_text,
                               std::string_view wanted_extensions) {
    UrlArrayLinks list(follow == 1 ? pages_to_follow : found_files);
    std::string url;
    return AddLink(list, follow, value, alt_text, wanted_extensions, url);
}

int CHtmlDownInfo::AddLink(LinkList& list, int follow, std::string_view value,
                           std::string_view alt_text, std::string_view wanted_extensions,
                           std::string& url) const {
    extract::ResolveLinkInto(page_url, value, url);
    // A root-relative link on a local page has no host to go to.
    if (url.empty() || extract::LeadsToLocalFile(page_url, url)) return -1;
    const std::string_view extensions = follow == 1 ? kPageExtensions : wanted_extensions;
    return MatchExtList(url, extensions) ? list.Add(url, alt_text) : -1;
}

std::string CHtmlDownInfo::WantedExtensions() const {
    std::string list;
    for (size_t i = 0; i < type_flags.size(); ++i) {
        if (type_flags[i]) list.append(type_extensions[i]).push_back(';');
    }
    if (other_flag) list.append(other_extensions).push_back(';');
    return list;
}

bool CHtmlDownInfo::MatchExtList(std::string_view url, std::string_view ext_list) {
    const std::string_view segment = LastPathSegment(url);
    const size_t dot = segment.rfind('.');
    const std::string_view extension = dot == std::string::npos ? ".html" : segment.substr(dot);
    if (extension.size() > kExtensionLimit) return false;
    // Asked for every link: the key is lowered on the stack.
    char key[kExtensionLimit + 1];
    std::transform(extension.begin(), extension.end(), key, extract::ToLowerAscii);
    key[extension.size()] = ';';
    return ext_list.find(std::string_view(key, extension.size() + 1)) != std::string_view::npos;
}

}  // namespace extract
