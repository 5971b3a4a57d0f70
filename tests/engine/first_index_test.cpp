#include "engine/first_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/url_info.h"

using engine::CUrlInfoArray;
using engine::FirstIndex;

namespace {

// Twenty thousand URLs, a third of them repeats and some differing only in letter case: for
// every one, and for texts the list lacks, the index answers what the list's own scan does.
TEST(FirstIndex, FindsWhatAScanFromTheStartFinds) {
    CUrlInfoArray list;
    for (int i = 0; i < 20000; ++i) {
        const int n = i % 3 == 2 ? i / 7 : i;
        list.AddNew(1, (i % 5 == 0 ? "http://H/" : "http://h/") + std::to_string(n), "");
    }
    FirstIndex index;
    index.Build(list.size(), [&](size_t i) -> const std::string& { return list[i].url; });
    auto find = [&](const std::string& url) {
        return index.Find(url, [&](size_t i) { return list[i].url == url; });
    };
    for (size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(find(list[i].url), list.FindUrl(list[i].url)) << list[i].url;
    }
    for (const char* absent : {"", "http://h/", "http://h/20000", "HTTP://h/1"}) {
        EXPECT_EQ(find(absent), -1) << absent;
    }
}

// After the sequence changed, an answer is still a position that holds the text now, and a
// text no indexed position holds any more is not found (the caller then indexes again).
TEST(FirstIndex, AChangedSequenceAnswersOnlyPositionsThatHoldTheText) {
    std::vector<std::string> urls = {"http://h/a", "http://h/b", "http://h/a", "http://h/c"};
    FirstIndex index;
    index.Build(urls.size(), [&](size_t i) { return urls[i]; });
    auto find = [&](const std::string& url) {
        return index.Find(url, [&](size_t i) { return i < urls.size() && urls[i] == url; });
    };
    urls[0] = "http://h/z";
    EXPECT_EQ(find("http://h/a"), 2);
    EXPECT_EQ(find("http://h/z"), -1);
    urls.resize(2);
    EXPECT_EQ(find("http://h/a"), -1);
    EXPECT_EQ(find("http://h/b"), 1);
    index.Build(urls.size(), [&](size_t i) { return urls[i]; });
    EXPECT_EQ(find("http://h/z"), 0);
}

}  // namespace
