#pragma once
// The one line of a run's progress on a terminal, made to fit the terminal's width so that
// each redraw stays on its row.
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The columns a terminal gives the text (UTF-8): wide characters take two. A character
// whose width a terminal may choose (the East Asian ambiguous ones) counts as two, so the
// line never reaches past the edge; half-width katakana take one.
int DisplayWidth(std::string_view text);

// The text cut to at most `columns`, at a character boundary.
std::string CutToWidth(std::string_view text, int columns);

// The text in at most `columns`: its start and its end (a file name's extension) with "~"
// in place of the middle.
std::string ShortenMiddle(std::string_view text, int columns);

struct WorkerProgress {
    std::string name;     // the file the worker is on
    std::string bytes;    // "1234", empty for a worker not started
    std::string percent;  // "45%"
};

// "3/10 [1] name 1234 45% [2] ... status" in at most `columns` - 1 columns (the last column
// stays empty: some terminals wrap when it is written). What gives way first: the status,
// then the names (shortened in the middle, then left out), then the byte counts; the count
// and each worker's number and percentage stay while they fit at all.
std::string FitLiveLine(const std::string& count, const std::vector<WorkerProgress>& workers,
                        const std::string& status, int columns);

// The width of the terminal on standard error, read again after each SIGWINCH while the
// object lives (80 when it cannot be read). UI thread.
class TerminalWidth {
public:
    TerminalWidth();
    ~TerminalWidth();
    TerminalWidth(const TerminalWidth&) = delete;
    TerminalWidth& operator=(const TerminalWidth&) = delete;
    int columns();

private:
    int columns_ = 0;
};

}  // namespace cli
