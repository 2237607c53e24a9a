// The whole road over the simulator's socket: fennickiap-demo and Caddis in their
// own processes against fennick-sim, and what fennick-simctl shows of it.
#include "IapFixture.h"

#include "../caddis/Processes.h"

namespace iaptest {
namespace {

class Daemon : public ::testing::Test {
protected:
    void SetUp() override {
        m_socket = (PrivateFolders::Root() / ("fennick" + std::to_string(++s_count) + ".sock")).string();
    }
    void Start(const std::string& adapter) {
        m_sim = std::make_unique<caddistest::Child>(std::vector<std::string>{
            (kBin / "fennick-sim").string(), "--socket", m_socket, "--adapter", adapter});
        const auto banner = m_sim->ReadLine();
        ASSERT_TRUE(banner && banner->find("fennick-sim") == 0);
    }
    std::string Run(const std::string& program, std::vector<std::string> args, int* status = nullptr) {
        args.insert(args.begin(), (kBin / program).string());
        caddistest::Child child(args, {{"PINDLE_SIM", m_socket}});
        std::string out;
        while (auto line = child.ReadLine())
            out += *line + "\n";
        const int s = child.Wait();
        if (status)
            *status = s;
        return out;
    }
    std::string Simctl(const std::string& request) {
        std::vector<std::string> args = {"--socket", m_socket};
        std::istringstream in(request);
        for (std::string w; in >> w;)
            args.push_back(w);
        return Run("fennick-simctl", args);
    }
    void TearDown() override {
        if (m_sim)
            Simctl("stop");
    }

    std::string m_socket;
    std::unique_ptr<caddistest::Child> m_sim;
    static inline int s_count = 0;
};

TEST_F(Daemon, DemoTellsTheBootLoaderAndRefusesABadImageWithoutTouchingIt) {
    Start("type=1 pid=0x8030 blpid=0x8031 mode=bootloader");
    int status = -1;
    EXPECT_NE(Run("fennickiap-demo", {}, &status).find("adapter: boot loader waiting (kind 2)"),
              std::string::npos);
    EXPECT_EQ(status, 0);
    const fs::path bad = PrivateFolders::Root() / "bad.hex";
    WriteText(bad, "no firmware\n");
    const std::string out = Run("fennickiap-demo", {bad.string()}, &status);
    EXPECT_NE(out.find("UpdateFW: 2"), std::string::npos) << out;
    EXPECT_EQ(status, 1);
    const std::string state = Simctl("state");
    EXPECT_NE(state.find("vid=0x3A51 pid=0x8031 mode=bootloader type=1"), std::string::npos) << state;
    EXPECT_EQ(state.find("boot erase"), std::string::npos) << state;
}

TEST_F(Daemon, FlashDumpShowsWhatTheBootLoaderHolds) {
    Start("type=0 mode=bootloader");
    EXPECT_EQ(Simctl("flash adapter=1 addr=0x1200 length=4"), "001200 FF FF FF FF\n");
    // A range outside the flash is refused (the answer goes to standard error).
    EXPECT_EQ(Simctl("flash adapter=1 addr=0xFFFF length=4"), "");
}

// A host with a Qt application of its own asks for the update on its GUI thread:
// the host's own events are served while the update runs, a second update asked
// there is refused at once with its reason, a query waits for nothing, and the
// status messages reach the host's window on that thread.
TEST_F(Daemon, UpdateOnAQtHostsGuiThreadServesTheHost) {
    // The third erase is refused, so the update ends early with its status and report.
    m_sim = std::make_unique<caddistest::Child>(std::vector<std::string>{
        (kBin / "fennick-sim").string(), "--socket", m_socket, "--adapter", "type=1 pid=0x8030 blpid=0x8031",
        "--fault", "kind=usb-fail call=feature cmd=0x32 at=5 count=forever"});
    const auto banner = m_sim->ReadLine();
    ASSERT_TRUE(banner && banner->find("fennick-sim") == 0);
    const fs::path hex = PrivateFolders::Root() / "qt-host.hex";
    WriteHex(hex, 0x2800, Pattern(0x900));
    caddistest::Child host({FENNICK_QT_HOST, (kBin / "libfennickiap.so").string(), hex.string()},
                           {{"PINDLE_SIM", m_socket}, {"QT_QPA_PLATFORM", "offscreen"}});
    std::vector<std::string> lines;
    while (auto line = host.ReadLine())
        lines.push_back(*line);
    EXPECT_EQ(host.Wait(), 0);
    const std::vector<std::string> expected = {
        "timer served during the update", "second UpdateFW 1: A firmware update is already running!",
        "Try again once it has ended.",   "GetFennickType during the update 0",
        "UpdateFW 5: Failed to erase!",
    };
    ASSERT_GE(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    // Status 5 (erasing) and 6 (the failed erase) at least, all on the GUI thread.
    int seen = 0, elsewhere = -1;
    ASSERT_EQ(std::sscanf(lines.back().c_str(), "statuses %d, %d", &seen, &elsewhere), 2) << lines.back();
    EXPECT_GE(seen, 2);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_NE(Simctl("state").find("mode=bootloader"), std::string::npos);
}

// The window of a Qt host reads the adapter's data area through Caddis when the
// update's first status reaches it on the GUI thread, as a debugger's panel does:
// the read goes in under the lock the update holds on that same thread, and the
// update goes on to its end (no thread waits for the other). The host's events
// are served through the erase's pauses.
TEST_F(Daemon, AQtHostsHandlerReadsTheAdapterDuringItsUpdateOnTheGuiThread) {
    Start("type=1 pid=0x8030 blpid=0x8031");
    const fs::path hex = PrivateFolders::Root() / "qt-host-read.hex";
    WriteHex(hex, 0x2800, Pattern(0x900));
    caddistest::Child host({FENNICK_QT_HOST, (kBin / "libfennickiap.so").string(), hex.string(),
                            (kBin / "libcaddis.so").string()},
                           {{"PINDLE_SIM", m_socket}, {"QT_QPA_PLATFORM", "offscreen"}});
    std::vector<std::string> lines;
    while (auto line = host.ReadLine())
        lines.push_back(*line);
    ASSERT_EQ(host.Wait(), 0);
    std::string said;
    for (const std::string& line : lines)
        said += line + "\n";
    EXPECT_NE(said.find("Fennick_ReadData at a status 1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("UpdateFW 0: Update Firmware Success!\n"), std::string::npos) << said;
    EXPECT_NE(said.find("erase served 1\n"), std::string::npos) << said;
    EXPECT_EQ(Simctl("flash adapter=1 addr=0x2800 length=4"), "002800 07 26 45 64\n");
    EXPECT_NE(Simctl("state").find("mode=application"), std::string::npos);
}

} // namespace
} // namespace iaptest
