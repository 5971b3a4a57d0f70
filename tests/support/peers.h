#pragma once
// Real servers on free loopback ports for the integration tests, started by the constructor
// (which throws std::runtime_error when one cannot start) and stopped by the destructor.
// Each peer keeps its configuration, logs and state in a temporary folder of its own, so
// tests may run in parallel. Starting a peer also sets no_proxy/NO_PROXY for the loopback
// addresses, so a proxy in the environment never stands between a test and its peer.
//
//   NginxPeer web(root);   web.http_url() / web.https_url() -> "http://127.0.0.1:PORT"
//                          web.ca_file() -> the self-signed certificate to trust
//   FaultPeer fault(root); fault.url(), fault.Requests() -> what went on the wire
//                          fault.WaitForStall() -> once a /stall=N/ answer holds its line
//   FtpPeer ftp(root);     ftp.url() -> "ftp://127.0.0.1:PORT", ftp.port()
//
// The tests fill `root` (testing_support::WriteFile) before or after the start.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

// How long a peer may take to start and report where it listens.
inline constexpr std::chrono::seconds kPeerStartLimit{20};

// A child process that dies with the test: SIGTERM and a wait on destruction, and the
// kernel kills it should the test process die first.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess() { Stop(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts argv; with `capture_stdout` its standard output is readable by ReadLine.
    void Start(const std::vector<std::string>& argv, bool capture_stdout);
    // The next line the child prints; throws when it ends, or prints none within `limit`.
    std::string ReadLine(std::chrono::seconds limit = kPeerStartLimit);
    bool Running();
    void Stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// nginx serving `root` over HTTP and HTTPS (a certificate for 127.0.0.1 made with openssl).
// It answers byte ranges, keeps connections alive and sends files as they are;
// /to-http/PORT/rest is a 302 to http://127.0.0.1:PORT/rest; /slow/rest serves the file
// rest at `slow_rate` (nginx's limit_rate) per connection and logs each answer (SlowLog).
class NginxPeer {
public:
    explicit NginxPeer(const std::filesystem::path& root, const std::string& slow_rate = "2m");
    // "STATUS RANGE BYTES" lines of the /slow/ answers so far: the Range asked ("-" for
    // none) and the body bytes sent.
    std::string SlowLog() const;
    std::filesystem::path slow_log_path() const { return dir_.path() / "slow.log"; }
    std::string http_url() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
    std::string https_url() const { return "https://127.0.0.1:" + std::to_string(https_port_); }
    uint16_t http_port() const { return http_port_; }
    uint16_t https_port() const { return https_port_; }
    std::string ca_file() const { return (dir_.path() / "cert.pem").string(); }

private:
    TempDir dir_;
    uint16_t http_port_ = 0, https_port_ = 0;
    PeerProcess process_;
};

// One request as the fault server read it.
struct RecordedRequest {
    uint16_t client_port = 0;  // equal ports: one connection, kept alive
    std::string raw;           // the header block as it came, CRLFs and all
    double time = 0;           // when it arrived, seconds since 1970
    std::string RequestLine() const;
    // The values of every header line of that name (case-insensitive), in order.
    std::vector<std::string> Values(std::string_view name) const;
};

// The scripted server of tests/peers/fault_server.py (see there for the path directives,
// e.g. url() + "/busy=2/a.bin", "/stall=100/a.bin", "/auth=user:pw/a.bin").
class FaultPeer {
public:
    explicit FaultPeer(const std::filesystem::path& root);
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    uint16_t port() const { return port_; }
    // Every request received so far, in order of arrival.
    std::vector<RecordedRequest> Requests() const;
    // Waits until the next /stall=N/ answer has sent its N bytes and holds its connection,
    // in the order the answers stalled; false when none did within kWaitBound.
    [[nodiscard]] bool WaitForStall();

private:
    TempDir dir_;
    uint16_t port_ = 0;
    PeerProcess process_;
};

// An anonymous read-only FTP server on `root` (pyftpdlib), passive ports on loopback.
// With `rest` false it refuses REST.
class FtpPeer {
public:
    explicit FtpPeer(const std::filesystem::path& root, bool rest = true);
    std::string url() const { return "ftp://127.0.0.1:" + std::to_string(port_); }
    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
    PeerProcess process_;
};

// A private D-Bus bus standing for the system bus, with the NetworkManager of
// tests/peers/nm_dialup.py on it (see there for the parameters, a JSON object); without
// network_manager the bus holds no NetworkManager. While the peer lives,
// DBUS_SYSTEM_BUS_ADDRESS points at its bus, so the machine's own bus is never reached.
class NmPeer {
public:
    explicit NmPeer(const std::string& parameters = "{}", bool network_manager = true);
    const std::string& address() const { return address_; }
    // How often the mock was asked for a method ("ActivateConnection", ...), or how often
    // a dial failed ("AttemptFailed").
    int Calls(const std::string& method) const;
    // NetworkManager leaves the bus (the bus stays); Calls still counts what it was asked.
    void StopNetworkManager() { mock_.Stop(); }

private:
    TempDir dir_;
    PeerProcess bus_;
    PeerProcess mock_;
    std::string address_;
    std::unique_ptr<ScopedEnv> env_;
};

// A private D-Bus session bus (dbus-daemon) with nobody on it yet.
class SessionBusPeer {
public:
    SessionBusPeer();
    const std::string& address() const { return address_; }

private:
    PeerProcess bus_;
    std::string address_;
};

// A private D-Bus session bus with python3-dbusmock's notification daemon on it. While the
// peer lives, DBUS_SESSION_BUS_ADDRESS points at its bus.
class NotifyPeer {
public:
    NotifyPeer();
    // Every call the daemon got, as the mock logs them ("... Notify "Rakuda" ...").
    std::string Calls() const;
    // Ends the daemon and waits until its name is gone; the bus stays.
    void StopDaemon();
    // Ends the bus as well.
    void StopBus();

private:
    TempDir dir_;
    std::optional<SessionBusPeer> bus_;
    PeerProcess daemon_;
    std::unique_ptr<ScopedEnv> env_;
};

// A loopback port that nobody listens on (for refused connections).
uint16_t UnusedPort();

}  // namespace testing_support
