// Workers against real servers on loopback: nginx, the scripted fault server and FTP.
#include "engine/worker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "engine/session.h"
#include "settings/settings.h"
#include "tests/engine/forwarding_session.h"
#include "tests/support/peers.h"
#include "tests/support/test_support.h"

using engine::Answer;
using engine::CDownloadInfo;
using engine::CDownloadRun;
using engine::DownloadOwner;
using engine::kMaskByteCount;
using engine::kMaskListEntry;
using engine::kMaskTitle;
using engine::kOverwriteAll;
using engine::kOverwriteSkip;
using engine::kOverwriteYes;
using engine::kPolicyAsk;
using engine::kPolicyOverwrite;
using engine::kPolicyRename;
using engine::kPolicySkip;
using engine::kResultCancelled;
using engine::kResultError;
using engine::kResultNotFound;
using engine::kResultOk;
using engine::kResultTimeLimit;
using engine::OverwriteAnswerFor;
using engine::OverwriteQuestion;
using engine::PasswordAnswer;
using engine::PasswordQuestion;
using engine::Question;
using engine::WM_DL_PROGRESS;
using engine::WM_DL_THREADFAIL;
using engine::WM_DL_THREADOK;
using settings::AppSettings;

namespace {

using testing_support::FaultPeer;
using testing_support::FtpPeer;
using testing_support::NginxPeer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Bytes that differ from block to block, so a shifted or repeated block shows.
std::string Pattern(size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    // 251 is prime, so within one block the values repeat only after 251 bytes, and i / 2048
    // shifts the sequence by one for each further block. With seed 0, byte 0 is 0 and byte 2048 is
    // (14336 + 1) % 251 = 30. Seeds that differ by 1 to 250 give another value at each position,
    // which lets a test tell two files of equal size apart.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 2048 + seed) % 251);
    return bytes;
}

// Equal bytes, reported by size and first difference instead of the whole contents.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // When one string is a prefix of the other, the loop stops at the shorter length. A file cut
    // at 4096 of 5000 bytes thus reports "4096 bytes instead of 5000, first difference at 4096",
    // while a wrong block shows as equal sizes and an earlier offset.
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                         << ", first difference at " << at;
}

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    // The search goes on one byte after the last hit, not after the whole piece, so overlapping
    // hits count too: "aa" is found twice in "aaa". The piece must not be empty, since an empty
    // one matches at each position and gives the text's length plus one.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Yes to an overwrite of the asked path; nobody's answer to anything else.
Answer Yes(const Question& question) {
    // The question is a variant, and get_if gives null for the other kinds. Handing the asked path
    // back unchanged means the download goes to the very file that was asked about.
    if (const auto* asked = std::get_if<OverwriteQuestion>(&question)) {
        return OverwriteAnswerFor(kOverwriteYes, asked->path);
    }
    return engine::Unanswered(question);
}

// The owner window of the tests: takes every update from the slot as it is posted, and
// answers questions with a script.
class TestOwner : public DownloadOwner {
public:
    // A copy of one engine update, kept after the slot has been emptied. The mask says which parts
    // the update carries, so test its bit before reading a field: bytes, for example, may be empty
    // text when kMaskByteCount is not set.
    struct Progress {
        uint16_t mask;
        std::string status, bytes, list_url;
        int32_t list_check, percent;
    };
    // Runs on the asking worker's thread and without the owner's lock, so with several workers two
    // calls can overlap. Set it before Start, because nothing guards the replacement of the
    // function itself.
    std::function<Answer(CDownloadInfo*, const Question&)> answer =
        [](CDownloadInfo*, const Question& question) { return Yes(question); };
    // Called for each progress notification while its fields are stable.
    std::function<void(const Progress&, CDownloadInfo*)> on_progress;

    void Post(unsigned message, CDownloadInfo* info) override {
        std::lock_guard lock(lock_);
        // Whatever is not a progress message is recorded as an end. A test that compares ends()
        // with a single-element vector therefore also proves that a worker reported its end once
        // and posted nothing else.
        if (message != WM_DL_PROGRESS) {
            ends_.push_back(message);
            return;
        }
        // Taken at once, so that no update is merged into another.
        for (const engine::Progress& u : info->TakeProgress()) {
            Progress p{u.mask,     u.status_text, u.byte_count_text,
                       u.list_url, u.list_check,  u.file_percentage};
            progress_.push_back(p);
            // Still under lock_, on the thread that posted. A callback may set the cancel event or
            // change the run, but it must not call progress(), ends(), questions() or SawStatus():
            // the mutex is not recursive and the worker would wait for itself.
            if (on_progress) on_progress(p, info);
        }
    }
    Answer Send(CDownloadInfo* info, Question question) override {
        // Answered before the lock is taken, because a script may block for a long time, and other
        // workers must be able to post meanwhile. It also has to come before the question is moved
        // into questions_, since the script reads it by reference.
        Answer result = answer(info, question);
        {
            std::lock_guard lock(lock_);
            questions_.push_back(std::move(question));
        }
        return result;
    }
    // The getters return copies, so a test can walk the result while workers are still adding
    // entries.
    std::vector<Progress> progress() {
        std::lock_guard lock(lock_);
        return progress_;
    }
    std::vector<unsigned> ends() {
        std::lock_guard lock(lock_);
        return ends_;
    }
    std::vector<Question> questions() {
        std::lock_guard lock(lock_);
        return questions_;
    }
    bool SawStatus(const std::string& status) {
        std::lock_guard lock(lock_);
        return std::any_of(progress_.begin(), progress_.end(),
                           [&](const Progress& p) { return p.status == status; });
    }

private:
    std::mutex lock_;
    std::vector<Progress> progress_;
    std::vector<unsigned> ends_;
    std::vector<Question> questions_;
};

// One run: its state, the session, the save folder and up to three workers.
class WorkerRun {
public:
    // The session gets default application settings. Pass the CA file of an NginxPeer to make its
    // HTTPS certificate acceptable; without one, a job for that server's HTTPS address fails, and
    // one of the tests relies on that.
    explicit WorkerRun(const std::string& ca_file = "") {
        engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings());
        options.ca_file = ca_file;
        platform::Error error;
        session_ =
            engine::inet::OpenCurlSession(engine::inet::AgentString(), options, nullptr, &error);
        // A non-fatal check, since gtest's ASSERT macros cannot be used in a constructor. After a
        // failure here the test goes on with a null session, so read this message first.
        EXPECT_TRUE(session_) << error.detail;
        // The slash at the end belongs to the value: file names are appended directly, and the
        // folder part of an overwrite answer is compared with this string as it stands.
        run.save_folder = folder.str() + "/";
        // The default of the fixture. Many tests set another count before the start, because the
        // number of requests they expect follows from it.
        run.retry_count = 3;
        settings.extra_header = engine::inet::ExtraHeaderLine();
        settings.start_delay_base = std::chrono::milliseconds(0);
        settings.start_delay_step = std::chrono::milliseconds(0);
        // Reads the member when the engine asks, so a test can switch resume on after
        // construction. The lambda holds this, so the object must stay where it was built, and
        // resume must not change while workers run, as it is a plain bool.
        settings.resume_in_effect = [this] { return resume; };
    }
    ~WorkerRun() {
        // Only matters when a test leaves before Join has finished with a worker. Destroying a
        // thread that is still joinable would terminate the whole test program, so the worker is
        // told to cancel and then waited for. This happens in the destructor's body, while the
        // owner, the run and the session that the worker points to still exist.
        for (auto& info : infos) {
            info->cancel_event.Set();
            if (info->thread.joinable()) info->thread.join();
        }
    }

    void AddJobs(const std::vector<std::string>& urls) {
        for (const std::string& url : urls) run.AddJob(url);
    }
    std::string Path(const std::string& name) const { return folder.str() + "/" + name; }

    // Starts workers that share one CDownloadRun and so draw from the same job list. Jobs,
    // policies and the owner's callbacks have to be in place before, because the first worker may
    // be running before the loop reaches the second. Worker 0 appears as "No.01" in messages.
    void Start(int workers = 1) {
        for (int n = 0; n < workers; ++n) {
            auto info = std::make_unique<CDownloadInfo>(n);
            info->owner = &owner;
            info->session = session_.get();
            // The thread uses this pointer rather than an element of infos: a later push_back may
            // move the vector's elements while the worker runs, but the object owned by the
            // unique_ptr keeps its address.
            CDownloadInfo* raw = info.get();
            infos.push_back(std::move(info));
            raw->thread = std::thread([this, raw] {
                engine::Worker worker(raw, &run, settings);
                worker.Run();
            });
        }
    }
    // Joins the workers; fails (instead of hanging) when one does not end.
    void Join(std::chrono::seconds limit = std::chrono::seconds(60)) {
        for (auto& info : infos) {
            auto ended = std::async(std::launch::async, [&] { info->thread.join(); });
            ASSERT_EQ(ended.wait_for(limit), std::future_status::ready) << "worker hangs";
        }
    }
    // After this returns the threads are joined, so the tests can read results, logs and the run's
    // state without a lock.
    void RunAll(int workers = 1) {
        Start(workers);
        Join();
    }
    // One job with resume on, `local` being the file already in the save folder.
    void Resume(const std::string& url, const std::string& name, const std::string& local) {
        // The flag and the partial file must both be there before the worker starts, because the
        // choice between resuming and overwriting is made inside the job.
        resume = true;
        WriteFile(Path(name), local);
        AddJobs({url});
        RunAll();
    }
    // Puts a session of the test's in front of the real one.
    void WrapSession(const std::function<std::unique_ptr<engine::inet::Session>(
                         std::unique_ptr<engine::inet::Session>)>& wrap) {
        // Call it before Start: each worker is given the raw session pointer there and would keep
        // pointing to the old object. The wrapper takes over the real session and thereby its
        // lifetime.
        session_ = wrap(std::move(session_));
    }
    // Valid only after Start and for n below the number of workers started; there is no range
    // check.
    CDownloadInfo& worker(int n = 0) { return *infos[n]; }
    const std::string& log(int n = 0) { return infos[n]->log_section; }

    TempDir folder;
    CDownloadRun run;
    TestOwner owner;
    engine::WorkerSettings settings;
    bool resume = false;
    std::vector<std::unique_ptr<CDownloadInfo>> infos;

private:
    // Declared last and therefore destroyed first, which is fine because the destructor's body has
    // joined the workers that hold it as a raw pointer.
    std::unique_ptr<engine::inet::Session> session_;
};

class WorkerTest : public ::testing::Test {
protected:
    // What the servers offer. It is apart from WorkerRun's own save folder, so a file found there
    // can only have come from the run or from the test's own setup.
    TempDir root;
};

TEST_F(WorkerTest, SizesAroundTheBlockArriveWhole) {
    // Nothing at all, a single byte, one byte below, exactly at and above the 2048-byte block, a
    // whole number of blocks, and a long file that ends 17 bytes into a block.
    const size_t sizes[] = {0, 1, 2047, 2048, 2049, 2048 * 3, 3 * 1024 * 1024 + 17};
    std::vector<std::string> urls;
    NginxPeer web(root.path());
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size) + ".bin";
        WriteFile(root.path() / name, Pattern(size));
        urls.push_back(web.http_url() + "/" + name);
    }
    // The same name a second time in one run. With the rename policy the later job is saved as
    // f2049_1.bin, so the HTTPS copy can be checked apart from the HTTP one.
    urls.push_back(web.https_url() + "/f2049.bin");
    WorkerRun run(web.ca_file());
    run.run.overwrite_policy = kPolicyRename;
    run.AddJobs(urls);
    run.RunAll();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("f2049_1.bin")), Pattern(2049)));  // over HTTPS
    for (size_t size : sizes) {
        std::string name = "f" + std::to_string(size) + ".bin";
        EXPECT_EQ(ReadFile(run.Path(name)), Pattern(size)) << name;
        // Both numbers are padded to eight columns, so for 2049 the row reads "    2049/
        // 2049[bytes]": bytes received, then the size. Searching together with the file name ties
        // the numbers to the right job.
        EXPECT_NE(run.log().find(name + ": " + engine::Printf("%8zu/%8zu[bytes]", size, size)),
                  std::string::npos)
            << run.log();
    }
    // Pending drops to 0 when a job's file has been saved; skipped and failed jobs keep 1, as
    // other tests here check.
    for (int i = 0; i < run.run.JobCount(); ++i) EXPECT_EQ(run.run.Pending(i), 0) << i;
    EXPECT_EQ(run.worker().result, kResultOk);
    EXPECT_EQ(run.worker().message, "[THREAD No.01]：正常終了");
    EXPECT_EQ(run.owner.ends(), std::vector<unsigned>{WM_DL_THREADOK});
}

// The Range values of the requests for one path, in order ("" for none).
std::vector<std::string> Ranges(const FaultPeer& peer) {
    std::vector<std::string> ranges;
    for (const auto& request : peer.Requests()) {
        std::vector<std::string> values = request.Values("Range");
        ranges.push_back(values.empty() ? "" : values.front());
    }
    return ranges;
}

TEST_F(WorkerTest, AnswersWithoutLengthAreReadToTheEnd) {
    const size_t sizes[] = {0, 2047, 2048, 4096, 5000};
    FaultPeer fault(root.path());
    WorkerRun run;
    for (size_t size : sizes) {
        WriteFile(root.path() / ("n" + std::to_string(size)), Pattern(size));
        // The path ends in a name without an extension, and such a file is saved with ".html"
        // added: /nolength/n5000 becomes n5000.html. The block multiples 2048 and 4096 are the
        // delicate sizes, since there the last full block gives no hint that the body is over.
        run.AddJobs({fault.url() + "/nolength/n" + std::to_string(size)});
    }
    run.RunAll();
    for (size_t size : sizes) {
        EXPECT_EQ(ReadFile(run.Path("n" + std::to_string(size) + ".html")), Pattern(size)) << size;
    }
    EXPECT_EQ(run.worker().result, kResultOk) << run.log();
}

TEST_F(WorkerTest, BusyServersAreAskedAgainUpToTheRetryCount) {
    struct Case {
        std::string path;
        int retry_count;
        bool redirection_disabled;
        size_t requests;
        int retry_lines;
        std::string last_message;  // empty: the file arrives
    };
    // Here the count means repeats after the first request: a count of 3 gives 1 + 3 = 4 requests
    // and three retry rows, and a count of 0 gives one request. With /busy=2 the third request
    // brings the file. A 302 is repeated only when redirections are disabled; otherwise it is
    // followed, which is the second request without a retry row. 301 and 500 end the job at once,
    // whatever the count.
    const Case cases[] = {
        {"/busy=9/a.bin", 3, false, 4, 3, "エラー CODE=503"},
        {"/busy=9/a.bin", 0, false, 1, 0, "エラー CODE=503"},
        {"/busy=2/a.bin", 3, false, 3, 2, ""},
        {"/too-many=9/a.bin", 3, false, 4, 3, "エラー CODE=429"},
        {"/too-many=1/a.bin", 3, false, 2, 1, ""},
        {"/redirect=302/a.bin", 1, true, 2, 1, "エラー CODE=302"},
        {"/redirect=302/a.bin", 1, false, 2, 0, ""},
        {"/redirect=301/a.bin", 3, true, 1, 0,
         "エラー CODE=301 [The requested resource has been assigned to a new permanent URI, and "
         "any future references to this resource should be done using one of the returned "
         "URIs.]"},
        {"/status=500/a.bin", 3, false, 1, 0,
         "エラー CODE=500 [特定できないサーバー エラーが発生しました。]"},
    };
    WriteFile(root.path() / "a.bin", Pattern(3000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " retry " + std::to_string(c.retry_count));
        // A new server for each case, so that Requests() holds this case's requests alone and a
        // scripted number of busy answers starts afresh.
        FaultPeer fault(root.path());
        WorkerRun run;
        run.run.retry_count = c.retry_count;
        run.run.redirection_disabled = c.redirection_disabled;
        run.AddJobs({fault.url() + c.path});
        run.RunAll();
        EXPECT_EQ(fault.Requests().size(), c.requests);
        const std::string& log = run.log();
        for (int n = 1; n <= c.retry_lines; ++n) {
            // The code expected in the retry rows. The cases for 301 and 500 expect no such row,
            // so the loop body does not run for them and the final 503 stands only for the busy
            // paths.
            int code = c.path.find("302") != std::string::npos        ? 302
                       : c.path.find("too-many") != std::string::npos ? 429
                                                                      : 503;
            // A retry row is followed by a new row that starts with the URL again. The format
            // supplies the slash after the server, so the path goes in without its first
            // character. For the second repeat of /busy=9 the text starts with
            // "CODE=503によるリトライ2回目".
            std::string line = engine::Printf("CODE=%dによるリトライ%d回目\r\n%s/%s -> ", code, n,
                                              fault.url().c_str(), c.path.substr(1).c_str());
            EXPECT_EQ(Count(log, line), 1) << log;
        }
        // The loop proved that rows 1 to n exist once; this total proves that no further one was
        // written.
        EXPECT_EQ(Count(log, "リトライ"), c.retry_lines) << log;
        if (c.last_message.empty()) {
            EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
            EXPECT_EQ(run.worker().result, kResultOk);
        } else {
            EXPECT_EQ(run.worker().message, c.last_message);
            EXPECT_NE(log.find(c.last_message + "\r\n"), std::string::npos) << log;
            EXPECT_EQ(run.worker().result, kResultError);
        }
    }
}

// Compares the arrival times noted by the server, so the measured gap includes whatever the worker
// does between two attempts and can only be longer than the wait itself.
TEST_F(WorkerTest, ARetryAfterSetsTheWaitBeforeTheNextAttempt) {
    struct Case {
        std::string path;
        size_t requests;
        double least_gap;  // seconds between the attempts
    };
    // The date form is asked for two seconds ahead but has no fractions. At 10.9 s a date of 12 s
    // is only 1.1 s away, so no more than one second can be demanded.
    const Case cases[] = {
        {"/retry-after=1/too-many=2/a.bin", 3, 1.0},
        {"/retry-after=date+2/busy=1/a.bin", 2, 1.0},  // a date of whole seconds
    };
    WriteFile(root.path() / "a.bin", Pattern(3000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FaultPeer fault(root.path());
        WorkerRun run;
        run.AddJobs({fault.url() + c.path});
        run.RunAll();
        const auto requests = fault.Requests();
        ASSERT_EQ(requests.size(), c.requests);
        // Starts at 1 because each request is compared with the one before it: three requests have
        // two gaps. The 0.05 s taken off allows for small differences in timing.
        for (size_t i = 1; i < requests.size(); ++i)
            EXPECT_GE(requests[i].time - requests[i - 1].time, c.least_gap - 0.05) << i;
        EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
        EXPECT_EQ(Count(run.log(), "リトライ"), static_cast<int>(c.requests) - 1) << run.log();
    }
}

TEST_F(WorkerTest, EveryRequestCarriesTheRefererOfItsMode) {
    WriteFile(root.path() / "d" / "a.bin", Pattern(5000));
    struct Case {
        int32_t mode;
        std::string fixed;
        std::string referer;  // "" none; "*" the URL's own folder
    };
    // A fixed page is ignored in the mode without referer. Given as https it is not sent to this
    // plain http server, and user, password and fragment are removed before it is sent.
    const Case cases[] = {
        {engine::kRefererNone, "http://pages.example.jp/list.html", ""},
        {engine::kRefererFolder, "", "*"},
        {engine::kRefererFixed, "http://pages.example.jp/list.html",
         "http://pages.example.jp/list.html"},
        {engine::kRefererFixed, "https://pages.example.jp/list.html", ""},
        {engine::kRefererFixed, "http://u:pw@pages.example.jp/list.html#top",
         "http://pages.example.jp/list.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.fixed);
        FaultPeer fault(root.path());
        WorkerRun run;
        run.settings.referer_mode = c.mode;
        run.settings.referer_url = c.fixed;
        // A resumed job: the check and range requests carry it too.
        run.Resume(fault.url() + "/d/a.bin", "a.bin", Pattern(4100));
        const std::string referer = c.referer == "*" ? fault.url() + "/d/" : c.referer;
        const auto requests = fault.Requests();
        // 4100 local bytes hold two whole blocks, so the job makes the plain request, the check of
        // the first 512 bytes and the request from 4096 on. Fewer requests would mean that the
        // resume did not happen and the loop checked too little.
        ASSERT_EQ(requests.size(), 3u);
        for (const auto& request : requests) {
            // No referer means that the header is absent, which is an empty list of values, not a
            // header with empty text.
            EXPECT_EQ(request.Values("Referer"),
                      referer.empty() ? std::vector<std::string>{} : std::vector{referer})
                << request.raw;
        }
    }
}

// The one timed test: the limit is itself a matter of time. Two workers under one total
// of 1 MiB/s need at least 3 s for 4 MiB (each alone at that rate would need only 2 s).
TEST_F(WorkerTest, TheSpeedLimitIsTheTotalOfTheRunsWorkers) {
    const size_t size = 2 * 1024 * 1024;
    WriteFile(root.path() / "a.bin", Pattern(size));
    WriteFile(root.path() / "b.bin", Pattern(size));
    NginxPeer web(root.path());
    WorkerRun run;
    // The limiter belongs to the run and not to a worker. This makes the two transfers compete for
    // the same 1 MiB per second.
    run.run.rate_limit.Reset(1024 * 1024);
    run.AddJobs({web.http_url() + "/a.bin", web.http_url() + "/b.bin"});
    const auto started = std::chrono::steady_clock::now();
    run.RunAll(2);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The exact figure is 4 MiB / 1 MiB/s = 4 s. Asking for 3 s leaves room for a burst at the
    // start and still lies clearly above the 2 s of two separate limits.
    EXPECT_GE(seconds, 3.0);
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(size)));
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("b.bin")), Pattern(size)));
}

TEST_F(WorkerTest, CookiesOfTheRunAreSentKeptAndNeverLogged) {
    WriteFile(root.path() / "a.bin", Pattern(100));
    WriteFile(root.path() / "b.bin", Pattern(100));
    FaultPeer fault(root.path());
    WorkerRun run;
    platform::Error error;
    // The tab-separated fields are domain, subdomains, path, secure, expiry, name and value;
    // expiry 0 marks a session cookie, which has to be sent nevertheless.
    run.run.cookies = engine::inet::OpenCookieJar(
        // A line that libcurl would take as the command to forget every cookie is no cookie.
        "# Netscape HTTP Cookie File\n\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret123\nALL\n",
        &error);
    ASSERT_TRUE(run.run.cookies) << error.detail;
    // The cookie's path is the folder of the URL that set it.
    run.AddJobs({fault.url() + "/set-cookie=token=fresh456/a.bin",
                 fault.url() + "/set-cookie=token=fresh456/b.bin"});
    run.RunAll();
    const auto requests = fault.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Exact equality: sid is still there although the text ended with the line ALL, and nothing
    // else was made of that line.
    EXPECT_EQ(requests[0].Values("Cookie"), std::vector<std::string>{"sid=secret123"});
    // What the server set during the run goes with the next request.
    const auto second = requests[1].Values("Cookie");
    ASSERT_EQ(second.size(), 1u);
    // Both cookies travel in one header, so the new one is searched for inside it and its position
    // is left open.
    EXPECT_NE(second[0].find("token=fresh456"), std::string::npos) << second[0];
    EXPECT_EQ(run.log().find("secret123"), std::string::npos) << run.log();

    const std::string jar = run.Path("jar.txt");
    ASSERT_TRUE(run.run.cookies->Save(jar, &error)) << error.detail;
    struct stat st {};
    ASSERT_EQ(::stat(jar.c_str(), &st), 0);
    // The mask removes the file type from st_mode. The jar holds login values in plain text, so
    // group and others must have no access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadFile(jar).find("fresh456"), std::string::npos);
}

TEST_F(WorkerTest, ASecurePageIsNeverNamedToAPlainRedirectionTarget) {
    WriteFile(root.path() / "a.bin", Pattern(100));
    NginxPeer web(root.path());
    // The two modes differ in what would be revealed. Without a referer the step from https to
    // http is harmless and is followed; in folder mode the following request would name the secure
    // page's folder, so the job has to fail.
    for (int32_t mode : {engine::kRefererNone, engine::kRefererFolder}) {
        SCOPED_TRACE(mode);
        FaultPeer fault(root.path());
        WorkerRun run(web.ca_file());
        run.settings.referer_mode = mode;
        run.run.retry_count = 1;
        run.AddJobs({web.https_url() + "/to-http/" + std::to_string(fault.port()) + "/a.bin"});
        run.RunAll();
        const auto requests = fault.Requests();
        if (mode == engine::kRefererNone) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(100)));
        } else {
            // The redirection is refused rather than followed with the secure page's name.
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(run.worker().result, kResultError) << run.log();
            EXPECT_NE(run.log().find("http へのリダイレクトはたどりません"), std::string::npos)
                << run.log();
        }
    }
}

TEST_F(WorkerTest, NotFoundOnTheFirstAnswerIsItsOwnResult) {
    FaultPeer fault(root.path());
    WorkerRun run;
    run.AddJobs({fault.url() + "/missing.bin"});
    run.RunAll();
    // A 404 has a result of its own, apart from kResultError, and adds a second text to the log
    // beside the row with the code.
    EXPECT_EQ(run.worker().result, kResultNotFound);
    EXPECT_NE(run.log().find("エラー CODE=404 [要求された URL が見つかりません。]"),
              std::string::npos);
    EXPECT_NE(run.log().find("途中でURLが見つからないエラーが起きました"), std::string::npos);
}

TEST_F(WorkerTest, PasswordInAutomaticModeSkipsTheJobAndGoesOn) {
    WriteFile(root.path() / "a.bin", Pattern(100));
    FaultPeer fault(root.path());
    WorkerRun run;
    run.run.automatic_mode = 1;
    run.AddJobs({fault.url() + "/auth=u:pw/x.bin", fault.url() + "/a.bin"});
    run.RunAll();
    std::string skip = "パスワードを要求されたためスキップします(自動実行モード･自動切断ONのため)";
    // The two rows are searched for as one string, so the second job must begin directly after the
    // skip text, with no question and no further attempt in between.
    EXPECT_NE(run.log().find(fault.url() + "/auth=u:pw/x.bin -> " + skip + "\r\n" + fault.url() +
                             "/a.bin -> a.bin: "),
              std::string::npos)
        << run.log();
    EXPECT_TRUE(run.owner.questions().empty());
    // Being skipped is not a failure: the worker ends normally, while the job stays pending and is
    // thus still recognisable as not downloaded.
    EXPECT_EQ(run.worker().result, kResultOk);
    EXPECT_EQ(run.run.Pending(0), 1);
}

TEST_F(WorkerTest, PasswordAnswerOpensANewConnectionWithTheCredentials) {
    WriteFile(root.path() / "a.bin", Pattern(100));
    FaultPeer fault(root.path());
    WorkerRun run;
    run.owner.answer = [](CDownloadInfo*, const Question& question) -> Answer {
        const auto* asked = std::get_if<PasswordQuestion>(&question);
        // The script runs on the worker's thread, where a failed check does not stop the test.
        // Hence the null test in the next check, which keeps a wrong kind of question from being
        // dereferenced.
        EXPECT_NE(asked, nullptr);
        // The realm of the challenge, with the server.
        EXPECT_EQ(asked ? asked->resource : "", "Rakuda peer (127.0.0.1)");
        return PasswordAnswer{engine::msgbox::kIdOk, "u", "s3cret"};
    };
    run.AddJobs({fault.url() + "/auth=u:s3cret/a.bin"});
    run.RunAll();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(100)));
    std::string user, password;
    run.run.GetCredentials(&user, &password);
    // The answer is stored in the run, not only used for the one request.
    EXPECT_EQ(password, "s3cret");
    auto requests = fault.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_TRUE(requests[0].Values("Authorization").empty());
    // Another client port proves another TCP connection: the first request went out without
    // credentials, and the last one came over a connection opened after the answer.
    EXPECT_NE(requests[0].client_port, requests.back().client_port);
}

TEST_F(WorkerTest, DecliningThePasswordIsAnErrorNotAFile) {
    FaultPeer fault(root.path());
    WorkerRun run;
    run.owner.answer = [](CDownloadInfo*, const Question&) -> Answer {
        return PasswordAnswer{engine::msgbox::kIdCancel, "", ""};
    };
    run.AddJobs({fault.url() + "/auth=u:pw/a.bin"});
    run.RunAll();
    // After the cancel the server's 401 becomes the job's error, with its code and text, and the
    // job stays pending.
    EXPECT_EQ(run.worker().message, "エラー CODE=401 [要求に対してユーザー認証が必要です。]");
    EXPECT_EQ(run.worker().result, kResultError);
    EXPECT_EQ(run.run.Pending(0), 1);
}

TEST_F(WorkerTest, PasswordsInUrlsStayOutOfTheLog) {
    FaultPeer fault(root.path());
    WorkerRun run;
    std::string url = fault.url();
    url.insert(url.find("//") + 2, "user:hidden@");
    run.AddJobs({url + "/missing.bin"});
    run.RunAll();
    EXPECT_EQ(run.log().find("hidden"), std::string::npos) << run.log();
    // The user name remains readable and only the password is replaced, so the row still shows
    // which account was used.
    EXPECT_NE(run.log().find("user:***@127.0.0.1"), std::string::npos) << run.log();
}

TEST_F(WorkerTest, RefusedConnectionsAreTriedAsTheRetryCountSays) {
    // HTTP connects with its first request, so a refusal is a request failure; FTP connects
    // at once, so it is a connection failure, tried while the attempt is below the count.
    struct Case {
        const char* scheme;
        int retry_count;
        const char* message;
        int times;
    };
    // For HTTP the count is the number of attempts in total: 3 gives three and 1 gives one. FTP
    // with 3 makes attempts 1 and 2 and stops, as 3 is no longer below 3; counts of 1 and 0 still
    // make the first attempt. This differs from busy answers, where a count of 3 allows four
    // requests.
    const Case cases[] = {
        {"ftp", 3, "FTPコネクション作成エラー: サーバーに接続できません (", 2},
        {"ftp", 1, "FTPコネクション作成エラー: サーバーに接続できません (", 1},
        {"ftp", 0, "FTPコネクション作成エラー: サーバーに接続できません (", 1},
        {"http", 3, "HTTPエラー:サーバーに接続できません (", 3},
        {"http", 1, "HTTPエラー:サーバーに接続できません (", 1},
    };
    uint16_t port = testing_support::UnusedPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.retry_count));
        WorkerRun run;
        run.run.retry_count = c.retry_count;
        run.AddJobs({engine::Printf("%s://127.0.0.1:%u/a.bin", c.scheme, port)});
        run.RunAll();
        // Each attempt in a row of its own.
        EXPECT_EQ(Count(run.log(), std::string("/a.bin -> ") + c.message), c.times) << run.log();
        EXPECT_EQ(run.worker().result, kResultError);
        // The file made for the job goes again: no bytes ever came.
        EXPECT_FALSE(std::filesystem::exists(run.Path("a.bin")));
    }
}

TEST_F(WorkerTest, CancelBetweenJobsKeepsTheFinishedFile) {
    WriteFile(root.path() / "a.bin", Pattern(5000));
    WriteFile(root.path() / "b.bin", Pattern(5000, 1));
    NginxPeer web(root.path());
    WorkerRun run;
    // A list entry with check 0 is the notice that a job is done. The callback runs inside the
    // worker's own Post, so the event is set before the worker can take the second job, and no
    // timing is involved.
    run.owner.on_progress = [](const TestOwner::Progress& p, CDownloadInfo* info) {
        if ((p.mask & kMaskListEntry) && p.list_check == 0) info->cancel_event.Set();
    };
    run.AddJobs({web.http_url() + "/a.bin", web.http_url() + "/b.bin"});
    run.RunAll();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(5000)));
    EXPECT_FALSE(std::filesystem::exists(run.Path("b.bin")));
    EXPECT_EQ(run.worker().result, kResultCancelled);
    EXPECT_EQ(run.worker().message, "途中でキャンセルされました");
    EXPECT_EQ(run.owner.ends(), std::vector<unsigned>{WM_DL_THREADFAIL});
    // The cancel does not undo the first job; only the one not yet begun remains pending.
    EXPECT_EQ(run.run.Pending(0), 0);
    EXPECT_EQ(run.run.Pending(1), 1);
}

TEST_F(WorkerTest, AnotherWorkersFailureLeavesThisOneNormal) {
    WriteFile(root.path() / "a.bin", Pattern(10));
    NginxPeer web(root.path());
    WorkerRun run;
    // Marks the run as failed by worker number 1 before worker 0 starts. This leaves the order of
    // events fixed, where a second real worker would make it a race.
    run.run.SetError(CDownloadInfo(1));  // as another worker does when its job fails
    run.AddJobs({web.http_url() + "/a.bin"});
    run.RunAll();
    EXPECT_EQ(run.worker().result, kResultOk);
    EXPECT_EQ(run.worker().message, "[THREAD No.01]：正常終了");
    EXPECT_NE(run.log().find("正常終了(別のスレッドでエラーが起きました)"), std::string::npos);
    EXPECT_EQ(run.owner.ends(), std::vector<unsigned>{WM_DL_THREADOK});
}

TEST_F(WorkerTest, StopDuringAStalledBodyEndsTheWorker) {
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume on" : "resume off");
        WriteFile(root.path() / "a.bin", Pattern(100000));
        FaultPeer fault(root.path());
        WorkerRun run;
        run.resume = resume;
        // Stop comes from elsewhere while the worker waits for bytes that never come: once
        // the file has bytes and the server holds the line.
        std::thread stopper;
        bool stalled = false;
        run.owner.on_progress = [&](const TestOwner::Progress& p, CDownloadInfo* info) {
            // The mask is tested first because std::stoll throws on empty text; the padding spaces
            // in front of the number do no harm to it.
            const bool has_bytes = (p.mask & kMaskByteCount) && std::stoll(p.bytes) > 0;
            // A stopper that is already joinable means that the stop is on its way. Assigning
            // another thread to it would terminate the program.
            if (!has_bytes || stopper.joinable()) return;
            // Needs a thread of its own: the callback runs on the worker, and waiting for the
            // stall there would keep the worker from reading up to the point where the server
            // stalls.
            stopper = std::thread([&fault, &stalled, info] {
                stalled = fault.WaitForStall();
                info->cancel_event.Set();
            });
        };
        run.AddJobs({fault.url() + "/stall=5000/a.bin"});
        run.Start();
        run.Join(std::chrono::seconds(10));
        // Joined before stalled is read, which makes the value visible here, and before the thread
        // object goes out of scope.
        if (stopper.joinable()) stopper.join();
        EXPECT_TRUE(stalled);
        EXPECT_EQ(run.worker().result, kResultCancelled);
        // The cancel alone: the read it ended is no failure of the request.
        const std::string row = "/a.bin -> キャンセル\r\n";
        EXPECT_NE(run.log().find(row), std::string::npos) << run.log();
        EXPECT_EQ(run.log().find("エラー"), std::string::npos) << run.log();
        // A partial file stays only for a later resume.
        EXPECT_EQ(std::filesystem::exists(run.Path("a.bin")), resume);
    }
}

TEST_F(WorkerTest, ARepeatedRequestRewritesFromTheJobsStart) {
    // Resume on keeps the partial file between tries; each try must start at the offset
    // again, not after the bytes of the failed one.
    std::string remote = Pattern(20000);
    WriteFile(root.path() / "a.bin", remote);
    FaultPeer fault(root.path());
    WorkerRun run;
    run.run.retry_count = 2;
    // 5000 local bytes give the offset 4096. The server cuts an answer after 1000 bytes, and the
    // check of the first 512 bytes fits below that, so only the body transfer fails.
    run.Resume(fault.url() + "/drop=1000/a.bin", "a.bin", remote.substr(0, 5000));
    EXPECT_EQ(Count(run.log(), "HTTPエラー"), 2) << run.log();
    // Both attempts write to 4096 up to 5095, so the file ends with 5096 bytes. Had the second one
    // continued behind the first, there would be 6096 and the bytes from 5096 on would be a
    // repetition.
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), remote.substr(0, 4096 + 1000)));
    EXPECT_EQ(run.worker().result, kResultError);
}

TEST_F(WorkerTest, AFailedAnswerWithResumeOffIsTriedAgainAndLeavesNoPartialFile) {
    struct Case {
        const char* directive;
        const char* error;
    } cases[] = {
        {"/drop=3000", "HTTPエラー"},
        // Two lengths: the end of the body is unknown, nothing may be saved as complete.
        {"/second-length=5000", "HTTPエラー:サーバーの応答の Content-Length が矛盾しています"},
    };
    WriteFile(root.path() / "a.bin", Pattern(20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        FaultPeer fault(root.path());
        WorkerRun run;
        run.run.retry_count = 2;
        run.AddJobs({fault.url() + c.directive + "/a.bin"});
        run.RunAll();
        // For a failed transfer the count is the number of attempts in total, so 2 means two
        // requests, unlike the repeats after a busy answer.
        EXPECT_EQ(fault.Requests().size(), 2u);
        EXPECT_EQ(Count(run.log(), std::string("/a.bin -> ") + c.error), 2) << run.log();
        EXPECT_FALSE(std::filesystem::exists(run.Path("a.bin")));
        EXPECT_EQ(run.run.Pending(0), 1);
        EXPECT_EQ(run.worker().result, kResultError);
    }
}

TEST_F(WorkerTest, ResumeContinuesFromTheLastWholeBlock) {
    std::string remote = Pattern(10000);
    WriteFile(root.path() / "a.bin", remote);
    FaultPeer fault(root.path());
    WorkerRun run;
    // 5000 bytes are two whole blocks and 904 bytes more. The offset is rounded down to 4096 and
    // the rest is fetched again, so the wrong x bytes must be gone at the end; a resume from 5000
    // would leave them in.
    run.Resume(fault.url() + "/a.bin", "a.bin", remote.substr(0, 4096) + std::string(904, 'x'));
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), remote));
    // First the plain request that tells the size, then the first 512 bytes to compare with the
    // local file, and only after a match the rest from the offset.
    EXPECT_EQ(Ranges(fault), (std::vector<std::string>{"", "bytes=0-511", "bytes=4096-"}));
    for (const auto& request : fault.Requests()) {
        EXPECT_EQ(request.Values("User-Agent"),
                  std::vector<std::string>{engine::inet::AgentString()});
    }
    EXPECT_NE(run.log().find(" (Use RESUME start 4096)  "), std::string::npos) << run.log();
    EXPECT_EQ(run.run.Pending(0), 0);
    EXPECT_EQ(run.run.overwrite_policy, kPolicyOverwrite);
}

TEST_F(WorkerTest, ResumeCasesThatDoNotContinue) {
    struct Case {
        std::string path;
        std::string local;  // the existing file
        std::vector<std::string> ranges;
        const char* html_note;  // nullptr: none
        bool fetched;
    };
    std::string remote = Pattern(10000);
    std::string other = Pattern(10000, 3);
    // 2047 bytes hold no whole block, so the file is overwritten straight from the first answer,
    // without check or note. When the range is ignored or answered wrongly, or when the 512 bytes
    // differ, a third request without Range fetches the whole file. Without a length no check is
    // made, and the second request is already the plain one.
    const Case cases[] = {
        {"/a.bin", remote.substr(0, 2047), {""}, nullptr, true},
        {"/ignore-range/a.bin",
         remote.substr(0, 5000),
         {"", "bytes=0-511", ""},
         "(リジューム不可 サーバー未サポート)<br>",
         true},
        {"/wrong-range/a.bin",
         remote.substr(0, 5000),
         {"", "bytes=0-511", ""},
         "(リジューム不可 サーバー未サポート)<br>",
         true},
        {"/a.bin",
         other.substr(0, 5000),
         {"", "bytes=0-511", ""},
         "(リジューム不可 内容不一致)<br>",
         true},
        {"/nolength/a.bin",
         remote.substr(0, 5000),
         {"", ""},
         "(リジューム不可 サーバー未サポート)<br>",
         true},
    };
    WriteFile(root.path() / "a.bin", remote);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " local " + std::to_string(c.local.size()));
        FaultPeer fault(root.path());
        WorkerRun run;
        // The note about a refused resume is looked for in its HTML form, inside the table cell
        // and directly before the link to the file.
        run.settings.html_log = true;
        run.Resume(fault.url() + c.path, "a.bin", c.local);
        EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), remote));
        EXPECT_EQ(Ranges(fault), c.ranges);
        if (c.html_note) {
            EXPECT_NE(run.log().find(std::string("<td>") + c.html_note + "<a href=\"a.bin\">"),
                      std::string::npos)
                << run.log();
        } else {
            EXPECT_EQ(run.log().find("リジューム不可"), std::string::npos) << run.log();
        }
        // Even where a check request was made, the log must not claim a resume, as the file was
        // written from its beginning.
        EXPECT_EQ(run.log().find("Use RESUME"), std::string::npos);
        EXPECT_EQ(run.worker().result, kResultOk);
    }
}

TEST_F(WorkerTest, AFileOfTheRemoteSizeNeedsNoResume) {
    std::string remote = Pattern(4096);
    WriteFile(root.path() / "a.bin", remote);
    FaultPeer fault(root.path());
    WorkerRun run;
    run.Resume(fault.url() + "/a.bin", "a.bin", remote);
    // The size in the first answer settles it: 4096 local and 4096 remote bytes, so neither the
    // check nor a range request follows.
    EXPECT_EQ(Ranges(fault), std::vector<std::string>{""});
    EXPECT_NE(run.log().find("/a.bin -> リジューム不要と判断しました\r\n"), std::string::npos)
        << run.log();
    // Nothing was downloaded, so the job counts as skipped and stays pending although the worker's
    // result is good.
    EXPECT_EQ(run.run.Pending(0), 1);
    EXPECT_EQ(run.worker().result, kResultOk);
}

TEST_F(WorkerTest, ExistingFilePolicies) {
    struct Case {
        int32_t policy;
        bool unattended;
        int answer;  // of the overwrite question; -1: none is asked
        const char* saved_as;
        const char* log_piece;
    };
    // With nobody present the ask policy acts like rename, without a question. a_1.bin is taken in
    // advance, so the first free name is a_2.bin. An answer of yes can carry another name, and the
    // file is then saved under that one.
    const Case cases[] = {
        {kPolicyOverwrite, false, -1, "a.bin", "/a.bin -> a.bin: "},
        {kPolicySkip, false, -1, nullptr, "/a.bin -> 同名ファイルがあるためスキップしました\r\n"},
        {kPolicyRename, false, -1, "a_2.bin", "/a.bin -> a_2.bin: "},
        {kPolicyAsk, true, -1, "a_2.bin", "/a.bin -> a_2.bin: "},
        {kPolicyAsk, false, kOverwriteSkip, nullptr,
         "/a.bin -> ユーザー操作でスキップしました\r\n"},
        {kPolicyAsk, false, kOverwriteAll, "a.bin", "/a.bin -> a.bin: "},
        {kPolicyAsk, false, kOverwriteYes, "chosen.bin", "/a.bin -> chosen.bin: "},
    };
    WriteFile(root.path() / "a.bin", Pattern(3000));
    NginxPeer web(root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + " answer " + std::to_string(c.answer));
        WorkerRun run;
        run.run.overwrite_policy = c.policy;
        run.run.unattended = c.unattended;
        WriteFile(run.Path("a.bin"), "old");
        WriteFile(run.Path("a_1.bin"), "old");
        run.owner.answer = [&](CDownloadInfo*, const Question& question) -> Answer {
            const auto* asked = std::get_if<OverwriteQuestion>(&question);
            EXPECT_NE(asked, nullptr);
            EXPECT_EQ(asked ? asked->path : "", run.Path("a.bin"));
            // As the window answers: the chosen path split into folder and file name.
            std::string name = c.answer == kOverwriteYes ? "chosen.bin" : "a.bin";
            const Answer answer = OverwriteAnswerFor(c.answer, run.Path(name));
            // The chosen path must split so that the folder part, with its slash, equals the run's
            // save folder.
            EXPECT_EQ(std::get<engine::OverwriteAnswer>(answer).folder, run.run.save_folder);
            return answer;
        };
        run.AddJobs({web.http_url() + "/a.bin"});
        run.RunAll();
        EXPECT_EQ(run.owner.questions().size(), c.answer < 0 ? 0u : 1u);
        if (c.saved_as) {
            EXPECT_TRUE(SameBytes(ReadFile(run.Path(c.saved_as)), Pattern(3000)));
        }
        // Unless the file itself was the target, the old a.bin has to keep its contents, also when
        // the answer named another file.
        if (!c.saved_as || std::string(c.saved_as) != "a.bin") {
            EXPECT_EQ(ReadFile(run.Path("a.bin")), "old");
        }
        EXPECT_NE(run.log().find(c.log_piece), std::string::npos) << run.log();
        // Yes to all changes the policy of the whole run, so later jobs are not asked about; the
        // other answers leave it as it was.
        EXPECT_EQ(run.run.overwrite_policy,
                  c.answer == kOverwriteAll ? kPolicyOverwrite : c.policy);
        EXPECT_EQ(run.worker().result, kResultOk);
    }
}

TEST_F(WorkerTest, ThreeWorkersRenamingOneFileNeverShareAName) {
    WriteFile(root.path() / "a.bin", Pattern(300000));
    NginxPeer web(root.path());
    WorkerRun run;
    run.run.overwrite_policy = kPolicyRename;
    WriteFile(run.Path("a.bin"), "old");
    // Six jobs with one URL, so three workers look for a free name at about the same time.
    // Choosing a name and claiming it must be one step: if two workers both found a_1.bin free,
    // one of the six expected files would be missing.
    run.AddJobs(std::vector<std::string>(6, web.http_url() + "/a.bin"));
    run.RunAll(3);
    for (const char* name : {"a_1.bin", "a_2.bin", "a_3.bin", "a_4.bin", "a_5.bin", "a_6.bin"}) {
        EXPECT_TRUE(SameBytes(ReadFile(run.Path(name)), Pattern(300000))) << name;
    }
    EXPECT_EQ(ReadFile(run.Path("a.bin")), "old");
}

TEST_F(WorkerTest, UnsafeNamesFromUrlsStayInTheSaveFolder) {
    // With its extension the name has 304 bytes, more than the 255 that common Linux file systems
    // allow. No such file could be put into the served folder, so the scripted status answer
    // supplies the body.
    std::string long_name(300, 'n');
    FaultPeer fault(root.path());
    WorkerRun run;
    run.AddJobs({fault.url() + "/status=200/" + long_name + ".bin"});
    run.RunAll();
    // 236 letters and ".bin" make 240 bytes. The name is shortened before the extension, which
    // keeps the file's type.
    std::string safe = std::string(236, 'n') + ".bin";
    EXPECT_EQ(ReadFile(run.Path(safe)), "status 200\n");
    EXPECT_NE(run.log().find("URLのファイル名は保存できないため「" + safe + "」に変えて保存します"),
              std::string::npos)
        << run.log();
    EXPECT_EQ(run.worker().result, kResultOk);
}

TEST_F(WorkerTest, PercentEncodedNamesAreSavedReadable) {
    struct Case {
        std::string path;
        bool decode;
        std::string saved;
    };
    std::string long_path, long_name;
    // One hundred times the three UTF-8 bytes of the same character, 300 bytes once decoded.
    for (int i = 0; i < 100; ++i) long_path += "%E5%86%99";
    // 236 bytes remain before ".jpg", and 236 / 3 is 78 with two bytes over. The cut must fall
    // between characters, so 78 of them stay, 234 bytes; cutting at 236 would leave a broken
    // character at the end.
    for (int i = 0; i < 78; ++i) long_name += "写";
    // Bytes that are no UTF-8 are tried as Shift_JIS, and a name that cannot be read either way
    // keeps its percent signs. A decoded slash becomes an underscore, so it cannot name a folder.
    // With decoding off the name stays as it is in the URL.
    const Case cases[] = {
        {"/%E5%86%99%E7%9C%9F01.jpg", true, "写真01.jpg"},
        {"/%8E%CA%90%5E01.jpg", true, "写真01.jpg"},  // a file named in Shift_JIS
        {"/status=200/%FF%FE.jpg", true, "%FF%FE.jpg"},
        {"/status=200/a%2Fb.jpg", true, "a_b.jpg"},
        {"/status=200/" + long_path + ".jpg", true, long_name + ".jpg"},
        {"/%E5%86%99%E7%9C%9F01.jpg", false, "%E5%86%99%E7%9C%9F01.jpg"},
    };
    WriteFile(root.path() / "写真01.jpg", Pattern(3000));
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the 0 and 1 after 5E would be read as part of that escape.
    WriteFile(root.path() /
                  "\x8E\xCA\x90\x5E"
                  "01.jpg",
              Pattern(3000));
    FaultPeer fault(root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WorkerRun run;
        run.settings.decode_file_name = c.decode;
        run.AddJobs({fault.url() + c.path});
        run.RunAll();
        // Paths with a scripted status answer with a short fixed text; the others deliver the file
        // from the served folder.
        const std::string body = c.path.rfind("/status=", 0) == 0 ? "status 200\n" : Pattern(3000);
        EXPECT_TRUE(SameBytes(ReadFile(run.Path(c.saved)), body));
        EXPECT_NE(run.log().find(" -> " + c.saved + ": "), std::string::npos) << run.log();
        EXPECT_EQ(run.worker().result, kResultOk) << run.log();
    }
}

TEST_F(WorkerTest, ADecodedNameIsResumedUnderTheSameName) {
    WriteFile(root.path() / "写真.bin", Pattern(5000));
    FaultPeer fault(root.path());
    WorkerRun run;
    run.settings.decode_file_name = true;
    // The local file exists under the decoded name only. Looking for it under the encoded name
    // would find nothing, and the two range requests expected below would not be made.
    run.Resume(fault.url() + "/%E5%86%99%E7%9C%9F.bin", "写真.bin", Pattern(4100));
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("写真.bin")), Pattern(5000)));
    EXPECT_EQ(Ranges(fault), (std::vector<std::string>{"", "bytes=0-511", "bytes=4096-"}));
}

// The path of a fault-server file whose answer carries `disposition` ("" for none).
std::string WithDisposition(const std::string& disposition, const std::string& file) {
    std::string path;
    if (!disposition.empty()) {
        path = "/disposition=";
        // Encodes each byte, so quotes, spaces and slashes stay within one path segment and reach
        // the server unread. The loop variable is unsigned because a negative char such as 8E
        // would be printed as FFFFFF8E.
        for (unsigned char c : disposition) path += engine::Printf("%%%02X", c);
    }
    return path + "/" + file;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // The order of a directory iterator is unspecified, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(WorkerTest, TheServersNameNamesTheFile) {
    struct Case {
        std::string disposition;
        std::string saved;
        bool made_safe;
    };
    // The encoded filename* wins over the plain filename, even with both present. Backslashes in a
    // quoted name are resolved, and raw Shift_JIS bytes are converted. Slashes, written out or as
    // %2F, become underscores, so "../../evil.sh" turns into the single name ".._.._evil.sh".
    // Without the header the URL's name is used.
    const Case cases[] = {
        {"attachment; filename*=UTF-8''%E5%86%99%E7%9C%9F.jpg; filename=\"x.jpg\"", "写真.jpg",
         false},
        {R"(attachment; filename="a \"q\" b.txt")", R"(a "q" b.txt)", false},
        {"attachment; filename=\"\x8E\xCA\x90\x5E.jpg\"", "写真.jpg", false},
        {"attachment; filename=\"../../evil.sh\"", ".._.._evil.sh", true},
        {"attachment; filename*=UTF-8''..%2Fup", ".._up", true},
        {"", "a.bin", false},
    };
    WriteFile(root.path() / "a.bin", Pattern(3000));
    FaultPeer fault(root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        WorkerRun run;
        run.settings.use_content_disposition = true;
        run.AddJobs({fault.url() + WithDisposition(c.disposition, "a.bin")});
        run.RunAll();
        // Compares the whole folder, so a second file left under the URL's name would show too.
        EXPECT_EQ(FolderNames(run.folder.path()), std::vector<std::string>{c.saved});
        EXPECT_TRUE(SameBytes(ReadFile(run.Path(c.saved)), Pattern(3000)));
        EXPECT_NE(run.log().find(" -> " + c.saved + ": "), std::string::npos) << run.log();
        const std::string safe =
            engine::Printf("サーバーが示したファイル名は保存できないため「%s」に変えて保存します",
                           c.saved.c_str());
        // Checked in both directions: the notice must appear when the name had to be changed for
        // saving and must be absent when it was merely decoded.
        EXPECT_EQ(run.log().find(safe) != std::string::npos, c.made_safe) << run.log();
        EXPECT_EQ(run.worker().result, kResultOk) << run.log();
    }
}

TEST_F(WorkerTest, TheServersNameDecidesThePolicyAndTheResume) {
    struct Case {
        int32_t policy;
        bool resume;
        std::string saved;  // holds the whole file afterwards
        std::string logged;
        std::vector<std::string> ranges;
    };
    // The name is known only from the first answer, so that request is always made, even when the
    // file is then skipped. The existing 4100 bytes belong to that name and not to a.bin, which is
    // not in the folder: without the header's name no case would find a file to skip, rename or
    // resume.
    const Case cases[] = {
        {kPolicySkip, false, "", "/a.bin -> 同名ファイルがあるためスキップしました", {""}},
        {kPolicyRename, false, "写真_1.jpg", " -> 写真_1.jpg: ", {""}},
        {kPolicyAsk, true, "写真.jpg", " -> 写真.jpg: ", {"", "bytes=0-511", "bytes=4096-"}},
    };
    WriteFile(root.path() / "a.bin", Pattern(5000));
    const std::string disposition = "attachment; filename*=UTF-8''%E5%86%99%E7%9C%9F.jpg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        FaultPeer fault(root.path());
        WorkerRun run;
        run.settings.use_content_disposition = true;
        run.run.overwrite_policy = c.policy;
        run.resume = c.resume;
        WriteFile(run.Path("写真.jpg"), Pattern(4100));
        run.AddJobs({fault.url() + WithDisposition(disposition, "a.bin")});
        run.RunAll();
        if (c.saved.empty()) {
            EXPECT_EQ(FolderNames(run.folder.path()), std::vector<std::string>{"写真.jpg"});
        } else {
            EXPECT_TRUE(SameBytes(ReadFile(run.Path(c.saved)), Pattern(5000)));
        }
        if (c.saved != "写真.jpg") {
            EXPECT_EQ(ReadFile(run.Path("写真.jpg")), Pattern(4100));
        }
        EXPECT_NE(run.log().find(c.logged), std::string::npos) << run.log();
        EXPECT_EQ(Ranges(fault), c.ranges);
        EXPECT_EQ(run.worker().result, kResultOk) << run.log();
    }
}

TEST_F(WorkerTest, AFileThatCannotBeOpenedIsReported) {
    WriteFile(root.path() / "a.bin", "x");
    NginxPeer web(root.path());
    WorkerRun run;
    // A folder that does not exist makes opening the file fail. The message must contain the full
    // path and the system's reason.
    run.run.save_folder = run.folder.str() + "/missing/";
    run.AddJobs({web.http_url() + "/a.bin"});
    run.RunAll();
    EXPECT_EQ(run.worker().message,
              "保存ファイルがオープンできません [" + run.folder.str() +
                  "/missing/a.bin]\nエラー:ファイルまたはフォルダがありません (No such file or "
                  "directory)");
    EXPECT_EQ(run.worker().result, kResultError);
}

// Files of this process cannot grow beyond `bytes` while the object lives: writes past it
// fail with EFBIG, as on a full disk.
class ScopedFileSizeLimit {
public:
    // The limit and the signal setting belong to the process, so they reach the worker threads as
    // well. Keep the scope short, because other files the test program writes are limited too.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Has to be ignored before the limit is lowered: the signal's default action ends the
        // process, and only with the signal ignored does the write return an error.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers the soft limit alone. The hard limit is kept because a process without privileges
        // could not raise it again, and the destructor could then not restore the old state.
        rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Restored after the limit, in the reverse order of the constructor, so that there is no
        // moment in which a write could meet the limit with the default action in force.
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(WorkerTest, AWriteErrorDeletesThePartialFile) {
    WriteFile(root.path() / "a.bin", Pattern(200000));
    NginxPeer web(root.path());
    WorkerRun run;
    run.AddJobs({web.http_url() + "/a.bin"});
    {
        // The file has 200000 bytes, so writing fails about halfway. nginx was started before and
        // keeps its own limits, and the inner scope lifts the limit again before the results are
        // checked.
        ScopedFileSizeLimit limit(100000);
        run.RunAll();
    }
    EXPECT_NE(run.log().find("/a.bin -> ファイル書き込みエラー\r\n"), std::string::npos)
        << run.log();
    EXPECT_FALSE(std::filesystem::exists(run.Path("a.bin")));
    EXPECT_EQ(run.worker().result, kResultError);
}

// What lies outside the save folder: every entry below `dir` with its contents or its
// link target, one line each.
std::string Listing(const std::filesystem::path& dir) {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string line = entry.path().lexically_relative(dir).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be listed with the target's contents and not as a link.
        if (entry.is_symlink()) {
            line += " -> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            // A hash in place of the contents keeps the lines short when a comparison fails; equal
            // listings mean equal names and equal hashes.
            line += " = " + std::to_string(std::hash<std::string>{}(ReadFile(entry.path())));
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string listing;
    for (const std::string& line : lines) listing += line + "\n";
    return listing;
}

TEST_F(WorkerTest, NothingIsWrittenThroughALinkInTheSaveFolder) {
    struct Case {
        int32_t policy;
        bool resume;
        bool dangling;
        const char* saved_as;  // nullptr: skipped
        bool link_kept;
    };
    // A link counts as an existing file, also when its target is missing and a check that follows
    // links would say that nothing is there. Skip and rename leave it alone; overwrite puts a
    // regular file in the link's place and does not write to the target.
    const Case cases[] = {
        {kPolicySkip, true, false, nullptr, true},
        {kPolicyRename, true, false, "t_1.bin", true},
        {kPolicyOverwrite, false, false, "t.bin", false},
        {kPolicyOverwrite, true, false, "t.bin", false},
        {kPolicyRename, true, true, "t_1.bin", true},
        {kPolicyOverwrite, true, true, "t.bin", false},
    };
    WriteFile(root.path() / "t.bin", Pattern(6000, 1));
    NginxPeer web(root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + (c.resume ? " resume" : "") +
                     (c.dangling ? " dangling" : ""));
        TempDir outside;
        // As large as the remote file but with other bytes. If a resume followed the link, it
        // would see a file of the right size, so the comparison of the outside folder alone would
        // not reveal it; the checks of name and contents below do.
        WriteFile(outside.path() / "victim", Pattern(6000, 2));
        const auto target = outside.path() / (c.dangling ? "absent" : "victim");
        const std::string before = Listing(outside.path());
        WorkerRun run;
        run.run.overwrite_policy = c.policy;
        run.resume = c.resume;
        std::filesystem::create_symlink(target, run.Path("t.bin"));
        run.AddJobs({web.http_url() + "/t.bin"});
        run.RunAll();
        EXPECT_EQ(Listing(outside.path()), before);
        // Looks at the entry itself and not at its target, so it gives the right answer for a
        // dangling link too.
        EXPECT_EQ(std::filesystem::is_symlink(run.Path("t.bin")), c.link_kept);
        if (c.saved_as) {
            EXPECT_TRUE(SameBytes(ReadFile(run.Path(c.saved_as)), Pattern(6000, 1)));
            EXPECT_EQ(run.run.Pending(0), 0);
        } else {
            EXPECT_NE(run.log().find("同名ファイルがあるためスキップしました"), std::string::npos);
        }
        EXPECT_EQ(run.worker().result, kResultOk) << run.log();
    }
}

TEST_F(WorkerTest, AJobThatFailsBeforeItsFirstBytesLeavesTheFolderAsItWas) {
    WriteFile(root.path() / "gone.bin", Pattern(3000));  // the TLS case fails on trust alone
    NginxPeer web(root.path());
    FtpPeer ftp(root.path());
    FaultPeer fault(root.path());
    // Five ways to fail, from an error status to a connection that breaks after the headers. What
    // they share is that no byte of the body arrives, so the existing file must not have been
    // touched by then.
    const std::string failures[] = {
        web.http_url() + "/missing/gone.bin",  // 404
        engine::Printf("http://127.0.0.1:%u/gone.bin", testing_support::UnusedPort()),
        web.https_url() + "/gone.bin",     // a certificate the run does not trust
        ftp.url() + "/missing/gone.bin",   // 550
        fault.url() + "/drop=0/gone.bin",  // 200 and its length, then not one byte
    };
    struct Policy {
        int32_t policy;
        bool resume;  // with a file shorter than a block: simply overwritten
    };
    // Each failure is tried with each of these, twenty runs in all. The existing file has 14
    // bytes, less than a block, so the resume entry cannot lead to a range request.
    const Policy policies[] = {{kPolicyOverwrite, false},
                               {kPolicyRename, false},
                               {kPolicyAsk, false},
                               {kPolicyOverwrite, true}};
    for (const std::string& url : failures) {
        for (const Policy& p : policies) {
            SCOPED_TRACE(url + " policy " + std::to_string(p.policy) + (p.resume ? " resume" : ""));
            WorkerRun run;
            run.run.retry_count = 2;
            run.run.overwrite_policy = p.policy;
            run.resume = p.resume;
            WriteFile(run.Path("gone.bin"), "fourteen bytes");
            const std::string before = Listing(run.folder.path());
            run.AddJobs({url});
            run.RunAll();
            // The listing covers names and contents: neither a changed gone.bin nor an empty
            // gone_1.bin or other leftover may remain.
            EXPECT_EQ(Listing(run.folder.path()), before) << run.log();
            // With two attempts allowed, the user is still asked only once: the answer belongs to
            // the job and not to the attempt.
            EXPECT_EQ(run.owner.questions().size(), p.policy == kPolicyAsk ? 1u : 0u);
            // Not compared with one value, because the 404 gives kResultNotFound and other
            // failures give kResultError.
            EXPECT_NE(run.worker().result, kResultOk);
            EXPECT_EQ(run.run.Pending(0), 1);
        }
    }
}

TEST_F(WorkerTest, AnEmptyBodyStillReplacesTheFile) {
    WriteFile(root.path() / "e.bin", "");
    NginxPeer web(root.path());
    // The counterpart of the failures without a first byte: here the body is complete with 0
    // bytes. Replacing the old file must therefore depend on the successful end as well, not just
    // on the arrival of data.
    for (int32_t policy : {kPolicyOverwrite, kPolicyRename}) {
        SCOPED_TRACE(policy);
        WorkerRun run;
        run.run.overwrite_policy = policy;
        WriteFile(run.Path("e.bin"), "old");
        run.AddJobs({web.http_url() + "/e.bin"});
        run.RunAll();
        EXPECT_EQ(ReadFile(run.Path(policy == kPolicyRename ? "e_1.bin" : "e.bin")), "");
        EXPECT_EQ(run.run.Pending(0), 0);
    }
}

TEST_F(WorkerTest, UrlsOfOneNameInOneRunNeverShareAFile) {
    constexpr int kUrls = 30;
    std::vector<std::string> urls, expected;
    NginxPeer web(root.path());
    for (int i = 0; i < kUrls; ++i) {
        std::string dir = "d" + std::to_string(i);
        std::filesystem::create_directory(root.path() / dir);
        // Sizes from 3000 to 5900 and a seed for each URL, so no two files are alike and a mixed
        // or doubled one would be noticed.
        expected.push_back(Pattern(3000 + 100 * i, i));
        WriteFile(root.path() / dir / "t.bin", expected.back());
        urls.push_back(web.http_url() + "/" + dir + "/t.bin");
    }
    WorkerRun run;
    run.resume = true;
    run.run.overwrite_policy = kPolicyRename;
    WriteFile(run.Path("t.bin"), expected[0].substr(0, 2048));  // there before the run: resumed
    run.AddJobs(urls);
    run.RunAll(3);
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(run.folder.path())) {
        saved.push_back(ReadFile(entry.path()));
    }
    // Which URL gets which number depends on the race between the workers, so the contents are
    // compared as sorted lists and the names are ignored.
    std::sort(saved.begin(), saved.end());
    std::sort(expected.begin(), expected.end());
    // Plain equality in place of EXPECT_EQ, which would print the contents of all the files on a
    // failure. Thirty files also means that the partial t.bin was used by one of the URLs and not
    // left over.
    EXPECT_TRUE(saved == expected) << saved.size() << " files";
    std::string logs = run.log(0) + run.log(1) + run.log(2);
    // One URL gets t.bin itself, so the notice about another name appears 29 times over the three
    // logs.
    EXPECT_EQ(Count(logs, "同じ名前のファイルをこの実行で別のURLから保存したため「t_"), kUrls - 1)
        << logs;
    for (int i = 0; i < kUrls; ++i) EXPECT_EQ(run.run.Pending(i), 0) << i;
}

// A session whose first connection throws, as a library call may.
class ThrowingOnceSession : public session_test::ForwardingSession {
public:
    using ForwardingSession::ForwardingSession;
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(
        engine::inet::Service service, std::string_view host, uint16_t port, std::string_view user,
        std::string_view password, const platform::Event* cancel, platform::Error* error) override {
        // exchange returns the previous value, so just the first call throws, even if several
        // workers connect at once. It leaves without filling in error, as an unexpected exception
        // would.
        if (!thrown_.exchange(true)) throw std::length_error("basic_string::_M_create");
        return ForwardingSession::ConnectHttp(service, host, port, user, password, cancel, error);
    }

private:
    std::atomic<bool> thrown_{false};
};

TEST_F(WorkerTest, AnExceptionInAJobIsThatJobsError) {
    WriteFile(root.path() / "a.bin", Pattern(3000));
    NginxPeer web(root.path());
    WorkerRun run;
    run.WrapSession([](std::unique_ptr<engine::inet::Session> real) {
        return std::make_unique<ThrowingOnceSession>(std::move(real));
    });
    // The query makes the first URL recognisable in the log, while both jobs are saved as a.bin.
    // The file found at the end thus comes from the second job.
    run.AddJobs({web.http_url() + "/a.bin?first", web.http_url() + "/a.bin"});
    run.RunAll();
    EXPECT_NE(run.log().find("/a.bin?first -> " + web.http_url() +
                             "/a.bin?first: 処理中に予期しないエラーが発生しました\r\n"),
              std::string::npos)
        << run.log();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
    EXPECT_EQ(run.run.Pending(0), 1);
    EXPECT_EQ(run.run.Pending(1), 0);
    // The later success does not cover up the failed job: the worker keeps the error as its result
    // and reports a failure at its end.
    EXPECT_EQ(run.worker().result, kResultError);
    EXPECT_EQ(run.owner.ends(), std::vector<unsigned>{WM_DL_THREADFAIL});
}

TEST_F(WorkerTest, StopOnErrorTakesNoFurtherJob) {
    WriteFile(root.path() / "a.bin", "x");
    NginxPeer web(root.path());
    WorkerRun run;
    run.run.stop_on_error = 1;
    run.AddJobs({web.http_url() + "/missing.bin", web.http_url() + "/a.bin"});
    run.RunAll();
    // The row of a job starts with its URL, so the missing row shows that the second job was not
    // even begun. Its pending mark agrees with that.
    EXPECT_EQ(run.log().find("/a.bin -> "), std::string::npos) << run.log();
    EXPECT_EQ(run.run.Pending(1), 1);
    EXPECT_EQ(run.worker().result, kResultNotFound);
}

TEST_F(WorkerTest, StopOnErrorWithThreeWorkersEndsEachAfterItsCurrentJob) {
    // The good jobs ask about their existing files and get their answer only once the
    // missing one has failed, so every worker holds a job when the error happens.
    std::vector<std::string> urls;
    NginxPeer web(root.path());
    WorkerRun run;
    for (const char* name : {"g1.bin", "g2.bin", "missing.bin", "g3.bin", "g4.bin"}) {
        urls.push_back(web.http_url() + "/" + name);
        // This name gets neither a served file, which makes it a 404, nor a local one, which means
        // that its job asks no question and can fail while the others wait.
        if (name[0] == 'm') continue;
        WriteFile(root.path() / name, Pattern(3000));
        WriteFile(run.Path(name), "old");
    }
    run.run.stop_on_error = 1;
    run.run.overwrite_policy = kPolicyAsk;
    run.owner.answer = [&](CDownloadInfo*, const Question& question) {
        // At most 3000 waits of 10 ms, 30 s, so a run in which the error does not happen fails in
        // the checks and does not hang. Two workers can be in here at once, which works because
        // the owner holds no lock while it asks.
        for (int wait = 0; wait < 3000 && !run.run.error_occurred; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Yes(question);
    };
    run.AddJobs(urls);
    run.RunAll(3);
    EXPECT_EQ(run.owner.questions().size(), 2u);
    // Three workers take the first three jobs. g1 and g2 are finished after the error because they
    // had already begun, the missing one stays pending, and g3 and g4 are not taken by anyone.
    const std::vector<uint16_t> pending = {0, 0, 1, 1, 1};
    for (int j = 0; j < run.run.JobCount(); ++j) EXPECT_EQ(run.run.Pending(j), pending[j]) << j;
    int not_found = 0, others_failed = 0;
    for (int w = 0; w < 3; ++w) {
        if (run.worker(w).result == kResultNotFound) ++not_found;
        // The two workers with the good jobs end normally, but their logs must say that another
        // thread had an error.
        if (run.worker(w).result == kResultOk &&
            run.log(w).find("正常終了(別のスレッドでエラーが起きました)") != std::string::npos) {
            ++others_failed;
        }
    }
    EXPECT_EQ(not_found, 1);
    EXPECT_EQ(others_failed, 2);
}

TEST_F(WorkerTest, AConnectionIsKeptForTheSameServerOnly) {
    // Equal host names on another port are another server: its own connection and its own
    // requests, after which the first server is connected anew.
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) WriteFile(root.path() / name, "x");
    FaultPeer first(root.path()), second(root.path());
    WorkerRun run;
    run.AddJobs({first.url() + "/a.bin", first.url() + "/b.bin", second.url() + "/a.bin",
                 first.url() + "/c.bin"});
    run.RunAll();
    auto requests = first.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The client port identifies the connection: a.bin and b.bin share one, and c.bin, asked for
    // after the visit to the second server, comes over a new one.
    EXPECT_EQ(requests[0].client_port, requests[1].client_port);
    EXPECT_NE(requests[1].client_port, requests[2].client_port);
    EXPECT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(run.worker().result, kResultOk) << run.log();
}

TEST_F(WorkerTest, AnFtpServerOnAnotherPortOfTheSameHostGetsItsOwnConnection) {
    TempDir other;
    WriteFile(root.path() / "a.bin", Pattern(3000));
    WriteFile(other.path() / "b.bin", Pattern(3000, 1));
    // Each server has only its own file, so a connection wrongly used again for the second URL
    // would end in a missing file.
    FtpPeer first(root.path()), second(other.path());
    WorkerRun run;
    run.AddJobs({first.url() + "/a.bin", second.url() + "/b.bin"});
    run.RunAll();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("b.bin")), Pattern(3000, 1)));
    EXPECT_EQ(run.worker().result, kResultOk) << run.log();
}

TEST_F(WorkerTest, TheFtpServersSizeIsTheTotalOfTheBar) {
    // 20000 bytes: [19KB], and the bar ends full, also from a resume offset.
    const std::string remote = Pattern(20000);
    WriteFile(root.path() / "a.bin", remote);
    for (size_t local : {size_t{0}, size_t{5000}}) {
        SCOPED_TRACE(local);
        FtpPeer ftp(root.path());
        WorkerRun run;
        if (local) {
            run.Resume(ftp.url() + "/a.bin", "a.bin", remote.substr(0, local));
        } else {
            run.AddJobs({ftp.url() + "/a.bin"});
            run.RunAll();
        }
        // 20000 / 1024 is 19.5 and is shown cut to 19. The number is the size of the whole file,
        // also when only the part from 4096 on is fetched.
        EXPECT_TRUE(run.owner.SawStatus(local ? "a.bin [19KB]をリジューム中"
                                              : "a.bin [19KB]をダウンロード中"));
        const auto progress = run.owner.progress();
        // Searched from the end, as the last percentage counts. With an offset it reaches 100 only
        // if the bytes already there are included: 15904 fetched of 20000 would be 79.
        const auto last = std::find_if(progress.rbegin(), progress.rend(), [](const auto& p) {
            return (p.mask & engine::kMaskFilePercentage) != 0;
        });
        ASSERT_NE(last, progress.rend());
        EXPECT_EQ(last->percent, 100);
        EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), remote)) << run.log();
    }
}

TEST_F(WorkerTest, AMissingFtpFileIsAnErrorAndTheNextJobConnectsAgain) {
    WriteFile(root.path() / "a.bin", Pattern(3000));
    FtpPeer ftp(root.path());
    WorkerRun run;
    run.AddJobs({ftp.url() + "/missing.bin", ftp.url() + "/a.bin"});
    run.RunAll();
    EXPECT_NE(run.log().find("/missing.bin -> FTPエラー\r\n" + ftp.url() + "/a.bin -> a.bin: "),
              std::string::npos)
        << run.log();
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
    EXPECT_EQ(run.run.Pending(0), 1);
    // Unlike HTTP's 404, a missing file on an FTP server is an ordinary error, and the next job
    // still gets its file.
    EXPECT_EQ(run.worker().result, kResultError);
}

TEST_F(WorkerTest, AnFtpFolderIsAnErrorAndNothingIsSaved) {
    WriteFile(root.path() / "dir" / "a.bin", Pattern(3000));
    FtpPeer ftp(root.path());
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume on" : "resume off");
        WorkerRun run;
        run.resume = resume;
        // With resume on, a listing saved by an earlier run stays as it is.
        if (resume) WriteFile(run.Path("dir.html"), Pattern(5000, 1));
        const std::string before = Listing(run.folder.path());
        // The address with a slash at the end names the folder, the second one a file in it. The
        // second job shows that the refusal does not disturb the work that follows.
        run.AddJobs({ftp.url() + "/dir/", ftp.url() + "/dir/a.bin"});
        run.RunAll();
        EXPECT_NE(run.log().find("/dir/ -> FTPエラー\r\n" + ftp.url() + "/dir/a.bin -> a.bin: "),
                  std::string::npos)
            << run.log();
        // The folder's file arrives; nothing else is saved or changed.
        EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), Pattern(3000)));
        // Removes the one expected newcomer, so that the folder must then be exactly as it was
        // before the run.
        std::filesystem::remove(run.Path("a.bin"));
        EXPECT_EQ(Listing(run.folder.path()), before);
        EXPECT_EQ(run.run.Pending(0), 1);
        EXPECT_EQ(run.run.Pending(1), 0);
        EXPECT_EQ(run.worker().result, kResultError);
    }
}

TEST_F(WorkerTest, ThePassedDeadlineEndsTheWorker) {
    // Before the first job, or between two blocks of a transfer: the unfinished file goes
    // (resume off) and no further job is taken.
    WriteFile(root.path() / "a.bin", Pattern(200000));
    NginxPeer web(root.path());
    for (bool during_transfer : {false, true}) {
        SCOPED_TRACE(during_transfer ? "during a transfer" : "before the first job");
        WorkerRun run;
        run.run.time_limit_on = 1;
        // 1 is a moment long past, and INT64_MAX one that is not reached, so the second variant
        // starts its transfer before the callback moves the deadline.
        run.run.deadline = during_transfer ? INT64_MAX : 1;
        run.owner.on_progress = [&](const TestOwner::Progress& p, CDownloadInfo*) {
            // A byte count without a title leaves out the updates that also set the title, so the
            // deadline passes while blocks are arriving. With a single worker the change happens
            // on the thread that reads the value.
            if (p.mask & kMaskByteCount && !(p.mask & kMaskTitle)) run.run.deadline = 1;
        };
        run.AddJobs({web.http_url() + "/a.bin", web.http_url() + "/a.bin"});
        run.RunAll();
        EXPECT_EQ(run.worker().result, kResultTimeLimit);
        EXPECT_NE(run.log().find("時間制限に達しました"), std::string::npos);
        // Passed before the start, the deadline keeps even the first row from being written;
        // during the transfer there is one row, and the second job adds none.
        EXPECT_EQ(Count(run.log(), "/a.bin -> "), during_transfer ? 1 : 0) << run.log();
        EXPECT_EQ(run.run.Pending(0), 1);
        EXPECT_FALSE(std::filesystem::exists(run.Path("a.bin")));
    }
}

TEST_F(WorkerTest, ProgressOfBlocksDoesNotFloodTheWindow) {
    const size_t size = 16 * 1024 * 1024;
    WriteFile(root.path() / "big.bin", Pattern(size));
    NginxPeer web(root.path());
    WorkerRun run;
    run.AddJobs({web.http_url() + "/big.bin"});
    auto started = std::chrono::steady_clock::now();
    run.RunAll();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    auto progress = run.owner.progress();
    // Updates that also carry a list entry are left out, as they belong to the state of a job and
    // are sent regardless of the interval.
    long byte_counts = std::count_if(progress.begin(), progress.end(), [](const auto& p) {
        return (p.mask & kMaskByteCount) && !(p.mask & kMaskListEntry);
    });
    // At most one block notification per interval of 100 ms, far fewer than the 8192 blocks.
    EXPECT_LE(byte_counts, elapsed.count() / 100 + 2);
    ASSERT_FALSE(progress.empty());
    // Holding back updates must not swallow the last one: the final list entry needs 100 percent
    // and the full count, here 16777216, which just fills the eight columns.
    EXPECT_NE(std::find_if(progress.begin(), progress.end(),
                           [&](const auto& p) {
                               return (p.mask & kMaskListEntry) && p.percent == 100 &&
                                      p.bytes == engine::Printf("%8zu", size);
                           }),
              progress.end());
    EXPECT_TRUE(SameBytes(ReadFile(run.Path("big.bin")), Pattern(size)));
}

TEST_F(WorkerTest, FilesBeyondFourGibResumeWithSixtyFourBitOffsets) {
    // The braces make the shift a 64-bit one, as 5 << 30 does not fit into an int. 5 GiB is
    // 5368709120, above the 4294967296 where a 32-bit offset would wrap round to 1 GiB, and it is
    // a multiple of the 2048-byte block.
    const int64_t base = int64_t{5} << 30;  // sparse: only the tail takes room
    std::string tail = Pattern(5000);
    {
        std::filesystem::path remote = root.path() / "big.bin";
        WriteFile(remote, "");
        std::filesystem::resize_file(remote, base);
        std::FILE* f = std::fopen(remote.c_str(), "ab");
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
    }
    NginxPeer web(root.path());
    WorkerRun run;
    run.resume = true;
    WriteFile(run.Path("big.bin"), "");
    // Extending the file fills it with zeros that take no room, like the start of the remote file,
    // so the check of the first 512 bytes succeeds. The last 100 bytes are less than a block; the
    // offset is rounded down to 5 GiB and the whole tail is fetched.
    std::filesystem::resize_file(run.Path("big.bin"), base + 100);
    run.AddJobs({web.http_url() + "/big.bin"});
    run.RunAll();
    EXPECT_EQ(std::filesystem::file_size(run.Path("big.bin")), uint64_t(base + 5000));
    std::FILE* f = std::fopen(run.Path("big.bin").c_str(), "rb");
    ::fseeko(f, base, SEEK_SET);
    std::string got(5000, '\0');
    EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    std::fclose(f);
    EXPECT_TRUE(SameBytes(got, tail));
    // The first number counts the bytes fetched in this run and the second the whole file:
    // 5368709120 + 5000 = 5368714120.
    EXPECT_NE(run.log().find("big.bin:     5000/5368714120[bytes] (Use RESUME start 5368709120)"),
              std::string::npos)
        << run.log();
    // 5368714120 / 1024 is 5242884.9, cut to 5242884.
    EXPECT_TRUE(run.owner.SawStatus("big.bin [5242884KB]をリジューム中"));
}

TEST_F(WorkerTest, FtpDownloadsAndResumesWithRestart) {
    struct Case {
        bool rest;
        size_t local;  // bytes of the remote file already there
        bool resumed;
        bool head_differs = false;  // the first of the 512 checked bytes
    };
    // Resuming needs a server that supports REST and a matching start of the file. Without REST,
    // or with a changed first byte, the file is fetched from the beginning, and the result is
    // correct in each case.
    const Case cases[] = {
        {true, 0, false}, {true, 5000, true}, {false, 5000, false}, {true, 5000, false, true}};
    std::string remote = Pattern(20000);
    WriteFile(root.path() / "a.bin", remote);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rest ? "REST" : "no REST") + " " + std::to_string(c.local) +
                     (c.head_differs ? " other head" : ""));
        FtpPeer ftp(root.path(), c.rest);
        WorkerRun run;
        run.resume = true;
        // With 0 there is to be no local file at all; the subtraction below would also wrap round
        // for an unsigned 0.
        if (c.local) {
            // The last local byte is made wrong. It lies at 4999, behind the offset 4096, so it
            // must be replaced by the download; a resume from the exact local size would keep it.
            std::string local = remote.substr(0, c.local - 1) + "x";
            // Flipping one bit in the first byte is enough to make the comparison of the first 512
            // bytes fail.
            if (c.head_differs) local[0] ^= 1;
            WriteFile(run.Path("a.bin"), local);
        }
        run.AddJobs({ftp.url() + "/a.bin"});
        run.RunAll();
        EXPECT_TRUE(SameBytes(ReadFile(run.Path("a.bin")), remote)) << run.log();
        EXPECT_EQ(run.log().find("(Use RESUME start 4096)") != std::string::npos, c.resumed)
            << run.log();
        EXPECT_EQ(run.worker().result, kResultOk) << run.log();
    }
}

}  // namespace
