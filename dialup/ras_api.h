#pragma once
// The binding to NetworkManager, in the role of the dial-up API: the "phone book" is the
// connection profiles of switched kinds (mobile broadband, PPPoE, Bluetooth DUN, ADSL, VPN,
// WireGuard); dialling activates one, hanging up deactivates it. Ethernet and Wi-Fi are
// never entries. Every operation answers an error code in the dial-up API's numbering
// (0 success), never throws, and answers kErrorProcNotFound while libnm, a function of it
// or NetworkManager is absent, kErrorNotAnswering once a NetworkManager it had found has
// left the bus or stopped answering.
//
// The binding talks to the system bus over a connection of its own and keeps libnm's events
// in a main context of its own, run only by Pump on the calling thread: everything here,
// the dial notifier included, runs on the thread that uses the binding (the UI thread).
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialup {

inline constexpr int kErrorAccessDenied = 5;    // NetworkManager refused the request
inline constexpr int kErrorInvalidHandle = 6;   // the connection is gone
inline constexpr int kErrorProcNotFound = 127;  // no libnm or no NetworkManager
inline constexpr int kErrorCannotFindEntry = 623;
inline constexpr int kErrorNotAnswering = 638;  // NetworkManager left the bus or does not answer
inline constexpr int kErrorDisconnected = 668;  // the connection failed or dropped
inline constexpr int kErrorLineBusy = 676;
inline constexpr int kErrorNoAnswer = 678;
inline constexpr int kErrorNoCarrier = 679;
inline constexpr int kErrorNoDialTone = 680;
inline constexpr int kErrorAuthentication = 691;

// Connection states of the dial notifier, in the dial-up API's numbering.
inline constexpr int kStateOpenPort = 0;
inline constexpr int kStateConnectDevice = 2;
inline constexpr int kStateAuthenticate = 5;
inline constexpr int kStateAuthProject = 10;
inline constexpr int kStateConnected = 0x2000;
inline constexpr int kStateDisconnected = 0x2001;

// An active connection of a phone-book entry.
struct RasConn {
    std::string handle;  // the active connection's object path
    std::string entry_name;
    std::string device_type;  // the profile's kind, e.g. "gsm", "vpn"
    std::string device_name;  // the interface, when there is one
};

struct RasConnStatus {
    int state = 0;
    int error = 0;
    std::string device_type;
    std::string device_name;
};

// What NetworkManager tells of a profile. Its secrets stay with NetworkManager and its
// secret agent: the binding never reads a password.
struct RasDialParams {
    std::string entry_name;
    std::string phone_number;
    std::string user_name;
};

// Called by Dial's progress with a connection state and an error code (0 for none).
using RasNotifier = std::function<void(int state, int error)>;

// The library the binding loads by name; without it the program runs without dial-up.
inline constexpr char kNmLibrary[] = "libnm.so.0";

class CRasApiDLL {
public:
    // library: the library to bind in place of libnm, for the tests.
    explicit CRasApiDLL(std::string library = kNmLibrary);
    ~CRasApiDLL();
    CRasApiDLL(const CRasApiDLL&) = delete;
    CRasApiDLL& operator=(const CRasApiDLL&) = delete;

    // Loads libnm (once) and finds NetworkManager on the system bus; 1 when it is there,
    // else 0. A libnm that lacks a function the binding needs still gives 1, the binding
    // then being incomplete. A binding whose NetworkManager still answers is kept.
    int Load();
    // 1 while every function is bound and NetworkManager answers on the bus.
    int IsComplete();
    // 0 while IsComplete(); otherwise why not, as the operations would answer it.
    int NotReadyError();
    // Drops the bus connection; always 1.
    int Unload();

    int EnumEntries(std::vector<std::string>* entries);
    int EnumConnections(std::vector<RasConn>* connections);
    int GetConnectStatus(const std::string& connection, RasConnStatus* status);
    int HangUp(const std::string& connection);
    // Fills in what the profile named params->entry_name holds.
    int GetEntryDialParams(RasDialParams* params);
    // Starts activating the entry; the notifier reports its progress from Pump until the
    // next Dial or EndDial.
    int Dial(const RasDialParams& params, RasNotifier notifier, std::string* connection);
    void EndDial();
    static std::string ErrorText(int code);

    // Runs NetworkManager's pending events, waiting up to timeout_ms for the first one.
    void Pump(int timeout_ms = 0);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dialup
