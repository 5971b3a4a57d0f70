// Time per URL of every operation on the URL list, at list sizes of 10,000, 100,000 and
// 1,000,000 URLs (or the sizes given): the main list's paste (new URLs, then the same URLs
// again in other letter case), append from the wizard or the serial dialog, loading a set
// into the list (the reserve dialog's refill is the same fill), the count, ticking all,
// copying and deleting a selection; the write-back of a run's ticks into its set; and
// `rakuda-cli sets new -i`, `sets export`, `sets import` and `get -i` as whole processes
// with their peak memory. The list is wired as the main view wires it: every change of a
// row refreshes the count unless the list is filled in bulk. A step slower than --limit
// seconds ends that size (the larger ones are then skipped too).
//
//   rakuda-bench-list [--sizes 10000,100000,1000000] [--limit 60]   (make bench-list)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/download_run.h"
#include "engine/prompter.h"
#include "engine/ui/url_list_ctrl.h"
#include "platform/registry.h"
#include "reserve/headless_view.h"
#include "reserve/reserve_list.h"
#include "reserve/reserve_steps.h"

namespace fs = std::filesystem;
using engine::CUrlInfoArray;
using engine::CUrlListCtrl;

namespace {

std::string UrlOf(size_t i, bool upper) {
    return std::string(upper ? "http://Bench.Example/Dir/File" : "http://bench.example/dir/file") +
           std::to_string(i) + ".jpg";
}

std::string UrlText(size_t n, bool upper) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += UrlOf(i, upper) + "\r\n";
    return text;
}

// The main view's list as the write-back reads it.
class ListView : public reserve::HeadlessView {
public:
    explicit ListView(const CUrlListCtrl& list) : list_(list) {}
    int ItemCount() const override { return list_.Count(); }
    std::string ItemUrl(int index) const override { return list_.Url(index); }
    bool ItemChecked(int index) const override { return list_.Checked(index); }

private:
    const CUrlListCtrl& list_;
};

class Quiet : public engine::Prompter {
public:
    int MessageBox(const std::string&, unsigned) override { return 1; }
};

struct Timing {
    double seconds = 0;
    long peak_kib = -1;  // of a child process
};

Timing TimeIt(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// A whole rakuda-cli process; its wall time and peak resident memory.
Timing TimeCli(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        static std::string cli = RAKUDA_CLI;
        argv.push_back(cli.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Timing t{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
             usage.ru_maxrss};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "rakuda-cli %s failed\n", args[0].c_str());
    return t;
}

class Table {
public:
    Table(size_t n, double limit) : n_(n), limit_(limit) {}
    // false when the step took longer than the limit.
    bool Row(const char* what, Timing t) {
        std::printf("%-38s %9zu %12.3f %10.2f", what, n_, t.seconds,
                    t.seconds * 1e6 / static_cast<double>(n_));
        if (t.peak_kib >= 0) std::printf(" %9.1f MiB", static_cast<double>(t.peak_kib) / 1024.0);
        std::printf("\n");
        std::fflush(stdout);
        return t.seconds <= limit_;
    }

private:
    size_t n_;
    double limit_;
};

bool RunSize(size_t n, double limit, const fs::path& dir) {
    Table table(n, limit);
    CUrlListCtrl list;
    QLabel count;
    auto refresh = [&] { count.setText(list.CountText()); };
    QObject::connect(&list, &CUrlListCtrl::ItemsChanged, &count, refresh);
    QObject::connect(&list, &CUrlListCtrl::TickChanged, &count, refresh);
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, &count, refresh);
    QObject::connect(list.model(), &QAbstractItemModel::rowsRemoved, &count, refresh);
    list.resize(800, 600);
    list.show();
    list.SetPasteEnabled(true);

    QApplication::clipboard()->setText(QString::fromStdString(UrlText(n, false)));
    if (!table.Row("paste, new URLs", TimeIt([&] { list.RunCommand(CUrlListCtrl::kPaste); })))
        return false;
    QApplication::clipboard()->setText(QString::fromStdString(UrlText(n, true)));
    if (!table.Row("paste, same URLs in other case",
                   TimeIt([&] { list.RunCommand(CUrlListCtrl::kPaste); })))
        return false;
    if (!table.Row("count", TimeIt([&] { refresh(); }))) return false;
    if (!table.Row("select all, invert ticks", TimeIt([&] {
                       list.selectAll();
                       list.RunCommand(CUrlListCtrl::kInvert);
                   })))
        return false;
    if (!table.Row("copy the selection", TimeIt([&] { list.RunCommand(CUrlListCtrl::kCopy); })))
        return false;
    if (!table.Row("delete the first half", TimeIt([&] {
                       list.clearSelection();
                       const QModelIndex first = list.model()->index(0, 0);
                       const QModelIndex last = list.model()->index(static_cast<int>(n / 2), 1);
                       list.selectionModel()->select(QItemSelection(first, last),
                                                     QItemSelectionModel::Select);
                       list.RunCommand(CUrlListCtrl::kDelete);
                   })))
        return false;

    // A set of n URLs in a private store; a run unticked every other one.
    std::string reserve_file = "Registry";
    platform::Error error;
    auto store = platform::Registry::OpenDefault(&error);
    if (!store) throw std::runtime_error(error.detail);
    {
        reserve::CReserveList sets;
        if (!sets.Load(*store)) throw std::runtime_error("load");
        for (int i = sets.GetSize() - 1; i >= 0; --i) sets.RemoveAt(i);
        auto set = std::make_unique<reserve::CReserveSet>();
        set->identifier = sets.NextFreeId();
        set->name = "bench";
        set->folder = (dir / "dl").string();
        for (size_t i = 0; i < n; ++i) set->urls.AddNew(1, UrlOf(i, false), "");
        sets.Add(std::move(set), true);
        if (!sets.Save(*store)) throw std::runtime_error("save");
    }
    Quiet prompter;
    ListView view(list);
    settings::AppRunState app;
    engine::CDownloadRun run;
    reserve::ReserveSteps steps(*store, reserve_file, prompter, view, view, app, run, {});
    if (!table.Row("load a set (store)",
                   TimeIt([&] { steps.LoadReserveSetIntoView("bench", false); })))
        return false;
    if (!table.Row("fill the list with the set", TimeIt([&] { list.ReplaceRows(view.items); })))
        return false;
    if (!table.Row("append the set again (wizard)",
                   TimeIt([&] { list.AppendNewRows(view.items); })))
        return false;
    // A run's end ticks each job's row.
    if (!table.Row("untick every other row (a run's end)", TimeIt([&] {
                       std::vector<std::pair<int, bool>> ticks;
                       for (int row = 0; row < list.Count(); row += 2)
                           ticks.emplace_back(row, false);
                       list.SetCheckedRows(ticks);
                   })))
        return false;
    reserve::ReserveSteps::TickWriteBack job;
    if (!table.Row("write-back: take the ticks (UI)",
                   TimeIt([&] { job = steps.TakeTicks("bench"); })))
        return false;
    if (!table.Row("write-back: store them (thread)", TimeIt([&] { steps.StoreTicks(job); })))
        return false;

    const std::string urls = (dir / "urls.txt").string();
    std::ofstream(urls, std::ios::binary) << UrlText(n, false);
    const std::string rsf = (dir / "sets.rsf").string();
    fs::remove(rsf);
    const std::string folder = (dir / "dl").string();
    if (!table.Row("rakuda-cli sets new -i",
                   TimeCli({"sets", "new", "cli", "-o", folder, "-i", urls})))
        return false;
    if (!table.Row("rakuda-cli sets export", TimeCli({"sets", "export", rsf}))) return false;
    TimeCli({"sets", "delete", "cli"});
    return table.Row("rakuda-cli sets import", TimeCli({"sets", "import", rsf, "--yes"}));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {10000, 100000, 1000000};
    double limit = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--limit") {
            limit = std::atof(argv[i + 1]);
        } else if (a == "--sizes") {
            sizes.clear();
            for (const char* p = argv[i + 1]; *p;) {
                char* end = nullptr;
                sizes.push_back(std::strtoul(p, &end, 10));
                p = *end ? end + 1 : end;
            }
        }
    }
    const fs::path dir =
        fs::temp_directory_path() / ("rakuda-bench-list-" + std::to_string(getpid()));
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "dl");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qt(argc, argv);
    std::printf("%-38s %9s %12s %10s %13s\n", "operation", "URLs", "seconds", "us/URL", "peak");
    for (size_t n : sizes) {
        if (!RunSize(n, limit, dir)) {
            std::printf("(a step took over %.0f s: larger sizes skipped)\n", limit);
            break;
        }
    }
    fs::remove_all(dir);
    return 0;
}
