#include "engine/content_disposition.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentDispositionName, ReadsTheNameAServerGives) {
    struct Case {
        const char* header;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"attachment; filename=\"report.pdf\"", "report.pdf"},
        {"attachment; filename=plain.zip", "plain.zip"},
        {"inline; filename=\"shown.txt\"", "shown.txt"},
        {"attachment;filename=\"tight.bin\"", "tight.bin"},
        {"attachment; FileName = \"case.bin\" ", "case.bin"},
        // A bare value runs to the next parameter, spaces and all.
        {"attachment; filename=with space.zip; size=10", "with space.zip"},
        // Escapes and separators inside the quotes.
        {R"(attachment; filename="a \"quoted\" \\ name;x.txt")", R"(a "quoted" \ name;x.txt)"},
        {"attachment; filename=\"open", "open"},
        // filename* wins, in either order, and is percent-decoded in its charset.
        {"attachment; filename*=UTF-8''%E5%86%99%E7%9C%9F.jpg", "写真.jpg"},
        {"attachment; filename=\"fallback.jpg\"; filename*=utf-8'ja'%E5%86%99.jpg", "写.jpg"},
        {"attachment; filename*=UTF-8''%E5%86%99.jpg; filename=\"fallback.jpg\"", "写.jpg"},
        {"attachment; filename*=ISO-8859-1''caf%E9.txt", "caf\xC3\xA9.txt"},
        {"attachment; filename*=Shift_JIS''%8E%CA%90%5E.jpg", "写真.jpg"},
        // An unusable filename* leaves the plain name.
        {"attachment; filename*=UTF-8''%E5%86.jpg; filename=\"fb.jpg\"", "fb.jpg"},
        {"attachment; filename*=KOI8-R''%C1.txt; filename=\"fb.txt\"", "fb.txt"},
        {"attachment; filename*=UTF-8''%G1.txt; filename=\"fb.txt\"", "fb.txt"},
        {"attachment; filename*=no-quotes.txt; filename=\"fb.txt\"", "fb.txt"},
        // Plain bytes: UTF-8, else Shift_JIS, else escaped.
        {"attachment; filename=\"\xE5\x86\x99.jpg\"", "写.jpg"},
        {"attachment; filename=\"\x8E\xCA\x90\x5E.jpg\"", "写真.jpg"},
        {"attachment; filename=\"\xFF\xFE.bin\"", "%FF%FE.bin"},
        // Hostile names come back as they are: the safe-name rule deals with them.
        {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
        {"attachment; filename*=UTF-8''..%2F..%2Fx", "../../x"},
        // No name.
        {"attachment", std::nullopt},
        {"attachment; size=10", std::nullopt},
        {"attachment; filename=\"\"", std::nullopt},
        {"attachment; filename*=UTF-8''", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ContentDispositionName(c.header), c.name) << c.header;
    }
}

}  // namespace
