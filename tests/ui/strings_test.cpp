/*
 * Checks the Japanese texts looked up by number, the messages made from libcurl and system error
 * codes, and the rule that picks URLs out of clipboard text. Each test but the first walks a table
 * of inputs and expected results, so a new case is one more row.
 */
#include "strings/string_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/clipboard_urls.h"

using engine::ClipboardUrls;

namespace {

TEST(StringTable, SortedForLookup) {
    EXPECT_TRUE(strings::TableSorted());
}

TEST(StringTable, NumberedTexts) {
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {
        {3000, "ラクダを終了します"},
        {3007, "総数 = %d/%d"},
        {3010, "ファイルが指定されていません"},
        {1041, "ダウンロード予定のファイルの一覧です"},
        {1151, "ヘルプの表示"},
        {57344, "Rakuda"},
        {1150, ""},  // registered without a text
    };
    for (const Case& c : cases) EXPECT_EQ(strings::Load(c.id), c.text) << c.id;
    // Load gives an empty string for this id and Has answers false, so a number registered without
    // a text counts as having none.
    EXPECT_FALSE(strings::Has(1150));
}

TEST(StringTable, LibraryAndSystemErrorsReadInJapanese) {
    // The library's or system's own text follows in brackets; a code without a text of
    // its own gets the general one.
    struct Case {
        // Already the finished message, as the calls run while the table is built. With an empty
        // detail, as for code 7, the brackets are left out too.
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {strings::CurlErrorText(6, "Could not resolve host: x.invalid"),
         "サーバー名を解決できません (Could not resolve host: x.invalid)"},
        {strings::CurlErrorText(7, ""), "サーバーに接続できません"},
        {strings::CurlErrorText(28, "t"), "タイムアウトしました (t)"},
        {strings::CurlErrorText(60, "c"), "サーバーの証明書を確認できません (c)"},
        {strings::CurlErrorText(18, "p"), "ファイルの一部しか受信できませんでした (p)"},
        {strings::CurlErrorText(99, "x"), "通信エラーが発生しました (x)"},
        {strings::CurlErrorText(228, "x"), "通信エラーが発生しました (x)"},
        {strings::SystemErrorText(ENOSPC),
         "ディスクの空き領域が不足しています (No space left on device)"},
        {strings::SystemErrorText(EACCES), "アクセスが拒否されました (Permission denied)"},
        {strings::SystemErrorText(ENAMETOOLONG), "ファイル名が長すぎます (File name too long)"},
        {strings::SystemErrorText(EROFS),
         "読み込み専用のファイルシステムです (Read-only file system)"},
        {strings::SystemErrorText(EXDEV),
         "システムエラーが発生しました (Invalid cross-device link)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(ClipboardUrls, ImportRule) {
    struct Case {
        const char* text;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        // A repeated URL is kept here (the list drops rows it holds); a capitalised scheme
        // and a leading blank are rejected.
        {"http://a/x\r\nhttp://a/x\r\nHTTP://a/y\r\n ftp://a/z\r\n", {"http://a/x", "http://a/x"}},
        {"https://a/1\n\n\nftp://b/2", {"https://a/1", "ftp://b/2"}},
        {"http://a/cut\rrest\n", {"http://a/cut"}},
        {"http:", {"http:"}},
        {"htt://a\nmailto:x\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipboardUrls(c.text), c.urls) << c.text;
}

}  // namespace
