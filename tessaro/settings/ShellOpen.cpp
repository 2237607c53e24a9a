#include "tessaro/settings/ShellOpen.h"

#include "platform/spawn.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tessaro {

namespace {

std::mutex g_seamMutex;
ShellSeam g_seam;

ShellSeam Current() {
    std::lock_guard lock(g_seamMutex);
    return g_seam;
}

// How long a document opener may take before it counts as started: xdg-open in a
// desktop hands the file on and ends at once, but without one it runs the viewer
// itself and ends only when the viewer does.
constexpr auto kOpenerSettleTime = std::chrono::seconds(3);
constexpr auto kOpenerPoll = std::chrono::milliseconds(20);

} // namespace

ShellSeam SetShellSeam(ShellSeam seam) {
    std::lock_guard lock(g_seamMutex);
    std::swap(g_seam, seam);
    return seam;
}

int ShellStartProgram(const std::string& program, const std::vector<std::string>& args) {
    const ShellSeam seam = Current();
    return seam.startProgram ? seam.startProgram(program, args) : StartProgramForReal(program, args);
}

int ShellOpenDocument(const std::string& document) {
    const ShellSeam seam = Current();
    return seam.openDocument ? seam.openDocument(document) : OpenDocumentForReal(document);
}

int StartProgramForReal(const std::string& program, const std::vector<std::string>& args) {
    std::error_code ec;
    if (program.empty() || !std::filesystem::is_regular_file(program, ec)) {
        return SHELL_ERR_FILE_NOT_FOUND;
    }
    const platform::SpawnResult result = platform::SpawnProgram(program, args);
    if (!result.started) {
        std::fprintf(stderr, "tessaro: cannot start %s\n", result.error.c_str());
        return SHELL_ERR_ACCESS_DENIED;
    }
    return SHELL_RESULT_OK;
}

int ShellResultFromXdgOpenStatus(int status) {
    switch (status) {
    case 0:
        return SHELL_RESULT_OK;
    case 3:
        return SHELL_ERR_NO_ASSOCIATION;
    default:
        return status;
    }
}

int OpenDocumentForReal(const std::string& document) {
    std::error_code ec;
    if (document.empty() || !std::filesystem::exists(document, ec)) {
        return SHELL_ERR_FILE_NOT_FOUND;
    }
    // platform::ShellOpen does not wait, and the result must say whether a handler
    // exists, so the opener's exit status is awaited here (for a bounded time).
    const std::string target = platform::OpenerArgument(document);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        return SHELL_ERR_NO_ASSOCIATION; // no opener at all
    }
    const auto deadline = std::chrono::steady_clock::now() + kOpenerSettleTime;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? ShellResultFromXdgOpenStatus(WEXITSTATUS(status))
                                     : SHELL_ERR_ACCESS_DENIED;
        }
        if (done < 0 && errno != EINTR) {
            return SHELL_RESULT_OK;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kOpenerPoll);
    }
    // Still running: it has found a viewer and runs it. Reap it when it ends.
    platform::ReapWhenDone(pid);
    return SHELL_RESULT_OK;
}

} // namespace tessaro
