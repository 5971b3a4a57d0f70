#pragma once
// One worker's log section. A long run writes more log than it should hold in memory, so
// the text goes to a private file as it grows and only the last few KiB wait in memory.
//
// The file never has a name (O_TMPFILE, mode 0600): it lies in the save folder, beside the
// log it becomes, or where that folder cannot hold such a file, in the runtime folder. No
// other process or later run can open it, and nothing is left behind however the program
// ends; its space is freed when the section starts again or its worker context goes. Where
// neither folder can hold one, the section stays in memory.
//
// Threads: one writer at a time (the worker, or the UI thread before it starts and after it
// has ended); reads only while nobody writes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace engine {

class LogSection {
public:
    // Hands text on in order; a nonzero answer (an error number) stops the reading.
    using Sink = std::function<int(std::string_view)>;

    LogSection() = default;
    ~LogSection();
    LogSection(const LogSection&) = delete;
    LogSection& operator=(const LogSection&) = delete;

    // Empties the section into a new file under folder (empty: the runtime folder only).
    void Restart(const std::string& folder);
    // Replaces the text; the file stays.
    LogSection& operator=(std::string_view text);
    LogSection& operator+=(std::string_view piece);

    // Hands the whole text to sink, a chunk at a time: 0, sink's nonzero answer, or the
    // error number of a failed read of the file.
    int Read(const Sink& sink) const;
    // The whole text read back into memory, kept until the next call.
    const std::string& text() const;
    // Reads as the string it stands for.
    operator const std::string&() const { return text(); }
    size_t find(std::string_view what) const { return text().find(what); }
    friend bool operator==(const LogSection& section, std::string_view text) {
        return section.text() == text;
    }
    // Whether the text goes to a file (false: it stays in memory).
    bool in_file() const { return fd_ >= 0; }

private:
    void Close();
    void Spill();

    int fd_ = -1;
    int64_t spilled_ = 0;        // bytes in the file, the start of the text
    bool spill_failed_ = false;  // the file took no more: the rest stays in memory
    std::string pending_;        // the text after the file's bytes
    mutable std::string text_;
};

std::ostream& operator<<(std::ostream& out, const LogSection& section);

}  // namespace engine
