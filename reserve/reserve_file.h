#pragma once
// Reserve set files (*.rsf): the sets of a list as an INI text, to move them between
// installations or keep a copy. Identifiers are not written; an imported set gets a new one.
// Written as UTF-8; files of the Windows program (Shift_JIS) are read as well. Values are
// read whole: a URL longer than the Windows program's 511-byte buffer comes back intact.
#include <string>

#include "platform/error.h"

namespace engine {
class Prompter;
}

namespace reserve {

class CReserveList;

// Writes every set of the list (unsaved changes included) in display order. The file is
// written beside its place and then moved there, so a failed export leaves an earlier
// file as it was and no sets of an earlier file remain in the new one. false with *error
// (kSystem) when a password cannot be protected or the file cannot be written.
[[nodiscard]] bool ExportReserveSets(const CReserveList& list, const std::string& path,
                                     platform::Error* error);

// Adds the sets of a file to the list and sets its modified flag when it added any. The
// limit of the list and each set whose name the list already has are asked through the
// prompter (Yes/No). Only what the file holds is read: absent sections and entries beyond
// the counts it declares are not made up, nameless sets are left out, and one message
// through the prompter says so. Answers the number of sets added, or -1 with *error
// (kFormat) when the file holds no "SET_NUM" in "COMMON" (empty, unreadable, not a reserve
// set file).
[[nodiscard]] int ImportReserveSets(CReserveList& list, const std::string& path,
                                    engine::Prompter& prompter, platform::Error* error = nullptr);

}  // namespace reserve
