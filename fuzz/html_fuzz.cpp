// The link parser on any bytes, at every analysis level, read as Shift_JIS and as UTF-8, in
// the two-level mode (both passes, image tags on) and as a second-level page (the frameset
// test first).
#include <string>

#include "extract/html_down_info.h"
#include "fuzz/fuzz_support.h"
#include "platform/encoding.h"

using engine::CUrlInfoArray;
using engine::Prompter;
using extract::CHtmlDownInfo;
using extract::kAnalyzeDone;
using extract::kAnalyzeFrameset;
using extract::kAnalyzeNoPages;
using extract::kAnalyzePagesFound;
using extract::kAnalyzeSyntaxError;
using extract::kModeSecondLevelPage;
using extract::kModeTwoLevels;
using extract::kSyntaxErrorMessage;

namespace {

class CountingPrompter : public Prompter {
public:
    int MessageBox(const std::string& text, unsigned) override {
        FUZZ_CHECK(text == kSyntaxErrorMessage);
        ++messages;
        return engine::msgbox::kIdOk;
    }
    int messages = 0;
};

// Link values are cut to 259 bytes and link texts to 76; a Shift_JIS byte widens to at most
// three UTF-8 bytes.
constexpr size_t kMaxNote = 259 * 3;
constexpr size_t kMaxUrl = sizeof fuzz::kPageUrl + 259 * 3;

void CheckEntries(const CUrlInfoArray& list, bool utf8_out) {
    for (const auto& entry : list) {
        FUZZ_CHECK(entry->check == 1);
        FUZZ_CHECK(!entry->url.empty() && entry->url.size() <= kMaxUrl);
        FUZZ_CHECK(entry->note.size() <= kMaxNote);
        if (utf8_out) {
            FUZZ_CHECK(platform::IsValidUtf8(entry->url));
            FUZZ_CHECK(platform::IsValidUtf8(entry->note));
        }
    }
}

void Analyze(std::string_view bytes, bool utf8, int level, int mode) {
    CHtmlDownInfo job;
    job.page_url = fuzz::kPageUrl;
    job.analysis_level = level;
    job.mode = mode;
    job.img_option = mode == kModeTwoLevels ? 1 : 0;
    job.type_flags = {1, 1, 1, 1, 1};
    job.type_extensions = {".jpg;.jpeg", ".zip", ".htm;.html", ".gif", ".lzh"};
    job.other_flag = 1;
    job.other_extensions = ".png;.mp3";
    job.SetDocument(bytes, utf8);
    CountingPrompter prompter;
    const int result = job.AnalyzeHtml(prompter);
    FUZZ_CHECK(prompter.messages == (result == kAnalyzeSyntaxError ? 1 : 0));
    if (mode == kModeSecondLevelPage) {
        FUZZ_CHECK(result == kAnalyzeFrameset || result == kAnalyzeSyntaxError ||
                   result == kAnalyzeDone);
        FUZZ_CHECK((result == kAnalyzeFrameset) == job.IsFrameset());
    } else if (result != kAnalyzeSyntaxError) {
        FUZZ_CHECK(result == (job.pages_to_follow.empty() ? kAnalyzeNoPages : kAnalyzePagesFound));
    }
    // Shift_JIS text always leaves as UTF-8; UTF-8 text only when it was well-formed.
    const bool utf8_out = !utf8 || platform::IsValidUtf8(job.document_text());
    CheckEntries(job.found_files, utf8_out);
    CheckEntries(job.pages_to_follow, utf8_out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    for (bool utf8 : {false, true}) {
        for (int level = extract::kLevelStrict; level <= extract::kLevelLoose; ++level) {
            for (int mode : {kModeTwoLevels, kModeSecondLevelPage})
                Analyze(bytes, utf8, level, mode);
        }
    }
    return 0;
}
