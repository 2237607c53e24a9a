// Two processes on one simulated USB emulator: each holds its own handle, one
// disconnecting leaves the other working, and the port type is shared.
#include "../caddis/Processes.h"
#include "../support/fennick_images.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace fs = std::filesystem;
using caddistest::Child;

class UsbIceProcessesTest : public ::testing::Test {
protected:
    // The simulator has to print a first line starting with "usbice-sim" before the test goes on,
    // so peers are started only after it has answered on its socket.
    void SetUp() override {
        m_socket = (fennicktest::PrivateFolders::Root() / "tmp" / "usbice.sock").string();
        m_sim = std::make_unique<Child>(std::vector<std::string>{QUILLON_USBICE_SIM, "--socket", m_socket});
        const auto banner = m_sim->ReadLine();
        ASSERT_TRUE(banner && banner->find("usbice-sim") == 0);
    }
    // The peers are released before the simulator, so each peer ends while its emulator still
    // exists.
    void TearDown() override {
        m_peers.clear();
        m_sim.reset();
    }
    // Each call starts one more peer with PINDLE_SIM pointing at this test's socket. The reference
    // stays valid because the vector holds unique_ptrs, and the fixture owns every peer until
    // TearDown.
    Child& Peer() {
        m_peers.push_back(
            std::make_unique<Child>(std::vector<std::string>{QUILLON_USBICE_PEER},
                                    std::map<std::string, std::string>{{"PINDLE_SIM", m_socket}}));
        return *m_peers.back();
    }

    std::string m_socket;
    std::unique_ptr<Child> m_sim;
    std::vector<std::unique_ptr<Child>> m_peers;
};

TEST_F(UsbIceProcessesTest, EachProcessHoldsItsOwnHandle) {
    Child& a = Peer();
    Child& b = Peer();
    EXPECT_EQ(a.Ask("connect"), "1");
    EXPECT_EQ(b.Ask("connect"), "1");
    EXPECT_EQ(a.Ask("write-ram 5 66"), "1");
    EXPECT_EQ(b.Ask("read-ram 5"), "1 66");
    // After a disconnects, a reads "0 0" while b still reads 66. So the disconnect closed only a's
    // handle, and the emulator's RAM kept the write.
    EXPECT_EQ(a.Ask("disconnect"), "1");
    EXPECT_EQ(a.Ask("read-ram 5"), "0 0");
    EXPECT_EQ(b.Ask("read-ram 5"), "1 66");
}

TEST_F(UsbIceProcessesTest, PortFourIsSeenByAnotherProcess) {
    Child& a = Peer();
    Child& b = Peer();
    EXPECT_EQ(a.Ask("xconnect 4"), "1");
    EXPECT_EQ(b.Ask("getport"), "4");
}

} // namespace
