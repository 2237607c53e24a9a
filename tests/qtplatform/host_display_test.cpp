// The libraries in an outside host whose display does not answer: DISPLAY names an
// X server that is not there (a forwarding that has gone), or only WAYLAND_DISPLAY
// names a compositor that is not there, or one that is there for a Qt without its
// Wayland plugin, or QT_QPA_PLATFORM names a platform whose start cannot be told
// beforehand, or none is named at all; or only a platform that draws into memory,
// where nobody would ever see a box to answer it. The host goes on as it does
// without any display, whichever of its threads asks: each box's text goes to
// standard error, and the host exits 0. The programs that show a window, `quillon`
// and `sollum`, say in one line that no display answers and end with 1.
#include "cfgcodec/CfgCodec.h"
#include "tests/support/child_process.h"
#include "tests/support/named_case.h"

#include <QDir>
#include <QLibraryInfo>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quillon_test::PrintTo;

struct DeadDisplay {
    const char* name;
    std::vector<std::string> env; // "NAME=value" sets, "NAME" alone removes
    // A socket that takes connections at WAYLAND_DISPLAY, as a compositor's does.
    bool compositor = false;
    // The platform draws into memory: a program, driven through its window
    // handles, may still run there; a box for a person may not.
    bool inMemory = false;
};

const DeadDisplay kDeadDisplays[] = {
    {"NoXServer", {"DISPLAY=:199", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
    {"NoWaylandCompositor", {"DISPLAY", "WAYLAND_DISPLAY=quillon-nobody", "QT_QPA_PLATFORM"}},
    {"NeitherNamedPlatform",
     {"DISPLAY=:199", "WAYLAND_DISPLAY=quillon-nobody", "QT_QPA_PLATFORM=wayland;xcb"}},
    {"WaylandWithoutItsPlugin",
     {"DISPLAY", "WAYLAND_DISPLAY=quillon-compositor", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland"},
     true},
    {"NoDisplayNamed", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
    // A frame buffer's start cannot be told beforehand, and a failed start ends the process.
    {"FrameBufferNamed", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=linuxfb"}},
    {"EglFullScreenNamed", {"DISPLAY=:199", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=eglfs"}},
    {"OnlyOffscreen", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"}, false, true},
    {"OnlyMinimal", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=minimal"}, false, true},
};

// Whether Qt has a Wayland platform plugin installed.
bool WaylandPluginInstalled() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty();
}

class HostWithDeadDisplay : public ::testing::TestWithParam<DeadDisplay> {
protected:
    void SetUp() override {
        if (!GetParam().compositor)
            return;
        // A compositor that Qt could use would answer here: the case is for a Qt without one.
        if (WaylandPluginInstalled())
            GTEST_SKIP() << "Qt's Wayland plugin is installed";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quillon-compositor";
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_compositor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_compositor, 0);
        ::unlink(path.c_str());
        ASSERT_EQ(::bind(m_compositor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(m_compositor, 8), 0);
    }
    void TearDown() override {
        if (m_compositor >= 0)
            ::close(m_compositor);
    }
    static fs::path Bin() { return std::getenv("QUILLON_BIN_DIR"); }
    static fs::path Home() { return std::getenv("HOME"); }
    // The host run to its end with the row's display and no device behind either
    // simulator's socket; its standard output and error together.
    quillon_test::ChildRun RunHost(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& moreEnv = {}) {
        std::vector<std::string> env = GetParam().env;
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        env.push_back("PINDLE_SIM=" + (Home() / "no-adapter.sock").string());
        env.push_back("EMULATOR_SIM=" + (Home() / "no-emulator.sock").string());
        return quillon_test::ChildProcess::Capture(argv, {.env = env, .errToOut = true},
                                                   std::chrono::seconds(50));
    }

    int m_compositor = -1;
};

TEST_P(HostWithDeadDisplay, FennickIapsReportsGoToStandardError) {
    const quillon_test::ChildRun run =
        RunHost({FENNICK_REPORT_HOST, (Bin() / "libfennickiap.so").string(), "type", "update2", "9999",
                 "3A51", (Home() / "fw.hex").string(), "box"});
    EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
    for (const char* text :
         {"FennickIap: No Fennick adapter found!\nPlease plug in the adapter and try again.\n",
          "FennickIap: The adapter is not in fennick.ini!\n", "FennickBox closed\n"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << " is missing from:\n" << run.out;
}

TEST_P(HostWithDeadDisplay, CaddisBoxGoesToStandardError) {
    const fs::path plain = Home() / "ice.txt";
    const fs::path coded = Home() / "ice.cfg";
    std::ofstream(plain, std::ios::binary) << "[ICE_TYPE]\n20,255,255,255\n";
    ASSERT_EQ(EncodeCfg(plain, coded), CFG_OK);
    const quillon_test::ChildRun run =
        RunHost({CADDIS_BOX_HOST, (Bin() / "libcaddis.so").string(), "ice", coded.string()});
    EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
    EXPECT_NE(run.out.find("Caddis: Internal error: GetICEType=14\nGetICEType 20\n"), std::string::npos)
        << run.out;
}

// Boxes asked for from new threads in turn, the main thread never among them, then
// from two threads at once: each call returns with its text on standard error.
TEST_P(HostWithDeadDisplay, BoxesFromAnyThreadGoToStandardError) {
    const quillon_test::ChildRun run = RunHost(
        {LIBRARY_THREADS_HOST, Bin().string(), "speed", "type", "ids", "speed", "type+speed", "ids+speed"});
    EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
    const struct {
        const char* text;
        int times;
    } expected[] = {
        {"Caddis: Internal Error(USB) : SetConnectionSpeed\n", 4},
        {"speed returned\n", 4},
        {"FennickIap: No Fennick adapter found!\nPlease plug in the adapter and try again.\n", 2},
        {"type returned\n", 2},
        {"FennickIap: The adapter is not in fennick.ini!\n", 2},
        {"ids returned\n", 2},
    };
    for (const auto& e : expected) {
        int times = 0;
        for (std::size_t at = run.out.find(e.text); at != std::string::npos;
             at = run.out.find(e.text, at + 1))
            ++times;
        EXPECT_EQ(times, e.times) << e.text << "in:\n" << run.out;
    }
}

// Sixteen threads asking at once, 300 times each, with the reports shown, half of
// them switching the language: every call answers, its text is whole, and every
// report's box comes out once.
TEST(HostWithoutDisplay, SixteenThreadsAskingAtOnceEachGetTheirAnswerAndBox) {
    const fs::path home = std::getenv("HOME");
    const quillon_test::ChildRun run = quillon_test::ChildProcess::Capture(
        {LIBRARY_THREADS_HOST, std::string(std::getenv("QUILLON_BIN_DIR")), "types:16:300"},
        {.env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                 "PINDLE_SIM=" + (home / "no-adapter.sock").string(),
                 "EMULATOR_SIM=" + (home / "no-emulator.sock").string()},
         .errToOut = true},
        std::chrono::seconds(55));
    // Every other thread switches the language: the boxes come in both.
    const std::string boxes[] = {
        "FennickIap: No Fennick adapter found!\nPlease plug in the adapter and try again.\n",
        "FennickIap: 未找到 Fennick 适配器！\n"};
    // What the host said besides the boxes: the tally, or a sanitizer's report.
    std::string rest = run.out;
    int shown = 0;
    for (const std::string& box : boxes) {
        std::string left;
        std::size_t from = 0;
        for (std::size_t at = rest.find(box); at != std::string::npos; at = rest.find(box, from)) {
            left.append(rest, from, at - from);
            from = at + box.size();
            ++shown;
        }
        left.append(rest, from);
        rest = std::move(left);
    }
    ASSERT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << rest.substr(0, 6000);
    EXPECT_EQ(rest, "types: 4800 0\n");
    EXPECT_EQ(shown, 4800);
}

// The first calls of FennickIap and Caddis from sixteen threads at once, in a
// fresh process each time: FennickIap's start-up loads Caddis while Caddis's own
// start-up, begun by its first call, loads what it needs; neither waits for the
// other for good.
TEST(HostWithoutDisplay, FirstCallsOfBothLibrariesAtOnceAllAnswer) {
    const fs::path home = std::getenv("HOME");
    for (int run = 0; run < 20; ++run) {
        const quillon_test::ChildRun result = quillon_test::ChildProcess::Capture(
            {LIBRARY_THREADS_HOST, std::string(std::getenv("QUILLON_BIN_DIR")), "first:16"},
            {.env = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                     "PINDLE_SIM=" + (home / "no-adapter.sock").string(),
                     "EMULATOR_SIM=" + (home / "no-emulator.sock").string()},
             .errToOut = true},
            std::chrono::seconds(20));
        ASSERT_TRUE(result.end.ExitedWith(0)) << "run " << run << ": " << result.end.Describe() << "\n"
                                              << result.out.substr(0, 4000);
        ASSERT_EQ(result.out, "first: 16\n") << "run " << run;
    }
}

// Unloaded, a library leaves nothing of its own running: the thread that showed
// its box runs none of its code once its box is answered, so the host goes on
// past every wait of that thread, and the thread ends with the process.
TEST_P(HostWithDeadDisplay, AnUnloadedLibraryLeavesNothingOfItsOwnRunning) {
    // A host without Qt unloads the toolkit with the library, and with it the system
    // libraries the toolkit alone needed: what their start-ups keep for the life of the
    // process is unmapped with them, so the leak checker would read it as lost.
    const quillon_test::ChildRun run =
        RunHost({LIBRARY_THREADS_HOST, Bin().string(), "speed", "unload"}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_TRUE(run.end.ExitedWith(0)) << run.end.Describe() << "\n" << run.out;
    EXPECT_NE(run.out.find("speed returned\nunloaded, Caddis mapped 0\n"), std::string::npos) << run.out;
}

// The programs that show a window cannot do without a display: one line, and 1.
TEST_P(HostWithDeadDisplay, AProgramSaysInOneLineThatNoDisplayAnswers) {
    if (GetParam().inMemory)
        GTEST_SKIP() << "a program may run on a platform that draws into memory";
    for (const char* program : {"quillon", "sollum"}) {
        const quillon_test::ChildRun run = RunHost({(Bin() / program).string()});
        EXPECT_TRUE(run.end.ExitedWith(1)) << program << ": " << run.end.Describe() << "\n" << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << program << ":\n" << run.out;
        EXPECT_NE(run.out.find("No display answers, so the window cannot be shown ("), std::string::npos)
            << program << ":\n"
            << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, HostWithDeadDisplay, ::testing::ValuesIn(kDeadDisplays),
                         quillon_test::kByName);

} // namespace
