#pragma once
// The copies of the settings that the preferences sheet edits, one record per page, and
// the rules that carry them in and back. Numbers typed in edit boxes are held as text until
// the sheet's OK converts them. Qt-free, so the rules are tested without a window.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace settings {
struct AppSettings;
}

namespace app {

// The number at the start of a text: an optional sign, then decimal digits up to the
// first other character; 0 when there are none. Saturates at the int32_t limits.
int32_t LeadingDecimal(std::string_view text);

struct PrefExtractValues {
    std::string HtmlURL;
    std::array<int32_t, 6> Check{};
    std::string Ext5;  // the sixth type's extensions; its title is fixed
    int32_t AnalyzeLevel = 2;
    int32_t Link2ndLevel = 0;
    int32_t IMG_TAG = 0;
    std::string RetryCount;
};

struct PrefManualValues {
    std::string BaseURL;
    std::string BaseFilename;
    std::string StartNumber;
    std::string EndNumber;
    int32_t ManualAppend = 0;
};

struct PrefSaveValues {
    std::string SaveDirectory;
    int32_t ForceOverWrite = 0;
    int32_t UseResume = 0;
};

struct PrefRasValues {
    int32_t RasAutoDial = 0;
    std::string RasDefaultEntry;
    int32_t RasAutoHangUp = 0;
    int32_t TimeoutHangup = 0;
    std::string TimeoutHangupTime;
};

struct PrefDLValues {
    int32_t UseBeep = 0;
    int32_t BeepMode = 0;
    int32_t SmallDialog = 0;
    std::string DLThreadNum;
    int32_t DisableRedirection = 0;
    int32_t CompleteReserveAction = 0;
};

struct PrefEtcValues {
    int32_t AutoLogSave = 0;
    int32_t UseToolHint = 0;
    int32_t CommentInLog = 0;
    int32_t GoReserve = 0;
    int32_t CreateHtmlLog = 0;
    int32_t BigReserveMgr = 0;
};

// Titles and extensions of the first five file types.
struct PrefFTypeValues {
    std::array<std::string, 5> Title;
    std::array<std::string, 5> Ext;
};

struct PrefSheetValues {
    bool ras_available = false;     // the dial-up page exists and its values go back
    bool resume_available = false;  // the session speaks HTTP/1.1: resume can be chosen
    PrefExtractValues extract;
    PrefManualValues manual;
    PrefSaveValues save;
    PrefRasValues ras;
    PrefDLValues dl;
    PrefEtcValues etc;
    PrefFTypeValues ftype;
};

// The pages' copies. An analysis level outside 1-3 is shown as 2, an overwrite policy
// outside 1-3 as 0 (ask); without HTTP/1.1 (resume_available false) UseResume is 0.
PrefSheetValues CopyIn(const settings::AppSettings& settings, bool ras_available,
                       bool resume_available);

// The sheet's OK: every copy back into the settings. DLThreadNum is kept within 1-3,
// TimeoutHangupTime at 0 or more; the dial-up values only when the page existed.
void CopyBack(const PrefSheetValues& values, settings::AppSettings& settings);

// The file-type page's "更新(&U)" (and its part of OK): titles and extensions 0-4.
void ApplyFileTypes(const PrefFTypeValues& values, settings::AppSettings& settings);

}  // namespace app
