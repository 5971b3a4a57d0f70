/*
 * The preferences sheet edits copies: CopyIn fills them from the settings and CopyBack writes them
 * back. Both walk the same field lists, VisitPages and VisitRasPage, and differ in the functor
 * they pass, Into or Back, so a field added to a list travels both ways. Where a setting is a
 * number and its copy is text, overload resolution picks the converting call. Titles and
 * extensions of the first five file types stay outside the lists and go back through
 * ApplyFileTypes, which can also run alone.
 */
#include "app/preferences.h"

#include <algorithm>
#include <limits>

#include "settings/settings.h"

using settings::AppSettings;

namespace app {

namespace {

// Each page's copies beside the fields they stand for, once for both directions:
// `pair(field, copy)` gets the settings' field and the page's copy.
template <class Settings, class Values, class Pair>
void VisitPages(Settings& s, Values& v, Pair&& pair) {
    pair(s.HtmlURL, v.extract.HtmlURL);
    // The bound is the settings' array, so the page's array must have at least as many elements.
    for (size_t n = 0; n < s.Check.size(); ++n) pair(s.Check[n], v.extract.Check[n]);
    // Only the sixth type's extensions belong to this page; Ext[0] to Ext[4] travel with the file
    // types.
    pair(s.Ext[5], v.extract.Ext5);
    pair(s.AnalyzeLevel, v.extract.AnalyzeLevel);
    pair(s.Link2ndLevel, v.extract.Link2ndLevel);
    pair(s.IMG_TAG, v.extract.IMG_TAG);
    pair(s.RetryCount, v.extract.RetryCount);

    pair(s.BaseURL, v.manual.BaseURL);
    pair(s.BaseFilename, v.manual.BaseFilename);
    pair(s.StartNumber, v.manual.StartNumber);
    pair(s.EndNumber, v.manual.EndNumber);
    pair(s.ManualAppend, v.manual.ManualAppend);

    pair(s.SaveDirectory, v.save.SaveDirectory);
    pair(s.ForceOverWrite, v.save.ForceOverWrite);
    pair(s.UseResume, v.save.UseResume);

    pair(s.UseBeep, v.dl.UseBeep);
    pair(s.BeepMode, v.dl.BeepMode);
    pair(s.SmallDialog, v.dl.SmallDialog);
    pair(s.DLThreadNum, v.dl.DLThreadNum);
    pair(s.DisableRedirection, v.dl.DisableRedirection);
    pair(s.CompleteReserveAction, v.dl.CompleteReserveAction);

    pair(s.AutoLogSave, v.etc.AutoLogSave);
    pair(s.UseToolHint, v.etc.UseToolHint);
    pair(s.CommentInLog, v.etc.CommentInLog);
    pair(s.GoReserve, v.etc.GoReserve);
    pair(s.CreateHtmlLog, v.etc.CreateHtmlLog);
    pair(s.BigReserveMgr, v.etc.BigReserveMgr);
}

// The dial-up page's part: only while the page exists.
template <class Settings, class Values, class Pair>
void VisitRasPage(Settings& s, Values& v, Pair&& pair) {
    pair(s.RasAutoDial, v.ras.RasAutoDial);
    pair(s.RasDefaultEntry, v.ras.RasDefaultEntry);
    pair(s.RasAutoHangUp, v.ras.RasAutoHangUp);
    pair(s.TimeoutHangup, v.ras.TimeoutHangup);
    pair(s.TimeoutHangupTime, v.ras.TimeoutHangupTime);
}

// Settings to page. For a number and a text the template drops out, because T cannot be both
// types, and the int32_t overload converts; for two equal types only the template fits.
struct Into {
    template <class T>
    void operator()(const T& field, T& copy) const {
        copy = field;
    }
    void operator()(int32_t field, std::string& copy) const { copy = std::to_string(field); }
};

// Page to settings, with the same choice of overload as Into but the const on the other side.
struct Back {
    template <class T>
    void operator()(T& field, const T& copy) const {
        field = copy;
    }
    // An emptied edit box comes back as 0, and "12abc" as 12.
    void operator()(int32_t& field, const std::string& copy) const { field = LeadingDecimal(copy); }
};

// Shared by the analysis level and the overwrite policy, whose fallbacks differ: 2 for the one, 0
// for the other.
bool InLevelRange(int32_t value) {
    return value >= 1 && value <= 3;
}

}  // namespace

int32_t LeadingDecimal(std::string_view text) {
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++pos;
    int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // The cap is 2147483648, one more than the largest int32_t, because the smallest one has
        // that magnitude: "-2147483648" stays exact, while the same digits without the sign are
        // clamped to 2147483647 below. Capping at each digit also keeps the product within 64
        // bits.
        value = std::min<int64_t>(value * 10 + (text[pos] - '0'),
                                  int64_t{std::numeric_limits<int32_t>::max()} + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

PrefSheetValues CopyIn(const AppSettings& settings, bool ras_available, bool resume_available) {
    PrefSheetValues values;
    values.ras_available = ras_available;
    values.resume_available = resume_available;
    VisitPages(settings, values, Into{});
    // Without the page the dial-up copies keep their defaults. The flag stored above makes
    // CopyBack skip them too, so these defaults never replace the real settings.
    if (ras_available) VisitRasPage(settings, values, Into{});
    for (size_t n = 0; n < values.ftype.Title.size(); ++n) {
        values.ftype.Title[n] = settings.Title[n];
        values.ftype.Ext[n] = settings.Ext[n];
    }
    // Only the copies are corrected here. A stored level of 7 is shown as 2 and reaches the
    // settings as 2 when CopyBack runs.
    if (!InLevelRange(values.extract.AnalyzeLevel)) values.extract.AnalyzeLevel = 2;
    if (!InLevelRange(values.save.ForceOverWrite)) values.save.ForceOverWrite = 0;
    if (!resume_available) values.save.UseResume = 0;
    return values;
}

void CopyBack(const PrefSheetValues& values, AppSettings& settings) {
    VisitPages(settings, values, Back{});
    // The limits apply after the text was converted: "" or "0" becomes 1, and "9" becomes 3.
    settings.DLThreadNum = std::clamp(settings.DLThreadNum, 1, 3);
    if (values.ras_available) {
        VisitRasPage(settings, values, Back{});
        settings.TimeoutHangupTime = std::max(settings.TimeoutHangupTime, 0);
    }
    ApplyFileTypes(values.ftype, settings);
}

void ApplyFileTypes(const PrefFTypeValues& values, AppSettings& settings) {
    for (size_t n = 0; n < values.Title.size(); ++n) {
        settings.Title[n] = values.Title[n];
        settings.Ext[n] = values.Ext[n];
    }
}

}  // namespace app
