#pragma once
// One HTML document of the extraction: its settings, its text and what the analysis found.
//
// Threads: everything here runs on the UI thread. The fetch worker (html_fetch.h) works on
// its own copy of what it needs and writes the result code, error text, credentials and
// document into the job only at its end, and only while the job has not given up on it.
// The analysis (AnalyzeHtml, IsFrameset and everything below them) runs after the
// completion message has arrived.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/prompter.h"
#include "engine/url_info.h"
#include "extract/html_scan.h"
#include "extract/link_list.h"
#include "extract/page_text.h"

namespace engine::inet {
class Session;
}

namespace extract {

// Modes of a job.
inline constexpr int kModeOneLevel = 0, kModeTwoLevels = 1, kModeSecondLevelPage = 2;

// Results of AnalyzeHtml.
inline constexpr int kAnalyzeFrameset = -2, kAnalyzeSyntaxError = -1, kAnalyzeDone = 0,
                     kAnalyzeNoPages = 1, kAnalyzePagesFound = 2;

// Results of a fetch (StartFetch); the numbers are the program's own result codes.
enum class FetchResult {
    Ok = 0,
    Stopped = 1,
    NotHttp = -1,
    BadUrl = -2,
    ConnectFailed = -5,
    Status = -7,
    RequestFailed = -8,
    FileFailed = -81,
    NoMemory = -82,
};

// The file-type slots: 0 JPEG, 1 ZIP, 2 HTML, 3 GIF, 4 LZH, 5 other.
inline constexpr int kTypeSlots = 6;

inline constexpr char kSyntaxErrorMessage[] =
    "文法的に誤りがあり正常な解析が出来ませんでした\n"
    "解析レベルを下げて再度抽出にかけてみてください";

class HtmlFetchOwner;
struct HtmlFetchShared;

class CHtmlDownInfo {
public:
    CHtmlDownInfo() = default;
    // A worker still running is abandoned: it ends without touching the job.
    ~CHtmlDownInfo();
    CHtmlDownInfo(const CHtmlDownInfo&) = delete;
    CHtmlDownInfo& operator=(const CHtmlDownInfo&) = delete;

    // Analyses the document text and appends to found_files and pages_to_follow. Answers
    // kAnalyzeFrameset for a second-level frameset page, kAnalyzeSyntaxError after showing
    // the syntax-error message, kAnalyzeDone for modes 0 and 2, and for mode 1
    // kAnalyzePagesFound when pages to follow is not empty, else kAnalyzeNoPages.
    int AnalyzeHtml(engine::Prompter& prompter);
    // The same for a caller that reads the document this once: the files go to `files`
    // instead of found_files, the memory of the text goes back as the analysis passes it
    // (when one walk over it is enough), and the job holds no document afterwards.
    int AnalyzeHtmlOnce(engine::Prompter& prompter, LinkList& files);

    // Starts the fetch of page_url on a worker thread of its own; the worker posts the
    // completion message to the owner at its end. Only on an idle job. The owner and the
    // session must outlive the fetch (StopFetch ends or abandons it).
    void StartFetch(HtmlFetchOwner* owner, engine::inet::Session* session);
    // Asks a running worker to stop and waits up to 3000 ms for it; a worker that has not
    // ended by then is abandoned: its request is aborted and it never touches the job again
    // nor posts.
    void StopFetch();
    bool fetching() const;
    // True when the text holds a "frameset" tag outside comments and skipped elements.
    bool IsFrameset() const;

    // Reads the rest of a link tag: the last value of its link attribute and of "alt=".
    // Answers whether the link attribute was present; in_tag becomes 0 at the tag's ">".
    // The values point into the document text.
    bool ScanLinkAttributes(size_t& pos, int& in_tag, int attribute_index, std::string_view& value,
                            std::string_view& alt_text) const;
    // Reads one attribute value whose first byte (after the name and blanks) is `first`.
    void ReadAttrValue(std::string_view& value, unsigned char first, size_t& pos) const;

    // Resolves a link value (UTF-8) against the page URL, filters it by type and appends it
    // to pages_to_follow (follow 1) or found_files (follow 0). Answers the new index or -1.
    // wanted_extensions is WantedExtensions(), built once for all links of an analysis.
    int AddFoundUrl(int follow, std::string_view value, std::string_view alt_text,
                    std::string_view wanted_extensions);
    // The extension lists of the ticked types joined, each ended by ";".
    std::string WantedExtensions() const;
    static bool MatchExtList(std::string_view url, std::string_view ext_list);

    // Sets the document: the bytes up to the first NUL; utf8 says how they are encoded.
    void SetDocument(std::string_view bytes, bool utf8);
    // Takes over a decoded page (already cut at its first NUL) instead of copying it.
    void TakeDocument(PageText page);
    std::string_view document_text() const { return document_text_.view(); }
    bool document_is_utf8() const { return document_is_utf8_; }

    int slot = 0;  // 1-4: which of the wizard's four jobs this is
    std::string page_url;
    int mode = kModeOneLevel;
    int analysis_level = extract::kLevelNormal;
    int retry_count = 0;
    int img_option = 0;
    std::array<int, 5> type_flags{};
    int other_flag = 0;
    std::string other_extensions;
    // The extension lists of slots 0-4, copied from the settings by whoever sets the job up.
    std::array<std::string, 5> type_extensions;
    engine::CUrlInfoArray found_files;
    engine::CUrlInfoArray pages_to_follow;
    int page_index = -1;

    // Set by the fetch. The credentials are those entered in the password question; they
    // are reused by the next fetch of this job.
    HtmlFetchOwner* owner = nullptr;
    std::string user_name;
    std::string password;
    std::string error_text;
    FetchResult result_code = FetchResult::Ok;

private:
    struct Pass;
    struct Walk;
    int Analyze(engine::Prompter& prompter, LinkList& files, bool last_reading);
    void RunPasses(Walk& walk, std::span<Pass> passes);
    // A link tag for each pass that takes it as one; the others pass over it.
    void ScanLinkTag(Walk& walk, std::span<Pass> passes, int attribute_index);
    // AddFoundUrl into the given list; the URL is resolved in `url`, whose memory is reused
    // from link to link.
    int AddLink(LinkList& list, int follow, std::string_view value, std::string_view alt_text,
                std::string_view wanted_extensions, std::string& url) const;
    extract::HtmlText Text() const { return {document_text_.view(), document_is_utf8_}; }

    PageBytes document_text_;
    bool document_is_utf8_ = false;
    std::shared_ptr<HtmlFetchShared> worker_;  // the last fetch started; shared with its thread
};

}  // namespace extract
