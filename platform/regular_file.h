// Opening data files only when they are regular files. A FIFO, a device or a
// folder in the place of a settings, driver or programming file would block the
// open or the first read for ever, or give bytes that are no file's content.
#pragma once

#include "platform/export.h"

#include <cstdio>
#include <sys/types.h>

namespace platform {

// open(2) of `path` with `flags` (and `mode` when creating), refused unless the
// opened object is a regular file: the open itself never waits (it is made
// non-blocking, O_NONBLOCK being cleared again afterwards), and the check is made
// on the open descriptor, so the name cannot be swapped between check and use.
// O_TRUNC is applied only after the check. -1 with errno set on failure (EISDIR
// for a folder, EINVAL for any other kind of file).
PLATFORM_API int OpenRegularFile(const char* path, int flags, mode_t mode = 0666);

// The same as a stdio stream, for the fopen modes "r", "rb", "w" and "wb" ("w"
// creates the file or truncates it after the check). Null on failure, with errno.
PLATFORM_API std::FILE* OpenRegularStream(const char* path, const char* mode);

} // namespace platform
