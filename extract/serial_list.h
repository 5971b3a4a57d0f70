#pragma once
// Serial-number lists: a base URL, a file-name pattern with one number conversion and a
// range of numbers make one URL per number.
//
// The pattern is typed by the user, so it is never used as a format text: it is parsed
// into literal text and one checked integer conversion, and only that conversion, rebuilt
// from its checked parts, reaches the formatter.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace extract {

inline constexpr char kNoConversionMessage[] = "ベースファイル名に書式指定子がありません";
inline constexpr char kRangeMessage[] =
    "オプション値の開始番号が終了番号より大きな値は指定できません";

// Flags and width or precision beyond this are refused.
inline constexpr int kMaxConversionWidth = 99;

class SerialPattern {
public:
    // false with *error (kFormat, kNoConversionMessage) unless the pattern holds exactly one
    // integer conversion (d, i, u, x, X or o with flags, width and precision) besides "%%";
    // a pattern without any conversion and one with a wrong one get the same text.
    [[nodiscard]] bool Parse(std::string_view pattern, platform::Error* error);
    // The file name for a number; only valid after a successful Parse.
    std::string Format(int number) const;

private:
    std::string prefix_, suffix_;  // literal text, "%%" already made "%"
    std::string conversion_;       // e.g. "%03d", built from checked parts only
    bool unsigned_ = false;
};

// "http://host/pics" -> "http://host/pics/".
std::string WithTrailingSlash(std::string base);

// The number of a digits-only text; an empty text counts as 0.
int SerialNumber(std::string_view text);

// The URLs of the range in ascending order. The range is tested before the pattern.
// false with *error (kFormat, the message to show) when end < start or the pattern is
// refused.
[[nodiscard]] bool BuildSerialList(const std::string& base_url, std::string_view pattern, int start,
                                   int end, std::vector<std::string>* urls, platform::Error* error);

// The preview text of the list. The pattern is tested before the range.
[[nodiscard]] bool SerialPreviewText(const std::string& base_url, std::string_view pattern,
                                     int start, int end, std::string* text, platform::Error* error);

// Moves an entry equal to value (exactly) to the front, or puts value at the front.
void PromoteRecent(std::vector<std::string>& history, const std::string& value);

// A URL dropped on the dialog split into base URL and file name; digits_* select the first
// run of decimal digits of the file name. With the path "/" only the base changes.
struct DroppedUrl {
    std::string base_url;
    bool has_file_name = false;
    std::string file_name;
    size_t digits_start = 0, digits_length = 0;
};
DroppedUrl SplitDroppedUrl(const std::string& url);

}  // namespace extract
