#pragma once
// Replacing a file as a whole: the new content goes to a temporary file beside it, reaches
// the disk and is then renamed over the old name, so a crash, a kill or a full disk leaves
// either the old file or the new one, never part of one.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Writes `content` with `mode` in place of `path`; a link at `path` is replaced, never
// written through. false with *error (kSystem, errno and the system's own text; may be null)
// when it cannot: the old file stays as it was and no temporary file is left behind.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::string_view content, mode_t mode,
                               Error* error);

}  // namespace platform
