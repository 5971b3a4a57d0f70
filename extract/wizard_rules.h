#pragma once
// The rules of the extraction wizard and the serial-number dialog that are not widgets:
// page order and successors, the recent URL list, dropped text, duplicate rows, the texts
// of the analysis page. UI thread.
#include <string>
#include <string_view>
#include <vector>

#include "engine/url_info.h"

namespace platform {
class Registry;
}

namespace extract {

class CHtmlDownInfo;

// The pages by their dialog numbers, in the order Back and Next follow.
inline constexpr int kPageUrl = 142, kPageFrame = 143, kPageSelUrl = 145, kPageDownload = 144,
                     kPageSelFile = 146;
inline constexpr int kPageOrder[] = {kPageUrl, kPageFrame, kPageSelUrl, kPageDownload,
                                     kPageSelFile};
// A next-page value: stay on the page.
inline constexpr int kStayOnPage = -1;

// The page that follows the analysis of a fetched page (AnalyzeHtml's result); kStayOnPage
// after a syntax error.
int PageAfterAnalysis(int analysis);

// The first page's recent list: "HTML URL 0"-"HTML URL 4" of "Resent Data List".
inline constexpr int kRecentHtmlUrls = 5;
// The non-empty values, in order.
std::vector<std::string> LoadRecentHtmlUrls(const platform::Registry& store);
// Puts url at the top; an older entry equal to it in any letter case goes first.
void PromoteRecentHtmlUrl(std::vector<std::string>& urls, const std::string& url);
// Writes the first five entries, empty values for the rest of the five, in one transaction.
[[nodiscard]] bool SaveRecentHtmlUrls(platform::Registry& store,
                                      const std::vector<std::string>& urls);

// The URL of text dropped from a browser: the first line of a text/uri-list or of plain
// text that holds something, blanks around it cut ("#" lines of a uri-list are comments).
std::string FirstDroppedUrl(std::string_view text, bool uri_list);

// The entries a selection page shows: each URL once (letter case ignored), first one kept.
std::vector<const engine::CUrlInfo*> DistinctByUrl(const engine::CUrlInfoArray& list);

// The texts of the analysis page when it becomes active.
struct AnalysisStart {
    const char* first_line;
    const char* second_line;
    bool second_level;  // the pages to follow wait for the second level
};
AnalysisStart AnalysisPageStart(const CHtmlDownInfo& first);

// A progress row of the second level: "リンク  %02d/%02d 処理待" and its kin.
enum class LinkRowState { Waiting, Fetching, Done };
std::string LinkRowText(int number, int count, LinkRowState state);

inline constexpr char kAnalysisErrorRow[] = "HTML解析ｴﾗｰ";
inline constexpr char kNestOverRow[] = "リンクネストオーバー";

}  // namespace extract
