// Starting outside programs. Windows programs reach for ShellExecute or CreateProcess
// with one command-line string; here a program always gets an argument vector and never
// passes through a shell, so no file name or setting can change what is run.
#pragma once

#include "platform/export.h"

#include <string>
#include <vector>

namespace platform {

struct SpawnResult {
    bool started = false;
    int pid = -1;
    std::string error; // why it could not start (the system's text), empty when started
};

// Starts `program` (a path; no search of PATH unless it has no '/') with `args` as its
// argv[1..], in `workdir` when that is not empty, and does not wait for it. The child is
// reaped in the background so that no zombie stays behind.
PLATFORM_API SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& workdir = {});

// Opens a document, folder or web address with the desktop's handler (xdg-open): the
// counterpart of ShellExecute's "open" verb.
PLATFORM_API SpawnResult ShellOpen(const std::string& target);

// The argument that names `target` to xdg-open, which takes no "--": a relative name
// that begins with '-' is made a path so that it cannot be read as an option.
PLATFORM_API std::string OpenerArgument(const std::string& target);

// Reaps child `pid` on a detached thread when it ends, for a caller that does not
// wait for it, so that it does not linger as a zombie for the life of this process.
PLATFORM_API void ReapWhenDone(int pid);

} // namespace platform
