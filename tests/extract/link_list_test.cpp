// The lists the link parser fills, and the rule that shows each URL once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/html_scan.h"
#include "extract/link_list.h"

using engine::CUrlInfoArray;
using extract::PackedLinks;
using extract::UrlArrayLinks;

namespace {

// Many URLs in several groups, most of them again in other letter cases. The bytes beside
// the capitals ("@" "[" "`" "{") and the high bytes that differ from each other as a capital
// from its small letter (0xC1, 0xE1) must not be taken for the same; the lengths cross the
// eight-byte words the comparison works in.
TEST(FirstOfEachUrl, KeepsTheFirstOfEachUrlInAnyLetterCase) {
    constexpr std::string_view kBytes = "aAzZ@`[{/.\xC1\xE1\x80";
    std::mt19937 rng(20261222);
    std::vector<std::string> kinds(3000);
    for (std::string& kind : kinds) {
        if (rng() % 2) kind = "http://host/";
        for (size_t n = rng() % 20; n > 0; --n) kind += kBytes[rng() % kBytes.size()];
    }
    std::vector<std::string> urls(40000);
    for (std::string& url : urls) {
        url = kinds[rng() % kinds.size()];
        for (char& c : url) {
            if (rng() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const std::vector<uint8_t> first =
        extract::FirstOfEachUrl(urls.size(), [&](size_t i) -> std::string_view { return urls[i]; });
    std::unordered_set<std::string> seen;
    size_t kept = 0;
    for (size_t i = 0; i < urls.size(); ++i) {
        const bool expected = seen.insert(extract::LowerAscii(urls[i])).second;
        ASSERT_EQ(first[i] == 1, expected) << i << ": " << urls[i];
        kept += expected;
    }
    EXPECT_LT(kept, kinds.size());  // the kinds hold repeats of their own
    EXPECT_GT(kept, kinds.size() / 2);
}

// The packed list answers as the wizard's list does after the same steps: texts longer than
// a block, empty ones, notes replaced by shorter and longer ones, entries dropped.
TEST(PackedLinks, AnswersAsTheWizardsListDoes) {
    CUrlInfoArray array;
    UrlArrayLinks wizard(array);
    PackedLinks packed;
    const std::string huge(3 << 20, 'x');
    for (extract::LinkList* list :
         {static_cast<extract::LinkList*>(&wizard), static_cast<extract::LinkList*>(&packed)}) {
        EXPECT_EQ(list->Add("http://h/a.jpg", "長い代替テキスト"), 0);
        EXPECT_EQ(list->Add("http://h/" + huge, ""), 1);
        EXPECT_EQ(list->Add("", huge), 2);
        EXPECT_EQ(list->Add("http://h/b.jpg", "b"), 3);
        list->SetNote(0, "短い");
        list->SetNote(1, "もっと長いリンクのテキスト");
        list->SetNote(3, "");
        EXPECT_EQ(list->Add("http://h/c.jpg", "c"), 4);
        list->Truncate(4);
        EXPECT_EQ(list->Add("http://h/d.jpg", "d"), 4);
    }
    ASSERT_EQ(packed.size(), wizard.size());
    for (size_t i = 0; i < wizard.size(); ++i) {
        EXPECT_EQ(packed.check(i), wizard.check(i)) << i;
        EXPECT_EQ(packed.url(i), wizard.url(i)) << i;
        EXPECT_EQ(packed.note(i), wizard.note(i)) << i;
    }
    EXPECT_EQ(array[0].note, "短い");
}

}  // namespace
