// rakuda-cli get: a download run over the given URLs, without a window. The run is the
// engine's own (controller, workers, log); this file only supplies a terminal view, the
// answers to the run's questions and the settings.
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/live_line.h"
#include "cli/options.h"
#include "cli/run_signals.h"
#include "cli/store.h"
#include "engine/download_controller.h"
#include "engine/local_file.h"
#include "engine/session.h"
#include "engine/text_format.h"
#include "engine/worker.h"
#include "platform/desktop_notify.h"
#include "platform/registry.h"
#include "reserve/headless_view.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "strings/string_table.h"

using engine::CDownloadRun;
using engine::DownloadController;
using engine::kMaxWorkers;
using engine::kOverwriteAll;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using engine::MessageQueue;
using engine::OverwriteQuestion;
using engine::PasswordQuestion;
using engine::PollingScope;
using engine::Prompter;
using engine::RunSteps;
using engine::WorkerEntryFor;
using reserve::HeadlessView;
using settings::AppRunState;
using settings::AppSettings;

namespace cli {

namespace {

// Several facts here are repeated from the code: the thread range from TakeOption's check against
// kMaxWorkers, the policy names from PolicyNumber, and RAKUDA_PASSWORD from RunGet. A change in
// one of those needs the same change in this text.
const char kHelp[] =
    "使い方: rakuda-cli get [オプション] URL...\n"
    "       rakuda-cli get [オプション] -i ファイル\n"
    "指定した URL をラクダ便のダウンロードエンジンで保存フォルダにダウンロードしま\n"
    "す。指定しなかった項目は保存されている設定に従います。オプションは --output=DIR\n"
    "や -oDIR の形でも、-qn のようにまとめても、URL の後にも書けます。-- の後はすべて\n"
    "URL です。\n"
    "\n"
    "オプション:\n"
    "  -o, --output DIR        保存フォルダ。ファイル名ではありません (ファイルは URL\n"
    "                          の名前で保存します)。なければ作成します。端末では作成\n"
    "                          してよいか確認します\n"
    "  -j, --threads N         同時に動かすスレッド数 (1〜3)\n"
    "  -i, --input FILE        URL を 1 行に 1 つずつ書いたファイル (- は標準入力)\n"
    "      --policy P          同名ファイルがあるとき: ask (確認する), overwrite (上\n"
    "                          書き), skip (スキップ), rename (別名で保存)。ask は端\n"
    "                          末でだけ確認し、端末でなければ自動実行と同じく別名で保\n"
    "                          存します\n"
    "      --retry N           再試行の回数\n"
    "      --resume            途中までのファイルを続きからダウンロードする\n"
    "      --no-resume         いつも最初からダウンロードする\n"
    "      --split MB          MB 以上のファイルを、ほかにすることのないスレッドも使っ\n"
    "                          て範囲ごとにダウンロードする (範囲指定に応じるサーバー\n"
    "                          だけ。1 ファイルに 3 接続まで。0 で分けない)\n"
    "      --follow            リダイレクトに従う\n"
    "      --no-follow         リダイレクトに従わない\n"
    "      --stop-on-error     エラーが起きたら即停止する\n"
    "      --html-log          ログを HTML で書く\n"
    "      --text-log          ログをテキストで書く\n"
    "      --no-log            ログファイルを書かない\n"
    "      --comment TEXT      ログに書くコメント\n"
    "      --user NAME         HTTP のユーザー名。パスワードは環境変数\n"
    "                          RAKUDA_PASSWORD から読むか、端末で入力します (表示も記\n"
    "                          録もしません)\n"
    "  -n, --netrc             HTTP のユーザー名とパスワードを ~/.netrc から読む\n"
    "                          (curl -n と同じ形式。自分のファイルで、他のユーザーが\n"
    "                          読めないこと。表示も記録もしません)\n"
    "      --no-netrc          ~/.netrc を読まない\n"
    "      --ca-file FILE      TLS で信頼する証明書 (PEM)\n"
    "      --resolve HOST:PORT:ADDRESS\n"
    "                          HOST の PORT には名前を引かずに ADDRESS へ接続する\n"
    "                          (curl と同じ。国際化ドメイン名は xn-- の形で書きます。\n"
    "                          何度でも指定できます)\n"
    "      --decode-names      URL の %XX を読めるファイル名に戻す (UTF-8・Shift_JIS)\n"
    "      --no-decode-names   URL のファイル名をそのまま使う\n"
    "      --content-disposition\n"
    "                          応答の Content-Disposition が示すファイル名で保存す\n"
    "                          る (同名ファイルの扱いとレジュームもその名前で)\n"
    "      --no-start-delay    スレッドを待たずにすべて同時に始める (ふつうは 0.3、\n"
    "                          0.8、1.3 秒後に順に始めます)\n"
    "      --referer auto|URL  Referer を送る: auto は URL と同じフォルダ、または指定\n"
    "                          の URL (https のページを http のサーバーには送りませ\n"
    "                          ん)\n"
    "      --no-referer        Referer を送らない\n"
    "      --cookies FILE      ブラウザが書き出した cookies.txt を使う (自分のファイ\n"
    "                          ルで、他のユーザーが読めないこと。ログには書きません)\n"
    "      --cookie-jar FILE   実行中のクッキーを終了時に保存する (なければメモリだ\n"
    "                          け)\n"
    "      --limit-rate N[k|m] 全スレッド合計の受信速度の上限 (バイト/秒、k は KB、m\n"
    "                          は MB)\n"
    "  -q, --quiet             エラーのメッセージと最後の結果の行だけを書く\n"
    "  -v, --verbose           結果の行に加えて、送った要求と受けた応答のヘッダーの行\n"
    "                          を書く (Authorization、Proxy-Authorization、Cookie、\n"
    "                          Set-Cookie の値は (hidden) と書きます)\n"
    "      --notify            終了をデスクトップの通知で知らせる (端末がなくても)。\n"
    "                          指定しなければ設定 Notify に従い、画面のある端末で実行\n"
    "                          したときだけ知らせます\n"
    "      --no-notify         デスクトップの通知を出さない\n"
    "\n"
    "端末では進み具合を 1 行で表示し、端末でなければファイルごとにログと同じ結果の行\n"
    "を書きます。最後の 2 行はログのパスと結果です。Ctrl+C、SIGTERM、SIGHUP で中断\n"
    "し、途中までのファイルを残してログを書きます。\n"
    "\n"
    "終了コード: 0 結果が「すべて正常終了」、1 それ以外、2 引数の誤り、\n"
    "            130 Ctrl+C (SIGINT)、143 SIGTERM、129 SIGHUP による中断\n";

// What the run writes on standard error besides messages and the result line.
enum class Output {
    Normal,   // on a terminal the live line, elsewhere each job's row; the log's path
    Quiet,    // nothing more
    Verbose,  // each job's row, the log's path, and every request and answer line
};

// What the command line asked for, filled by TakeOption and read by ApplyOptions and RunGet. An
// empty optional means the option was not given and the stored setting stays; so 0 and "" are free
// to be real values, as for --no-resume and --no-referer.
struct GetOptions {
    Output output = Output::Normal;
    std::optional<std::string> folder, comment, user, referer, cookies, cookie_jar;
    engine::inet::SessionOptions session;  // ca_file and resolve
    // resume, follow, html_log, decode, notify and netrc hold 1 or 0 for the two options of a
    // pair; the others are numbers already checked for range. policy is PolicyNumber's index and
    // limit_kb is in KiB a second.
    std::optional<int> threads, policy, retry, resume, follow, html_log, decode, limit_kb, notify,
        split, netrc;
    // These have no opposite option, so false just means not given. Where ApplyOptions reads one,
    // false leaves the stored setting as it is.
    bool no_log = false, stop_on_error = false, content_disposition = false, no_start_delay = false;
    std::vector<std::string> urls;
    std::optional<std::string> input;
};

// The index in names is the number that goes into ForceOverWrite, so the order is fixed: ask is 0,
// overwrite 1, skip 2, rename 3. The match is exact, case included; other text gives an empty
// optional, which TakeOption turns into a bad value.
std::optional<int> PolicyNumber(const std::string& name) {
    const char* names[] = {"ask", "overwrite", "skip", "rename"};
    for (int i = 0; i < 4; ++i) {
        if (name == names[i]) return i;
    }
    return std::nullopt;
}

// N, Nk or Nm bytes per second as whole KiB (rounded up); 0 is no limit.
std::optional<int> RateKb(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // tolower is undefined for a negative char, such as a byte of UTF-8 text, hence the inner
    // cast. K and M count as k and m.
    const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
    // 64 bits keep the product below from overflowing: n is at most 2^30, and with m that makes
    // 2^50.
    const int64_t scale = unit == 'k' ? 1024 : unit == 'm' ? 1024 * 1024 : 1;
    std::optional<int> n =
        Number(scale == 1 ? text : text.substr(0, text.size() - 1), 0, 1024 * 1024 * 1024);
    if (!n) return std::nullopt;
    // Rounding up keeps a small limit from becoming 0, which would lift it: 1 gives (1 + 1023) /
    // 1024 = 1, 1500 gives 2, 500k gives exactly 500 and 2m gives 2048.
    const int64_t kb = (*n * scale + 1023) / 1024;
    // Only m can get here: 2097152m is 2^31 KiB, one more than an int holds, while 2097151m still
    // passes.
    if (kb > INT32_MAX) return std::nullopt;
    return static_cast<int>(kb);
}

// "HOST:PORT:ADDRESS" as curl's --resolve takes it.
bool IsResolveEntry(const std::string& v) {
    // Only the first two colons split the text, so an IPv6 address may follow with colons of its
    // own. For myhost:443:ADDRESS port is 6 and address is 10, and the three characters between
    // them are the port number.
    const size_t port = v.find(':');
    const size_t address = port == std::string::npos ? port : v.find(':', port + 1);
    // A missing first colon needs no test of its own, as address is then npos too. port > 0
    // demands a host, and the size test at least one character after the second colon; the address
    // itself is not looked at.
    return port > 0 && address != std::string::npos && address + 1 < v.size() &&
           Number(v.substr(port + 1, address - port - 1), 1, 65535);
}

// An empty value is refused, so the "" that TakeOption stores for --no-referer can never come from
// --referer.
bool IsReferer(const std::string& v) {
    return v == "auto" || v.starts_with("http://") || v.starts_with("https://");
}

// Each id ties a row of kOptions to its case in TakeOption. A new id needs both: without a case
// the option would be accepted and have no effect, as the switch has no default and the function
// ends with true.
enum Option {
    kOutput,
    kThreads,
    kInput,
    kPolicy,
    kRetry,
    kSplit,
    kResume,
    kNoResume,
    kFollow,
    kNoFollow,
    kStopOnError,
    kHtmlLog,
    kTextLog,
    kNoLog,
    kComment,
    kUser,
    kCaFile,
    kDecodeNames,
    kNoDecodeNames,
    kReferer,
    kNoReferer,
    kCookies,
    kCookieJar,
    kLimitRate,
    kNotify,
    kNoNotify,
    kResolve,
    kQuiet,
    kVerbose,
    kNetrc,
    kNoNetrc,
    kContentDisposition,
    kNoStartDelay,
};

// Rows with a closing text take a value, and the text says what is expected. Rows without one are
// switches, whose value TakeOption never reads. The character is the one-letter form, 0 for none.
const OptionSpec kOptions[] = {
    {kOutput, "output", 'o', "保存フォルダ"},
    {kThreads, "threads", 'j', " 1〜3 の数"},
    {kInput, "input", 'i', "ファイル名"},
    {kPolicy, "policy", 0, " ask, overwrite, skip, rename のどれか"},
    {kRetry, "retry", 0, "数"},
    {kSplit, "split", 0, " MB の数"},
    {kResume, "resume"},
    {kNoResume, "no-resume"},
    {kFollow, "follow"},
    {kNoFollow, "no-follow"},
    {kStopOnError, "stop-on-error"},
    {kHtmlLog, "html-log"},
    {kTextLog, "text-log"},
    {kNoLog, "no-log"},
    {kComment, "comment", 0, "コメント"},
    {kUser, "user", 0, "ユーザー名"},
    {kCaFile, "ca-file", 0, "ファイル名"},
    {kDecodeNames, "decode-names"},
    {kNoDecodeNames, "no-decode-names"},
    {kReferer, "referer", 0, " auto か http:// または https:// の URL "},
    {kNoReferer, "no-referer"},
    {kCookies, "cookies", 0, "ファイル名"},
    {kCookieJar, "cookie-jar", 0, "ファイル名"},
    {kLimitRate, "limit-rate", 0, " 500k や 2m のような速度"},
    {kNotify, "notify"},
    {kNoNotify, "no-notify"},
    {kResolve, "resolve", 0, " ホスト:ポート:アドレス"},
    {kQuiet, "quiet", 'q'},
    {kVerbose, "verbose", 'v'},
    {kNetrc, "netrc", 'n'},
    {kNoNetrc, "no-netrc"},
    {kContentDisposition, "content-disposition"},
    {kNoStartDelay, "no-start-delay"},
};

// Takes one option into *o; false when its value is unusable.
bool TakeOption(const GivenOption& given, GetOptions* o) {
    const std::string& v = given.value;
    // The two options of a pair write the same field, so the one taken last wins; --resolve
    // instead collects its values. On false a field may be left empty or hold the refused text,
    // which is acceptable only because RunGet then gives up at once.
    switch (given.id) {
        case kOutput:
            o->folder = v;
            break;
        case kThreads:
            // The assignment yields the optional itself, so a value that Number refuses leaves
            // threads empty and makes the result false in one step. The other numeric options work
            // the same way.
            return (o->threads = Number(v, 1, kMaxWorkers)).has_value();
        case kInput:
            o->input = v;
            break;
        case kPolicy:
            return (o->policy = PolicyNumber(v)).has_value();
        case kRetry:
            return (o->retry = Number(v, 0, 1000)).has_value();
        case kSplit:
            return (o->split = Number(v, 0, INT32_MAX)).has_value();
        case kResume:
        case kNoResume:
            o->resume = given.id == kResume;
            break;
        case kFollow:
        case kNoFollow:
            o->follow = given.id == kFollow;
            break;
        case kStopOnError:
            o->stop_on_error = true;
            break;
        case kHtmlLog:
        case kTextLog:
            o->html_log = given.id == kHtmlLog;
            break;
        case kNoLog:
            o->no_log = true;
            break;
        case kComment:
            o->comment = v;
            break;
        case kUser:
            o->user = v;
            break;
        case kCaFile:
            o->session.ca_file = v;
            break;
        case kDecodeNames:
        case kNoDecodeNames:
            o->decode = given.id == kDecodeNames;
            break;
        case kReferer:
            o->referer = v;
            return IsReferer(v);
        case kNoReferer:
            // Not nullopt: the empty text makes ApplyOptions switch the Referer off, while an
            // empty optional would keep the stored mode.
            o->referer = "";
            break;
        case kCookies:
            o->cookies = v;
            break;
        case kCookieJar:
            o->cookie_jar = v;
            break;
        case kLimitRate:
            return (o->limit_kb = RateKb(v)).has_value();
        case kNotify:
        case kNoNotify:
            o->notify = given.id == kNotify;
            break;
        case kResolve:
            o->session.resolve.push_back(v);
            return IsResolveEntry(v);
        case kQuiet:
        case kVerbose:
            o->output = given.id == kQuiet ? Output::Quiet : Output::Verbose;
            break;
        case kNetrc:
        case kNoNetrc:
            o->netrc = given.id == kNetrc;
            break;
        case kContentDisposition:
            o->content_disposition = true;
            break;
        case kNoStartDelay:
            o->no_start_delay = true;
            break;
    }
    return true;
}

// Workers' threads: one write a line, so that lines of several workers never mix.
void PrintTraceLine(const std::string& line) {
    // The newline is added after ShownText, so it is not part of what that converts, and before
    // fwrite, so it leaves in the same call as the line.
    const std::string text = engine::ShownText(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// Adds to urls without clearing it. False means only that the file could not be opened; a file
// without a URL gives true and an unchanged list, which RunGet reports as no URL given.
bool ReadUrls(const std::string& file, std::vector<std::string>* urls) {
    std::ifstream in;
    std::istream* source = &std::cin;
    if (file != "-") {
        in.open(file);
        if (!in) return false;
        source = &in;
    }
    for (std::string line; std::getline(*source, line);) {
        size_t b = line.find_first_not_of(" \t\r");
        size_t e = line.find_last_not_of(" \t\r");
        // Skips blank lines and lines whose first visible character is #; a # further on stays
        // part of the URL. \r counts as blank, so Windows line ends do no harm: in " a.zip \r" b
        // is 1 and e is 5, and the five characters a.zip are kept.
        if (b == std::string::npos || line[b] == '#') continue;
        urls->push_back(line.substr(b, e - b + 1));
    }
    return true;
}

// Both ends matter, since answers are read from standard input while prompts and progress go to
// standard error. Standard output plays no part.
bool IsTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
}

// A line typed on the terminal; without echo for passwords.
std::string ReadLine(const std::string& prompt, bool echo = true) {
    std::cerr << prompt << std::flush;
    termios old{};
    // hide also records that old was really read and can be put back. If tcgetattr fails, as it
    // does when input is not a terminal, the line is read with the settings untouched.
    const bool hide = !echo && tcgetattr(STDIN_FILENO, &old) == 0;
    if (hide) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also drops input that was typed but not yet read, so keys hit before the
        // prompt do not end up in the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // At the end of input line stays empty, just as after a bare Enter; a caller that must tell
    // the two apart tests std::cin afterwards.
    std::getline(std::cin, line);
    if (hide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // The Enter that ended the password was not echoed, so the cursor still stands on the
        // prompt's line.
        std::cerr << "\n";
    }
    return line;
}

// The run's questions on the terminal. Only used on a terminal; elsewhere the run is in
// automatic mode and asks nothing.
class TerminalPrompter : public Prompter {
public:
    // The low four bits of flags select the buttons. A box without a yes/no choice is printed and
    // counts as acknowledged, with no wait for a key. For the others only y or Y is yes; Enter,
    // other text and the end of input are no, and a box that offers cancel never gets that answer.
    int MessageBox(const std::string& text, unsigned flags) override {
        const unsigned buttons = flags & 0xF;
        if (buttons != engine::msgbox::kYesNo && buttons != engine::msgbox::kYesNoCancel) {
            std::cerr << engine::ShownMessage(text) << "\n";
            return engine::msgbox::kIdOk;
        }
        std::string answer = ReadLine(engine::ShownMessage(text) + " [y/N] ");
        return answer == "y" || answer == "Y" ? engine::msgbox::kIdYes : engine::msgbox::kIdNo;
    }
    // Answers through the return value and, for n, through q.path as well: the typed name replaces
    // the path, and kOverwriteYes then refers to that new path. An unknown answer repeats the
    // question.
    int AskOverwrite(OverwriteQuestion& q) override {
        std::cerr << "\nファイルの上書き確認: " << engine::ShownText(q.url) << "\n  -> "
                  << engine::ShownText(q.path) << "\n";
        for (;;) {
            std::string a = ReadLine(
                "上書き [y]はい / [a]すべて上書きする / [n]別の名前で保存 / [s]スキップする: ");
            if (a == "y") return kOverwriteYes;
            if (a == "a") return kOverwriteAll;
            // The test of std::cin ends the loop once input is closed; ReadLine would otherwise
            // return "" forever. It also covers input that closes at the file name question,
            // because the continue there leads back here.
            if (a == "s" || !std::cin) return kOverwriteSkip;
            if (a == "n") {
                // No name given: back to the question, never an overwrite of the declined file.
                std::string path = ReadLine("保存するファイル: ");
                if (path.empty()) continue;
                q.path = path;
                return kOverwriteYes;
            }
        }
    }
    // The end of input at either question cancels, while an empty line is taken as an empty name
    // or password. The name is echoed, the password is not.
    int AskPassword(PasswordQuestion& q) override {
        std::cerr << "\nネットワーク パスワードの入力 (リソース： " << engine::ShownText(q.resource)
                  << ")\n";
        q.user = ReadLine("ユーザー名: ");
        if (!std::cin) return engine::msgbox::kIdCancel;
        q.password = ReadLine("パスワード: ", false);
        return std::cin ? engine::msgbox::kIdOk : engine::msgbox::kIdCancel;
    }
    int Countdown(const std::string& text, int mode, int seconds) override {
        std::cerr << engine::ShownMessage(text) << "\n";
        return Prompter::Countdown(text, mode, seconds);
    }
};

// Messages when nobody can answer: printed, and every question gets its default answer.
class QuietPrompter : public Prompter {
public:
    // Yes is the answer whatever buttons the box has. The other questions are not overridden here
    // and keep Prompter's own behaviour.
    int MessageBox(const std::string& text, unsigned) override {
        std::cerr << engine::ShownMessage(text) << "\n";
        return engine::msgbox::kIdYes;
    }
};

// The list and progress of the run on standard error. Progress is drawn at most a few
// times a second however often the workers report.
class TerminalView : public HeadlessView {
public:
    // live and rows choose the output: one line redrawn in place, a line for each job result, or
    // neither. items, folder and comment belong to the base class and are filled here, with the
    // URLs in the order given.
    TerminalView(const std::vector<std::string>& urls, std::string save_folder,
                 std::string run_comment, bool stop_on_error, bool decode_names, bool live,
                 bool rows)
        : stop_on_error_(stop_on_error), decode_names_(decode_names), live_(live), rows_(rows) {
        for (const auto& url : urls) items.AddNew(1, url, "");
        folder = std::move(save_folder);
        comment = std::move(run_comment);
        // Draw dereferences width_, so it may be called only while live_ is true.
        if (live_) width_.emplace();
    }

    bool StopOnErrorChecked() const override { return stop_on_error_; }
    std::string DocumentTitle() const override { return "ラクダ便"; }
    void SetCountText(const std::string& t) override { Update(&count_, t); }
    // The last part of the URL, as the saved file will be named.
    void SetWorkerFile(int w, const std::string& url) override {
        // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is the
        // name. A URL that ends in a slash leaves an empty name at this point.
        std::string name = url.substr(url.find_last_of('/') + 1);
        // Decoding has to come before MakeSafeFileName, because an escape such as %2F can turn
        // into a character that a file name must not hold.
        if (decode_names_) name = engine::DecodeFileName(name);
        (void)engine::MakeSafeFileName(&name);
        Update(&files_[w], engine::ShownText(name));
    }
    void SetWorkerBytes(int w, const std::string& t) override { Update(&bytes_[w], t); }
    void SetWorkerPercent(int w, int p) override { Update(&percent_[w], std::to_string(p) + "%"); }
    void SetStatusText(const std::string& t) override {
        // Stored even when Draw then declines to redraw, so the next drawing shows the newest
        // text.
        status_ = t;
        if (live_) Draw(false);
    }
    // Without a terminal the output is a record: a line for each row of the jobs' log, then
    // the final lines; statuses are for the live line only.
    void ShowJobResult(int, const std::string& row) override {
        if (rows_) std::cerr << row + "\n";  // one write a line
    }
    // The result is the last line of the output, not a message box.
    bool IsMinimised() const override { return true; }

    // Ends the progress display before other output.
    void Finish() {
        // Goes back to the first column and erases to the end of the line, so that the next output
        // does not start behind leftover progress.
        if (live_ && drawn_) std::cerr << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

private:
    // Fields are drawn with the status text, which every progress message that carries
    // byte counts also carries, so one line never mixes the old and the new state.
    void Update(std::string* field, const std::string& text) { *field = text; }
    void Draw(bool force) {
        auto now = std::chrono::steady_clock::now();
        // An early redraw is dropped, not queued: after a drawing at 0 ms, a status at 150 ms only
        // updates the fields and one at 200 ms is drawn. The steady clock keeps this right when
        // the system time is changed.
        if (!force && drawn_ && now - last_draw_ < std::chrono::milliseconds(200)) return;
        last_draw_ = now;
        drawn_ = true;
        std::vector<WorkerProgress> workers;
        for (int w = 0; w < kMaxWorkers; ++w)
            workers.push_back({files_[w], bytes_[w], percent_[w]});
        const std::string line = FitLiveLine(count_, workers, status_, width_->columns());
        // Erasing first matters when the new line is shorter than the last one, whose tail would
        // otherwise stay visible.
        std::cerr << "\r\x1b[K" + line << std::flush;
    }

    bool stop_on_error_;
    bool decode_names_;
    bool live_;
    bool rows_;
    std::optional<TerminalWidth> width_;  // with the live line
    std::string count_, status_, files_[kMaxWorkers], bytes_[kMaxWorkers], percent_[kMaxWorkers];
    std::chrono::steady_clock::time_point last_draw_{};
    // False before the first drawing and after Finish: there is then no line to erase, and the
    // next Draw does not wait for the 200 ms to pass.
    bool drawn_ = false;
};

// rakuda-cli has no dial-up networking, no reserve sets and no window to close; the end of
// a run is told by the result line rather than a sound, and to a user at a terminal of a
// desktop also by a notification. Asked for by --notify, the notification comes without a
// terminal too: a browser's hook or a hot key starts the program without one.
class CliSteps : public RunSteps {
public:
    // asked is true only for --notify on this command line. A stored Notify setting does not count
    // as asking and still needs a terminal and a display.
    CliSteps(bool terminal, bool asked) : terminal_(terminal), asked_(asked) {}
    void PlaySound(bool, bool) override {}
    void NotifyRunEnd(const std::string& text, bool error) override {
        // A notification that cannot be sent is ignored and does not change the exit code.
        if (asked_ || (terminal_ && platform::HasDisplay()))
            (void)platform::SendDesktopNotification(strings::Load(strings::kAppTitle), text, error);
    }
    // With nothing to dial, the connection is reported as up, and the requests below are answered
    // with failure (false or -1) or do nothing.
    bool IsConnected() override { return true; }
    bool DialConnection(platform::Error*) override { return false; }
    bool HangUpConnections(platform::Error*) override { return false; }
    int DeleteReserveSet(const std::string&) override { return -1; }
    int WriteBackCheckMarks(const std::string&) override { return -1; }
    void LoadReserveSetIntoView(const std::string&, bool) override {}
    void NotifyReserveDialog(bool, int) override {}
    void RequestClose() override {}

private:
    bool terminal_;
    bool asked_;
};

// Called after the stored settings are loaded, so an option that was given beats them. The user
// name, cookie jar, stop_on_error and the text of the comment have no field here; RunGet hands
// them on itself.
void ApplyOptions(const GetOptions& o, AppSettings* s) {
    if (o.folder) s->SaveDirectory = *o.folder;
    if (o.threads) s->DLThreadNum = *o.threads;
    if (o.policy) s->ForceOverWrite = *o.policy;
    if (o.retry) s->RetryCount = *o.retry;
    if (o.resume) s->UseResume = *o.resume;
    // The setting has the opposite sense of the option: --follow stores 0 and --no-follow stores
    // 1.
    if (o.follow) s->DisableRedirection = *o.follow ? 0 : 1;
    if (o.html_log) s->CreateHtmlLog = *o.html_log;
    if (o.no_log) s->AutoLogSave = 0;
    // Only switches the comment on; its text reaches the run through the view.
    if (o.comment) s->CommentInLog = 1;
    if (o.decode) s->DecodeFileName = *o.decode;
    if (o.referer) {
        s->RefererMode = o.referer->empty()     ? engine::kRefererNone
                         : *o.referer == "auto" ? engine::kRefererFolder
                                                : engine::kRefererFixed;
        if (s->RefererMode == engine::kRefererFixed) s->RefererURL = *o.referer;
    }
    if (o.cookies) s->CookieFile = *o.cookies;
    if (o.limit_kb) s->MaxSpeedKB = *o.limit_kb;
    if (o.notify) s->Notify = *o.notify;
    if (o.netrc) s->UseNetrc = *o.netrc;
    if (o.split) s->SplitSizeMB = *o.split;
    if (o.content_disposition) s->UseContentDisposition = 1;
    if (o.no_start_delay) s->StartDelay = 0;
}

// The command line and the URL list are checked before the store is opened, so a mistake there
// ends the command without touching settings or network. Then session, view and controller are
// built, and this thread handles the run's messages until it ends.
int RunGet(const std::vector<std::string>& args) {
    const CommandLine line(args, kOptions, kHelp);
    if (line.done()) return line.exit_code();
    GetOptions o;
    for (const GivenOption& given : line.options()) {
        if (!TakeOption(given, &o)) return line.BadValue(given);
    }
    o.urls = line.operands();
    // Tested before ReadUrls, which adds to the same list; afterwards the two sources could not be
    // told apart.
    if (o.input && !o.urls.empty()) {
        PrintError("URL と -i は同時に指定できません");
        return kExitUsage;
    }
    if (o.input && !ReadUrls(*o.input, &o.urls)) {
        PrintError("URL のファイルが読めません: " + *o.input);
        return kExitFailure;
    }
    // Also reached with -i when the file held only blank lines and comments.
    if (o.urls.empty()) {
        PrintError("URL が指定されていません (rakuda-cli get --help を参照)");
        return kExitUsage;
    }

    AppSettings settings;
    auto store = OpenStoreWithSettings(&settings);
    if (!store) return kExitFailure;
    // Has to stay ahead of the session, the view and the worker entry, which are all made from
    // settings.
    ApplyOptions(o, &settings);

    const bool terminal = IsTerminal();
    TerminalPrompter terminal_prompter;
    QuietPrompter quiet_prompter;
    // The cast gives both branches one type, as neither prompter derives from the other. Both
    // objects live to the end of the function, so the reference stays valid for the session and
    // the controller.
    Prompter& prompter = terminal ? static_cast<Prompter&>(terminal_prompter) : quiet_prompter;

    // Set before OpenInternetSession, which receives o.session with this function in it.
    if (o.output == Output::Verbose) o.session.trace = PrintTraceLine;
    std::unique_ptr<engine::inet::Session> session;
    bool resume_capable = false;
    if (!engine::inet::OpenInternetSession(settings, prompter, &session, &resume_capable,
                                           o.session)) {
        return kExitFailure;
    }

    // The command's run and its workers' channel.
    auto run = std::make_shared<CDownloadRun>();
    auto queue = std::make_shared<MessageQueue>();
    if (o.user) {
        const char* env = std::getenv("RAKUDA_PASSWORD");
        // The variable goes first, even when it is set to an empty text. The terminal is asked
        // only when it is unset, and without a terminal the password is empty. The question comes
        // before the live line exists, so the two cannot mix.
        std::string password = env ? env : terminal ? ReadLine("パスワード: ", false) : "";
        run->SetCredentials(*o.user, password);
    }

    AppRunState app;
    app.AutoRunMode = !terminal;  // nobody to ask: questions get automatic-mode answers
    // Normal on a terminal gets the live line; Verbose anywhere and Normal elsewhere get rows;
    // Quiet gets neither. Verbose has no live line even on a terminal, where the workers' trace
    // lines would run into it.
    const bool live = terminal && o.output == Output::Normal;
    TerminalView view(o.urls, settings.SaveDirectory, o.comment.value_or(""), o.stop_on_error,
                      settings.DecodeFileName != 0, live, !live && o.output != Output::Quiet);
    CliSteps steps(terminal, o.notify.value_or(0) == 1);
    // Declared after the session, view, prompters, steps and app, so it is destroyed before them.
    // Keep that order: the session is passed on as a bare pointer and stays owned by this
    // function.
    DownloadController controller(view, prompter, steps, app, queue,
                                  WorkerEntryFor(settings, resume_capable), run);
    controller.SetSettings(settings);
    controller.SetSession(session.get());
    controller.SetCookieJarPath(o.cookie_jar.value_or(""));

    // In place before Go, so that a signal arriving while the run starts is seen by the loop
    // below.
    RunSignals signals;
    controller.Go();
    PollingScope polling(*queue);
    while (app.Downloading) {
        // exchange takes the request and clears it, so it leads to one Stop. The loop then goes on
        // handling messages until Downloading turns false, which gives the run time to wind up and
        // write its log. The live line is erased first, so that later output starts on an empty
        // line.
        if (signals.stop().exchange(false)) {
            view.Finish();
            controller.Stop();
            continue;
        }
        // The limit of 100 ms brings control back to the test of stop() when no message arrives,
        // so Ctrl+C is noticed even while the workers are silent.
        queue->DispatchOne(controller.Handler(), std::chrono::milliseconds(100));
    }
    view.Finish();
    if (!controller.last_log_path().empty() && o.output != Output::Quiet)
        std::cerr << "ログ: " << controller.last_log_path() << "\n";
    if (controller.completed()) std::cerr << controller.last_result_text() << "\n";
    // Success is the result "すべて正常終了"; a skipped file is not a failure of the run.
    const bool ok = controller.completed() && controller.last_result() == 0;
    // The plain code goes through signals, so that an interrupted run can end with 130, 143 or 129
    // as the help says.
    return signals.ExitCode(ok ? kExitOk : kExitFailure);
}

const CliCommand kGet("get", "URL をダウンロードエンジンで保存フォルダにダウンロード", RunGet);

}  // namespace

}  // namespace cli
