// Replacing a file so that a failure never leaves a partial file: the content goes
// to a new file beside the destination, which is renamed over it only when all
// went well. A reader sees either the old file or the new one, even across a crash.
#pragma once

#include "platform/export.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Whether a replaced file must survive a power cut: a file that persists is flushed
// to disk, and so is its folder after the rename; a temporary file that the process
// removes before it ends (and that a crash leaves to the clean-up of its private
// folder) is not, since nobody reads it after a crash. Either way a reader sees the
// old file or the new one, never part of one.
enum class Durability { Persistent, Temporary };

// Creates a new empty file beside `destination` with its final mode: the mode of an
// existing destination (a file the user made private stays private), else 0666
// less the umask, as any new file. It lets `write` fill it through its path (the
// owner may always write it meanwhile, whatever the final mode), and when `write`
// returns 0 flushes it to disk (a persistent file) and renames it over `destination`. Returns 0 on
// success; otherwise `write`'s result, or `cannotCreate` when the file cannot be
// made, synced or renamed, or when `destination` exists but is no regular file (a
// FIFO, a device, a folder). On failure the new file is removed and `destination`
// is left as it was, and errno holds the cause of the step that failed (EISDIR
// or EINVAL for a destination that is a folder or another non-regular file; what
// `write` left for its own failure). New files that earlier saves of `destination` left behind
// when their process died are removed first. Safe to call from several threads at
// once (the process umask is never touched).
PLATFORM_API int ReplaceFileAtomically(const char* destination, int cannotCreate,
                                       const std::function<int(const char* path)>& write,
                                       Durability durability = Durability::Persistent);

// Replaces `destination` with `data` as above; true on success.
PLATFORM_API bool ReplaceFileAtomically(const std::filesystem::path& destination, std::string_view data,
                                        Durability durability = Durability::Persistent);

} // namespace platform
