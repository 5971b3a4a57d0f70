// rakuda-cli extract: the link extraction of the wizard without a window. The page is
// fetched (or read) and analysed by the extraction core; this file supplies the options,
// the settings, a message queue in place of the wizard pages and the printing.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options.h"
#include "cli/store.h"
#include "engine/session.h"
#include "extract/frame_tree.h"
#include "extract/html_fetch.h"
#include "extract/link_list.h"
#include "extract/second_level.h"
#include "extract/wizard_rules.h"
#include "platform/registry.h"
#include "settings/settings.h"

using engine::CUrlInfoArray;
using engine::Prompter;
using extract::CFrameInfo;
using extract::CHtmlDownInfo;
using extract::FetchResult;
using extract::HtmlFetchQueue;
using extract::kAnalysisErrorRow;
using extract::kAnalyzeFrameset;
using extract::kAnalyzePagesFound;
using extract::kAnalyzeSyntaxError;
using extract::kFatalAnalysisMessage;
using extract::kFrameFrame;
using extract::kModeOneLevel;
using extract::kModeTwoLevels;
using extract::kNestOverRow;
using extract::kTypeSlots;
using extract::LinkList;
using extract::PackedLinks;
using extract::SecondLevelFetch;
using extract::UrlArrayLinks;
using settings::AppSettings;

namespace cli {

namespace {

// Turns one page into a tab-separated list of file links on standard output, with its notes and
// page errors on standard error. RunExtract drives it: ParseOptions fills ExtractOptions, SetUpJob
// merges them with the stored settings into jobs[0], and the fetch reports back through an
// HtmlFetchQueue that NextDone pumps on this thread. A frameset page ends in PrintFrameSources.
// Another page is analysed, and if that yields pages to follow, RunSecondLevel fetches them with
// the same four jobs, queue and session. PrintFiles comes last, since it prints what jobs[0] holds
// after the merge.
const char kHelp[] =
    "使い方: rakuda-cli extract [オプション] URL|ファイル\n"
    "HTML のページ (http://、https:// の URL かローカルのファイル) からリンクと画像を抽出し、\n"
    "選んだ種類のファイルを一行に一つ「チェック<TAB>URL<TAB>ノート」の形で書き出します (UTF-8)。\n"
    "フレームセットのページはそう伝えてフレームソースの URL を一行に一つ書き出します。\n"
    "指定しなかった項目は保存されている抽出の設定に従います。\n"
    "\n"
    "オプション:\n"
    "  --level 1|2|3     解析レベル: 1 厳密、2 普通、3 ルーズ\n"
    "  --img             IMGタグなども抽出対象とする\n"
    "  --no-img          a と area のリンクだけを抽出対象とする\n"
    "  --two-level       解析するリンク階層を２段にする (HTML へのリンク先も最大 4 つ同時に取得)\n"
    "  --one-level       リンク階層を１段にする\n"
    "  --types 0,1,...   抽出するファイルの種類 (0 JPEG, 1 ZIP, 2 HTML, 3 GIF, 4 LZH, 5 その他)\n"
    "  --other \".a;.b\"   その他ファイルの拡張子 (種類 5 も選びます)\n"
    "  --retry N         ｻｰﾊﾞｰ高負荷時のﾘﾄﾗｲ回数 (0〜99)\n"
    "\n"
    "終了コード: 0 成功 (フレームセットのページを含む)、1 取得か解析の失敗、2 引数の誤り\n";

// Goes to standard error, so that standard output holds nothing but the frame URLs and can be
// piped into another command.
const char kFramesetNote[] =
    "このページはフレームセットです。フレームソースの URL を抽出する URL に指定してください:";

// An empty optional means the option was not given, and SetUpJob then takes the stored setting.
// img and two_level are 0 or 1, so an explicit --no-img differs from saying nothing.
struct ExtractOptions {
    std::string page;
    std::optional<int> level, img, two_level, retry;
    std::optional<std::vector<int>> types;
    std::optional<std::string> other;
};

// Reads one or two decimal digits and checks them against low and high, both inclusive. The length
// and digit tests come first, so std::stoi cannot throw or overflow: "07" gives 7, while "", "-1"
// and "100" give nullopt.
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int value = std::stoi(text);
    return value >= low && value <= high ? std::optional<int>(value) : std::nullopt;
}

// Reads a comma-separated list of slot numbers by cutting at each comma. "0,2" gives {0, 2}. An
// empty item is an error, so "0,,2" and "0," both give nullopt. Repeated numbers are kept, which
// is harmless because SetUpJob only sets flags from them.
std::optional<std::vector<int>> TypeList(const std::string& text) {
    std::vector<int> types;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Without a further comma, comma is npos and the count stays larger than what is left, so
        // substr takes the rest of the text as the last item.
        auto slot = SmallNumber(text.substr(start, comma - start), 0, kTypeSlots - 1);
        if (!slot) return std::nullopt;
        types.push_back(*slot);
        if (comma == std::string::npos) return types;
        start = comma + 1;
    }
}

enum Option { kLevel, kImg, kNoImg, kTwoLevel, kOneLevel, kTypes, kOther, kRetry };

const OptionSpec kOptions[] = {
    {kLevel, "level", 0, " 1, 2, 3 のどれか"},
    {kImg, "img"},
    {kNoImg, "no-img"},
    {kTwoLevel, "two-level"},
    {kOneLevel, "one-level"},
    {kTypes, "types", 0, " 0〜5 の番号をコンマで区切ったもの"},
    {kOther, "other", 0, "拡張子"},
    {kRetry, "retry", 0, " 0〜99 の数"},
};

// Takes one option into *o; false when its value is unusable.
bool TakeOption(const GivenOption& given, ExtractOptions* o) {
    switch (given.id) {
        case kLevel:
            return (o->level = SmallNumber(given.value, 1, 3)).has_value();
        case kImg:
        case kNoImg:
            o->img = given.id == kImg;
            break;
        case kTwoLevel:
        case kOneLevel:
            o->two_level = given.id == kTwoLevel;
            break;
        case kTypes:
            return (o->types = TypeList(given.value)).has_value();
        case kOther:
            o->other = given.value;
            break;
        case kRetry:
            return (o->retry = SmallNumber(given.value, 0, 99)).has_value();
    }
    return true;
}

// A file name as a file URL; "%", "#" and "?" are escaped so that they stay in the path.
std::string PageUrl(const std::string& page) {
    // Text with a scheme is passed on untouched, with no escaping, because it is taken to be a URL
    // already.
    if (page.find("://") != std::string::npos) return page;
    std::string url = "file://";
    for (char c : std::filesystem::absolute(page).lexically_normal().string()) {
        if (c == '%')
            url += "%25";
        else if (c == '#')
            url += "%23";
        else if (c == '?')
            url += "%3F";
        else
            url += c;
    }
    return url;
}

// The first job as the wizard's first page sets it up: the options, else the settings.
void SetUpJob(const ExtractOptions& o, const AppSettings& settings, CHtmlDownInfo& job) {
    job.slot = 1;
    job.page_url = PageUrl(o.page);
    job.analysis_level = o.level.value_or(settings.AnalyzeLevel);
    job.mode = o.two_level.value_or(settings.Link2ndLevel != 0) ? kModeTwoLevels : kModeOneLevel;
    job.img_option = o.img.value_or(settings.IMG_TAG != 0) ? 1 : 0;
    job.retry_count = o.retry.value_or(settings.RetryCount);
    for (int i = 0; i < 5; ++i) {
        job.type_flags[i] = settings.Check[i] != 0;
        job.type_extensions[i] = settings.Ext[i];
    }
    job.other_flag = settings.Check[5] != 0;
    job.other_extensions = o.other.value_or(settings.Ext[5]);
    if (o.types) {
        job.type_flags = {};
        job.other_flag = 0;
        for (int slot : *o.types) (slot < 5 ? job.type_flags[slot] : job.other_flag) = 1;
    }
    if (o.other) job.other_flag = 1;
}

// Messages go to standard error; there is nobody to ask for a password.
class CliPrompter : public Prompter {
public:
    // Answers OK whatever buttons the caller asked for, so the command never stops to wait for
    // input.
    int MessageBox(const std::string& text, unsigned) override {
        std::cerr << text << "\n";
        return engine::msgbox::kIdOk;
    }
};

// Waits for the next completion message.
CHtmlDownInfo* NextDone(HtmlFetchQueue& queue, Prompter& prompter) {
    CHtmlDownInfo* done = nullptr;
    // A dispatch may return after its one-second wait without a finished job, so the loop repeats
    // until the callback has stored one. Call this only while a fetch is under way; otherwise it
    // does not return.
    while (!done) {
        queue.DispatchOne(
            prompter, [&](FetchResult, CHtmlDownInfo* job) { done = job; },
            std::chrono::seconds(1));
    }
    return done;
}

// false after a fatal inconsistency of the frameset.
bool PrintFrameSources(const CHtmlDownInfo& job) {
    CFrameInfo root;
    // The tree is built before anything is printed, so on false the caller can still report an
    // error with no partial output.
    if (!extract::BuildFrameTree(job.analysis_level, {job.document_text(), job.document_is_utf8()},
                                 job.page_url, root)) {
        return false;
    }
    std::cerr << kFramesetNote << "\n";
    // Walks the tree depth first with an explicit stack in place of recursion. Children are pushed
    // in reverse so that they are popped in their own order: for children A and B, B is pushed
    // first, and A is printed with its descendants before B.
    std::vector<const CFrameInfo*> pending = {&root};
    while (!pending.empty()) {
        const CFrameInfo* node = pending.back();
        pending.pop_back();
        if (node->kind == kFrameFrame && !node->source_url.empty()) {
            std::cout << node->source_url << "\n";
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            pending.push_back(it->get());
        }
    }
    return true;
}

// The pages of the second level, fetched four at a time; failures are reported per page.
void RunSecondLevel(std::array<CHtmlDownInfo, 4>& jobs, HtmlFetchQueue& queue,
                    engine::inet::Session* session, Prompter& prompter) {
    SecondLevelFetch level({&jobs[0], &jobs[1], &jobs[2], &jobs[3]});
    level.Start(&queue, session);
    while (!level.Finished()) {
        CHtmlDownInfo* job = NextDone(queue, prompter);
        const std::string url = job->page_url;
        const std::string error = job->error_text;
        const SecondLevelFetch::PageResult page = level.OnFetchDone(job, prompter);
        if (page.fetch_result != FetchResult::Ok) {
            std::cerr << url << ": " << error << "\n";
        } else if (page.analysis == kAnalyzeSyntaxError) {
            std::cerr << url << ": " << kAnalysisErrorRow << "\n";
        } else if (page.analysis == kAnalyzeFrameset) {
            std::cerr << url << ": " << kNestOverRow << "\n";
        }
    }
    level.Merge();
}

// Each URL once (compared without regard to case), as the file list of the wizard shows it;
// the lines are written a block at a time.
void PrintFiles(const LinkList& files) {
    constexpr size_t kBlock = size_t{1} << 20;
    std::string lines;
    lines.reserve(kBlock);
    const auto write = [&] {
        std::cout.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        lines.clear();
    };
    const std::vector<uint8_t> first =
        extract::FirstOfEachUrl(files.size(), [&](size_t i) { return files.url(i); });
    for (size_t i = 0; i < files.size(); ++i) {
        if (!first[i]) continue;
        lines.append(std::to_string(files.check(i))).append("\t").append(files.url(i));
        lines.append("\t").append(files.note(i)).append("\n");
        if (lines.size() >= kBlock) write();
    }
    write();
}

int RunExtract(const std::vector<std::string>& args) {
    const CommandLine line(args, kOptions, kHelp);
    if (line.done()) return line.exit_code();
    ExtractOptions o;
    for (const GivenOption& given : line.options()) {
        if (!TakeOption(given, &o)) return line.BadValue(given);
    }
    if (line.operands().size() != 1) {
        PrintError("引数が正しくありません (rakuda-cli extract --help を参照)");
        return kExitUsage;
    }
    o.page = line.operands().front();
    AppSettings settings;
    auto store = OpenStoreWithSettings(&settings);
    if (!store) return kExitFailure;
    CliPrompter prompter;
    std::unique_ptr<engine::inet::Session> session;
    bool resume_capable = false;
    if (!engine::inet::OpenInternetSession(settings, prompter, &session, &resume_capable)) {
        return kExitFailure;
    }

    std::array<CHtmlDownInfo, 4> jobs;
    CHtmlDownInfo& first = jobs[0];
    SetUpJob(o, settings, first);
    HtmlFetchQueue queue;
    first.StartFetch(&queue, session.get());
    NextDone(queue, prompter);
    if (first.result_code != FetchResult::Ok) {
        PrintError(o.page + ": " + first.error_text);
        return kExitFailure;
    }
    const bool frameset = first.IsFrameset();
    if (frameset && PrintFrameSources(first)) return kExitOk;
    // The page is read this once. With one level its files are only printed: they are
    // kept packed, as a dense page holds hundreds of thousands of links; the second level
    // merges into the first page's list.
    PackedLinks packed;
    UrlArrayLinks found(first.found_files);
    LinkList& files = first.mode == kModeTwoLevels ? static_cast<LinkList&>(found) : packed;
    const int analysis = frameset ? kAnalyzeSyntaxError : first.AnalyzeHtmlOnce(prompter, files);
    if (analysis < 0) {
        PrintError(kFatalAnalysisMessage);
        return kExitFailure;
    }
    if (analysis == kAnalyzePagesFound) {
        // The selection page shows each page once, every one ticked.
        CUrlInfoArray pages;
        for (const engine::CUrlInfo* page : extract::DistinctByUrl(first.pages_to_follow)) {
            pages.AddNew(1, page->url, page->note);
        }
        first.pages_to_follow.CopyFrom(pages);
        RunSecondLevel(jobs, queue, session.get(), prompter);
    }
    PrintFiles(files);
    return kExitOk;
}

const CliCommand kExtract("extract", "HTML のページからファイルの URL を抽出します", RunExtract);

}  // namespace

}  // namespace cli
