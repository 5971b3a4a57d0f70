#pragma once
// The settings record of the application and its store in the registry. The record is
// owned by the application object and changed on the UI thread only; workers read the few
// values they need without a lock, never during a change.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {
class Registry;
}

namespace settings {

// The application key below HKEY_CURRENT_USER. A section is a subkey of it; the section
// "" is the key itself.
inline constexpr char kAppKey[] = "Software\\Kaze\\Rakuda";

// The key path of a section, for example "Software\\Kaze\\Rakuda\\ReserveList".
std::string AppSectionKey(std::string_view section);

// A window rectangle in screen pixels.
struct SettingsRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// One field per stored key, named after it. Each comment names the section. A new record
// holds the defaults of the one table of keys (settings.cpp), which load, save, the run's
// snapshot and the session's options all go by; the table also gives each integer key its
// range, which loading holds it to.
struct AppSettings {
    AppSettings();

    // "Settings"
    std::string BaseURL;
    std::string BaseFilename;
    std::string StartNumber;
    std::string EndNumber;
    int32_t ManualAppend;
    std::string SaveDirectory;
    std::string ReserveFile;
    int32_t UseBeep;
    int32_t BeepMode;
    int32_t AutoLogSave;
    int32_t UseToolHint;
    int32_t SmallDialog;
    int32_t CommentInLog;
    int32_t ShellAPI;  // read, never written
    int32_t ForceOverWrite;
    int32_t DLThreadNum;
    int32_t GoReserve;
    SettingsRect FrameRect;  // "FrameLeft", "FrameTop", "FrameRight", "FrameBottom"
    int32_t CreateHtmlLog;
    int32_t CompleteReserveAction;
    int32_t RasAutoDial;
    std::string RasDefaultEntry;
    int32_t RasAutoHangUp;
    int32_t TimeoutHangup;
    int32_t TimeoutHangupTime;
    int32_t UseRasDlgDll;    // read, never written
    int32_t RasDialTimeout;  // seconds an attempt to dial may take; below 1: the default, 120
    int32_t BigReserveMgr;
    int32_t DecodeFileName;  // 1 = percent-escapes of a URL's file name are decoded
    int32_t Notify;          // 1 = a desktop notification tells the end of a run
    int32_t StartDelay;      // 1 = workers start 300, 800 and 1300 ms into a run; 0 = at once

    // "HTML"
    std::string HtmlURL;  // key "URL"
    std::array<int32_t, 6> Check;
    std::array<std::string, 6> Ext;
    std::array<std::string, 6> Title;  // element 5 is fixed and never stored
    int32_t AnalyzeLevel;
    int32_t Link2ndLevel;
    int32_t IMG_TAG;
    int32_t RetryCount;

    // "Resent Data List", most recent first, at most five of each are stored.
    std::vector<std::string> RecentBaseURLs;
    std::vector<std::string> RecentBaseFilenames;

    // "HTTP"
    int32_t ConnectTimeout;
    int32_t ConnectRetries;
    int32_t ConnectBackoff;
    int32_t DataSendTimeout;
    int32_t DataReceiveTimeout;
    int32_t DisableRedirection;
    int32_t UseResume;    // key "HTTP/1.1 UseResume"
    int32_t RefererMode;  // 0 none, 1 the URL's own folder, 2 RefererURL
    std::string RefererURL;
    std::string CookieFile;  // a Netscape cookies.txt read for each run; "" none
    int32_t MaxSpeedKB;      // the run's total receive rate in KiB/s; 0 or less: no limit
    int32_t UseNetrc;        // 1 = HTTP logins of hosts from ~/.netrc, as curl -n
    // 1 = an HTTP answer's Content-Disposition names the file
    int32_t UseContentDisposition;

    // "Download"
    int32_t SplitSizeMB;  // files of at least this many MiB go in ranges to idle workers; 0 off
};

// Fills every field from the store, defaults for what is missing or of the other kind. An
// integer outside its key's range takes the default, except where the table says how it is
// brought into range (the thread count, the retry count, old stores' time-outs).
// On a first start it also writes "SETS" and "LAST UPDATE" under section "ReserveList",
// whatever the run mode. Runs on the UI thread at start-up.
void LoadSettings(platform::Registry& store, AppSettings& settings);

// Writes the record in one transaction; in auto-run mode it writes nothing at all, so
// switches of the command line never reach the store. False with *error (the store's, may be
// null) when the store failed: nothing of the record is written, and the record in memory
// stays authoritative.
[[nodiscard]] bool SaveSettings(platform::Registry& store, const AppSettings& settings,
                                bool autoRunMode, platform::Error* error = nullptr);

// Every field as (name, text), in the order of the store: FrameRect as "FrameLeft"...,
// arrays as "Check0"..., lists as "RecentBaseURLs0"... (only the entries there are).
std::vector<std::pair<std::string, std::string>> SettingsFields(const AppSettings& settings);

}  // namespace settings
