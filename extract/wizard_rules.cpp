#include "extract/wizard_rules.h"

#include <cstdio>

#include "extract/html_down_info.h"
#include "extract/html_scan.h"
#include "extract/link_list.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace extract {

namespace {

// The spelling is part of the stored key; changing it would lose the lists already saved.
constexpr char kRecentSection[] = "Resent Data List";

std::string RecentName(int i) {
    return "HTML URL " + std::to_string(i);
}

}  // namespace

int PageAfterAnalysis(int analysis) {
    switch (analysis) {
        case kAnalyzeDone:
            return kPageSelFile;
        case kAnalyzeNoPages:
            return kPageDownload;
        case kAnalyzePagesFound:
            return kPageSelUrl;
        // Any value without a case, not just a syntax error, stays on the page.
        default:
            return kStayOnPage;
    }
}

std::vector<std::string> LoadRecentHtmlUrls(const platform::Registry& store) {
    const std::string key = settings::AppSectionKey(kRecentSection);
    std::vector<std::string> urls;
    for (int i = 0; i < kRecentHtmlUrls; ++i) {
        std::string url = store.GetString(platform::Hive::CurrentUser, key, RecentName(i), "");
        // Skipping empty slots closes gaps: "a", "", "b" loads as two entries.
        if (!url.empty()) urls.push_back(std::move(url));
    }
    return urls;
}

// url must not refer to an element of urls, because erase_if shifts the elements before insert
// reads it. The vector may grow past five entries here; saving ignores the surplus.
void PromoteRecentHtmlUrl(std::vector<std::string>& urls, const std::string& url) {
    const std::string lowered = LowerAscii(url);
    std::erase_if(urls, [&](const std::string& u) { return LowerAscii(u) == lowered; });
    urls.insert(urls.begin(), url);
}

bool SaveRecentHtmlUrls(platform::Registry& store, const std::vector<std::string>& urls) {
    const std::string key = settings::AppSectionKey(kRecentSection);
    platform::Registry::Transaction batch(store);
    // All five slots are written so that old values beyond a shorter list don't come back on the
    // next load. A failed write returns before Commit.
    for (int i = 0; i < kRecentHtmlUrls; ++i) {
        const size_t slot = static_cast<size_t>(i);
        if (!store.SetString(platform::Hive::CurrentUser, key, RecentName(i),
                             slot < urls.size() ? urls[slot] : "")) {
            return false;
        }
    }
    return batch.Commit();
}

std::string FirstDroppedUrl(std::string_view text, bool uri_list) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = platform::Trim(text.substr(0, end));
        if (!line.empty() && !(uri_list && line.front() == '#')) return std::string(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

std::vector<const engine::CUrlInfo*> DistinctByUrl(const engine::CUrlInfoArray& list) {
    const std::vector<uint8_t> first =
        FirstOfEachUrl(list.size(), [&](size_t i) -> std::string_view { return list[i].url; });
    std::vector<const engine::CUrlInfo*> rows;
    for (size_t i = 0; i < list.size(); ++i) {
        if (first[i]) rows.push_back(&list[i]);
    }
    return rows;
}

AnalysisStart AnalysisPageStart(const CHtmlDownInfo& first) {
    constexpr const char* kPressNext = "「次へ」を押してください";
    // Tested first, so in one-level mode pages_to_follow has no say.
    if (first.mode == kModeOneLevel) return {"リンクレベル 0 のHTMLを解析終了", kPressNext, false};
    if (first.pages_to_follow.empty()) {
        return {"リンクレベル 1 のHTMLを解析終了", kPressNext, false};
    }
    return {"リンクレベル 1 の解析に入ります", kPressNext, true};
}

std::string LinkRowText(int number, int count, LinkRowState state) {
    const char* word = state == LinkRowState::Waiting    ? "処理待"
                       : state == LinkRowState::Fetching ? "処理中"
                                                         : "処理済";
    char text[64];
    std::snprintf(text, sizeof text, "リンク  %02d/%02d %s", number, count, word);
    return text;
}

}  // namespace extract
