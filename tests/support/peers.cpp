/*
 * Runs the servers and bus daemons that tests talk to, as child processes of the test program.
 * PeerProcess does the forking, reading and stopping, and the peer classes add arguments,
 * configuration and a wait for readiness. Peers that report a port or bus address print it on a
 * captured stdout, while nginx is probed by connecting and the D-Bus mocks by asking the bus who
 * owns a name. A constructor throws if its peer does not get that far. What a peer was asked is
 * read back later from log files in its own folder.
 */
#include "tests/support/peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

// Bounds the rounds in NginxPeer's constructor, each of which draws two new ports.
constexpr int kPortAttempts = 5;

std::string PeerScript(const char* name) {
    return std::string(RAKUDA_SOURCE_DIR) + "/tests/peers/" + name;
}

// The system's interpreter, which has the Debian python3-* packages the peers import.
std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Debian's nginx lives in /usr/sbin, which an ordinary user's PATH often lacks.
std::string Nginx() {
    return access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
}

// Existing values are overwritten, and children started afterwards inherit the new ones, so the
// peer constructors call this first. Both spellings are set because programs differ in which one
// they read.
void BypassProxies() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) setenv(name, "127.0.0.1,localhost,::1", 1);
}

// Turns "PORT 40123" into 40123: rfind with position 0 tests only the start of the line, and the
// number begins after those five characters. Text that is no number makes stoi throw.
uint16_t PortOfLine(const std::string& line) {
    if (line.rfind("PORT ", 0) != 0)
        throw std::runtime_error("peer did not report a port: " + line);
    return static_cast<uint16_t>(std::stoi(line.substr(5)));
}

// Tells whether something listens on the loopback port. No byte is sent, so on the HTTPS port this
// says nothing about the certificate or the handshake.
bool Accepts(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Writes a self-signed certificate and its key, the two files NginxConfig points at. The address
// and localhost are both alternative names, since clients check the host against those; -nodes
// leaves the key without a passphrase, which nginx could not ask for here.
void MakeCertificate(const std::filesystem::path& dir) {
    ProcessResult r =
        RunProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", (dir / "key.pem").string(), "-out", (dir / "cert.pem").string()});
    if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.err);
}

std::string NginxConfig(const std::filesystem::path& dir, const std::filesystem::path& root,
                        uint16_t http_port, uint16_t https_port, const std::string& slow_rate) {
    std::ostringstream c;
    // As root, nginx would hand its workers to "nobody", who cannot read a test's folders.
    if (geteuid() == 0) c << "user root;\n";
    std::string d = dir.string();
    // With "daemon off" nginx stays the process that was forked, so the pid kept by PeerProcess is
    // the one to watch and signal.
    c << "daemon off;\nworker_processes 1;\npid \"" << d << "/nginx.pid\";\n"
      << "error_log \"" << d << "/error.log\" warn;\n"
      << "events { worker_connections 1024; }\n"
      << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
      << "  sendfile on;\n  keepalive_requests 100000;\n"
      << "  log_format answers \"$status $http_range $body_bytes_sent\";\n";
    // These folders would otherwise be at places fixed when nginx was built, which a user may not
    // be able to write. Their parent, tmp, is created by the constructor.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        c << "  " << temp << "_temp_path \"" << d << "/tmp/" << temp << "\";\n";
    c << "  server {\n    listen 127.0.0.1:" << http_port
      << ";\n    listen 127.0.0.1:" << https_port << " ssl;\n    ssl_certificate \"" << d
      << "/cert.pem\";\n    ssl_certificate_key \"" << d << "/key.pem\";\n    root \""
      << root.string() << "\";\n"
      << "    location ~ ^/to-http/([0-9]+)/(.*)$ { return 302 http://127.0.0.1:$1/$2; }\n"
      << "    location /slow/ {\n      alias \"" << root.string() << "/\";\n      limit_rate "
      << slow_rate << ";\n      access_log \"" << d << "/slow.log\" answers;\n    }\n"
      << "  }\n}\n";
    return c.str();
}

std::string ErrorLog(const std::filesystem::path& dir) {
    return ReadFile(dir / "error.log");
}

}  // namespace

// Any earlier process is stopped first, so one object owns at most one child and one pipe. A
// program that cannot be executed does not fail here: it shows up as a child that has ended,
// through Running or ReadLine.
void PeerProcess::Start(const std::vector<std::string>& argv, bool capture_stdout) {
    Stop();
    int out[2] = {-1, -1};
    if (capture_stdout && pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The kernel kills the peer when its parent dies, so a crashed test leaves none behind;
        // Linux ties this to the thread that forked. If the parent died before prctl took effect
        // no signal would come, which is why the parent's pid, noted before the fork, is compared
        // next.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        // A launcher that waits for its own stop signal blocks them; the peer must not.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A handler is reset by exec, but an ignored signal stays ignored, and a peer ignoring
        // SIGTERM would keep Stop waiting.
        for (int sig : {SIGTERM, SIGINT, SIGPIPE}) std::signal(sig, SIG_DFL);
        if (capture_stdout) {
            // Once stdout is the pipe, both original descriptors are closed, leaving stdout as the
            // child's only write end.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
        }
        int null = open("/dev/null", O_RDWR);
        // Input comes from /dev/null, and output goes there unless captured. Stderr stays shared
        // with the tests, so a peer's complaints remain visible.
        dup2(null, 0);
        if (!capture_stdout) dup2(null, 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the exit handlers and buffered output copied from the parent, which exit
        // would run and flush a second time.
        _exit(127);
    }
    pid_ = pid;
    if (capture_stdout) {
        // While the parent held a write end, the pipe would never report its end, and ReadLine
        // would wait out its limit for a dead peer.
        close(out[1]);
        out_ = out[0];
    }
}

// Reads one byte at a time so that nothing after the newline is consumed and the next call starts
// at the next line. Polling in steps of 100 ms lets the deadline be checked while the peer is
// silent. If the peer ends in the middle of a line, that part is dropped and the call throws.
std::string PeerProcess::ReadLine(std::chrono::seconds limit) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(out_, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    throw std::runtime_error("peer ended or printed no line within " +
                             std::to_string(limit.count()) + " s");
}

bool PeerProcess::Running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;  // reaped: its number may belong to another process from now on
    return false;
}

// May be called repeatedly or before any Start. The wait has no time limit, so a peer has to end
// on SIGTERM. Closing the pipe first releases a peer that is blocked writing to it.
void PeerProcess::Stop() {
    if (out_ >= 0) close(out_);
    out_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

NginxPeer::NginxPeer(const std::filesystem::path& root, const std::string& slow_rate) {
    BypassProxies();
    std::filesystem::create_directories(dir_.path() / "tmp");
    std::filesystem::create_directories(root);
    MakeCertificate(dir_.path());
    // A free port may be taken by someone else before nginx binds it: then try new ones.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // The configuration holds the port numbers, so it is written anew in each round; the
        // folders and the certificate are reused.
        http_port_ = UnusedPort();
        https_port_ = UnusedPort();
        WriteFile(dir_.path() / "nginx.conf",
                  NginxConfig(dir_.path(), std::filesystem::absolute(root), http_port_, https_port_,
                              slow_rate));
        process_.Start({Nginx(), "-p", dir_.str(), "-c", (dir_.path() / "nginx.conf").string(),
                        "-e", (dir_.path() / "error.log").string()},
                       false);
        auto deadline = std::chrono::steady_clock::now() + kPeerStartLimit;
        // An nginx that has ended, for instance because it could not bind, breaks off the wait at
        // once and the next round begins. Both ports must accept before the constructor returns.
        while (process_.Running() && std::chrono::steady_clock::now() < deadline) {
            if (Accepts(http_port_) && Accepts(https_port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        process_.Stop();
    }
    throw std::runtime_error("nginx did not start: " + ErrorLog(dir_.path()));
}

std::string NginxPeer::SlowLog() const {
    return ReadFile(slow_log_path());
}

std::string RecordedRequest::RequestLine() const {
    return raw.substr(0, raw.find("\r\n"));
}

// Collects the values of a header in the order sent, keeping repeats. A name matches if the colon
// stands right after its length and the letters agree in any case: for "Range", the line "range:
// bytes=0-9" has its colon at 5 and gives "bytes=0-9". A header with nothing after the colon gives
// an empty string.
std::vector<std::string> RecordedRequest::Values(std::string_view name) const {
    std::vector<std::string> values;
    std::istringstream lines(raw);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon != name.size() || strncasecmp(line.c_str(), name.data(), name.size()) != 0)
            continue;
        size_t start = line.find_first_not_of(' ', colon + 1);
        values.push_back(start == std::string::npos ? "" : line.substr(start));
    }
    return values;
}

FaultPeer::FaultPeer(const std::filesystem::path& root) {
    BypassProxies();
    std::filesystem::create_directories(root);
    WriteFile(dir_.path() / "requests.log", "");
    // No port is passed in: the script reports the one it uses, so the retries NginxPeer needs are
    // not needed here.
    process_.Start({Python(), PeerScript("fault_server.py"), "--root",
                    std::filesystem::absolute(root).string(), "--log",
                    (dir_.path() / "requests.log").string()},
                   true);
    port_ = PortOfLine(process_.ReadLine());
}

// A record is a line "REQUEST port length time", then that many raw bytes and one separator.
// Counting bytes lets a request contain newlines. Every call reads the log from its start, and a
// last record still being written is left out until it is complete.
std::vector<RecordedRequest> FaultPeer::Requests() const {
    std::string log = ReadFile(dir_.path() / "requests.log");
    std::vector<RecordedRequest> requests;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        std::istringstream head(log.substr(at, end - at));
        std::string word;
        unsigned port = 0;
        size_t length = 0;
        double time = 0;
        head >> word >> port >> length >> time;
        if (word != "REQUEST" || end + 1 + length > log.size()) break;
        requests.push_back({static_cast<uint16_t>(port), log.substr(end + 1, length), time});
        // With "REQUEST 8080 40 1.5" at 0, the newline is at 19, the request fills 20 to 59, the
        // separator is 60 and the next record starts at 61.
        at = end + 1 + length + 1;
    }
    return requests;
}

// Takes the next unread line of the peer's output, the PORT line having been consumed by the
// constructor. Each call uses up one line, and a line of another kind gives false just as a
// timeout does.
bool FaultPeer::WaitForStall() {
    try {
        return process_.ReadLine(kWaitBound).rfind("STALL ", 0) == 0;
    } catch (const std::runtime_error&) {
        return false;
    }
}

FtpPeer::FtpPeer(const std::filesystem::path& root, bool rest) {
    BypassProxies();
    std::filesystem::create_directories(root);
    std::vector<std::string> argv{Python(), PeerScript("ftp_server.py"), "--root",
                                  std::filesystem::absolute(root).string()};
    if (!rest) argv.push_back("--no-rest");
    process_.Start(argv, true);
    port_ = PortOfLine(process_.ReadLine());
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The port is
// free again after close, so another process can take it before the caller does.
uint16_t UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

SessionBusPeer::SessionBusPeer() {
    bus_.Start({"dbus-daemon", "--session", "--nofork", "--print-address"}, true);
    address_ = bus_.ReadLine();
}

// Waits until `name` has an owner on the bus (or none, with owned false); false when the
// wait took too long or `mock` ended first.
bool WaitForBusName(const std::string& address, const std::string& name, bool owned,
                    PeerProcess& mock) {
    const auto deadline = std::chrono::steady_clock::now() + kPeerStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const ProcessResult owner = RunProcess(
            {"dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        // A dbus-send that fails prints no "boolean true" and so counts as no owner.
        if ((owner.out.find("boolean true") != std::string::npos) == owned) return true;
        // The mock's end matters only while waiting for the name to appear; StopDaemon has already
        // ended it when it waits for the name to go.
        if (owned && !mock.Running()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

NmPeer::NmPeer(const std::string& parameters, bool network_manager) {
    bus_.Start({"dbus-daemon", "--session", "--nofork", "--print-address"}, true);
    address_ = bus_.ReadLine();
    // The daemon is a session bus, but this variable makes D-Bus clients in the test take it for
    // the system bus. It can be set only now, as the address comes from the daemon's first line.
    env_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", address_);
    // Leaves a working bus on which nobody owns the NetworkManager name.
    if (!network_manager) return;
    // env replaces itself with Python, so the pid PeerProcess holds is the mock's own.
    mock_.Start({"env", "DBUS_SYSTEM_BUS_ADDRESS=" + address_, Python(), "-m", "dbusmock",
                 "--system", "--template", PeerScript("nm_dialup.py"), "-l",
                 (dir_.path() / "mock.log").string(), "-p", parameters},
                false);
    if (!WaitForBusName(address_, "org.freedesktop.NetworkManager", true, mock_))
        throw std::runtime_error("the NetworkManager mock did not start");
}

int NmPeer::Calls(const std::string& method) const {
    std::istringstream log(ReadFile(dir_.path() / "mock.log"));
    int calls = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string time, name, next;
        words >> time >> name >> next;
        // A call that raised is logged once more, as "NAME raised: ...".
        if (name == method && next != "raised:") ++calls;
    }
    return calls;
}

NotifyPeer::NotifyPeer() {
    const std::string& address = bus_.emplace().address();
    env_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address);
    daemon_.Start({"env", "DBUS_SESSION_BUS_ADDRESS=" + address, Python(), "-m", "dbusmock",
                   "--template", "notification_daemon", "-l", (dir_.path() / "mock.log").string()},
                  false);
    if (!WaitForBusName(address, "org.freedesktop.Notifications", true, daemon_))
        throw std::runtime_error("the notification daemon mock did not start");
}

std::string NotifyPeer::Calls() const {
    return ReadFile(dir_.path() / "mock.log");
}

// The bus gives up a name when it notices the closed connection, which may be after the process
// was reaped, hence the wait. It needs the bus, so it cannot follow StopBus.
void NotifyPeer::StopDaemon() {
    daemon_.Stop();
    if (!WaitForBusName(bus_->address(), "org.freedesktop.Notifications", false, daemon_))
        throw std::runtime_error("the notification daemon mock did not end");
}

// The daemon goes before the bus it is connected to. The environment variable is left alone and
// goes on naming the old address.
void NotifyPeer::StopBus() {
    daemon_.Stop();
    bus_.reset();
}

}  // namespace testing_support
