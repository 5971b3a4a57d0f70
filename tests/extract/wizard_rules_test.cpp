/*
 * Checks the decisions behind the link-extraction wizard without opening a window: which page
 * follows an analysis, what the progress texts say, which dropped text counts as a URL and where a
 * page's links may lead. The tests call free functions with plain values, a URL list or a small
 * job and compare what comes back. They share no state; the one on recent URLs saves its list to a
 * registry store and loads it again.
 */
#include "extract/wizard_rules.h"

#include <gtest/gtest.h>

#include "extract/html_down_info.h"
#include "extract/url_resolve.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

using extract::AnalysisPageStart;
using extract::CHtmlDownInfo;
using extract::FirstDroppedUrl;
using extract::LinkRowState;
using extract::LinkRowText;

namespace {

TEST(WizardRules, PageAfterAnalysis) {
    const std::pair<int, int> cases[] = {
        {extract::kAnalyzeDone, extract::kPageSelFile},
        {extract::kAnalyzeNoPages, extract::kPageDownload},
        {extract::kAnalyzePagesFound, extract::kPageSelUrl},
        {extract::kAnalyzeSyntaxError, extract::kStayOnPage},
        {extract::kAnalyzeFrameset, extract::kStayOnPage},
    };
    for (const auto& [analysis, page] : cases) {
        EXPECT_EQ(extract::PageAfterAnalysis(analysis), page) << analysis;
    }
}

TEST(WizardRules, RecentUrlsMoveToTopIgnoringCaseAndKeepFive) {
    testing_support::TempHome home;
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    ASSERT_TRUE(store) << error.detail;
    std::vector<std::string> urls = {"http://a/", "HTTP://B/", "http://c/", "http://d/",
                                     "http://e/"};
    extract::PromoteRecentHtmlUrl(urls, "http://b/");
    EXPECT_EQ(urls, (std::vector<std::string>{"http://b/", "http://a/", "http://c/", "http://d/",
                                              "http://e/"}));
    extract::PromoteRecentHtmlUrl(urls, "http://f/");
    ASSERT_TRUE(extract::SaveRecentHtmlUrls(*store, urls));
    EXPECT_EQ(extract::LoadRecentHtmlUrls(*store),
              (std::vector<std::string>{"http://f/", "http://b/", "http://a/", "http://c/",
                                        "http://d/"}));
    // Fewer than five: the rest of the five are written empty and not listed.
    ASSERT_TRUE(extract::SaveRecentHtmlUrls(*store, {"http://x/"}));
    EXPECT_EQ(extract::LoadRecentHtmlUrls(*store), std::vector<std::string>{"http://x/"});
    // A missing value would come back as the default "-", so the empty text shows that it was
    // written.
    EXPECT_EQ(store->GetString(platform::Hive::CurrentUser,
                               settings::AppSectionKey("Resent Data List"), "HTML URL 4", "-"),
              "");
}

// Blank lines are skipped and surrounding spaces trimmed. A leading # marks a comment only in a
// URI list; in plain text it is part of the text.
TEST(WizardRules, FirstDroppedUrl) {
    struct Case {
        const char* text;
        bool uri_list;
        const char* url;
    };
    const Case cases[] = {
        {"http://h/a.html\r\nhttp://h/b.html\r\n", true, "http://h/a.html"},
        {"# from the browser\r\nhttp://h/a.html\r\n", true, "http://h/a.html"},
        {"\n  http://h/a.html  \nhttp://h/b.html", false, "http://h/a.html"},
        {"# not a comment in plain text", false, "# not a comment in plain text"},
        {" \r\n\t", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstDroppedUrl(c.text, c.uri_list), c.url) << c.text;
}

TEST(WizardRules, DistinctRowsIgnoreCaseAndKeepTheFirst) {
    engine::CUrlInfoArray list;
    list.AddNew(1, "http://h/a.jpg", "first");
    // Differs from the first entry in case alone, so it is left out together with its own note and
    // check.
    list.AddNew(0, "HTTP://H/A.JPG", "again");
    list.AddNew(1, "http://h/b.jpg", "");
    const auto rows = extract::DistinctByUrl(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->note, "first");
    EXPECT_EQ(rows[1]->url, "http://h/b.jpg");
}

TEST(WizardRules, AnalysisPageStartsByModeAndPages) {
    CHtmlDownInfo job;
    job.mode = extract::kModeOneLevel;
    EXPECT_STREQ(AnalysisPageStart(job).first_line, "リンクレベル 0 のHTMLを解析終了");
    job.mode = extract::kModeTwoLevels;
    EXPECT_STREQ(AnalysisPageStart(job).first_line, "リンクレベル 1 のHTMLを解析終了");
    EXPECT_FALSE(AnalysisPageStart(job).second_level);
    // One page to follow is enough to turn the same mode from the finished text to the prompt for
    // the second level.
    job.pages_to_follow.AddNew(1, "http://h/p.html", "");
    EXPECT_STREQ(AnalysisPageStart(job).first_line, "リンクレベル 1 の解析に入ります");
    EXPECT_STREQ(AnalysisPageStart(job).second_line, "「次へ」を押してください");
    EXPECT_TRUE(AnalysisPageStart(job).second_level);
}

// Both numbers are padded to two digits, so 5 of 12 reads 05/12.
TEST(WizardRules, LinkRowTexts) {
    EXPECT_EQ(LinkRowText(1, 9, LinkRowState::Waiting), "リンク  01/09 処理待");
    EXPECT_EQ(LinkRowText(5, 12, LinkRowState::Fetching), "リンク  05/12 処理中");
    EXPECT_EQ(LinkRowText(9, 9, LinkRowState::Done), "リンク  09/09 処理済");
}

// FILE: in capitals still counts as local, a file: page may link to local files, and file: inside
// the path of an http URL does not count.
TEST(WizardRules, NetworkPageNeverLeadsToLocalFiles) {
    EXPECT_TRUE(extract::LeadsToLocalFile("http://h/index.html", "FILE:///tmp/http:x.html"));
    EXPECT_FALSE(extract::LeadsToLocalFile("file:///tmp/index.html", "file:///tmp/a.html"));
    EXPECT_FALSE(extract::LeadsToLocalFile("http://h/index.html", "http://h/file:x.html"));
}

}  // namespace
