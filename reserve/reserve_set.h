#pragma once
// A named reserve set: a URL list with its ticks and notes, the folder that receives the
// files, the log comment and the credentials of the sites that ask for them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/url_info.h"
#include "platform/error.h"

namespace reserve {

class CReserveSet {
public:
    CReserveSet();  // dated now
    CReserveSet(const CReserveSet&) = delete;
    CReserveSet& operator=(const CReserveSet&) = delete;

    // Copies every field, the identifier included, with new URL entries; stops copying
    // entries at the first one that cannot be allocated.
    void CopyFrom(const CReserveSet& other);
    // Every field but the identifier, and every entry, are equal.
    bool SameContent(const CReserveSet& other) const;

    char identifier = 0;  // 0 until the set is placed in a list
    std::string name;
    int32_t date = 0;  // seconds since 1970-01-01 UTC
    std::string comment;
    std::string folder;
    engine::CUrlInfoArray urls;
    std::string user_name;
    std::string password;  // clear in memory; protected wherever it is stored
};

// The current time as the 32-bit time stamp that sets and the store carry.
int32_t ReserveNow();

// Entry texts "%d;%s;%s" (tick, URL, note) of the store and of reserve set files.
std::string FormatEntry(const engine::CUrlInfo& entry);
// Cuts at every ";" and drops empty pieces: tick, URL, note; missing pieces are empty and
// pieces after the third are ignored.
engine::CUrlInfo ParseEntry(std::string_view text);
// The older form "%d;%s" without a note: the tick is the number at the start of the whole
// text, the URL everything after the first ";".
engine::CUrlInfo ParseOldEntry(std::string_view text);
// A name made of one number ("%03d" of an entry, "SET_No.%02d" of a file's set, ...).
std::string FormatNumbered(const char* format, int n);
// The number a name stands for when it is written with `digits` digits ("%02d", "%03d");
// -1 for any other name.
int NumberedName(std::string_view name, size_t digits);
// How many of the `declared` entries "000", "001", ... a section with these value names can
// give: up to the last one it holds. A missing entry before that reads as its default; a
// count beyond what the section holds invents none.
int EntriesHeld(const std::vector<std::string>& names, int declared);
// Texts of the string table about a file or store that declares more than it holds.
inline constexpr int kSetsBeyondHeldText = 9302;     // declared, held
inline constexpr int kEntriesBeyondHeldText = 9303;  // name, declared, held
std::string EntriesBeyondHeldNote(const std::string& name, int declared, int held);
// The lines joined by line feeds, as one message.
std::string JoinLines(const std::vector<std::string>& lines);
// printf into a string, for the numbered texts that carry a name or a count.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The password as the store and reserve set files hold it (protected); false with *error
// (kSystem: the user's key cannot be made) so that it is never written in the clear.
[[nodiscard]] bool ProtectedPassword(const CReserveSet& set, std::string* stored,
                                     platform::Error* error);
// The leading decimal number of a text as the profile functions read it (0 when none).
int32_t LeadingInt(std::string_view text);

}  // namespace reserve
