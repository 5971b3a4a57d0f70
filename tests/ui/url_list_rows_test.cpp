// The list's rows as its model holds them: what a row reads back, the letter-case rule of
// its appends, and a tick changed from the keyboard.
#include <QSet>
#include <QTest>
#include <random>
#include <string>
#include <vector>

#include "engine/ui/url_list_model.h"
#include "tests/ui/ui_support.h"

namespace {

using engine::CUrlInfoArray;
using engine::CUrlListCtrl;
using engine::FoldedUrl;
using ui_test::ProgramTest;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Texts where a byte-wise rule and Qt's differ: capitals outside ASCII, characters that
// fold into ASCII (the Kelvin sign, the long s), invalid and cut UTF-8, an inner zero.
const std::vector<std::string> kTexts = {
    "http://Host.Example/Dir/FILE.jpg",
    "http://h/写真.JPG",
    "http://h/\xE2\x84\xAA",      // KELVIN SIGN folds to "k"
    "http://h/\xC5\xBF",          // LATIN SMALL LETTER LONG S folds to "s"
    "http://h/\xEF\xBC\xA1",      // FULLWIDTH A
    "http://h/\xCE\xA3\xCF\x82",  // Greek capital and final sigma
    "http://h/\xFF\xFE",          // not UTF-8
    "http://h/\xE3\x81",          // a character cut short
    std::string("http://h/a\0b", 12),
    "",
};

TEST(UrlListRows, ReadBackAndFoldAsAQStringDoes) {
    dialog_test::App();
    CUrlListCtrl list;
    for (const std::string& text : kTexts) list.AppendRow(text, text, true);
    ASSERT_EQ(list.Count(), static_cast<int>(kTexts.size()));
    for (int row = 0; row < list.Count(); ++row) {
        const std::string& text = kTexts[static_cast<size_t>(row)];
        EXPECT_EQ(list.Url(row), Q(text).toStdString()) << row;
        EXPECT_EQ(list.Note(row), Q(text).toStdString()) << row;
        EXPECT_EQ(list.model()->index(row, 0).data().toString(), Q(text)) << row;
        EXPECT_EQ(FoldedUrl(text), Q(text).toCaseFolded().toStdString()) << row;
    }
}

// The rule the list kept before it had a model of its own: every row's URL folded into one
// set, then each entry appended when its folded URL was new.
std::vector<std::string> AppendedByFoldedSet(const std::vector<std::string>& held,
                                             const std::vector<std::string>& entries) {
    QSet<QString> present;
    for (const std::string& url : held) present.insert(Q(url).toCaseFolded());
    std::vector<std::string> rows = held;
    for (const std::string& url : entries) {
        const qsizetype before = present.size();
        present.insert(Q(url).toCaseFolded());
        if (present.size() != before) rows.push_back(Q(url).toStdString());
    }
    return rows;
}

// A few thousand URLs of a few hundred distinct ones, each in random letter case, with
// the texts above mixed in: appended twice onto rows that hold repeats of their own.
TEST(UrlListRows, AppendKeepsTheFirstOfEachUrlLetterCaseIgnored) {
    dialog_test::App();
    std::mt19937 random(26);
    auto random_case = [&](std::string url) {
        for (char& c : url) {
            if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        return url;
    };
    auto batch = [&](size_t n) {
        std::vector<std::string> urls;
        for (size_t i = 0; i < n; ++i) {
            const size_t pick = random() % 400;
            urls.push_back(pick < kTexts.size()
                               ? kTexts[pick]
                               : random_case("http://h/dir/f" + std::to_string(pick) + ".jpg"));
        }
        return urls;
    };
    auto entries_of = [](const std::vector<std::string>& urls) {
        auto entries = std::make_unique<CUrlInfoArray>();
        for (size_t i = 0; i < urls.size(); ++i)
            entries->AddNew(static_cast<int>(i % 2), urls[i], "n" + std::to_string(i));
        return entries;
    };
    CUrlListCtrl list;
    const std::vector<std::string> held = batch(300);  // repeats kept: a set loaded as it is
    list.ReplaceRows(*entries_of(held));
    std::vector<std::string> expected;
    for (const std::string& url : held) expected.push_back(Q(url).toStdString());
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> urls = batch(3000);
        const std::vector<std::string> rows = AppendedByFoldedSet(expected, urls);
        const auto entries = entries_of(urls);
        EXPECT_EQ(list.AppendNewRows(*entries), static_cast<int>(rows.size() - expected.size()));
        expected = rows;
        ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
        for (int row = 0; row < list.Count(); ++row)
            ASSERT_EQ(list.Url(row), expected[static_cast<size_t>(row)]) << row;
    }
    // Each appended row carries its own entry's note and tick.
    for (int row = static_cast<int>(held.size()); row < list.Count(); ++row) {
        const int entry = std::stoi(list.Note(row).substr(1));
        EXPECT_EQ(list.Checked(row), entry % 2 == 1) << row;
    }
    int ticked = 0;
    for (int row = 0; row < list.Count(); ++row) ticked += list.Checked(row) ? 1 : 0;
    EXPECT_EQ(list.CheckedCount(), ticked);
}

// The space key ticks the current row as a click on its box does; the count follows.
TEST_F(ProgramTest, SpaceTicksTheCurrentRowAndTheCountFollows) {
    ASSERT_TRUE(Start());
    list().AppendRow("http://h/a", "", true);
    list().AppendRow("http://h/b", "", true);
    frame().show();
    list().setFocus();
    list().setCurrentIndex(list().model()->index(1, 0));
    QTest::keyClick(&list(), Qt::Key_Space);
    EXPECT_TRUE(list().Checked(0));
    EXPECT_FALSE(list().Checked(1));
    EXPECT_EQ(Text(1043), "総数 = 1/2");
    QTest::keyClick(&list(), Qt::Key_Space);
    EXPECT_TRUE(list().Checked(1));
    EXPECT_EQ(Text(1043), "総数 = 2/2");
}

}  // namespace
