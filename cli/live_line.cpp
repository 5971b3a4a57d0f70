/*
 * Builds a one-line progress display that fits the terminal and tracks the terminal's width. Text
 * is split into UTF-8 characters with a column width each, and all measuring, cutting and
 * shortening rests on that split. FitLiveLine shares the columns out among the workers, taking the
 * width as an argument. TerminalWidth supplies such a width, asking the terminal again only after
 * its signal handler has set a shared flag.
 */
#include "cli/live_line.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <utility>

namespace cli {

namespace {

// A shortened name keeps at least this much: its start, "~" and its extension.
constexpr int kMinName = 8;
// Less room than this is not worth a piece of the status.
constexpr int kMinStatus = 4;

// The code point at `at` and its length; a byte that starts no valid sequence is a
// character of its own (shown as one column).
std::pair<char32_t, size_t> CharAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Length 0 marks a continuation byte (0x80 to 0xBF) in lead position. It and a sequence cut
    // off by the end of the text advance by one byte, so the caller's loop always moves on.
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xF0 ? 4
                          : lead >= 0xE0 ? 3
                          : lead >= 0xC0 ? 2
                                         : 0;
    if (length == 0 || at + length > text.size()) return {lead, 1};
    // The mask keeps the lead's payload bits: for E3 81 82, 0x7F >> 3 leaves 3, and two rounds of
    // six bits give U+3042.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return {c, length};
}

int CharWidth(char32_t c) {
    if (c < 0x80) return 1;
    if ((c >= 0xFF61 && c <= 0xFFDC) || (c >= 0xFFE8 && c <= 0xFFEE)) return 1;  // half-width
    const int width = ::wcwidth(static_cast<wchar_t>(c));
    // Anything wcwidth does not call zero-width counts as two columns, even its -1 for unknown
    // characters. Counting too many only shortens the line, while counting too few could make it
    // wrap.
    return width == 0 ? 0 : 2;
}

// The characters of the text as (byte offset, width).
std::vector<std::pair<size_t, int>> Characters(std::string_view text) {
    std::vector<std::pair<size_t, int>> chars;
    for (size_t at = 0; at < text.size();) {
        const auto [c, length] = CharAt(text, at);
        chars.emplace_back(at, CharWidth(c));
        at += length;
    }
    return chars;
}

// The columns of each name in `room` (a name also takes a blank before it): whole where it
// fits a fair share, the others shortened to an equal share of what is left; none at all
// when that share would be less than kMinName.
std::vector<int> NameColumns(const std::vector<int>& widths, int room) {
    std::vector<int> columns(widths.size(), -1);  // -1: not settled yet
    int left = room;
    int open = static_cast<int>(widths.size());
    // Settling a short name raises the average for the rest, so passes repeat until none settles.
    // Widths 4, 30, 30 in room 50: 4 settles and leaves 45 for two, so each gets 45 / 2 - 1 = 21.
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        for (size_t i = 0; i < widths.size(); ++i) {
            if (columns[i] >= 0 || 1 + widths[i] > left / open) continue;
            columns[i] = widths[i];
            left -= 1 + widths[i];
            --open;
            changed = true;
        }
    }
    const int share = open > 0 ? left / open - 1 : 0;
    if (open > 0 && share < kMinName) return std::vector<int>(widths.size(), 0);
    for (int& c : columns)
        if (c < 0) c = share;
    return columns;
}

// Set in the signal handler and cleared in columns(); the handler does nothing else, and the ioctl
// waits for the next call.
std::atomic<bool> resized{false};

void OnResize(int) {
    resized = true;
}

// There is one slot for the process, so only one TerminalWidth may live at a time; a second would
// save OnResize as the previous action.
struct sigaction previous_action {};

}  // namespace

int DisplayWidth(std::string_view text) {
    int width = 0;
    for (const auto& [at, w] : Characters(text)) width += w;
    return width;
}

std::string CutToWidth(std::string_view text, int columns) {
    int width = 0;
    for (const auto& [at, w] : Characters(text)) {
        // A two-column character that would straddle the limit is dropped whole, so the result may
        // be one column short.
        if (width + w > columns) return std::string(text.substr(0, at));
        width += w;
    }
    return std::string(text);
}

std::string ShortenMiddle(std::string_view text, int columns) {
    if (DisplayWidth(text) <= columns) return std::string(text);
    if (columns < 3) return CutToWidth(text, columns);
    // One column goes to "~" and the head gets the odd one: "photograph.jpg" in 10 columns becomes
    // "photo~.jpg".
    const int tail_columns = (columns - 1) / 2;
    const std::string head = CutToWidth(text, columns - 1 - tail_columns);
    const auto chars = Characters(text);
    size_t tail = text.size();
    int width = 0;
    for (auto it = chars.rbegin(); it != chars.rend() && width + it->second <= tail_columns; ++it) {
        width += it->second;
        tail = it->first;
    }
    return head + "~" + std::string(text.substr(tail));
}

std::string FitLiveLine(const std::string& count, const std::vector<WorkerProgress>& workers,
                        const std::string& status, int columns) {
    struct Shown {
        std::string label, name, bytes, percent;
    };
    std::vector<Shown> shown;
    for (size_t i = 0; i < workers.size(); ++i) {
        const WorkerProgress& w = workers[i];
        // A worker without a byte text is left out, but the others keep their numbers, since the
        // label comes from the index.
        if (w.bytes.empty()) continue;
        const size_t digits = w.bytes.find_first_not_of(' ');
        shown.push_back({"[" + std::to_string(i + 1) + "]", w.name,
                         digits == std::string::npos ? w.bytes : w.bytes.substr(digits),
                         w.percent});
    }
    // The last column stays free, because filling it can wrap the line on some terminals.
    const int limit = std::max(0, columns - 1);
    int used = DisplayWidth(count);
    int names = 0, bytes = 0;
    for (const Shown& s : shown) {
        used += 1 + DisplayWidth(s.label) + 1 + DisplayWidth(s.percent);
        names += 1 + DisplayWidth(s.name);
        bytes += 1 + DisplayWidth(s.bytes);
    }
    const int room = limit - used;
    // Byte counts are shown for all workers or for none, and they give way before any name is
    // shortened.
    const bool all = room >= names + bytes;
    std::vector<int> widths;
    for (const Shown& s : shown) widths.push_back(DisplayWidth(s.name));
    // With room for everything, the names get exactly their total, and each settles at full width.
    // Otherwise room may even be negative, which yields zeros and drops the names.
    const std::vector<int> name_columns = NameColumns(widths, all ? names : room);

    std::string line = count;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        line += " " + s.label;
        if (name_columns[i] > 0) line += " " + ShortenMiddle(s.name, name_columns[i]);
        if (all) line += " " + s.bytes;
        line += " " + s.percent;
    }
    const int rest = limit - DisplayWidth(line);
    if (all && !status.empty() && rest >= 1 + kMinStatus)
        line += " " + CutToWidth(status, rest - 1);
    // Labels and percentages are never shortened above, so with many workers this cut is what
    // keeps the line within the limit.
    return CutToWidth(line, limit);
}

TerminalWidth::TerminalWidth() {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets blocking calls such as a terminal read resume after a resize instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previous_action);
    // Makes the first columns() call ask the terminal without waiting for a resize.
    resized = true;
}

TerminalWidth::~TerminalWidth() {
    sigaction(SIGWINCH, &previous_action, nullptr);
}

int TerminalWidth::columns() {
    // The flag is cleared before the size is read, so a resize arriving in between sets it again
    // and the next call picks it up.
    if (resized.exchange(false)) {
        winsize size{};
        columns_ =
            ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    }
    return columns_;
}

}  // namespace cli
