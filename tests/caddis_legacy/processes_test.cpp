// Across processes: the cable's mutex keeps a second process's transaction out
// until the first has closed the device; and a process with neither a simulator
// nor a cable gets 0 at once, without a message box.
#include "LegacyFixture.h"

#include "caddis/SharedSection.h"
#include "tests/caddis/Processes.h"

#include <filesystem>

namespace legacytest {
namespace {

namespace fs = std::filesystem;

// Helper programs are looked up in QUILLON_BIN_DIR, or in the current directory when that is not
// set.
const fs::path kBin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";

class Processes : public LegacyTest {
protected:
    // Starts the peer process with the given environment and has it load the library from
    // Root()/bin. It expects "1" back.
    std::unique_ptr<caddistest::Child> Peer(const std::map<std::string, std::string>& env) {
        auto peer = std::make_unique<caddistest::Child>(std::vector<std::string>{QUILLON_LEGACY_PEER}, env);
        EXPECT_EQ(peer->Ask("load " + Root() + "/bin/libcaddis.so"), "1");
        return peer;
    }
    // Starts emulator-sim on a socket under Root() and waits for its banner line, so that later
    // requests find it listening.
    std::string StartSim() {
        m_socket = Root() + "/emulator.sock";
        m_sim = std::make_unique<caddistest::Child>(
            std::vector<std::string>{(kBin / "emulator-sim").string(), "--socket", m_socket});
        const auto banner = m_sim->ReadLine();
        EXPECT_TRUE(banner && banner->find("emulator-sim") == 0);
        return m_socket;
    }
    // Runs emulator-simctl against the same socket and returns what it printed.
    std::string Simctl(const std::string& request) {
        return caddistest::Capture({(kBin / "emulator-simctl").string(), "--socket", m_socket, request});
    }
    // The simulator is told to stop and is waited for before the base teardown runs.
    void TearDown() override {
        if (m_sim) {
            Simctl("stop");
            m_sim->Wait();
        }
        LegacyTest::TearDown();
    }

    std::string m_socket;
    std::unique_ptr<caddistest::Child> m_sim;
};

TEST_F(Processes, SecondTransactionWaitsForTheCable) {
    const std::string socket = StartSim();
    std::string error;
    auto section = caddis::SharedSection::Open(error);
    ASSERT_TRUE(section) << error;
    // The test process itself takes the device mutex, with no wait, so both peers find the cable
    // held.
    ASSERT_NE(section->Lock(caddis::NamedMutex::OpenDevice, 0), caddis::LockResult::Failed);

    // With a 200 ms limit, the peer answers 0 and shows no box.
    auto impatient = Peer({{"EMULATOR_SIM", socket}, {"CADDIS_OPEN_DEVICE_WAIT_MS", "200"}});
    EXPECT_EQ(impatient->Ask("xconnect 2"), "0 0") << "gave up after the limit";
    auto patient = Peer({{"EMULATOR_SIM", socket}});
    // The request is only written, not answered, so the peer stays blocked behind the mutex while
    // the trace is checked.
    patient->Write("read_pc");
    EXPECT_EQ(Simctl("trace"), "") << "nothing was sent while the cable was held";
    ASSERT_TRUE(section->Unlock(caddis::NamedMutex::OpenDevice));
    EXPECT_EQ(patient->ReadLine().value_or(""), "0 0") << "answered once the cable was free";
    // "03 00 21" is the Read_pc packet; it reaches the simulator only after the mutex is released.
    EXPECT_NE(Simctl("trace").find("03 00 21"), std::string::npos);
}

TEST_F(Processes, NoSimulatorAndNoCableAnswerZeroAtOnce) {
    // Without EMULATOR_SIM, there is neither a simulator nor a cable. Both ports and Read_pc then
    // answer 0 without a box.
    auto peer = Peer({});
    EXPECT_EQ(peer->Ask("xconnect 2"), "0 0");
    EXPECT_EQ(peer->Ask("xconnect 0"), "0 0");
    EXPECT_EQ(peer->Ask("read_pc"), "0 0");
}

} // namespace
} // namespace legacytest
