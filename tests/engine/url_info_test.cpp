#include "engine/url_info.h"

#include <gtest/gtest.h>

using engine::CUrlInfo;
using engine::CUrlInfoArray;

namespace {

void Fill(CUrlInfoArray* a, std::initializer_list<const char*> urls) {
    for (const char* u : urls) a->AddNew(1, u, "");
}

std::vector<std::string> Urls(const CUrlInfoArray& a) {
    std::vector<std::string> out;
    for (const auto& e : a) out.push_back(e->url);
    return out;
}

TEST(CUrlInfo, DefaultsAndCopy) {
    CUrlInfo fresh;
    EXPECT_EQ(fresh.check, 1);
    EXPECT_EQ(fresh.url, "");
    EXPECT_EQ(fresh.note, "");
    CUrlInfo original(0, "http://h/a", "note");
    CUrlInfo copy(original);
    EXPECT_EQ(copy.check, 0);
    EXPECT_EQ(copy.url, "http://h/a");
    EXPECT_EQ(copy.note, "note");
}

TEST(CUrlInfoArray, FindUrlIsExactAndFindsTheFirst) {
    CUrlInfoArray a;
    EXPECT_EQ(a.FindUrl("http://h/a"), -1);
    Fill(&a, {"http://h/a", "http://h/B", "http://h/a"});
    EXPECT_EQ(a.FindUrl("http://h/a"), 0);
    EXPECT_EQ(a.FindUrl("http://h/b"), -1);  // case matters
    EXPECT_EQ(a.FindUrl("http://h/B"), 1);
    EXPECT_EQ(a.FindUrl("http://h/a "), -1);
}

TEST(CUrlInfoArray, AddAnswersIndexesInOrder) {
    CUrlInfoArray a;
    EXPECT_EQ(a.AddNew(1, "u0", ""), 0);
    EXPECT_EQ(a.Add(std::make_unique<CUrlInfo>(0, "u1", "n")), 1);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_EQ(a[1].note, "n");
}

TEST(CUrlInfoArray, CopyFromReplacesWithIndependentEntries) {
    CUrlInfoArray from, to;
    from.AddNew(0, "u1", "n1");
    from.AddNew(1, "u2", "n2");
    to.AddNew(1, "old", "");
    to.CopyFrom(from);
    EXPECT_EQ(Urls(to), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(to[0].check, 0);
    EXPECT_EQ(to[0].note, "n1");
    from[0].url = "changed";
    EXPECT_EQ(to[0].url, "u1");
    to.CopyFrom(to);  // copying onto itself keeps the entries
    EXPECT_EQ(to.GetSize(), 2);
}

struct MergeCase {
    std::vector<const char*> mine, theirs;
    std::vector<std::string> expected;
    int answer;
};

TEST(CUrlInfoArray, MergeFromAppendsOnlyNewUrlsOnce) {
    const MergeCase cases[] = {
        {{}, {}, {}, 0},
        {{}, {"a", "b"}, {"a", "b"}, 0},
        {{"a"}, {"a", "b"}, {"a", "b"}, 1},
        {{"a"}, {"b", "b", "A"}, {"a", "b", "A"}, 1},
        {{"a", "a"}, {"a"}, {"a", "a"}, 2},
    };
    for (const auto& c : cases) {
        CUrlInfoArray mine, theirs;
        for (const char* u : c.mine) mine.AddNew(1, u, "");
        for (const char* u : c.theirs) theirs.AddNew(0, u, "x");
        EXPECT_EQ(mine.MergeFrom(theirs), c.answer);
        EXPECT_EQ(Urls(mine), c.expected);
    }
}

TEST(CUrlInfoArray, MergeFromCopiesAllFields) {
    CUrlInfoArray mine, theirs;
    theirs.AddNew(0, "a", "link text");
    mine.MergeFrom(theirs);
    EXPECT_EQ(mine[0].check, 0);
    EXPECT_EQ(mine[0].note, "link text");
}

}  // namespace
