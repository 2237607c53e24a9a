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

} // namespace
} // namespace iaptest
