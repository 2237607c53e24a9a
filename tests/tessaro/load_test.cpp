// The real library, loaded through the platform loader from fixture program
// folders in a process of its own; and the console channel across processes.
#include "app_fixture.h"

#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/command_lines.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaro::test {
namespace {

// Under the leak checker the loader keeps unloaded libraries mapped, so only a
// plain build can see that the library left the process.
#if defined(QUILLON_SANITIZED)
constexpr bool kUnloadVisible = false;
#else
constexpr bool kUnloadVisible = true;
#endif

class LoaderHarnessTest : public AppTest {
protected:
    // Copies the harness, the platform library and Tessaro (with its window's module)
    // into `folder` and runs it there.
    std::vector<std::string> Run(const std::filesystem::path& folder, const std::string& argument = "",
                                 bool windowModule = true) {
        namespace fs = std::filesystem;
        fs::create_directories(folder);
        // A folder run a second time keeps its copies: the harness that just ended may
        // still hold its program file busy for a moment, which refuses a rewrite of it.
        for (const char* file : {LOAD_HARNESS, PLATFORM_LIBRARY, TESSARO_LIBRARY, TESSARO_WINDOW_MODULE}) {
            if (windowModule || file != std::string_view(TESSARO_WINDOW_MODULE))
                fs::copy_file(file, folder / fs::path(file).filename(), fs::copy_options::skip_existing);
        }
        // The main window runs without a display, as every GUI test does.
        const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen ./" +
                                    fs::path(LOAD_HARNESS).filename().string() + " " + argument +
                                    " 2>/dev/null";
        const quillon_test::CommandOutput out = quillon_test::RunCommand(command);
        EXPECT_TRUE(out.ExitedWith(0)) << "harness status " << out.status;
        return out.lines;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static int Count(const std::vector<std::string>& lines, std::string_view prefix) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.starts_with(prefix); }));
    }
};

TEST_F(LoaderHarnessTest, NoDriverFileRefusesTheLoad) {
    const auto folder = m_sandbox->Root() / "nodriver";
    m_sandbox->Write("nodriver/Config.ini", "[BasicSetting]\nSW_NAME=Quillon\n");
    const auto lines = Run(folder);
    EXPECT_TRUE(Has(lines, "LOAD 0"));
    EXPECT_TRUE(Has(lines, "MAPPED 0") || !kUnloadVisible); // the library is not kept
    EXPECT_TRUE(Has(lines, "LOAD-AGAIN 0"));
    EXPECT_EQ(Count(lines, "BOX "), 0);
}

TEST_F(LoaderHarnessTest, EmptyProgramNameRefusesTheLoadWithOneBox) {
    platform::registry::SetString("Tessaro\\Parameter", "OKCount", "12");
    const auto stored = std::filesystem::last_write_time(platform::registry::UserKeyFile());
    m_sandbox->Write("badconfig/Config.ini", "[BasicSetting]\nSW_NAME=\n");
    m_sandbox->Write("badconfig/DriverMCU_20240101_0001.DRV", "x");
    const auto lines = Run(m_sandbox->Root() / "badconfig");
    EXPECT_TRUE(Has(lines, "LOAD 0"));
    EXPECT_TRUE(Has(lines, "MAPPED 0") || !kUnloadVisible);
    EXPECT_TRUE(Has(lines, "LOAD-AGAIN 0"));
    // One box for the first load (printed before its result), one for the second.
    const auto loaded = std::find(lines.begin(), lines.end(), "LOAD 0");
    ASSERT_NE(loaded, lines.end());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), loaded),
              std::vector<std::string>{"BOX Error|Config.ini Error!"});
    EXPECT_EQ(Count(lines, "BOX Error|Config.ini Error!"), 2);
    EXPECT_EQ(std::filesystem::last_write_time(platform::registry::UserKeyFile()), stored);
    EXPECT_EQ(platform::registry::GetString("Tessaro\\Parameter", "OKCount"), "12");
}

// A library the system keeps mapped across the refused load's unload starts afresh at
// the next load: it is refused again, with its box, not by the earlier load's outcome.
TEST_F(LoaderHarnessTest, AReloadOfALibraryKeptMappedRunsItsStartAgain) {
    m_sandbox->Write("pinned/Config.ini", "[BasicSetting]\nSW_NAME=\n");
    m_sandbox->Write("pinned/DriverMCU_20240101_0001.DRV", "x");
    const auto lines = Run(m_sandbox->Root() / "pinned", "pinned");
    EXPECT_FALSE(Has(lines, "PIN-FAILED")) << lines.front();
    EXPECT_TRUE(Has(lines, "LOAD 0"));
    EXPECT_TRUE(Has(lines, "MAPPED 1"));
    EXPECT_TRUE(Has(lines, "LOAD-AGAIN 0"));
    EXPECT_EQ(Count(lines, "BOX Error|Config.ini Error!"), 2);
}

TEST_F(LoaderHarnessTest, LoadsWithoutConfigAndFailsWhatNeedsTheMainWindow) {
    m_sandbox->Write("noconfig/DriverMCU_20240101_0001.DRV", "x");
    const auto lines = Run(m_sandbox->Root() / "noconfig");
    EXPECT_TRUE(Has(lines, "LOAD 1"));
    // The main window's start fails on the unusable driver file: its one box.
    EXPECT_EQ(Count(lines, "BOX "), 1);
    EXPECT_TRUE(Has(lines, "BOX Error|ERR_0030: Find or Load Driver Failed !"));
    for (const char* name : {"ModuleEntry", "InitModule", "SetMsgWnd", "DosCmdLineInterface",
                             "DosCmdLineInterfaceEx", "DosCmdConnectWriter", "WinAppInterface"}) {
        EXPECT_TRUE(Has(lines, std::string("EXPORT ") + name + " 1")) << name;
    }
    EXPECT_TRUE(Has(lines, "HIDDEN 1"));
    EXPECT_TRUE(Has(lines, "ModuleEntry-before-init 0"));
    EXPECT_TRUE(Has(lines, "DosCmdLineInterfaceEx-before-init 0"));
    EXPECT_TRUE(Has(lines, "InitModule 0"));
    // The main window ran and ended (its start failed); the console's binding
    // fails without the codec library beside Tessaro.
    EXPECT_TRUE(Has(lines, "ModuleEntry 1"));
    EXPECT_TRUE(Has(lines, "ERR_0013: Load Orrisk.dll failed !"));
    EXPECT_TRUE(Has(lines, "DosCmdConnectWriter 0"));
    EXPECT_TRUE(Has(lines, "DosCmdLineInterfaceEx 0"));
    EXPECT_TRUE(Has(lines, "MAPPED 0") || !kUnloadVisible);
    // Unloading wrote nothing: the registry was never read in that process.
    EXPECT_FALSE(std::filesystem::exists(platform::registry::UserKeyFile()));
}

TEST_F(LoaderHarnessTest, EndsCleanlyWithTheLibraryStillLoaded) {
    m_sandbox->Write("kept/DriverMCU_20240101_0001.DRV", "x");
    const auto lines = Run(m_sandbox->Root() / "kept", "keep"); // checks the exit status
    EXPECT_TRUE(Has(lines, "LOAD 1"));
    EXPECT_EQ(Count(lines, "MAPPED"), 0);
    // Nothing was read from the registry in that process, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(platform::registry::UserKeyFile()));
}

// Binding of the codec, converter and operation libraries from the program folder.
class BindingTest : public LoaderHarnessTest {
protected:
    // A program folder with the shipped driver and Config.ini and the named libraries.
    std::filesystem::path Folder(const std::string& name, std::initializer_list<const char*> libraries) {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(TESSARO_LIBRARY).parent_path();
        const fs::path folder = m_sandbox->Root() / name;
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(bin)) {
            if (entry.path().extension() == ".DRV") {
                fs::copy_file(entry.path(), folder / entry.path().filename());
            }
        }
        fs::copy_file(bin / "Config.ini", folder / "Config.ini");
        for (const char* library : libraries) {
            fs::copy_file(bin / library, folder / library);
        }
        return folder;
    }
    static std::string ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(BindingTest, FailuresNameTheMissingLibrary) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> libraries;
        const char* box;
    };
    const Case cases[] = {
        {"no_codec", {}, "BOX Error|ERR_0013: Load Orrisk.dll failed !"},
        {"no_command_set",
         {"liborrisk.so", "liblathom.so", "libbrisalt.so", "libpindle.so"},
         "BOX Error|ERR_0009: Load Brisalt.DLL failed !"},
        {"no_transport",
         {"liborrisk.so", "liblathom.so", "libbrisalt.so", "libpranvel.so"},
         "BOX Error|ERR_0009: Load Brisalt.DLL failed !"},
    };
    for (const auto& c : cases) {
        const auto lines = Run(Folder(c.name, c.libraries));
        EXPECT_TRUE(Has(lines, c.box)) << c.name << "\n" << ::testing::PrintToString(lines);
        EXPECT_TRUE(Has(lines, "ModuleEntry 1")) << c.name;
    }
}

// Tessaro's window is a module of its own beside the library: without it the main
// window cannot start, which the launcher's text says, and the library still unloads.
TEST_F(BindingTest, WithoutTheWindowsModuleTheMainWindowSaysTessaroDidNotLoad) {
    const auto folder = Folder("no_window", {});
    const auto window = Run(folder); // the window starts and stops at the codec it lacks
    EXPECT_TRUE(Has(window, "BOX Error|ERR_0013: Load Orrisk.dll failed !"))
        << ::testing::PrintToString(window);
    EXPECT_FALSE(Has(window, "BOX Error|ERR_0036: Find no or Load Tessaro.DLL Failed !"));
    std::filesystem::remove(folder / std::filesystem::path(TESSARO_WINDOW_MODULE).filename());
    const auto missing = Run(folder, "", false);
    EXPECT_TRUE(Has(missing, "BOX Error|ERR_0036: Find no or Load Tessaro.DLL Failed !"))
        << ::testing::PrintToString(missing);
    EXPECT_FALSE(Has(missing, "BOX Error|ERR_0013: Load Orrisk.dll failed !"));
    EXPECT_TRUE(Has(missing, "ModuleEntry 1"));
    EXPECT_TRUE(Has(missing, "MAPPED 0") || !kUnloadVisible);
}

TEST_F(BindingTest, WindowlessFailureLeavesConfigUnchanged) {
    const auto folder = Folder("windowless", {});
    const std::string before = ReadAll(folder / "Config.ini");
    const auto lines = Run(folder, "windowless");
    EXPECT_TRUE(Has(lines, "ERR_0013: Load Orrisk.dll failed !"));
    EXPECT_TRUE(Has(lines, "DosCmdConnectWriter 0"));
    EXPECT_EQ(Count(lines, "BOX "), 0);
    EXPECT_EQ(ReadAll(folder / "Config.ini"), before);
}

// A console command that makes its own requests quiet gives the caller's switch
// back as it found it, off included, so the rest of a silent run stays silent.
TEST_F(BindingTest, AQuietConnectLeavesTheCallersMessageSwitch) {
    const auto folder =
        Folder("quiet", {"liborrisk.so", "liblathom.so", "libbrisalt.so", "libpindle.so", "libpranvel.so"});
    const auto lines = Run(folder, "quiet");
    EXPECT_TRUE(Has(lines, "DosCmdConnectWriter-quiet 0")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "SHOWMSG 0")) << ::testing::PrintToString(lines);
}

// The record is the host's: a connect speaks as a console command does (its refusal
// on standard output, no box) and leaves the caller type the host set.
TEST_F(BindingTest, AConnectLeavesTheCallersCallerType) {
    const auto folder =
        Folder("caller", {"liborrisk.so", "liblathom.so", "libbrisalt.so", "libpindle.so", "libpranvel.so"});
    const auto lines = Run(folder, "quiet");
    EXPECT_TRUE(Has(lines, "DosCmdConnectWriter 0")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "CALLER 0")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "Unable to connect to writer")) << ::testing::PrintToString(lines);
    EXPECT_EQ(Count(lines, "BOX "), 0) << ::testing::PrintToString(lines);
}

// The console of the command mode lives in another process: texts of the main
// window and of command-mode commands reach it there, with their terminating zero.
using ConsoleChannelTest = AppTest;

TEST_F(ConsoleChannelTest, TextsReachTheConsoleInAnotherProcess) {
    app().m_strAPName = "QuillonPeer" + std::to_string(::getpid());
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    quillon_test::ChildProcess peer = quillon_test::ChildProcess::Start({CONSOLE_PEER, app().m_strAPName},
                                                                        {.fds = {{out[1], STDOUT_FILENO}}});
    ::close(out[1]);
    EXPECT_EQ(quillon_test::ReadLine(out[0], std::chrono::seconds(60)), "READY");

    _GLOBAL_INFO info{};
    app().InitModule(&info);
    EXPECT_EQ(app().GetCommandModeWnd(), 1);
    app().ShowMsgByString("Connected to writer", nullptr, "Info", 1, "", 1, 0);
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    app().ShowMsgByString("Command", nullptr, "Info", 1, " done", 1, 0);
    app().SendDataToCommandMode(CMDMODE_CLOSE, nullptr, 0);

    std::vector<std::string> lines;
    for (std::string line; !(line = quillon_test::ReadLine(out[0], std::chrono::seconds(60))).empty();) {
        lines.push_back(line);
    }
    ::close(out[0]);
    const auto end = peer.Wait(std::chrono::seconds(60));
    EXPECT_TRUE(end && end->ExitedWith(0)) << (end ? end->Describe() : "the peer never ended");
    EXPECT_EQ(lines, (std::vector<std::string>{"COPY 766 20 Connected to writer", "COPY 765 13 Command done",
                                               "CLOSE 0"}));
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
} // namespace tessaro::test
