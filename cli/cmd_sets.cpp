// rakuda-cli sets: the reserve sets of the registry store — list, show, create, delete,
// export and import them, and run them unattended as the program does with its command line.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/command_line.h"
#include "cli/command.h"
#include "cli/options.h"
#include "cli/run_signals.h"
#include "cli/store.h"
#include "dialup/dial_up.h"
#include "dialup/headless_user.h"
#include "dialup/ras_api.h"
#include "engine/clipboard_urls.h"
#include "engine/download_controller.h"
#include "engine/download_log.h"
#include "engine/prompter.h"
#include "engine/session.h"
#include "engine/text_format.h"
#include "platform/registry.h"
#include "reserve/reserve_file.h"
#include "reserve/reserve_list.h"
#include "reserve/reserve_steps.h"
#include "reserve/unattended_run.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using app::ParseCommandLine;
using engine::ClipboardUrls;
using engine::CUrlInfoArray;
using engine::Prompter;
using reserve::CReserveList;
using reserve::CReserveSet;
using reserve::ExportReserveSets;
using reserve::FormatText;
using reserve::ImportReserveSets;
using reserve::kAllSucceeded;
using reserve::kReserveMaxSets;
using reserve::ReserveListEdit;
using reserve::ReserveNotFoundText;
using reserve::SetOutcome;
using reserve::StoredReserveSetNames;
using reserve::UnattendedRun;
using settings::AppRunState;
using settings::AppSettings;

namespace cli {

namespace {

const char kHelp[] =
    "使い方: rakuda-cli sets サブコマンド [引数...]\n"
    "レジストリストアに保存された予約セットを扱います。\n"
    "\n"
    "  list                         予約セットの一覧 (名前、日付、URL数、チェック数)\n"
    "  show 名前                    予約セットの内容 (パスワードは表示しません)\n"
    "  new 名前 -o フォルダ [--comment コメント] [-i URLファイル]\n"
    "                               予約セットを作る (URLファイルは1行1URL、\"-\" で標準入力)\n"
    "  delete 名前                  予約セットを削除する\n"
    "  export ファイル              すべての予約セットを .rsf ファイルに書き出す\n"
    "  import ファイル [--yes|--no] .rsf ファイルから予約セットを読み込む\n"
    "                               (質問には --yes/--no で答えるか、端末で答えます)\n"
    "  run 名前... | /ALL [/AD] [/AD:接続名] [/HT:分]\n"
    "                               予約セットを順に無人実行し、チェックを書き戻す。\n"
    "                               Ctrl+C、SIGTERM、SIGHUP で実行中のセットを中断し\n"
    "                               (ダイアル中なら接続を取り消し)、切断してログを書いて\n"
    "                               終わります (後のセットは実行しません)\n"
    "名前が - で始まるときは、その前に -- を書きます (例: sets show -- -朝)。\n"
    "\n"
    "終了コード: 0 成功 (run はすべてのセットが「すべて正常終了」で、切断もできたとき)、\n"
    "            1 失敗、2 引数の誤り、130 Ctrl+C (SIGINT)、143 SIGTERM、129 SIGHUP による中断\n";

std::string LocalTime(int32_t stamp) {
    return engine::dllog::FormatLocalTime("%Y/%m/%d %H:%M:%S", stamp);
}

// Questions answered by --yes/--no, else on the terminal; without a terminal the answer is No.
class TerminalPrompter : public Prompter {
public:
    explicit TerminalPrompter(int preset = 0) : preset_(preset) {}
    int MessageBox(const std::string& text, unsigned flags) override {
        std::cerr << engine::ShownMessage(text) << "\n";
        const unsigned buttons = flags & 0xF;
        if (buttons != engine::msgbox::kYesNo && buttons != engine::msgbox::kYesNoCancel)
            return engine::msgbox::kIdOk;
        if (preset_ != 0) return preset_;
        if (!isatty(STDIN_FILENO)) {
            std::cerr << "(端末がないので「いいえ」とします)\n";
            return engine::msgbox::kIdNo;
        }
        for (;;) {
            std::cerr << (buttons == engine::msgbox::kYesNo ? "[y/n] " : "[y/n/c] ") << std::flush;
            std::string line;
            if (!std::getline(std::cin, line)) return engine::msgbox::kIdNo;
            if (line == "y" || line == "Y") return engine::msgbox::kIdYes;
            if (line == "n" || line == "N") return engine::msgbox::kIdNo;
            if (buttons == engine::msgbox::kYesNoCancel && (line == "c" || line == "C")) {
                return engine::msgbox::kIdCancel;
            }
        }
    }

private:
    int preset_;
};

// The store, the settings and the reserve list as the program has them. With kEdit the
// store's lock is held from the load to the end of the command, so that no other copy of
// the program can save in between and lose this command's change or have its own lost.
// kRead neither converts an old reserve file nor writes anything, so that it works on a
// full disk. Run loads as Write does but keeps nothing of the list: a run loads each set
// when it comes to it, and the list held meanwhile with its merge base would cost a long
// set's memory twice over.
enum class Use { Read, Write, Edit, Run };

class StoredList {
public:
    StoredList(Prompter& prompter, Use use) {
        registry_ = OpenStoreWithSettings(&settings, use == Use::Read);
        if (!registry_) return;
        if (use == Use::Edit) edit_.emplace(list);
        std::string* reserve_file = use == Use::Read ? nullptr : &settings.ReserveFile;
        if (use == Use::Run) {
            CReserveList checked{CReserveList::NoMergeBase{}};
            loaded_ = checked.Load(*registry_, reserve_file, &prompter);
        } else {
            loaded_ = list.Load(*registry_, reserve_file, &prompter);
        }
        if (!loaded_) PrintError("予約リストを読み込めません");
    }
    bool ok() const { return loaded_; }
    platform::Registry& registry() { return *registry_; }
    // The first set of that name; -1 with the not-found message.
    int Find(const std::string& name) const {
        const int index = list.FindByName(name);
        if (index < 0) PrintError(ReserveNotFoundText(name));
        return index;
    }
    // With merge, what another copy saved since the load is kept (CReserveList::SaveMerged).
    bool Save(bool merge = false) {
        if (merge ? list.SaveMerged(*registry_) : list.Save(*registry_)) return true;
        PrintError(list.LastError().detail);
        return false;
    }

    AppSettings settings;
    CReserveList list;

private:
    std::unique_ptr<platform::Registry> registry_;
    std::optional<ReserveListEdit> edit_;
    bool loaded_ = false;
};

int Usage(const std::string& what) {
    PrintError(what + " (rakuda-cli sets --help を参照)");
    return kExitUsage;
}

int ListSets(const CommandLine& line) {
    if (!line.operands().empty()) return Usage("引数が多すぎます");
    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Read);
    if (!stored.ok()) return kExitFailure;
    const CReserveList& list = stored.list;
    std::cout << "名前\t日付\tURL数\tチェック数\n";
    for (int i = 0; i < list.GetSize(); ++i) {
        const CReserveSet& set = list[i];
        int ticked = 0;
        for (const auto& entry : set.urls) ticked += entry->check ? 1 : 0;
        std::cout << engine::ShownText(set.name) << "\t" << LocalTime(set.date) << "\t"
                  << set.urls.GetSize() << "\t" << ticked << "\n";
    }
    return kExitOk;
}

int ShowSet(const CommandLine& line) {
    if (line.operands().size() != 1) return Usage("予約セット名を1つ指定してください");
    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Read);
    const int index = stored.ok() ? stored.Find(line.operands().front()) : -1;
    if (index < 0) return kExitFailure;
    const CReserveSet& set = stored.list[index];
    using engine::ShownText;
    std::cout << "セット名：" << ShownText(set.name) << "\n"
              << "日付：" << LocalTime(set.date) << "\n"
              << "コメント：" << ShownText(set.comment) << "\n"
              << "保存フォルダ：" << ShownText(set.folder) << "\n"
              << "ユーザー名：" << ShownText(set.user_name) << "\n"
              << "ファイル一覧：\n";
    for (const auto& entry : set.urls) {
        std::cout << (entry->check ? 1 : 0) << "\t" << ShownText(entry->url) << "\t"
                  << ShownText(entry->note) << "\n";
    }
    return kExitOk;
}

// Opens a file the user named as the input of a command; false with the message when it
// is a folder or cannot be opened.
bool OpenInput(const std::string& path, std::ifstream& file) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        PrintError(FormatText(strings::Load(9301).c_str(), path.c_str()));
        return false;
    }
    file.open(path, std::ios::binary);
    if (!file) PrintError("ファイルを開けません: " + path);
    return static_cast<bool>(file);
}

// One URL a line, blanks around it dropped; lines that are not URLs by the clipboard's rule
// are counted and skipped, repeated URLs kept once. false when the text holds no URL but
// other lines (not a URL list at all).
bool ReadUrlFile(const std::string& path, CUrlInfoArray& urls) {
    std::ifstream file;
    if (path != "-" && !OpenInput(path, file)) return false;
    std::istream& in = path == "-" ? std::cin : file;
    int skipped = 0;
    std::unordered_set<std::string> present;  // a search of the list per line was quadratic
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const size_t last = line.find_last_not_of(" \t\r");
        const std::vector<std::string> url =
            ClipboardUrls(std::string_view(line).substr(first, last - first + 1));
        if (url.empty()) {
            ++skipped;
        } else if (present.insert(url[0]).second) {
            urls.AddNew(1, url[0], "");
        }
    }
    if (skipped > 0 && urls.GetSize() == 0) {
        PrintError(FormatText(strings::Load(9306).c_str(), skipped));
        return false;
    }
    if (skipped > 0) PrintError(FormatText(strings::Load(9305).c_str(), skipped));
    return true;
}

enum NewOption { kFolder, kComment, kUrlFile };
const OptionSpec kNewOptions[] = {
    {kFolder, "output", 'o', "保存フォルダ"},
    {kComment, "comment", 0, "コメント"},
    {kUrlFile, "input", 'i', "ファイル名"},
};

int NewSet(const CommandLine& line) {
    std::string folder, comment, url_file;
    bool have_folder = false;
    for (const GivenOption& given : line.options()) {
        (given.id == kComment ? comment : given.id == kUrlFile ? url_file : folder) = given.value;
        have_folder = have_folder || given.id == kFolder;
    }
    if (line.operands().size() > 1) return Usage("不明な引数です: " + line.operands()[1]);
    const std::string name = line.operands().empty() ? "" : line.operands().front();
    if (!have_folder) return Usage("保存フォルダ (-o) を指定してください");
    if (name.empty()) {
        PrintError("予約セット名は必要です");
        return kExitUsage;
    }
    auto set = std::make_unique<CReserveSet>();
    set->name = name;
    set->comment = comment;
    set->folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (!url_file.empty() && !ReadUrlFile(url_file, set->urls)) return kExitFailure;

    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Edit);
    if (!stored.ok()) return kExitFailure;
    CReserveList& list = stored.list;
    // Sets are run and shown by name here, so a second set of the same name would be hidden.
    if (list.FindByName(name) >= 0) {
        PrintError("すでに使われている予約セット名です");
        return kExitFailure;
    }
    set->identifier = list.NextFreeId();
    if (set->identifier == 0) {
        PrintError("予約セット数の上限(" + std::to_string(kReserveMaxSets) +
                   "セット)に達しているので\n新たに追加できません");
        return kExitFailure;
    }
    list.Add(std::move(set), true);
    return stored.Save() ? kExitOk : kExitFailure;
}

int DeleteSet(const CommandLine& line) {
    if (line.operands().size() != 1) return Usage("予約セット名を1つ指定してください");
    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Edit);
    const int index = stored.ok() ? stored.Find(line.operands().front()) : -1;
    if (index < 0) return kExitFailure;
    stored.list.RemoveAt(index);
    return stored.Save() ? kExitOk : kExitFailure;
}

int ExportSets(const CommandLine& line) {
    if (line.operands().size() != 1) return Usage("書き出すファイルを1つ指定してください");
    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Read);
    if (!stored.ok()) return kExitFailure;
    platform::Error error;
    if (!ExportReserveSets(stored.list, line.operands().front(), &error)) {
        PrintError(error.detail);
        return kExitFailure;
    }
    std::cout << stored.list.GetSize() << " 件の予約セットを書き出しました\n";
    return kExitOk;
}

enum ImportOption { kYes, kNo };
const OptionSpec kImportOptions[] = {{kYes, "yes"}, {kNo, "no"}};

int ImportSets(const CommandLine& line) {
    int preset = 0;
    for (const GivenOption& given : line.options()) {
        const int answer = given.id == kYes ? engine::msgbox::kIdYes : engine::msgbox::kIdNo;
        if (preset != 0 && preset != answer)
            return Usage("--yes と --no は一方だけ指定してください");
        preset = answer;
    }
    if (line.operands().size() > 1) return Usage("不明な引数です: " + line.operands()[1]);
    const std::string path = line.operands().empty() ? "" : line.operands().front();
    if (path.empty()) return Usage("読み込むファイルを指定してください");
    std::ifstream probe;
    if (!OpenInput(path, probe)) return kExitFailure;
    TerminalPrompter prompter(preset);
    // The questions may wait for someone at the terminal: no lock is held across them, so
    // other copies go on, and the save merges what they saved meanwhile.
    StoredList stored(prompter, Use::Write);
    if (!stored.ok()) return kExitFailure;
    platform::Error error;
    const int added = ImportReserveSets(stored.list, path, prompter, &error);
    if (added < 0) {
        PrintError(error.detail);
        return kExitFailure;
    }
    if (stored.list.modified && !stored.Save(true)) return kExitFailure;
    std::cout << added << " 件の予約セットを読み込みました\n";
    return kExitOk;
}

// " (why)" after a result line; "" without a detail. The detail may hold outside text (a
// dial-up entry's name).
std::string WithDetail(const std::string& detail) {
    return detail.empty() ? "" : " (" + engine::ShownText(detail) + ")";
}

// NetworkManager is asked only when the arguments ask for dial-up ("/AD", "/AD:entry"),
// so a plain run never talks to the system bus.
bool AsksForDialUp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a.find("/AD") != std::string::npos; });
}

// The program's command line in this front end: names and /ALL queue the sets, the
// switches change this run's settings only (nothing is saved in automatic mode). Dial-up
// questions take their automatic answers; its texts go to standard error.
int RunSets(const CommandLine& line) {
    const std::vector<std::string>& args = line.operands();
    if (args.empty()) return Usage("予約セット名か /ALL を指定してください");
    TerminalPrompter prompter;
    StoredList stored(prompter, Use::Run);
    if (!stored.ok()) return kExitFailure;
    AppSettings& settings = stored.settings;
    dialup::CRasApiDLL ras;
    AppRunState app;
    app.RasAvailable = AsksForDialUp(args) && ras.Load() == 1;
    ParseCommandLine(args, settings, app, [&] {
        return StoredReserveSetNames(stored.registry(), settings.ReserveFile, &prompter);
    });
    if (app.PendingReserveSets.empty()) {
        std::cerr << "実行する予約セットがありません\n";
        return kExitOk;
    }
    const size_t queued = app.PendingReserveSets.size();
    settings.AutoLogSave = 1;  // one log per set

    std::unique_ptr<engine::inet::Session> session;
    bool resume_capable = false;
    if (!engine::inet::OpenInternetSession(settings, prompter, &session, &resume_capable)) {
        return kExitFailure;
    }
    // A signal stops the running set as "中断(&B)" does, or cancels the dial before it; the
    // sets after it are not run, and a line that is up is hung up as the run asks.
    RunSignals signals;
    dialup::HeadlessDialUser dial_user(
        ras, [](const std::string& text) { std::cerr << engine::ShownMessage(text) << "\n"; },
        &signals.stop());
    dialup::CDialUp dial_up(ras, settings, app, dial_user);
    UnattendedRun run(stored.registry(), settings, app, *session, resume_capable, prompter,
                      app.RasAvailable ? &dial_up : nullptr);
    run.SetStatusHandler([](const std::string& text) { std::cerr << text << "\n"; });
    const std::vector<SetOutcome> outcomes = run.Run(signals.stop());
    bool all_succeeded = outcomes.size() == queued;
    for (const SetOutcome& outcome : outcomes) {
        std::cout << "予約セット[" << engine::ShownText(outcome.name)
                  << "]: " << outcome.result_text << WithDetail(outcome.dial_failure.detail)
                  << "\n";
        all_succeeded = all_succeeded && outcome.found && outcome.result_text == kAllSucceeded;
    }
    // A line left up costs the user money: the run has not ended cleanly.
    if (run.hang_up_failure().code != platform::ErrorCode::None) {
        std::cout << engine::kHangUpFailed << WithDetail(run.hang_up_failure().detail) << "\n";
        all_succeeded = false;
    }
    return signals.ExitCode(all_succeeded ? kExitOk : kExitFailure);
}

struct Subcommand {
    std::span<const OptionSpec> options;
    int (*run)(const CommandLine& line);
};

int Sets(const std::vector<std::string>& args) {
    static const std::map<std::string, Subcommand> commands = {
        {"list", {{}, ListSets}},       {"show", {{}, ShowSet}},
        {"new", {kNewOptions, NewSet}}, {"delete", {{}, DeleteSet}},
        {"export", {{}, ExportSets}},   {"import", {kImportOptions, ImportSets}},
        {"run", {{}, RunSets}},
    };
    const CommandLine top(args, {}, kHelp, OperandOrder::OptionsFirst);
    if (top.done()) return top.exit_code();
    const std::vector<std::string>& words = top.operands();
    if (words.empty()) return Usage("サブコマンドを指定してください");
    const auto command = commands.find(words[0]);
    if (command == commands.end()) return Usage("不明なサブコマンドです: " + words[0]);
    const CommandLine line(std::vector<std::string>(words.begin() + 1, words.end()),
                           command->second.options, kHelp);
    return line.done() ? line.exit_code() : command->second.run(line);
}

const CliCommand kCommand("sets", "予約セットの一覧・作成・削除・書き出し・読み込み・無人実行",
                          Sets);

}  // namespace

}  // namespace cli
