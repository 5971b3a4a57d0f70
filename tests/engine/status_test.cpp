#include "engine/status.h"

#include <gtest/gtest.h>

#include "engine/worker.h"

using engine::kResultCancelled;
using engine::kResultError;
using engine::kResultNotFound;
using engine::kResultOk;
using engine::kResultTimeLimit;

namespace {

using engine::AnswerClass;

TEST(ClassifyStatus, OrderOfTheRules) {
    struct Case {
        uint32_t status;
        bool first, redirection_disabled;
        AnswerClass expected;
    };
    const Case cases[] = {
        {200, true, false, AnswerClass::Success},  {204, true, false, AnswerClass::Success},
        {206, false, false, AnswerClass::Success}, {401, true, false, AnswerClass::Password},
        {401, false, false, AnswerClass::Error},  // on a check or range request
        {503, true, false, AnswerClass::Busy},     {503, false, true, AnswerClass::Busy},
        {302, true, true, AnswerClass::Busy},      {302, true, false, AnswerClass::Error},
        {301, true, true, AnswerClass::Error},     {404, true, false, AnswerClass::Error},
        {500, true, false, AnswerClass::Error},    {300, true, false, AnswerClass::Error},
        {299, true, false, AnswerClass::Success},  {429, true, false, AnswerClass::Busy},
        {429, false, false, AnswerClass::Busy},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ClassifyStatus(c.status, c.first, c.redirection_disabled), c.expected)
            << c.status << " first=" << c.first << " noredirect=" << c.redirection_disabled;
    }
}

TEST(RetryAfterWait, SecondsOrADateCappedAtFiveMinutes) {
    const int64_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        std::optional<std::string> header;
        int64_t seconds;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {"", 0},
        {"0", 0},
        {"7", 7},
        {"300", 300},
        {"301", 300},
        {"99999999999999999999", 300},
        {"-5", 0},
        {"1.5", 0},
        {"soon", 0},
        {"Sun, 06 Nov 1994 08:50:07 GMT", 30},
        {"Sunday, 06-Nov-94 08:50:07 GMT", 30},  // the older forms
        {"Sun Nov  6 08:50:07 1994", 30},
        {"Sun, 06 Nov 1994 08:49:00 GMT", 0},  // already past
        {"Sun, 06 Nov 1994 10:49:37 GMT", 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::RetryAfterWait(c.header, now).count(), c.seconds)
            << c.header.value_or("(none)");
    }
}

TEST(OutcomeOf, FirstMatchWins) {
    using engine::WorkerFlags;
    struct Case {
        WorkerFlags flags;
        const char* line;  // nullptr: the normal-end message
        bool keeps_message;
        uint32_t result;
    };
    const Case cases[] = {
        {{true, true, true, true, true}, "途中でキャンセルされました", false, kResultCancelled},
        {{false, true, true, true, true},
         "途中でURLが見つからないエラーが起きました",
         true,
         kResultNotFound},
        {{false, false, true, true, true}, "途中でエラーが起きました", true, kResultError},
        {{false, false, false, true, true}, "時間制限に達しました", true, kResultTimeLimit},
        {{false, false, false, false, true},
         "正常終了(別のスレッドでエラーが起きました)",
         false,
         kResultOk},
        {{}, nullptr, false, kResultOk},
    };
    for (const Case& c : cases) {
        engine::Outcome outcome = engine::OutcomeOf(c.flags);
        EXPECT_STREQ(outcome.line, c.line);
        EXPECT_EQ(outcome.message == nullptr, c.keeps_message);
        EXPECT_EQ(outcome.result, c.result);
    }
    EXPECT_EQ(engine::Printf(engine::OutcomeOf({}).message, 3), "[THREAD No.03]：正常終了");
}

TEST(FilePercentage, NoOverflowForLargeFiles) {
    const int64_t gib = int64_t{1} << 30;
    struct Case {
        int64_t done, total;
        int32_t percent;
    };
    const Case cases[] = {
        {0, 100, 0},
        {50, 100, 50},
        {99, 100, 99},
        {100, 100, 100},
        {3 * gib, 4 * gib, 75},
        {gib * 5, gib * 10, 50},
        {INT64_MAX / 2, INT64_MAX, 49},
        {10, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::FilePercentage(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
}

}  // namespace

namespace {

TEST(RefererFor, FolderOrFixedAndNeverFromSecureToPlain) {
    using engine::inet::Service;
    using engine::inet::UrlParts;
    const UrlParts plain{Service::Http, "img.example.jp", "/a/b/c.jpg?s=1", 80};
    const UrlParts secure{Service::Https, "img.example.jp", "/c.jpg", 8443};
    const UrlParts ftp{Service::Ftp, "ftp.example.jp", "/c.jpg", 21};
    struct Case {
        int32_t mode;
        const char* fixed;
        UrlParts parts;
        const char* referer;
    };
    const Case cases[] = {
        {0, "http://x.jp/", plain, ""},
        {1, "", plain, "http://img.example.jp/a/b/"},
        {1, "", secure, "https://img.example.jp:8443/"},
        {1, "", {Service::Http, "::1", "/p/q.jpg", 8080}, "http://[::1]:8080/p/"},
        {1, "", ftp, ""},
        {2, "http://x.jp/page.html", plain, "http://x.jp/page.html"},
        {2, "http://x.jp/page.html", secure, "http://x.jp/page.html"},
        {2, "https://x.jp/page.html", secure, "https://x.jp/page.html"},
        // Credentials and the fragment stay with the user.
        {2, "http://u:pw@x.jp/page.html#top", plain, "http://x.jp/page.html"},
        {2, "https://u@x.jp:8443?q=1#f", secure, "https://x.jp:8443?q=1"},
        {2, "http://x.jp/a@b/page.html?c=d@e", plain, "http://x.jp/a@b/page.html?c=d@e"},
        {2, "HTTPS://x.jp/page.html", plain, ""},
        {2, "https://x.jp/page.html", plain, ""},
        {2, "ftp://x.jp/", plain, ""},
        {2, "http://x.jp/\r\nCookie: a=b", plain, ""},
        {2, "http://x.jp/a b", plain, ""},
        {3, "http://x.jp/", plain, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::RefererFor(c.mode, c.fixed, c.parts), c.referer)
            << c.mode << " " << c.fixed << " " << c.parts.object;
    }
}

TEST(PasswordResourceLine, RealmBetweenFirstAndLastQuote) {
    struct Case {
        const char* challenge;
        const char* expected;
    };
    for (const Case c : {Case{"Basic realm=\"a b\"", "a b (srv)"},
                         {"Digest realm=\"x\", nonce=\"n\"", "x\", nonce=\"n (srv)"},
                         {"Basic realm=\"open", " (srv)"},
                         {"Basic", "srv"},
                         {"", "srv"}}) {
        EXPECT_EQ(engine::PasswordResourceLine("srv", c.challenge), c.expected) << c.challenge;
    }
}

TEST(UrlForLog, HidesOnlyThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://host/a.zip", "http://host/a.zip"},
        {"http://user:pw@host/a.zip", "http://user:***@host/a.zip"},
        {"ftp://user:p%40ss@host:21/a", "ftp://user:***@host:21/a"},
        {"http://user@host/a.zip", "http://user@host/a.zip"},
        {"http://host/a@b:c", "http://host/a@b:c"},
        {"http://host?x=a:b@c", "http://host?x=a:b@c"},
        {"not a url", "not a url"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(engine::UrlForLog(url), shown) << url;
}

}  // namespace
