// Tessaro in outside hosts that call it as they like: a host that loads it with a
// plain dlopen and calls its exports at once; hosts that call its windows from a
// worker thread, with a Qt application of their own or with none and no display.
// The real library in a process of its own, from a fixture program folder.
#include "host_process_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class ThreadHostProcess : public HostProcessTest {
protected:
    ThreadHostProcess() : HostProcessTest(THREAD_HOST) {}

    // The host's standard output (with its standard error when asked) by lines,
    // and how it ended.
    quillon_test::CommandOutput RunHost(const fs::path& folder, const std::vector<std::string>& arguments,
                                        bool withErrors = true, std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {"./" + fs::path(THREAD_HOST).filename().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return quillon_test::RunProgram(argv,
                                        {.env = std::move(env), .folder = folder, .errToOut = withErrors});
    }
    // The fixture's folder with the codec beside the converter, as the outside-program
    // interface loads both.
    fs::path FolderWithCodec() {
        const fs::path folder = Folder();
        const fs::path codec = fs::path(TESSARO_LIBRARY).parent_path() / "liborrisk.so";
        fs::copy_file(codec, folder / codec.filename());
        return folder;
    }
    fs::path Sample() const { return fs::path(TESSARO_LIBRARY).parent_path() / "samples" / "QZ20M8.MTP"; }
};

// Nothing but dlopen: the library starts at the host's first call, whichever.
TEST_F(ThreadHostProcess, APlainDlopenServesTheFirstCall) {
    const struct {
        std::vector<std::string> arguments;
        Lines expected;
    } cases[] = {
        {{"plain-smart"}, {"CreateSmartBurn 1", "OutputSmartBurnData 1 op=12"}},
        {{"plain-winapp", Sample().string()}, {"WinAppInterface 1"}},
        // Eight threads at once share the one window-less main object, each in its turn.
        {{"plain-winapp-threads", Sample().string()}, {"WinAppInterface 8 of 8"}},
        // The answer of a worker's call reaches the window on the main thread, whose
        // handler asks for the next operation there while the worker's call waits
        // for that handler: the next goes in, as a handler on the caller's own
        // thread does, and both are answered.
        {{"plain-winapp-chain"}, {"WinAppInterface 0, chained 0, answers 99 98"}},
    };
    for (const auto& c : cases) {
        // The host ends with a bare dlclose, which unmaps the libraries that held the
        // start-up's process-long objects (the libraries' GUI thread is parked, never
        // ended, so the toolkit's end still finds it): under the leak checker those
        // objects read as lost. A host the loader serves detaches first.
        const quillon_test::CommandOutput out =
            RunHost(FolderWithCodec(), c.arguments, true, {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_TRUE(out.ExitedWith(0)) << c.arguments.front() << ": " << out.status;
        EXPECT_EQ(out.lines, c.expected) << c.arguments.front();
        fs::remove_all(m_sandbox->Root() / "host");
    }
}

// A library that cannot start (no driver file beside it) answers 0 to every call,
// and says why once.
TEST_F(ThreadHostProcess, APlainDlopenOfALibraryThatCannotStartSaysWhyOnce) {
    const fs::path folder = FolderWithCodec();
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".DRV")
            fs::remove(entry.path());
    const quillon_test::CommandOutput out = RunHost(folder, {"plain-smart"});
    EXPECT_TRUE(out.ExitedWith(0)) << out.status;
    const Lines expected = {"Error: ERR_0030: Find or Load Driver Failed !", "CreateSmartBurn 0",
                            "OutputSmartBurnData 0 op=-1"};
    EXPECT_EQ(out.lines, expected);
}

// The dialog is built and run on the host's GUI thread while the worker waits:
// a widget of the worker's would end the host (Qt's thread warnings are fatal).
TEST_F(ThreadHostProcess, TheSmartDialogOfAWorkerRunsOnTheHostsGuiThread) {
    const fs::path folder = Folder();
    const fs::path job = m_sandbox->Root() / "job.spc";
    // An operation file of the instance's own making, shown and accepted.
    const quillon_test::CommandOutput out = RunHost(folder, {"qt-smart", job.string()}, false);
    EXPECT_TRUE(out.ExitedWith(0)) << out.status;
    const Lines expected = {"CreateSmartBurn 1", "SaveConfig 1", "ShowSmartBurn 1", "FOUND 1"};
    EXPECT_EQ(out.lines, expected);
}

// The main window of a worker's ModuleEntry starts on the host's GUI thread: its
// start-up runs there and stops at the codec the folder lacks, told in a box.
TEST_F(ThreadHostProcess, TheMainWindowOfAWorkerStartsOnTheHostsGuiThread) {
    const quillon_test::CommandOutput out = RunHost(Folder(), {"qt-entry"}, false);
    EXPECT_TRUE(out.ExitedWith(0)) << out.status;
    ASSERT_EQ(out.lines.size(), 2u) << ::testing::PrintToString(out.lines);
    EXPECT_TRUE(out.lines[0].starts_with("BOX Error|")) << out.lines[0];
    EXPECT_EQ(out.lines[1], "ModuleEntry 1");
}

// Without Qt and without a display the main window cannot start: said in one line,
// and the host goes on.
TEST_F(ThreadHostProcess, WithoutADisplayTheMainWindowOfAWorkerSaysSoAndReturns) {
    const quillon_test::CommandOutput out = RunHost(Folder(), {"bare-entry"});
    EXPECT_TRUE(out.ExitedWith(0)) << out.status;
    const Lines expected = {"Error: No display answers, so the window cannot be shown (neither DISPLAY nor "
                            "WAYLAND_DISPLAY is set)",
                            "ModuleEntry 1"};
    EXPECT_EQ(out.lines, expected);
}

} // namespace
} // namespace tessaro::test
