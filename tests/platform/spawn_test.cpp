/*
 * Tests for starting programs: arguments must reach the program as given, without shell expansion,
 * and the child runs in the folder asked for. A program that cannot be started is reported with
 * the system's reason. Since the child runs on its own, the first test waits for the file it
 * makes.
 */
#include "platform/spawn.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Polls up to 500 times at 10 ms, about 5 seconds, because a spawned program runs asynchronously.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

TEST(Spawn, RunsTheProgramWithItsArgumentsVerbatimInTheFolder) {
    // The process id in the name keeps concurrent runs of the test from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("spawn-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A name a shell would expand or split must arrive as one argument.
    const std::string name = "a b;$(echo x)*";
    const platform::SpawnResult r = platform::SpawnProgram("touch", {name}, dir.string());
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_GT(r.pid, 0);
    // The file must appear under exactly that name inside `dir`, which shows both the verbatim
    // argument and the working folder.
    EXPECT_TRUE(WaitForFile(dir / name));
    fs::remove_all(dir);
}

TEST(Spawn, AMissingProgramIsReportedWithTheSystemsReason) {
    const platform::SpawnResult r = platform::SpawnProgram("/nonexistent/quillon-no-such-program", {});
    EXPECT_FALSE(r.started);
    // The error text is expected to carry the system's message for a missing file.
    EXPECT_NE(r.error.find("No such file"), std::string::npos) << r.error;
    // An empty program name, or an empty target for ShellOpen, is reported as not started.
    EXPECT_FALSE(platform::SpawnProgram("", {}).started);
    EXPECT_FALSE(platform::ShellOpen("").started);
}

} // namespace
