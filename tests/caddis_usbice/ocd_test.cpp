// The adapter's on-chip-debug exports against the simulated adapter and the
// board behind it: supply bytes and DAC words, voltage readings in both
// scalings, the connect ladder, reset and mode select, options and the
// mended faults.
#include "caddis/Caddis.h"
#include "caddis/Strings.h"
#include "caddis/ocd/OcdProtocol.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "sim/fennick/inproc/InProcessFennick.h"

#include <gtest/gtest.h>

#include "../support/fennick_images.h"

#include <cstdlib>

namespace {

using Bytes = std::vector<BYTE>;
using pindle::frame::Op;

// Message boxes are recorded in m_boxes as (caption, text), and the handler returns 1. TearDown
// closes the adapter only if Start created it.
class OcdTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, UINT) {
                m_boxes.emplace_back(caption, text);
                return 1;
            });
    }
    void TearDown() override {
        if (m_sim) {
            CloseFennick(INFINITE);
            m_sim.reset();
        }
        // Clears any vendor/product pair set by Start for a non-default adapter.
        SetPollingDeviceID(0, 0);
        platform::SetMessageBoxHandler({});
    }
    // The adapter with a board; `keys` configure it; OCDI_Exist opens it.
    sim::FennickBoard& Start(const std::string& keys = "", WORD pid = fennick::kProductId) {
        // The board is always enabled. Key errors fail the test. The simulator is created after
        // AddAdapter, and m_mark is taken after OCDI_Exist, so Commands leaves out the opening
        // traffic.
        sim::AdapterConfig c;
        c.pid = pid;
        c.board.enabled = true;
        std::vector<std::string> errors;
        sim::ApplyAdapterKeys(c, sim::common::SplitKeys(keys), errors);
        EXPECT_TRUE(errors.empty()) << keys;
        m_bus.AddAdapter(c);
        m_sim = std::make_unique<sim::InProcessFennick>(m_bus);
        // Set before OCDI_Exist runs, and only for a product ID other than the default.
        if (pid != fennick::kProductId)
            SetPollingDeviceID(fennick::kVendorId, pid);
        EXPECT_EQ(OCDI_Exist(), 1);
        m_mark = m_bus.Trace().Size();
        return m_bus.Adapter(1)->Board();
    }
    // The commands sent since Start (or the last Mark).
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> out;
        const auto& all = m_bus.Trace().Entries();
        for (std::size_t i = m_mark; i < all.size(); ++i)
            if (all[i].op == Op::Cmd)
                out.push_back(all[i].out);
        return out;
    }
    void Mark() { m_mark = m_bus.Trace().Size(); }

    platform::FakeClock m_clock{0};
    sim::FennickBus m_bus;
    std::unique_ptr<sim::InProcessFennick> m_sim;
    std::size_t m_mark = 0;
    std::vector<std::pair<std::string, std::string>> m_boxes;
};

// Layout: 0x04, 0x02, supply byte, 100, DAC low, DAC high, 0, 0. For 3.3 V on the default adapter
// the DAC is 559 = 0x022F, so the bytes are 0x2F, 0x02, as in the PowerOn test.
Bytes Supply(double v, WORD pid = fennick::kProductId) {
    const WORD dac = fennick::ocd::DacWord(v, pid);
    return {0x04, 0x02, fennick::ocd::SupplyByte(v), 100, static_cast<BYTE>(dac), static_cast<BYTE>(dac >> 8),
            0,    0};
}

// Opening must send no command that starts with 0x04. QZUICE must hold the handle of a later
// OpenFennick in lowercase hex.
TEST_F(OcdTest, ExistOnlyOpensTheAdapter) {
    Start();
    const auto& all = m_bus.Trace().Entries();
    for (const auto& e : all) {
        if (e.op == Op::Cmd) {
            EXPECT_NE(e.out[0], 0x04) << "a supply command while only opening";
        }
    }
    char expected[32];
    HANDLE h = nullptr;
    ASSERT_EQ(OpenFennick(fennick::kVendorId, fennick::kProductId, &h, INFINITE), 1);
    std::snprintf(expected, sizeof expected, "%x",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(h)));
    ASSERT_NE(std::getenv("QZUICE"), nullptr);
    EXPECT_STREQ(std::getenv("QZUICE"), expected);
}

struct SupplyCase {
    double volts;
    WORD pid;
    BYTE supplyByte;
    WORD dac;
};
class SupplyFormulaTest : public ::testing::TestWithParam<SupplyCase> {};
TEST_P(SupplyFormulaTest, ByteAndWordOverTheBands) {
    const auto c = GetParam();
    EXPECT_EQ(fennick::ocd::SupplyByte(c.volts), c.supplyByte);
    EXPECT_EQ(fennick::ocd::DacWord(c.volts, c.pid), c.dac);
}
// For 3.3 V the supply byte is 0x77 on both adapters, while the DAC word is 559 on 0x800C and
// 0x069E on 0x8031.
INSTANTIATE_TEST_SUITE_P(Bands, SupplyFormulaTest,
                         ::testing::Values(SupplyCase{3.3, 0x800C, 0x77, 559},
                                           SupplyCase{3.3, 0x8031, 0x77, 0x069E},
                                           SupplyCase{1.8, 0x800C, 197, 305},
                                           SupplyCase{4.7, 0x800C, 46, 796},
                                           SupplyCase{1.2, 0x800C, 230, 203},
                                           // below 1.0 V the offset 6.0 wraps the byte
                                           SupplyCase{0.5, 0x800C, 0xF6, 84}));

// The supply command is followed by a command that starts with 0x85. PowerOff sends only 0x04,
// 0x01.
TEST_F(OcdTest, PowerOnSendsTheSupplyAndChecksTheReading) {
    auto& board = Start();
    EXPECT_EQ(PowerOn(3.3), 1);
    const auto cmds = Commands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], (Bytes{0x04, 0x02, 0x77, 0x64, 0x2F, 0x02, 0x00, 0x00}));
    EXPECT_EQ(cmds[1][0], 0x85);
    EXPECT_NEAR(board.SupplyVolts(), 3.3, 0.01);
    Mark();
    EXPECT_EQ(PowerOn(1.8), 1);
    EXPECT_EQ(Commands()[0], Supply(1.8));
    Mark();
    EXPECT_EQ(PowerOff(), 1);
    EXPECT_EQ(Commands(), (std::vector<Bytes>{{0x04, 0x01}}));
}

// 0x069E goes out little-endian as 0x9E, 0x06.
TEST_F(OcdTest, NewAdapterUsesTheOtherScaling) {
    Start("", 0x8031);
    EXPECT_EQ(PowerOn(3.3), 1);
    EXPECT_EQ(Commands()[0], (Bytes{0x04, 0x02, 0x77, 0x64, 0x9E, 0x06, 0x00, 0x00}));
}

struct VoltCase {
    const char* name;
    WORD raw;
    BYTE flag;
    WORD pid;
    int show;
    double expected;
    bool box;
};
// RawAnswer sets the raw word and flag. 0x800C divides by 169.5 and 0x8031 by 513.6. A set flag
// with raw 0 gives 0.0. With a non-zero raw it gives -1.0, with a box only when show is 1.
class VoltTest : public OcdTest, public ::testing::WithParamInterface<VoltCase> {};
TEST_P(VoltTest, ReadsTheRawVoltage) {
    const auto c = GetParam();
    Start("", c.pid).RawAnswer() = std::make_pair(c.raw, c.flag);
    EXPECT_DOUBLE_EQ(OCDI_GetVolt(c.show), c.expected);
    ASSERT_EQ(m_boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
        EXPECT_EQ(m_boxes[0].first, "ERROR");
        EXPECT_EQ(m_boxes[0].second, caddis::LoadCaddisString(caddis::IDS_TARGET_POWERED));
    }
}
INSTANTIATE_TEST_SUITE_P(Readings, VoltTest,
                         ::testing::Values(VoltCase{"Old", 559, 0, 0x800C, 0, 559 / 169.5, false},
                                           VoltCase{"New", 1695, 0, 0x8031, 0, 1695 / 513.6, false},
                                           VoltCase{"ZeroFlagged", 0, 1, 0x800C, 1, 0.0, false},
                                           VoltCase{"PoweredElsewhere", 559, 1, 0x800C, 1, -1.0, true},
                                           VoltCase{"PoweredElsewhereQuiet", 559, 1, 0x800C, 0, -1.0, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(OcdTest, FailedReadingGivesMinusOneWithoutABox) {
    Start();
    bool ok = false;
    // The usb-fail fault on the ack turns the reading into -1.0 without a box, even with show set
    // to 1.
    m_bus.Control("fault adapter=1 kind=usb-fail call=ack count=0", ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(OCDI_GetVolt(1), -1.0);
    EXPECT_TRUE(m_boxes.empty());
}

// All three readings must be near the supply; one 1.2 V among them gives 0.
TEST_F(OcdTest, ExternalVddNeedsThreeGoodReadings) {
    auto& board = Start();
    board.Readings() = {3.3, 3.3, 3.3};
    EXPECT_EQ(OCDS_HasExternalVdd(), 1);
    board.Readings() = {3.3, 1.2, 3.3};
    EXPECT_EQ(OCDS_HasExternalVdd(), 0);
}

// With never=1 the ladder runs: off, then 1.8, 1.7, 2.7, 3.7, 4.7 V, then the 0x04, 0x00, 0x00,
// 0x02 command. xconnect returns 0, and QZUICE still holds lowercase hex.
TEST_F(OcdTest, ConnectLadderEndsAtZeroVoltsWithASilentTarget) {
    Start("never=1");
    // Closing first leaves xconnect to open the adapter itself, and Mark after the close keeps
    // only xconnect's commands.
    ASSERT_EQ(CloseFennick(INFINITE), 1);
    Mark();
    EXPECT_EQ(xconnect(5), 0);
    std::vector<Bytes> supplies;
    for (const auto& c : Commands())
        if (c[0] == 0x04)
            supplies.push_back(c);
    const std::vector<Bytes> expected = {{0x04, 0x01},
                                         Supply(1.8),
                                         Supply(1.7),
                                         Supply(2.7),
                                         Supply(3.7),
                                         Supply(4.7),
                                         {0x04, 0x00, 0x00, 0x02, 0, 0, 0, 0}};
    EXPECT_EQ(supplies, expected);
    ASSERT_NE(std::getenv("QZUICE"), nullptr);
    EXPECT_EQ(std::string(std::getenv("QZUICE")).find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Only 1.75 to 1.85 V attaches, so the first step, 1.8 V, works and no 1.7 V supply follows. A
// second OCDI_Connect sends no 0x01 command.
TEST_F(OcdTest, ConnectAttachesATargetAnsweringAt18Volts) {
    auto& board = Start("attach-min=1.75 attach-max=1.85");
    ASSERT_EQ(CloseFennick(INFINITE), 1);
    Mark();
    EXPECT_EQ(xconnect(5), 1);
    EXPECT_TRUE(board.Attached());
    EXPECT_EQ(getport(), 5);
    for (const auto& c : Commands())
        EXPECT_NE(c, Supply(1.7)) << "the ladder ran after the first attach worked";
    Mark();
    EXPECT_EQ(OCDI_Connect(1), 1); // already connected: no attach command
    for (const auto& c : Commands())
        EXPECT_NE(c[0], 0x01);
}

// With ready-after=2 the reset sends one 0x8E after the reset command. Mode select starts like the
// end of the ladder, then supplies 2.0 V, sends the mode with supply byte 0x77 (3.3 V) and ends
// with 0x8E.
TEST_F(OcdTest, ResetAndModeSelectWaitForReady) {
    Start("ready-after=2");
    EXPECT_EQ(OCDI_TReset(), 1);
    auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], (Bytes{0x02, 0x04, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cmds[1], (Bytes{0x8E}));
    Mark();
    EXPECT_EQ(OCDI_ModeSelect(3, 3.3), 1);
    cmds = Commands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[0], (Bytes{0x04, 0x00, 0x00, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(cmds[1], Supply(2.0));
    const Bytes mode = {0x12, 3, 0x77, 0, 0, 0, 0, 0};
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), mode), cmds.end());
    EXPECT_EQ(cmds.back(), (Bytes{0x8E}));
}

// With the board powered externally at 3.3 V, mode select gives up after three 2.0 V supplies,
// with one box each.
TEST_F(OcdTest, ModeSelectGivesUpOnABoardPoweredFromElsewhere) {
    Start("ext=3.3");
    EXPECT_EQ(OCDI_ModeSelect(1, 3.3), 0);
    int supplies = 0;
    for (const auto& c : Commands())
        supplies += c == Supply(2.0) ? 1 : 0;
    EXPECT_EQ(supplies, 3);
    EXPECT_EQ(m_boxes.size(), 3u);
}

// The option command is 0x14, 0x00, a 4-byte little-endian address and a 2-byte little-endian
// value. Version and hardware ID come from the keys.
TEST_F(OcdTest, WriteOptionAndVersionAndHardwareId) {
    auto& board = Start("version=0x0456 hwid=0x21");
    EXPECT_EQ(OCDS_WriteOption(0x1234, 0xBEEF), 1);
    EXPECT_EQ(Commands()[0], (Bytes{0x14, 0x00, 0x34, 0x12, 0x00, 0x00, 0xEF, 0xBE}));
    EXPECT_EQ(board.Options().back(), (std::pair<DWORD, WORD>(0x1234, 0xBEEF)));
    WORD version = 0;
    EXPECT_EQ(OCDI_GetFWVer(&version), 1);
    EXPECT_EQ(version, 0x0456);
    BYTE id = 0;
    EXPECT_EQ(OCDI_GetHWID(&id), 1);
    EXPECT_EQ(id, 0x21);
    WORD first = 0, second = 0, info = 0;
    BYTE last = 0;
    EXPECT_EQ(OCDI_GetFWInfo(&first, &second, &info, &last), 1);
    EXPECT_EQ(info, fennick::kSignatureWord);
}

// Without Start no adapter exists, so the call fails and the fake clock advances by at least 10 ×
// 500.
TEST_F(OcdTest, InfoWithoutTheAdapterTriesTheBootLoaderTenTimes) {
    WORD info = 0;
    const auto before = m_clock.Now();
    EXPECT_EQ(OCDI_GetFWInfo(nullptr, nullptr, &info, nullptr), 0);
    EXPECT_GE(m_clock.Now() - before, 10 * 500u);
}

// A zero last argument with mode 1 returns 0 and 0x40 returns 1; mode 2 with zeros returns 0.
TEST(PartialLockTest, StepZeroIsRefusedAndOtherValuesSwitchOff) {
    EXPECT_EQ(OCDI_PartialLockICE(1, 0, 0x200, 0), 0);
    EXPECT_EQ(OCDI_PartialLockICE(1, 0, 0x200, 0x40), 1);
    EXPECT_EQ(OCDI_PartialLockICE(2, 0, 0, 0), 0);
}

// No simulator and no message-box handler are set up here, so each call returns 0.
TEST(OcdRealTest, NothingPluggedInGivesZero) {
    EXPECT_EQ(OCDI_Exist(), 0);
    EXPECT_EQ(OCDI_IsConnected(), 0);
    EXPECT_EQ(PowerOff(), 0);
}

} // namespace
