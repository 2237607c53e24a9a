// The launcher, run as the user runs it: copied with the platform library and a
// stub Tessaro into a program folder of its own, with private XDG folders, so the
// window it looks for can only be one that a test publishes.
#include "tests/support/child_process.h"
#include "tests/support/command_lines.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

const std::string kBox = "Error: ERR_0036: Find no or Load Tessaro.DLL Failed !";
const std::string kLongName = std::string(259, 'Q');

enum class Stub { None, Full, WithoutEntries };

struct LauncherCase {
    const char* name;
    std::optional<std::string> config; // Config.ini, none when unset
    Stub stub = Stub::Full;
    bool refuse = false;      // the stub's attach answers 0
    std::string peerClass;    // a window another process publishes
    Lines boxes;              // message boxes (on standard error without a GUI)
    Lines stubLog;            // what the stub saw
    int status = 0;           // the launcher's exit status
    const char* refusal = ""; // what the refusing stub says of its refusal
};

const std::string kConfig = "[BasicSetting]\nSW_NAME=Quillon\n";
const Lines kRan = {"ATTACH", "InitModule 254 1", "ModuleEntry"};
const std::string kConfigBox = "Error: Config.ini Error!";

const LauncherCase kCases[] = {
    // No class name, no main window: said, and a failure, before anything is loaded.
    {"NoConfigEndsBeforeLoading", std::nullopt, Stub::Full, false, "", {kConfigBox}, {}, 1},
    {"EmptyConfigEndsBeforeLoading", "", Stub::Full, false, "", {kConfigBox}, {}, 1},
    {"DamagedConfigEndsBeforeLoading", "\x01\xff[Basic", Stub::Full, false, "", {kConfigBox}, {}, 1},
    {"EmptyNameEndsBeforeLoading", "[BasicSetting]\nSW_NAME=\n", Stub::Full, false, "", {kConfigBox}, {}, 1},
    {"NoNameKeyEndsBeforeLoading",
     "[BasicSetting]\nOther=Quillon\n",
     Stub::Full,
     false,
     "",
     {kConfigBox},
     {},
     1},
    {"RunningMainWindowEndsSilently", kConfig, Stub::Full, false, "Quillon", {}, {}},
    {"RunningMainWindowFoundWithoutCase", kConfig, Stub::Full, false, "QUILLON", {}, {}},
    // A name longer than the window class name allows is cut to its first 259 characters.
    {"LongNameCutBeforeTheSearch",
     "[BasicSetting]\nSW_NAME=" + kLongName + "TAIL\n",
     Stub::Full,
     false,
     kLongName,
     {},
     {}},
    {"AnotherProgramsWindowDoesNotCount", kConfig, Stub::Full, false, "Sollum", {}, kRan},
    {"MissingLibraryShowsTheBoxOnce", kConfig, Stub::None, false, "", {kBox}, {}, 1},
    {"MissingEntryPointsShowTheBox", kConfig, Stub::WithoutEntries, false, "", {kBox}, {"ATTACH"}, 1},
    // A library that refuses without a reason has told the user itself.
    {"RefusingLibraryShowsNothing", kConfig, Stub::Full, true, "", {}, {"ATTACH"}, 1},
    // One that gives its reason has it shown, unchanged.
    {"RefusingLibrarysReasonIsShown",
     kConfig,
     Stub::Full,
     true,
     "",
     {"Error: ERR_0030: Find or Load Driver Failed !"},
     {"ATTACH"},
     1,
     "ERR_0030: Find or Load Driver Failed !"},
    {"ZeroRecordThenTheMainWindow", kConfig, Stub::Full, false, "", {}, kRan},
};

class LauncherTest : public ::testing::TestWithParam<LauncherCase> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillon-launcher-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* sub : {"home", "config", "data", "run", "tmp", "prog"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "run", fs::perms::owner_all);
        for (const auto& [name, sub] : {std::pair{"HOME", "home"},
                                        {"XDG_CONFIG_HOME", "config"},
                                        {"XDG_DATA_HOME", "data"},
                                        {"XDG_RUNTIME_DIR", "run"},
                                        {"TMPDIR", "tmp"}})
            Set(name, (m_root / sub).string());
        Set("QUILLON_STUB_LOG", (m_root / "stub.log").string());
        // Without a display the launcher's boxes come on standard error, where
        // these cases read them (a box on a screen would wait for an answer).
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Unset(name);
    }

    void TearDown() override {
        m_peer.Stop();
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void Set(const std::string& name, const std::string& value) {
        Save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name) {
        Save(name);
        ::unsetenv(name.c_str());
    }
    void Save(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    fs::path Program() const { return m_root / "prog"; }

    void Install(Stub stub) const {
        for (const char* file : {QUILLON_PROGRAM, PLATFORM_LIBRARY})
            fs::copy_file(file, Program() / fs::path(file).filename());
        if (stub != Stub::None)
            fs::copy_file(stub == Stub::Full ? STUB_LIBRARY : STUB_LIBRARY_WITHOUT_ENTRIES,
                          Program() / "libtessaro.so");
    }

    // Starts the peer and waits until its window can be found.
    void Publish(const std::string& className) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        m_peer = quillon_test::ChildProcess::Start({WINDOW_PEER, className},
                                                   {.fds = {{out[1], STDOUT_FILENO}}, .stopSignal = SIGTERM});
        ::close(out[1]);
        const std::string line = quillon_test::ReadLine(out[0], std::chrono::seconds(60));
        ::close(out[0]);
        ASSERT_EQ(line, "ready");
    }

    // Runs the launcher from its folder; every line it wrote to either stream.
    Lines Launch() const {
        const quillon_test::CommandOutput out =
            quillon_test::RunProgram({"./quillon"}, {.folder = Program(), .errToOut = true});
        EXPECT_TRUE(out.ExitedWith(m_expectedStatus)) << "launcher status " << out.status;
        return out.lines;
    }

    Lines StubLog() const {
        Lines lines;
        std::ifstream in(m_root / "stub.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    int m_expectedStatus = 0;

private:
    fs::path m_root;
    quillon_test::ChildProcess m_peer;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_P(LauncherTest, Starts) {
    const LauncherCase& c = GetParam();
    Install(c.stub);
    if (c.config)
        std::ofstream(Program() / "Config.ini") << *c.config;
    if (c.refuse)
        Set("QUILLON_STUB_REFUSE", "1");
    if (*c.refusal != '\0')
        Set("QUILLON_STUB_REFUSAL", c.refusal);
    if (!c.peerClass.empty())
        Publish(c.peerClass);

    m_expectedStatus = c.status;
    const Lines output = Launch();
    // A box is a line "<caption>: <text>"; anything else is the load failure's cause.
    Lines boxes;
    for (const auto& line : output) {
        if (line.starts_with("Error: "))
            boxes.push_back(line);
    }
    EXPECT_EQ(boxes, c.boxes);
    if (c.boxes.empty()) {
        EXPECT_EQ(output, Lines{}) << "the launcher stays silent";
    }
    EXPECT_EQ(StubLog(), c.stubLog);
}

// A main window whose start-up failed (Config.ini without its File popup) ends
// the launcher with a failure status.
TEST_F(LauncherTest, FailedStartEndsWithAFailureStatus) {
    Install(Stub::Full);
    std::ofstream(Program() / "Config.ini") << kConfig;
    Set("QUILLON_STUB_START_FAILS", "1");
    m_expectedStatus = 1;
    EXPECT_EQ(Launch(), Lines{});
    EXPECT_EQ(StubLog(), kRan);
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
