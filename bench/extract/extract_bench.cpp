// Throughput of list building on a generated Japanese corpus (fixed seed): the encoding
// converter, in process and as `rakuda-cli convert`, beside glibc's iconv (in process and
// the iconv command) and `nkf -s` on the same EUC-JP, ISO-2022-JP and Shift_JIS bytes, the
// link parser on the whole corpus as one page, read as Shift_JIS and as UTF-8, at each
// analysis level, and `rakuda-cli extract --level 1` as a whole process on pages of each
// encoding: 50 MiB of the corpus (a link about every 250 bytes) and a dense gallery page (a
// link about every 100 bytes, nearly all of them wanted) of 50 MiB and of --dense-mb MiB.
//
//   rakuda-bench-extract [--mb N (64)] [--reps N (5)] [--only converter|parser|process]
//                        [--dense-mb N (200)]
//                        [--keep-pages DIR (the whole-process pages, for a profiler)]
//   (make bench-extract)
//
// Goals: the converter at least as fast as iconv on every input, in process and as a whole
// process, which peaks under 16 MiB; the parser at least 300 MB/s; the whole process at
// least 200 MB/s with a peak memory under twice the page's size, on every page. Exits 1
// when the converter's output differs from iconv's (the corpus has CR LF line ends and no
// half-width katakana, so the two must agree byte for byte).
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "extract/html_down_info.h"
#include "extract/nkf.h"

using engine::Prompter;
using extract::CHtmlDownInfo;
using extract::CNkfConverter;
using extract::kModeOneLevel;
using extract::kModeTwoLevels;

namespace {

// Builds one large Japanese page in UTF-8, re-encodes it with iconv, and times the converter, the
// link parser and the command-line program on it, printing a table row with a verdict for each
// case. main starts the Launcher first, makes the corpus, then runs the Bench functions that
// --only leaves in. BestSeconds times the in-process work and the converter's commands, while
// whole extract runs are timed in RunCli, at the far end of the Launcher's pipes. A missed goal
// changes only the printed verdict; a difference in the converter's output changes the exit
// status.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kParserGoal = 300.0;
constexpr double kProcessGoal = 200.0;
// The corpus has to be longer than this for the pages to reach full size: the default --mb 64
// gives about 89.6 MiB of UTF-8 and at least two thirds of that, some 59.7 MiB, as Shift_JIS.
constexpr size_t kProcessPageMib = 50;
constexpr size_t kCliPeakGoal = size_t{16} << 20;

// Words of everyday pages; all of them are in JIS X 0208 and map the same way in every
// Shift_JIS table.
constexpr std::string_view kNouns[] = {"日本",         "東京",     "写真",         "画像",
                                       "音楽",         "ファイル", "ダウンロード", "ページ",
                                       "ホームページ", "リンク",   "掲示板",       "日記",
                                       "旅行",         "天気",     "会社",         "学校",
                                       "先生",         "友達",     "電車",         "駅",
                                       "時間",         "今日",     "明日",         "去年",
                                       "季節",         "桜",       "花火",         "祭り",
                                       "料理",         "ラーメン", "温泉",         "山",
                                       "海",           "川",       "猫",           "犬",
                                       "鳥",           "映画",     "小説",         "漫画",
                                       "ゲーム",       "パソコン", "ソフト",       "インターネット",
                                       "メール",       "更新",     "情報",         "案内",
                                       "地図",         "番組",     "新聞",         "雑誌",
                                       "記事",         "感想",     "質問",         "回答",
                                       "説明",         "資料",     "講座",         "壁紙",
                                       "素材",         "作品",     "展示"};
constexpr std::string_view kParticles[] = {"は", "が", "を",   "に",   "で",   "と",
                                           "の", "も", "から", "まで", "より", "へ"};
constexpr std::string_view kEndings[] = {
    "です。",       "でした。",     "します。",         "しました。",
    "あります。",   "ありません。", "見てください。",   "お待ちください。",
    "思います。",   "楽しみです。", "できます。",       "行きました。",
    "書きました。", "載せました。", "更新しました。",   "よろしくお願いします。",
    "ですね。",     "でしょうか？", "かもしれません。", "だそうです。"};
// Mixed into the sentences so that the text keeps switching between one-byte and two-byte
// characters; in ISO-2022-JP each switch costs an escape sequence.
constexpr std::string_view kAsciiWords[] = {"2026", "Windows", "HTML", "CGI", "PDF",  "ZIP",
                                            "MP3",  "CD-ROM",  "Web",  "OK",  "No.1", "Ver.2"};
constexpr std::string_view kLinkFiles[] = {".html", ".htm", ".jpg", ".gif", ".zip",
                                           ".lzh",  ".png", ".cgi", ".mp3", "/"};

class PageMaker {
public:
    explicit PageMaker(std::uint64_t seed) : rng_(seed) {}

    // An HTML page in UTF-8 of at least `size` bytes, CR LF line ends: sections of text
    // with a link now and then, or (dense) picture galleries.
    std::string Make(size_t size, bool dense = false) {
        std::string page =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html><head>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html\">\r\n<title>";
        Phrase(page);
        page +=
            "</title>\r\n<script type=\"text/javascript\"><!--\r\nfunction go(u) { if (u == 3) "
            "location.href = \"top.html\"; }\r\n// --></script>\r\n<style>p { margin: 0; }"
            "</style>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\" background=\"img/bg.gif\">\r\n";
        while (page.size() < size) dense ? Gallery(page) : Section(page);
        page += "</body></html>\r\n";
        return page;
    }

private:
    // Uniform in 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t.
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    template <size_t N>
    std::string_view Pick(const std::string_view (&words)[N]) {
        return words[Below(N)];
    }

    // One to three nouns joined by particles, with none after the last: n = 2 may give 写真の画像.
    void Phrase(std::string& out) {
        for (size_t n = 1 + Below(3); n > 0; --n) {
            out += Pick(kNouns);
            if (n > 1) out += Pick(kParticles);
        }
    }

    // Two to six pairs of noun and particle; about one pair in eight gets an ASCII word before it
    // and one in five a comma after it.
    void Sentence(std::string& out) {
        for (size_t n = 2 + Below(5); n > 0; --n) {
            if (Below(8) == 0) {
                out += Pick(kAsciiWords);
                out += ' ';
            }
            out += Pick(kNouns);
            out += Pick(kParticles);
            if (Below(5) == 0) out += "、";
        }
        out += Pick(kEndings);
    }

    // Gives plain, relative, root-based and absolute addresses, such as ../files/page4711.zip, one
    // in ten with a query like ?id=12. The page number lies in 0 to 99999, so a large page can
    // repeat an address.
    void Url(std::string& out) {
        static constexpr std::string_view kFolders[] = {
            "", "img/", "diary/2026/", "../files/", "/archive/", "http://www.example.jp/"};
        out += Pick(kFolders);
        out += "page";
        out += std::to_string(Below(100000));
        out += Pick(kLinkFiles);
        if (Below(10) == 0) out += "?id=" + std::to_string(Below(1000));
    }

    // About one link in three is an image with an alt text; the others are anchors, with the tag
    // in lower or upper case.
    void Link(std::string& out) {
        if (Below(3) == 0) {
            out += "<img src=\"";
            Url(out);
            out += "\" alt=\"";
            Phrase(out);
            out += "\" width=\"120\" height=\"90\" border=\"0\">";
            return;
        }
        out += Below(2) == 0 ? "<a href=\"" : "<A HREF=";
        Url(out);
        out += Below(2) == 0 ? "\" target=\"_blank\">" : ">";
        Phrase(out);
        out += "</a>";
    }

    void Paragraph(std::string& out) {
        out += "<p>";
        for (size_t n = 2 + Below(5); n > 0; --n) {
            Sentence(out);
            if (Below(3) == 0) Link(out);
            if (Below(4) == 0) out += "<br>\r\n";
        }
        out += "</p>\r\n";
    }

    void Section(std::string& out) {
        out += "<h2>";
        Phrase(out);
        out += "</h2>\r\n";
        for (size_t n = 1 + Below(4); n > 0; --n) Paragraph(out);
        // Draws 0, 1 and 2 add a comment, a table or a list; 3, 4 and 5 add nothing, so about half
        // of the sections hold paragraphs only.
        switch (Below(6)) {
            case 0:
                out += "<!-- ";
                Phrase(out);
                out += " -->\r\n";
                break;
            case 1:
                out += "<table border=\"1\"><tr><td>";
                Phrase(out);
                out += "</td><td>";
                Link(out);
                out += "</td></tr></table>\r\n";
                break;
            case 2:
                out += "<ul>\r\n";
                for (size_t n = 1 + Below(5); n > 0; --n) {
                    out += "<li>";
                    Link(out);
                    out += "</li>\r\n";
                }
                out += "</ul>\r\n";
                break;
            default:
                break;
        }
    }

    // A thumbnail that links to its photo, with a caption. Photos are numbered in turn; now
    // and then one comes again, or with its extension in capitals.
    void Picture(std::string& out) {
        static constexpr std::string_view kFolders[] = {"photo/", "../photo/", "/gallery/photo/",
                                                        "http://img.example.jp/photo/"};
        const size_t number = Below(16) == 0 && photos_ > 0 ? Below(photos_) : photos_++;
        const std::string name = "p" + std::to_string(1000000 + number);
        const std::string_view extension = Below(32) == 0 ? ".JPG" : ".jpg";
        out += "<td><a href=\"";
        out += Pick(kFolders);
        out += name;
        out += extension;
        out += "\"><img src=\"thumb/";
        out += name;
        out += extension;
        out += "\" alt=\"";
        Phrase(out);
        out += "\" width=\"120\" height=\"90\"></a><br>";
        Phrase(out);
        if (Below(2) == 0) Sentence(out);
        out += "</td>";
    }

    void Gallery(std::string& out) {
        out += "<h2>";
        Phrase(out);
        out += "</h2>\r\n<p>";
        Sentence(out);
        out += "</p>\r\n<table class=\"gallery\">\r\n";
        for (size_t row = 1 + Below(5); row > 0; --row) {
            out += "<tr>";
            for (size_t n = 4; n > 0; --n) Picture(out);
            out += "</tr>\r\n";
        }
        out += "</table>\r\n<p>";
        Link(out);
        out += " ";
        Sentence(out);
        out += "</p>\r\n";
    }

    std::mt19937_64 rng_;
    size_t photos_ = 0;
};

// glibc's iconv over the whole buffer; empty on failure.
std::string Iconv(std::string_view in, const char* from, const char* to) {
    // iconv_open takes the target encoding first, the reverse of this function's order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Twice the input plus 16 bytes leaves room for the escape sequences this corpus needs in
    // ISO-2022-JP. If the buffer ran out, iconv would return -1 and the result would be empty.
    std::string out(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // Only -1 is a failure; a positive result counts characters converted irreversibly, and those
    // are accepted.
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    // The second call, without input, writes what brings the output back to its initial state.
    // Without it, ISO-2022-JP text ending in Japanese would lack its closing escape sequence.
    const bool flushed = rc != static_cast<size_t>(-1) &&
                         iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!flushed) return {};
    // dst_left is the part of the buffer not written: 116 bytes with 40 left become a result of
    // 76.
    out.resize(out.size() - dst_left);
    return out;
}

double Mib(size_t bytes) {
    return static_cast<double>(bytes) / kMiB;
}

// seconds must be above 0. BestSeconds and ProcessRun use 0 for a failure, so callers rule it out
// first or time work that always reports success. 50 MiB in 0.25 s gives 200.
double Rate(size_t bytes, double seconds) {
    return Mib(bytes) / seconds;
}

// The name goes to the shell unquoted, so it must be a plain command name; the exit status of the
// shell's command -v is the answer.
bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// std::system waits for the command, so a time measured around this includes starting a shell.
// Only standard output is discarded; messages on standard error still appear.
bool RunCommand(const std::string& command) {
    return std::system((command + " > /dev/null").c_str()) == 0;
}

// The best time of each piece of work (0 when it failed). Every round runs each piece once,
// in turn, so that a busy machine slows them alike.
std::vector<double> BestSeconds(const std::vector<std::function<bool()>>& works, int rounds) {
    // 1e30 lies above any real time, so the first round replaces it. With no rounds it would be
    // returned as it is, which main prevents by raising --reps to at least 1.
    std::vector<double> best(works.size(), 1e30);
    std::vector<bool> ok(works.size(), true);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < works.size(); ++i) {
            // A piece that has failed once is not run again, and the loop at the end discards its
            // earlier times.
            if (!ok[i]) continue;
            const auto start = std::chrono::steady_clock::now();
            ok[i] = works[i]();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best[i] = std::min(best[i], took.count());
        }
    }
    for (size_t i = 0; i < works.size(); ++i) {
        if (!ok[i]) best[i] = 0;
    }
    return best;
}

// Load and Convert of one converter; the input already ends with the NUL that the fetch
// worker appends.
std::string_view ConvertWithRakuda(CNkfConverter& converter, const std::string& input) {
    converter.Init();
    converter.Load(input.data(), input.size());
    converter.Convert();
    // The view points into the converter's own output, so the converter must outlive it and must
    // not be used again while it is being read.
    std::string_view out = converter.Output().Written();
    // The input's NUL goes through the conversion with the text. It is dropped here so that the
    // result can be compared with iconv's, whose input had none.
    if (!out.empty() && out.back() == '\0') out.remove_suffix(1);
    return out;
}

// One run of rakuda-cli with a home of its own (the stored settings' defaults) and its
// output thrown away.
struct ProcessRun {
    // The struct crosses the Launcher's pipe as raw bytes, so its members must stay plain values
    // without pointers.
    double seconds = 0;  // 0: it failed
    size_t peak_bytes = 0;
};

ProcessRun RunCli(const std::vector<std::string>& args, const std::string& home) {
    // Taken before fork, so the time covers the fork, the exec, the run and its exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || setenv("HOME", home.c_str(), 1) != 0) {
            // Status 127, here or after a failed execv, reaches the parent as a failed run. _exit
            // is used because exit would also flush stdio buffers copied from the parent.
            _exit(127);
        }
        std::vector<char*> argv{const_cast<char*>("rakuda-cli")};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(RAKUDA_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 also returns the resource usage of this one child. A failed fork, an end by a signal
    // or a status other than 0 gives the zeroed ProcessRun.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Linux reports ru_maxrss in KiB: 12288 becomes 12582912 bytes, or 12 MiB.
    return {took.count(), static_cast<size_t>(usage.ru_maxrss) * 1024};
}

// Starts rakuda-cli for the benchmark from a process forked while this one is still small:
// a child's peak memory counts all that its parent held when it forked.
class Launcher {
public:
    Launcher() {
        // ask carries requests to the server process and answer carries results back. If a pipe or
        // the fork fails, pid_ stays -1 and each Run returns a failed run.
        int ask[2], answer[2];
        if (pipe(ask) != 0 || pipe(answer) != 0) return;
        const pid_t child = fork();
        if (child == 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            // The ends this side does not use are closed by now. If the child kept its copy of
            // ask's write end, it would wait for requests forever instead of seeing the end of the
            // pipe.
            Serve(ask[0], answer[1]);
        }
        ::close(ask[0]);
        ::close(answer[1]);
        if (child < 0) {
            ::close(ask[1]);
            ::close(answer[0]);
            return;
        }
        pid_ = child;
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~Launcher() {
        if (pid_ <= 0) return;
        ::close(ask_);
        ::close(answer_);
        // Closing ask_ is what ends the server's loop, so waiting before the close would never
        // return.
        waitpid(pid_, nullptr, 0);
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // The home, then each argument, on lines of their own and closed by an empty line.
    ProcessRun Run(const std::vector<std::string>& args, const std::string& home) const {
        // The arguments convert and a.txt with the home /tmp/h become the lines /tmp/h, convert,
        // a.txt and an empty one. An empty argument would end the list early and one with a line
        // break would be split, so neither may be passed.
        std::string line = home + '\n';
        for (const std::string& arg : args) line += arg + '\n';
        line += '\n';
        ProcessRun run;
        // Only one request is under way at a time: the read blocks until the run is over. A short
        // write or read counts as a failed run.
        if (pid_ <= 0 ||
            write(ask_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            read(answer_, &run, sizeof run) != static_cast<ssize_t>(sizeof run)) {
            return {};
        }
        return run;
    }

private:
    [[noreturn]] static void Serve(int ask, int answer) {
        FILE* in = fdopen(ask, "r");
        // A path or argument may have at most 4094 bytes beside its line break; fgets would return
        // a longer one in pieces, each taken for a line of its own.
        char line[4096];
        while (in && std::fgets(line, sizeof line, in)) {
            const std::string home(line, std::strcspn(line, "\n"));
            std::vector<std::string> args;
            while (std::fgets(line, sizeof line, in) && line[0] != '\n') {
                args.emplace_back(line, std::strcspn(line, "\n"));
            }
            const ProcessRun run = RunCli(args, home);
            if (write(answer, &run, sizeof run) != static_cast<ssize_t>(sizeof run)) break;
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int ask_ = -1, answer_ = -1;
};

struct Encoding {
    const char* label;
    const char* iconv_name;
};

constexpr Encoding kEncodings[] = {
    {"EUC-JP", "EUC-JP"}, {"ISO-2022-JP", "ISO-2022-JP"}, {"Shift_JIS", "SHIFT_JIS"}};

bool BenchConverter(const Launcher& launcher, const std::string& utf8,
                    const std::filesystem::path& folder, int reps) {
    // Made straight from UTF-8, this is the common yardstick for the three inputs, each of which
    // reaches Shift_JIS by way of its own encoding.
    const std::string reference = Iconv(utf8, "UTF-8", "SHIFT_JIS");
    if (reference.empty()) {
        std::fprintf(stderr, "iconv cannot write the corpus as Shift_JIS\n");
        return false;
    }
    const bool have_iconv = HaveCommand("iconv"), have_nkf = HaveCommand("nkf");
    std::printf("converter to Shift_JIS, MB/s (MiB of input per second, best of %d)\n", reps);
    std::printf("%-12s %8s %10s %10s %10s %10s %10s %10s  %s\n", "input", "MiB", "rakuda",
                "iconv(3)", "cli", "iconv", "nkf -s", "cli peak", "goal");
    const std::string home = (folder / "home").string();
    std::filesystem::create_directories(home);
    bool same = true;
    for (const Encoding& enc : kEncodings) {
        const std::string bytes = Iconv(utf8, "UTF-8", enc.iconv_name);
        const std::string file = (folder / (std::string(enc.label) + ".txt")).string();
        std::ofstream(file, std::ios::binary) << bytes;
        // The added NUL counts in input.size(). bytes stays without it for iconv, the file and the
        // rates.
        const std::string input = bytes + '\0';
        CNkfConverter converter;
        std::string_view ours;
        std::string theirs;
        size_t peak = 0;
        const std::string iconv_command =
            std::string("iconv -f ") + enc.iconv_name + " -t SHIFT_JIS " + file;
        // The order of the five pieces is the order of the table's columns, and rates relies on
        // it. The cli time is taken here around launcher.Run, so it includes the pipe exchange;
        // run.seconds only tells whether the run failed. A missing iconv or nkf returns false and
        // ends as 0.
        const std::vector<double> seconds =
            BestSeconds({[&] {
                             ours = ConvertWithRakuda(converter, input);
                             return true;
                         },
                         [&] {
                             theirs = Iconv(bytes, enc.iconv_name, "SHIFT_JIS");
                             return !theirs.empty();
                         },
                         [&] {
                             const ProcessRun run = launcher.Run({"convert", file}, home);
                             peak = std::max(peak, run.peak_bytes);
                             return run.seconds > 0;
                         },
                         [&] { return have_iconv && RunCommand(iconv_command); },
                         [&] { return have_nkf && RunCommand("nkf -s " + file); }},
                        reps);
        double rates[5];
        for (int i = 0; i < 5; ++i) rates[i] = seconds[i] > 0 ? Rate(bytes.size(), seconds[i]) : 0;
        // Like is held against like: the converter against iconv(3), the cli against the iconv
        // command. nkf is shown but not judged. Without the iconv command rates[3] is 0, so that
        // comparison holds at any cli rate.
        const bool met = rates[0] >= rates[1] && rates[2] >= rates[3] && peak < kCliPeakGoal;
        std::printf("%-12s %8.1f %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f  %s\n", enc.label,
                    Mib(bytes.size()), rates[0], rates[1], rates[2], rates[3], rates[4], Mib(peak),
                    met ? "met" : "MISSED");
        // Compares what the last round left. theirs is tested too, so an input that iconv could
        // not write or read back also counts as a difference.
        if (ours != reference || theirs != reference) {
            std::printf("  output differs from iconv's (%zu bytes against %zu)\n", ours.size(),
                        reference.size());
            same = false;
        }
        std::filesystem::remove(file);
    }
    if (!have_iconv || !have_nkf) std::printf("(0: command not installed)\n");
    return same;
}

// Answers OK at once, so a message raised during the analysis neither waits for a person nor adds
// to the output.
class SilentPrompter : public Prompter {
public:
    int MessageBox(const std::string&, unsigned) override { return engine::msgbox::kIdOk; }
};

// Times AnalyzeHtml alone: each round analyses a job of its own that was set up before.
void BenchParser(const std::string& page, bool utf8, int reps) {
    // Indexed by the level number itself, so the loop's first level, kLevelStrict, must fall on
    // "strict", and a new level needs a name here.
    static constexpr const char* kLevels[] = {"", "strict", "normal", "loose"};
    for (int level = extract::kLevelStrict; level <= extract::kLevelLoose; ++level) {
        for (int mode : {kModeOneLevel, kModeTwoLevels}) {
            std::vector<std::unique_ptr<CHtmlDownInfo>> jobs;
            // One job for each round, since round++ takes the next one every time: no round meets
            // results left by an earlier one, and there must be no fewer jobs than rounds. All of
            // them are alive at once, so memory grows with reps.
            for (int i = 0; i < reps; ++i) {
                auto job = std::make_unique<CHtmlDownInfo>();
                job->page_url = "http://www.example.jp/dir/index.html";
                job->analysis_level = level;
                job->mode = mode;
                job->img_option = 1;
                job->type_flags = {1, 1, 1, 1, 1};
                job->type_extensions = {".jpg;.jpeg", ".zip", ".htm;.html", ".gif", ".lzh"};
                job->SetDocument(page, utf8);
                jobs.push_back(std::move(job));
            }
            size_t round = 0;
            int result = 0;
            SilentPrompter prompter;
            const double seconds = BestSeconds({[&] {
                                                   result = jobs[round++]->AnalyzeHtml(prompter);
                                                   return true;
                                               }},
                                               reps)[0];
            const double rate = Rate(page.size(), seconds);
            // The counts come from the first job; the others were set up with the same page and
            // options.
            std::printf("%-10s %-7s %-10s %8.1f %10.1f %9zu %9zu %3d  %s\n",
                        utf8 ? "UTF-8" : "Shift_JIS", kLevels[level],
                        mode == kModeOneLevel ? "one" : "two", Mib(page.size()), rate,
                        jobs[0]->found_files.size(), jobs[0]->pages_to_follow.size(), result,
                        rate >= kParserGoal ? "met" : "MISSED");
        }
    }
}

// The page up to the first section that begins at or after `size` bytes, then closed.
std::string PageOfSize(const std::string& page, size_t size) {
    // None of the bytes <, 2 and > can be the second byte of a Shift_JIS character, so a match is
    // a real tag in both encodings and the cut splits no character. On a corpus too short for
    // size, find returns npos and the whole page is taken.
    return page.substr(0, page.find("<h2>", size)) + "</body></html>\r\n";
}

// Links (values of "href=" and "src=") per byte of the page.
double BytesPerLink(const std::string& page) {
    size_t links = 0;
    for (std::string_view name : {"href=", "HREF=", "src="}) {
        for (size_t at = page.find(name); at != std::string::npos; at = page.find(name, at + 1)) {
            ++links;
        }
    }
    return links == 0 ? 0 : static_cast<double>(page.size()) / static_cast<double>(links);
}

// The pages of one density in both encodings.
struct ProcessCorpus {
    const char* density;
    const std::string* utf8;
    const std::string* sjis;
    std::vector<size_t> page_mib;
};

void BenchProcess(const Launcher& launcher, const std::vector<ProcessCorpus>& corpora,
                  const std::filesystem::path& folder, int reps, const std::string& keep) {
    std::printf(
        "\nrakuda-cli extract --level 1, whole process (best time, highest peak of %d);"
        " goal %.0f MB/s, peak under twice the page\n",
        reps, kProcessGoal);
    std::printf("%-10s %-7s %8s %7s %8s %10s %10s  %s\n", "page", "density", "MiB", "B/link", "s",
                "MB/s", "peak MiB", "goal");
    const std::string home = (folder / "home").string();
    std::filesystem::create_directories(home);
    for (const ProcessCorpus& corpus : corpora) {
        for (size_t mib : corpus.page_mib) {
            for (const auto& [label, text] :
                 {std::pair{"UTF-8", corpus.utf8}, std::pair{"Shift_JIS", corpus.sjis}}) {
                const std::string page = PageOfSize(*text, mib << 20);
                const std::string file = (folder / "page.html").string();
                std::ofstream(file, std::ios::binary) << page;
                double best = 1e30;
                size_t peak = 0;
                for (int round = 0; round < reps; ++round) {
                    const ProcessRun run = launcher.Run({"extract", "--level", "1", file}, home);
                    if (run.seconds == 0) {
                        std::printf("%-10s %-7s rakuda-cli extract failed\n", label,
                                    corpus.density);
                        best = 0;
                        break;
                    }
                    best = std::min(best, run.seconds);
                    peak = std::max(peak, run.peak_bytes);
                }
                if (!keep.empty()) {
                    const std::string name = std::string(label) + "-" + corpus.density + "-" +
                                             std::to_string(mib) + ".html";
                    std::filesystem::copy_file(file, std::filesystem::path(keep) / name,
                                               std::filesystem::copy_options::overwrite_existing);
                }
                std::filesystem::remove(file);
                if (best == 0) continue;
                const double rate = Rate(page.size(), best);
                const bool met = rate >= kProcessGoal && peak < 2 * page.size();
                std::printf("%-10s %-7s %8.1f %7.0f %8.3f %10.1f %10.1f  %s\n", label,
                            corpus.density, Mib(page.size()), BytesPerLink(page), best, rate,
                            Mib(peak), met ? "met" : "MISSED");
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t mib = 64;
    int reps = 5;
    size_t dense_mib = 200;
    std::string only, keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--mb") mib = std::stoul(argv[i + 1]);
        if (arg == "--reps") reps = std::max(1, std::stoi(argv[i + 1]));
        if (arg == "--only") only = argv[i + 1];
        if (arg == "--keep-pages") keep = argv[i + 1];
        if (arg == "--dense-mb") dense_mib = std::stoul(argv[i + 1]);
    }
    const Launcher launcher;
    // Japanese takes three bytes in UTF-8 and two in the legacy encodings: the UTF-8 page is
    // made large enough for a Shift_JIS corpus of `mib` MiB.
    const std::string utf8 =
        PageMaker(20261221).Make(static_cast<size_t>(static_cast<double>(mib) * kMiB * 1.4));
    char folder_template[] = "/tmp/rakuda-bench-extract-XXXXXX";
    const char* folder = mkdtemp(folder_template);
    if (!folder) {
        std::perror("mkdtemp");
        return 2;
    }
    const bool same =
        only == "parser" || only == "process" || BenchConverter(launcher, utf8, folder, reps);
    if (only != "converter") {
        const std::string sjis = Iconv(utf8, "UTF-8", "SHIFT_JIS");
        if (only != "process") {
            std::printf(
                "\nlink parser (AnalyzeHtml, image tags on), MB/s (best of %d); goal %.0f\n", reps,
                kParserGoal);
            std::printf("%-10s %-7s %-10s %8s %10s %9s %9s %3s  %s\n", "text", "level", "levels",
                        "MiB", "MB/s", "files", "pages", "res", "goal");
            BenchParser(sjis, false, reps);
            BenchParser(utf8, true, reps);
        }
        if (only != "parser") {
            // Mostly ASCII: a little more than the largest page in UTF-8 covers it in
            // Shift_JIS too.
            const size_t largest = std::max(kProcessPageMib, dense_mib);
            const std::string dense_utf8 = PageMaker(20261222).Make(
                static_cast<size_t>(static_cast<double>(largest) * kMiB * 1.2), true);
            const std::string dense_sjis = Iconv(dense_utf8, "UTF-8", "SHIFT_JIS");
            std::vector<size_t> dense_pages{kProcessPageMib};
            if (dense_mib != kProcessPageMib) dense_pages.push_back(dense_mib);
            BenchProcess(launcher,
                         {{"sparse", &utf8, &sjis, {kProcessPageMib}},
                          {"dense", &dense_utf8, &dense_sjis, dense_pages}},
                         folder, reps, keep);
        }
    }
    std::filesystem::remove_all(folder);
    return same ? 0 : 1;
}
