#include "engine/packed_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using engine::PackedTexts;

namespace {

// Texts that fill several blocks, one longer than a block and empty ones: each reads back as
// it went in, a text taken early still reads the same after many more were appended, and a
// move takes them all along.
TEST(PackedTexts, EveryTextReadsBackAsAppendedAcrossBlocks) {
    std::vector<std::string> texts;
    for (int i = 0; i < 60000; ++i)
        texts.push_back("http://h/" + std::string(i % 40, 'x') + std::to_string(i));
    texts.insert(texts.begin() + 100, "");
    texts.insert(texts.begin() + 30000, std::string(3 << 20, 'L'));
    texts.push_back("");
    PackedTexts packed;
    std::string_view first;
    for (const std::string& text : texts) {
        packed.push_back(text);
        if (packed.size() == 1) first = packed[0];
    }
    PackedTexts moved(std::move(packed));
    EXPECT_TRUE(packed.empty());
    ASSERT_EQ(moved.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(moved[i], texts[i]) << i;
    EXPECT_EQ(first, texts[0]);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.push_back("again");
    EXPECT_EQ(moved[0], "again");
}

}  // namespace
