// rakuda-bench: fetches URLs through the Internet layer the way the workers do (a connection
// per thread kept while service, host and port stay the same; the body in 2048-byte reads),
// so bench/run.sh can time the layer beside curl, wget and aria2.
//
//   rakuda-bench [-j THREADS] [--ca-file FILE] -o DIR (-i LIST | URL...)
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/internet.h"
#include "engine/session.h"
#include "platform/error.h"
#include "settings/settings.h"

using platform::ErrorCode;
using settings::AppSettings;

namespace {

constexpr size_t kBlock = 2048;

// Filled by ParseArgs and then only read, so the worker threads can share it without a lock.
struct Options {
    int threads = 1;
    std::string folder, ca_file;
    std::vector<std::string> urls;
};

// Returns false for an unknown option, an empty argument, an option left without its value, or
// when no folder or no URL was given; main then prints the usage.
bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "-j" && has_value) {
            // atoi gives 0 for text that is not a number, so "-j abc", "-j 0" and "-j -3" all end
            // up as one thread.
            o->threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "-o" && has_value) {
            o->folder = argv[++i];
        } else if (a == "--ca-file" && has_value) {
            o->ca_file = argv[++i];
        } else if (a == "-i" && has_value) {
            std::ifstream list(argv[++i]);
            // Lines of the list join the URLs named on the command line in the order the arguments
            // come; empty lines are skipped.
            for (std::string line; std::getline(list, line);)
                if (!line.empty()) o->urls.push_back(line);
        } else if (!a.empty() && a[0] != '-') {
            o->urls.push_back(a);
        } else {
            return false;
        }
    }
    return !o->folder.empty() && !o->urls.empty();
}

// The connection of one thread, kept while the server stays the same.
class Fetcher {
public:
    explicit Fetcher(engine::inet::Session& session) : session_(session) {}

    // Returns true once the whole body has been read, or false with the reason in *error. The
    // output file is opened only after the server has accepted the request, so a refused URL
    // neither creates nor truncates one. A failure in the middle of the body leaves the partial
    // file.
    bool Fetch(const std::string& url, const std::string& path, platform::Error* error) {
        engine::inet::UrlParts parts;
        if (!engine::inet::CrackUrl(url, &parts)) {
            return platform::Fail(error, ErrorCode::Format, "cannot split the URL");
        }
        std::unique_ptr<engine::inet::Transfer> transfer = Open(parts, error);
        if (!transfer) return false;
        std::vector<char> file_buffer(1 << 16);  // outlives the file, which is closed first
        std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                                std::fclose);
        if (!file) return platform::Fail(error, ErrorCode::System, std::strerror(errno), errno);
        // Written in larger pieces than the reads, as the worker's file does, so the figures
        // are those of the layer and not of one write call per block.
        std::setvbuf(file.get(), file_buffer.data(), _IOFBF, file_buffer.size());
        char block[kBlock];
        for (;;) {
            // A negative count is an error, 0 is the end of the body, and a positive count may be
            // less than a full block, so exactly n bytes are passed on.
            int64_t n = transfer->Read(block, sizeof block, error);
            if (n < 0) return false;
            if (n == 0) return true;
            if (std::fwrite(block, 1, n, file.get()) != static_cast<size_t>(n)) {
                return platform::Fail(error, ErrorCode::System, std::strerror(errno), errno);
            }
        }
    }

private:
    std::unique_ptr<engine::inet::Transfer> Open(const engine::inet::UrlParts& parts,
                                                 platform::Error* error) {
        bool same = parts.service == service_ && parts.host == host_ && parts.port == port_;
        if (!same) {
            http_.reset();
            ftp_.reset();
            service_ = parts.service;
            host_ = parts.host;
            port_ = parts.port;
        }
        if (parts.service == engine::inet::Service::Ftp) {
            // Connects when the server changed or an earlier attempt failed: a failed connect
            // leaves the pointer null, so the next URL of the same server tries again.
            if (!ftp_) ftp_ = session_.ConnectFtp(parts.host, parts.port, nullptr, error);
            return ftp_ ? ftp_->OpenFile(parts.object, 0, error) : nullptr;
        }
        if (!http_)
            http_ =
                session_.ConnectHttp(parts.service, parts.host, parts.port, "", "", nullptr, error);
        if (!http_) return nullptr;
        uint32_t flags =
            engine::inet::kFlagReload | engine::inet::kFlagKeepConnection |
            (parts.service == engine::inet::Service::Https ? uint32_t{engine::inet::kFlagSecure}
                                                           : 0u);
        auto request = http_->OpenRequest("GET", parts.object, flags);
        request->AddHeaders(engine::inet::ExtraHeaderLine(), true);
        if (!request->Send(error)) return nullptr;
        // Any status from 300 up counts as a failure, so an error page is not saved as if it were
        // the file.
        if (request->StatusCode() >= 300) {
            platform::Fail(error, ErrorCode::Network,
                           "status " + std::to_string(request->StatusCode()));
            return nullptr;
        }
        return request;
    }

    engine::inet::Session& session_;
    engine::inet::Service service_ = engine::inet::Service::Other;
    std::string host_;
    uint16_t port_ = 0;
    std::unique_ptr<engine::inet::HttpConnection> http_;
    std::unique_ptr<engine::inet::FtpConnection> ftp_;
};

std::string LocalName(const std::string& url) {
    std::string name = url.substr(url.find_last_of('/') + 1);
    return name.empty() ? "index.html" : name;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseArgs(argc, argv, &o)) {
        std::cerr
            << "usage: rakuda-bench [-j THREADS] [--ca-file FILE] -o DIR (-i LIST | URL...)\n";
        return 2;
    }
    // Default-constructed settings are used; none are loaded from a store here.
    engine::inet::SessionOptions options = engine::inet::SessionOptionsFrom(AppSettings());
    options.ca_file = o.ca_file;
    platform::Error error;
    auto session =
        engine::inet::OpenCurlSession(engine::inet::AgentString(), options, nullptr, &error);
    if (!session) {
        std::cerr << error.detail << "\n";
        return 1;
    }
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < o.threads; ++t) {
        threads.emplace_back([&] {
            Fetcher fetcher(*session);
            // Each thread claims the next index in one atomic step, so no URL is fetched twice.
            // With 3 URLs and 2 threads, indexes 0 to 2 are fetched, and 3 and 4 end the two
            // loops.
            for (size_t i; (i = next++) < o.urls.size();) {
                platform::Error why;
                if (!fetcher.Fetch(o.urls[i], o.folder + "/" + LocalName(o.urls[i]), &why)) {
                    std::cerr << o.urls[i] << ": " << why.detail << "\n";
                    // A failed URL is reported and counted, and the thread goes on with the next
                    // one.
                    ++failures;
                }
            }
        });
    }
    // The threads hold references to the session, the options and the counters, so they must all
    // end before main returns and destroys these.
    for (auto& t : threads) t.join();
    return failures ? 1 : 0;
}
