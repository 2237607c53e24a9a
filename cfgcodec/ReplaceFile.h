// Writing a file so that a failure never leaves a partial file: the content goes
// to a new file beside the destination, which is renamed over it only when all
// went well. Shared by the CFG encoder, cfgtool and the APF codec.
#pragma once

#include <functional>

namespace cfgcodec {

// Creates a new empty file beside `destination` (with the usual mode, 0666 less
// the umask), lets `write` fill it through its path, and when `write` returns 0
// flushes it to disk and renames it over `destination`. Returns 0 on success;
// otherwise `write`'s result, or `cannotCreate` when the file cannot be made,
// synced or renamed. On failure the new file is removed and `destination` is left
// as it was. Safe to call from several threads at once.
int ReplaceFile(const char* destination, int cannotCreate, const std::function<int(const char* path)>& write);

} // namespace cfgcodec
