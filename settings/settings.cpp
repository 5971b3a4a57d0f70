#include "settings/settings.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <type_traits>

#include "platform/registry.h"
#include "platform/xdg.h"

namespace settings {

namespace {

using platform::Hive;
using platform::Registry;

constexpr Hive kHive = Hive::CurrentUser;
constexpr int32_t kRegVer = 65536;
constexpr int32_t kMinTimeout = 300000;
constexpr size_t kRecentSlots = 5;
constexpr int32_t kNoFrame = INT32_MIN;
constexpr int32_t kDialTimeout = 120;

enum class Persist {
    ReadWrite,
    ReadOnly,  // set by hand, kept across runs because saving never touches it
    Fixed,     // a field with no key: always its default
};

// The values a stored integer may take, and what one outside them becomes on load. The
// full range, the default of a key that names none, lets every value through.
struct Range {
    enum class Outside {
        Default,  // the key's default
        Nearest,  // the nearer end of the range
        Negated,  // its absolute value; the smallest integer, which has none, the largest
        Raised,   // only in a store written before "RegVer": the values below `lo`, compared
                  // as the unsigned DWORDs they are, become `lo`; `hi` plays no part
    };
    int32_t lo = INT32_MIN;
    int32_t hi = INT32_MAX;
    Outside outside = Outside::Default;
};

// A flag of the store: 1 for yes, 0 for no.
constexpr Range kFlag{0, 1};
// A count whose sign the store does not care about.
constexpr Range kCount{0, INT32_MAX, Range::Outside::Negated};
// A time-out of the Internet session, with the upgrade rule of stores without "RegVer".
constexpr Range kTimeout{kMinTimeout, INT32_MAX, Range::Outside::Raised};

struct Key {
    const char* section;
    std::string name;   // the value's name; for a list, the slot prefix ("BaseURL ")
    std::string field;  // the name shown for the field
    Persist persist = Persist::ReadWrite;
    Range range = {};  // integers only
};

// For settings listed under their stored name. The field name has to be copied from `name` before
// that is moved into the key.
Key K(const char* section, std::string name, Persist persist = Persist::ReadWrite) {
    std::string field = name;
    return {section, std::move(name), std::move(field), persist};
}

Key K(const char* section, std::string name, Range range) {
    Key key = K(section, std::move(name));
    key.range = range;
    return key;
}

// Lists have no default: missing slots are simply absent.
struct NoDefault {};

// The result ends in a slash: "/data/dl" becomes "/data/dl/". The empty test comes first because
// back() needs at least one character.
std::string DefaultSaveDirectory() {
    std::string dir = platform::DownloadDir();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The one table of keys and defaults, in the order of the store. `visit(key, field, def)`
// gets an int32_t, std::string or list field (const in `settings` is const), with an
// int32_t, const char*/std::string or NoDefault default.
template <class Settings, class Visit>
void VisitFields(Settings& s, Visit&& visit) {
    constexpr const char* S = "Settings";
    visit(K(S, "BaseURL"), s.BaseURL, "http://");
    visit(K(S, "BaseFilename"), s.BaseFilename, "%02d.jpg");
    visit(K(S, "StartNumber"), s.StartNumber, "1");
    visit(K(S, "EndNumber"), s.EndNumber, "52");
    visit(K(S, "ManualAppend", kFlag), s.ManualAppend, 0);
    visit(K(S, "SaveDirectory"), s.SaveDirectory, DefaultSaveDirectory());
    visit(K(S, "ReserveFile"), s.ReserveFile, "Registry");
    visit(K(S, "UseBeep", kFlag), s.UseBeep, 1);
    visit(K(S, "BeepMode", Range{0, 1}), s.BeepMode, 0);
    visit(K(S, "AutoLogSave", kFlag), s.AutoLogSave, 1);
    visit(K(S, "UseToolHint", kFlag), s.UseToolHint, 1);
    visit(K(S, "SmallDialog", kFlag), s.SmallDialog, 0);
    visit(K(S, "CommentInLog", kFlag), s.CommentInLog, 1);
    visit(K(S, "ShellAPI", Persist::ReadOnly), s.ShellAPI, 0);
    visit(K(S, "ForceOverWrite", Range{0, 3}), s.ForceOverWrite, 0);
    visit(K(S, "DLThreadNum", Range{1, 3, Range::Outside::Nearest}), s.DLThreadNum, 2);
    visit(K(S, "GoReserve", kFlag), s.GoReserve, 1);
    visit(K(S, "FrameLeft"), s.FrameRect.left, kNoFrame);
    visit(K(S, "FrameTop"), s.FrameRect.top, kNoFrame);
    visit(K(S, "FrameRight"), s.FrameRect.right, kNoFrame);
    visit(K(S, "FrameBottom"), s.FrameRect.bottom, kNoFrame);
    visit(K(S, "CreateHtmlLog", kFlag), s.CreateHtmlLog, 0);
    visit(K(S, "CompleteReserveAction", Range{0, 2}), s.CompleteReserveAction, 1);
    visit(K(S, "RasAutoDial", kFlag), s.RasAutoDial, 0);
    visit(K(S, "RasDefaultEntry"), s.RasDefaultEntry, "");
    visit(K(S, "RasAutoHangUp", kFlag), s.RasAutoHangUp, 0);
    visit(K(S, "TimeoutHangup", kFlag), s.TimeoutHangup, 0);
    visit(K(S, "TimeoutHangupTime", Range{0, INT32_MAX}), s.TimeoutHangupTime, 60);
    visit(Key{S, "UseRasDlgDll", "UseRasDlgDll", Persist::ReadOnly, kFlag}, s.UseRasDlgDll, 1);
    // A dial is always bounded: no value switches the bound off.
    visit(K(S, "RasDialTimeout", Range{1, INT32_MAX}), s.RasDialTimeout, kDialTimeout);
    visit(K(S, "BigReserveMgr", kFlag), s.BigReserveMgr, 0);
    visit(K(S, "DecodeFileName", kFlag), s.DecodeFileName, 1);
    visit(K(S, "Notify", kFlag), s.Notify, 1);
    visit(K(S, "StartDelay", kFlag), s.StartDelay, 1);

    constexpr const char* H = "HTML";
    static const char* const kExts[] = {
        ".jpg;.jpeg", ".zip", ".htm;.html;.shtml;.pl;.cgi;.asp;.dll", ".gif", ".lzh", ".xxx;.yyy"};
    static const char* const kTitles[] = {"JPEGファイル", "ZIPファイル", "HTMLファイル",
                                          "GIFファイル",  "LZHファイル", "その他ファイル"};
    visit(Key{H, "URL", "HtmlURL"}, s.HtmlURL, "http://");
    for (int n = 0; n < 6; ++n)
        visit(K(H, "Check" + std::to_string(n), kFlag), s.Check[n], n == 0 ? 1 : 0);
    for (int n = 0; n < 6; ++n) visit(K(H, "Ext" + std::to_string(n)), s.Ext[n], kExts[n]);
    for (int n = 0; n < 5; ++n) visit(K(H, "Title" + std::to_string(n)), s.Title[n], kTitles[n]);
    visit(Key{H, "", "Title5", Persist::Fixed}, s.Title[5], kTitles[5]);
    visit(K(H, "AnalyzeLevel", Range{1, 3}), s.AnalyzeLevel, 2);
    visit(K(H, "Link2ndLevel", kFlag), s.Link2ndLevel, 0);
    visit(K(H, "IMG_TAG", kFlag), s.IMG_TAG, 1);
    visit(K(H, "RetryCount", kCount), s.RetryCount, 3);

    constexpr const char* R = "Resent Data List";
    visit(Key{R, "BaseURL ", "RecentBaseURLs"}, s.RecentBaseURLs, NoDefault{});
    visit(Key{R, "BaseFilename ", "RecentBaseFilenames"}, s.RecentBaseFilenames, NoDefault{});

    constexpr const char* T = "HTTP";
    visit(K(T, "ConnectTimeout", kTimeout), s.ConnectTimeout, kMinTimeout);
    visit(K(T, "ConnectRetries"), s.ConnectRetries, 5);
    visit(K(T, "ConnectBackoff"), s.ConnectBackoff, 100);
    visit(K(T, "DataSendTimeout", kTimeout), s.DataSendTimeout, kMinTimeout);
    visit(K(T, "DataReceiveTimeout", kTimeout), s.DataReceiveTimeout, kMinTimeout);
    visit(K(T, "DisableRedirection", kFlag), s.DisableRedirection, 1);
    visit(Key{T, "HTTP/1.1 UseResume", "UseResume", Persist::ReadWrite, kFlag}, s.UseResume, 1);
    visit(K(T, "RefererMode", Range{0, 2}), s.RefererMode, 0);
    visit(K(T, "RefererURL"), s.RefererURL, "");
    visit(K(T, "CookieFile"), s.CookieFile, "");
    visit(K(T, "MaxSpeedKB"), s.MaxSpeedKB, 0);
    visit(K(T, "UseNetrc", kFlag), s.UseNetrc, 0);
    visit(K(T, "UseContentDisposition", kFlag), s.UseContentDisposition, 0);

    constexpr const char* D = "Download";
    visit(K(D, "SplitSizeMB", Range{0, INT32_MAX}), s.SplitSizeMB, 0);
}

// Visitors see the field as a reference, const when saving, so both are stripped before the type
// is compared.
template <class Field>
constexpr bool kIsInt = std::is_same_v<std::remove_cvref_t<Field>, int32_t>;
template <class Field>
constexpr bool kIsText = std::is_same_v<std::remove_cvref_t<Field>, std::string>;

std::string SlotName(const Key& key, size_t slot) {
    return key.name + std::to_string(slot);
}

// What a stored integer loads as under its key's range; `old_store` for a store written
// before "RegVer" existed.
int32_t LoadedValue(const Range& range, int32_t stored, int32_t def, bool old_store) {
    using Outside = Range::Outside;
    const bool inside =
        range.outside == Outside::Raised
            ? !old_store || static_cast<uint32_t>(stored) >= static_cast<uint32_t>(range.lo)
            : stored >= range.lo && stored <= range.hi;
    if (inside) return stored;
    switch (range.outside) {
        case Outside::Default:
            return def;
        case Outside::Nearest:
            return stored < range.lo ? range.lo : range.hi;
        case Outside::Negated:
            return stored == INT32_MIN ? INT32_MAX : std::abs(stored);
        case Outside::Raised:
            return range.lo;
    }
    return def;
}

// The one rule between keys: the four frame values are one rectangle.
void NormaliseFrame(SettingsRect& f) {
    if (f.left > f.right) std::swap(f.left, f.right);
    if (f.top > f.bottom) std::swap(f.top, f.bottom);
}

// A first start has no "LAST UPDATE": the reserve-set store is marked as made now.
void MarkReserveStore(Registry& store) {
    const std::string key = AppSectionKey("ReserveList");
    // A non-zero "LAST UPDATE" means the mark is already there, so an existing count in "SETS" is
    // not reset to 0.
    if (store.GetInt(kHive, key, "LAST UPDATE", 0) != 0) return;
    Registry::Transaction tx(store);
    // A store that refuses the mark is asked again at the next start; loading goes on.
    (void)(store.SetInt(kHive, key, "SETS", 0) &&
           store.SetInt(kHive, key, "LAST UPDATE", static_cast<int32_t>(std::time(nullptr))) &&
           tx.Commit());
}

}  // namespace

// Assigns the defaults without the corrections of NormaliseLoaded. Lists take their own branch
// because NoDefault cannot be assigned to them.
AppSettings::AppSettings() {
    VisitFields(*this, [](const Key&, auto& field, const auto& def) {
        if constexpr (kIsInt<decltype(field)> || kIsText<decltype(field)>) {
            field = def;
        } else {
            field.clear();
        }
    });
}

// An empty section gives the program's own key; "HTTP" gives that key, a backslash and "HTTP".
std::string AppSectionKey(std::string_view section) {
    std::string key = kAppKey;
    if (!section.empty()) key.append("\\").append(section);
    return key;
}

void LoadSettings(Registry& store, AppSettings& settings) {
    const int32_t regVer = store.GetInt(kHive, kAppKey, "RegVer", 0);
    VisitFields(settings, [&](const Key& key, auto& field, const auto& def) {
        const std::string section = AppSectionKey(key.section);
        if constexpr (kIsInt<decltype(field)>) {
            field = key.persist == Persist::Fixed
                        ? def
                        : LoadedValue(key.range, store.GetInt(kHive, section, key.name, def), def,
                                      regVer == 0);
        } else if constexpr (kIsText<decltype(field)>) {
            field = key.persist == Persist::Fixed ? def
                                                  : store.GetString(kHive, section, key.name, def);
        } else {
            field.clear();
            for (size_t slot = 0; slot < kRecentSlots; ++slot) {
                std::string entry = store.GetString(kHive, section, SlotName(key, slot), "");
                if (!entry.empty()) field.push_back(std::move(entry));
            }
        }
    });
    NormaliseFrame(settings.FrameRect);
    MarkReserveStore(store);
}

bool SaveSettings(Registry& store, const AppSettings& settings, bool autoRunMode,
                  platform::Error* error) {
    if (autoRunMode) return true;
    Registry::Transaction tx(store);
    bool ok = store.SetInt(kHive, kAppKey, "RegVer", kRegVer, error);
    VisitFields(settings, [&](const Key& key, const auto& field, const auto&) {
        if (!ok || key.persist != Persist::ReadWrite) return;
        const std::string section = AppSectionKey(key.section);
        if constexpr (kIsInt<decltype(field)>) {
            ok = store.SetInt(kHive, section, key.name, field, error);
        } else if constexpr (kIsText<decltype(field)>) {
            ok = store.SetString(kHive, section, key.name, field, error);
        } else {
            for (size_t slot = 0; ok && slot < kRecentSlots; ++slot) {
                std::string_view entry = slot < field.size() ? std::string_view(field[slot]) : "";
                ok = store.SetString(kHive, section, SlotName(key, slot), entry, error);
            }
        }
    });
    return ok && tx.Commit(error);
}

// Lists give one pair per entry, numbered from 0, such as "RecentBaseURLs0"; an empty list gives
// none. Read-only and fixed fields are included.
std::vector<std::pair<std::string, std::string>> SettingsFields(const AppSettings& settings) {
    std::vector<std::pair<std::string, std::string>> fields;
    VisitFields(settings, [&](const Key& key, const auto& field, const auto&) {
        if constexpr (kIsInt<decltype(field)>) {
            fields.emplace_back(key.field, std::to_string(field));
        } else if constexpr (kIsText<decltype(field)>) {
            fields.emplace_back(key.field, field);
        } else {
            for (size_t n = 0; n < field.size(); ++n)
                fields.emplace_back(key.field + std::to_string(n), field[n]);
        }
    });
    return fields;
}

}  // namespace settings
