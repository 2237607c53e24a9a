// The UIF exports against the simulated USB emulator: opening and counting,
// transfers in pieces with the command retry, registers, status bits and the
// mended faults.
#include "caddis/Caddis.h"
#include "caddis/usbice/UsbIceProtocol.h"
#include "platform/clock.h"
#include "sim/usbice/inproc/InProcessUsbIce.h"

#include <gtest/gtest.h>

#include "../support/fennick_images.h"

#include <ctime>
#include <functional>
#include <numeric>

namespace {

using fennicktest::PrivateFolders;
// Registering at namespace scope has gtest set up the PrivateFolders environment before any test
// in this program runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

using Bytes = std::vector<BYTE>;

class UsbIceTest : public ::testing::Test {
protected:
    // The in-process simulator is built on m_bus before connecting. The trace is cleared after the
    // connect, so Commands() in each test holds only that test's own traffic.
    void SetUp() override {
        m_sim = std::make_unique<sim::InProcessUsbIce>(m_bus);
        ASSERT_EQ(UIF_ConnectToUSBICE(), 1);
        m_bus.ClearTrace();
    }
    // Disconnect repeats for as long as UIF_ConnectToUSBICEI reports a handle, whatever connects a
    // test left behind. The simulator is dropped only after that.
    void TearDown() override {
        while (UIF_ConnectToUSBICEI())
            UIF_DisconnectUSBICE();
        m_sim.reset();
    }
    // Sends one control line to the bus and fails the test, showing the line and the reply, when
    // the bus does not accept it.
    void Control(const std::string& line) {
        bool ok = false;
        const auto reply = m_bus.Control(line, ok);
        ASSERT_TRUE(ok) << line << ": " << reply;
    }
    const std::vector<Bytes>& Commands() const { return m_bus.Commands(); }
    BYTE Option(DWORD index) const {
        // Space is reached through a const member here, hence the const_cast. Only one byte of the
        // option space is read.
        return const_cast<sim::UsbIceBus&>(m_bus).Space(usbice::kSpaceOption)[index];
    }

    // The retry test measures its 100 ms wait on this clock's Now().
    platform::FakeClock m_clock{0};
    sim::UsbIceBus m_bus;
    std::unique_ptr<sim::InProcessUsbIce> m_sim;
};

TEST_F(UsbIceTest, ConnectingTwiceKeepsOneOpenAndDisconnectClosesIt) {
    // A second connect leaves the bus with one open, and a single disconnect closes it. After
    // that, close and the version query both answer 0.
    EXPECT_EQ(UIF_ConnectToUSBICE(), 1);
    EXPECT_EQ(UIF_ConnectToUSBICEI(), 1);
    EXPECT_EQ(m_bus.Opens(), 1);
    EXPECT_NE(UIF_GetUSBICEHandle(), 0);

    WORD vid = 0, pid = 0, release = 0;
    // The release is set before the query so the version reply carries 0x0217.
    m_bus.Release() = 0x0217;
    EXPECT_EQ(GetUSBICEVersion(&vid, &pid, &release), 1);
    EXPECT_EQ(vid, 0x3A51);
    EXPECT_EQ(pid, 0x8002);
    EXPECT_EQ(release, 0x0217);

    EXPECT_EQ(UIF_DisconnectUSBICE(), 1);
    EXPECT_EQ(UIF_ConnectToUSBICEI(), 0);
    EXPECT_EQ(m_bus.Opens(), 0);
    EXPECT_EQ(UIF_CloseUSBICE(), 0);
    EXPECT_EQ(GetUSBICEVersion(&vid, &pid, &release), 0);
    EXPECT_EQ(UIF_DisconnectUSBICE(), 1); // count 0: nothing to release
}

TEST_F(UsbIceTest, ForcedCloseEndsTheHandleAtOnce) {
    // The forced close ends the handle at once. A second forced close answers 0 because no handle
    // is left.
    EXPECT_EQ(UIF_ForceDisconnectUSBICE(), 1);
    EXPECT_EQ(m_bus.Opens(), 0);
    EXPECT_EQ(UIF_ConnectToUSBICEI(), 0);
    EXPECT_EQ(UIF_ForceDisconnectUSBICE(), 0);
}

TEST_F(UsbIceTest, LongReadGoesInTwoPiecesAndReturnsWhatWasWritten) {
    // 131068 is 2 × 0xFFFE, so the read goes as two pieces of 65534 bytes. Each command carries
    // the space byte, a four-byte little-endian address (0 and then 0xFFFE) and the length FE FF.
    constexpr DWORD kCount = 131068;
    Bytes data(kCount);
    // Counting up from 7 gives pieces that differ at equal offsets (65534 mod 256 is 254), so
    // swapped pieces would fail the comparison.
    std::iota(data.begin(), data.end(), BYTE{7});
    ASSERT_EQ(UIF_WriteXSpace(usbice::kSpaceCode, 0, kCount, data.data()), 1);
    // Cleared so the trace counts only the read's commands, not the write's.
    m_bus.ClearTrace();
    Bytes back(kCount);
    ASSERT_EQ(UIF_ReadXSpace(usbice::kSpaceCode, 0, kCount, back.data()), 1);
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(Commands()[0], (Bytes{0x82, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(Commands()[1], (Bytes{0x82, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0xFE, 0xFF}));
    EXPECT_EQ(back, data);
}

TEST_F(UsbIceTest, CountZeroSendsOneEmptyPiece) {
    BYTE b = 0;
    // Even a count of zero sends one command, with both length bytes zero.
    EXPECT_EQ(UIF_ReadXSpace(usbice::kSpaceRam, 0x10, 0, &b), 1);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0], (Bytes{0x82, 0x02, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(UsbIceTest, FailingSecondPieceFailsTheTransfer) {
    // With count=0 the fault fails every read call from the second one on. 70000 bytes needs
    // pieces of 65534 and 4466, so the second piece fails the whole transfer after two commands.
    Control("fault kind=fail call=read at=2 count=0");
    Bytes buf(70000);
    EXPECT_EQ(UIF_ReadXSpace(usbice::kSpaceCode, 0, 70000, buf.data()), 0);
    EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(UsbIceTest, CommandThatFailsOnceIsSentAgainAfter100Ms) {
    // The command fails once and goes again: two commands appear in the trace, at least 100 ms
    // pass on the fake clock, and the RAM ends up holding 0x5A.
    Control("fault kind=fail call=cmd count=1");
    const auto before = m_clock.Now();
    EXPECT_EQ(UIF_WriteRAM(0x20, 0x5A), 1);
    EXPECT_GE(m_clock.Now() - before, 100u);
    EXPECT_EQ(Commands().size(), 2u);
    EXPECT_EQ(m_bus.Space(usbice::kSpaceRam)[0x20], 0x5A);
}

TEST_F(UsbIceTest, CommandThatAlwaysFailsFailsAfterOneRetry) {
    // Here the command keeps failing: it is sent once, retried once, and then the write answers 0.
    // GetSysVolt reports -1.0 when its command fails.
    Control("fault kind=fail call=cmd count=0");
    EXPECT_EQ(UIF_WriteRAM(0x20, 0x5A), 0);
    EXPECT_EQ(Commands().size(), 2u);
    EXPECT_EQ(UIF_GetSysVolt(), -1.0);
    EXPECT_EQ(UIF_ReadRAM(0x20), 0); // zero, not stale bytes
}

TEST_F(UsbIceTest, WritePcSendsTheJumpWordAndSetsTheCounter) {
    // The trace must hold these exact command bytes for PC 0x1234, and reading the PC back gives
    // the same value.
    EXPECT_EQ(UIF_Write_PC(0x1234), 1);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0], (Bytes{0x0A, 0x34, 0xAA, 0, 0, 0, 0, 0}));
    EXPECT_EQ(UIF_Read_PC(), 0x1234);
}

TEST_F(UsbIceTest, ReadPcFallsBackToTheOldIndex) {
    // The program-counter option reads zero, so Read_PC takes the old index instead: bytes 0x56,
    // 0x04 read as little-endian give 0x0456.
    m_bus.SetOption(usbice::kOptProgramCounter, {0, 0});
    m_bus.SetOption(usbice::kOptProgramCounterOld, {0x56, 0x04});
    EXPECT_EQ(UIF_Read_PC(), 0x0456);
}

// volts and flag go to UIF_SetSysVolt, and index2 is the step byte expected in the option space
// afterwards.
struct SysVoltCase {
    double volts;
    int flag;
    BYTE index2;
};
class SysVoltTest : public UsbIceTest, public ::testing::WithParamInterface<SysVoltCase> {};
TEST_P(SysVoltTest, WritesTheStepAndMarksTheChange) {
    const auto c = GetParam();
    EXPECT_EQ(UIF_SetSysVolt(c.volts, c.flag), 1);
    EXPECT_EQ(Option(usbice::kOptSysVolt), c.index2);
    // Every case also leaves 4 in the voltage-changed option.
    EXPECT_EQ(Option(usbice::kOptVoltChanged), 4);
}
INSTANTIATE_TEST_SUITE_P(Volts, SysVoltTest,
                         ::testing::Values(SysVoltCase{6.0, 1, 225}, SysVoltCase{1.0, 0, 0},
                                           SysVoltCase{5.8, 0, 224}, SysVoltCase{3.6, 0, 112}));

// selector picks which status byte the bus returns, call reads it through one export, and name
// labels the instance.
struct BitCase {
    const char* name;
    int selector;
    BYTE status;
    std::function<int()> call;
    int expected;
};
class StatusBitTest : public UsbIceTest, public ::testing::WithParamInterface<BitCase> {};
TEST_P(StatusBitTest, MapsTheStatusByte) {
    const auto& c = GetParam();
    m_bus.Status()[static_cast<std::size_t>(c.selector)] = c.status;
    EXPECT_EQ(c.call(), c.expected);
}
// CsOf and CpOf fit the two-output UIF_Read_CS_CP into the int() signature of BitCase::call.
int CsOf() {
    BYTE cs = 0, cp = 0;
    UIF_Read_CS_CP(&cs, &cp);
    return cs;
}
int CpOf() {
    BYTE cs = 0, cp = 0;
    UIF_Read_CS_CP(&cs, &cp);
    return cp;
}
// The last argument makes each instance's test name its case name, for example
// Bits/StatusBitTest.MapsTheStatusByte/Halt.
INSTANTIATE_TEST_SUITE_P(Bits, StatusBitTest,
                         ::testing::Values(BitCase{"Halt", 0, 0xA5, UIF_HaltStatus, 1},
                                           BitCase{"Emu", 0, 0xA5, UIF_EmuStatus, 1},
                                           BitCase{"StackOverflow", 0, 0xA5, UIF_StackOverflowStatus, 0},
                                           BitCase{"ProgramOverflow", 0, 0x10, UIF_ProgramOverflowStatus, 1},
                                           BitCase{"Lvr", 0, 0x04, UIF_LvrResetStatus, 1},
                                           BitCase{"RealChip", 0, 0x02, UIF_RealChipEVResetStatus, 1},
                                           BitCase{"SystemReset", 0, 0xA5, UIF_SystemResetStatus, 1},
                                           BitCase{"ControlPort", 0, 0xA5, UIF_Read_control_port, 0x05},
                                           BitCase{"Core", 1, 0x99, UIF_CoreStatus, 0x60},
                                           BitCase{"Cs", 1, 0x99, CsOf, 0xE0},
                                           BitCase{"Cp", 1, 0x99, CpOf, 0x03}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(UsbIceTest, ExecInstReadsNothingBeforeThePromSizeIsSet) {
    // Before the PROM size is set, the call answers 0 without sending anything. Afterwards the
    // word before the PC is read, wrapping at the size: PC 0x0011 reads word 0x0010, and PC 0
    // reads 0x0FFF.
    EXPECT_EQ(UIF_Read_exec_inst(), 0);
    EXPECT_TRUE(Commands().empty());
    const DWORD words = 0x1000;
    ASSERT_EQ(UIF_SetPROMSize(&words), 1);
    ASSERT_EQ(UIF_WriteCode(0x0FFF, 0xBEEF), 1);
    ASSERT_EQ(UIF_WriteCode(0x0010, 0x1234), 1);
    ASSERT_EQ(UIF_Write_PC(0), 1); // a multiple of the size: the word at the PROM's end
    EXPECT_EQ(UIF_Read_exec_inst(), 0xBEEF);
    ASSERT_EQ(UIF_Write_PC(0x0011), 1);
    EXPECT_EQ(UIF_Read_exec_inst(), 0x1234);
}

// Registers the emulator cannot write refuse without sending anything, so a
// caller never takes an ignored write for a done one. The next instruction is
// the exception: its write answers 1, as the machines of the other emulators do.
TEST_F(UsbIceTest, UnwritableRegistersReportFailureAndSendNothing) {
    // Each case pairs a write export with the result it must give. Only exec_inst answers 1, yet
    // none of the five calls sends a command.
    struct Case {
        int (*write)(int);
        int result;
    };
    for (const Case& c :
         {Case{UIF_Write_stack, 0}, Case{UIF_Write_Stacks, 0}, Case{UIF_Write_core_control, 0},
          Case{UIF_Write_cycle_count, 0}, Case{UIF_Write_exec_inst, 1}})
        EXPECT_EQ(c.write(0x1234), c.result);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(UsbIceTest, AreasAboveThreeAreRefusedWithoutAnyWrite) {
    // Area 4 is refused with no command sent. Area 2's three values land at offsets 8 and 10 of
    // the area registers. The enable option keeps one bit per area: areas 2 and 0 on give 0x05,
    // and turning 2 off leaves 0x01.
    EXPECT_EQ(UIF_SetAreaxAddr(4, 1, 2, 3), 0);
    EXPECT_EQ(UIF_SetAreaXOn(4), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(UIF_SetAreaxAddr(2, 1, 2, 3), 1);
    EXPECT_EQ(m_bus.Space(usbice::kSpaceAreaReg)[8], 1);
    EXPECT_EQ(m_bus.Space(usbice::kSpaceAreaReg)[10], 3);
    EXPECT_EQ(UIF_SetAreaXOn(2), 1);
    EXPECT_EQ(UIF_SetAreaXOn(0), 1);
    EXPECT_EQ(Option(usbice::kOptAreaEnable), 0x05);
    EXPECT_EQ(UIF_SetAreaXOff(2), 1);
    EXPECT_EQ(Option(usbice::kOptAreaEnable), 0x01);
}

TEST_F(UsbIceTest, AreaBufferPopsTheCapturesThenReportsEmpty) {
    // One capture is queued. The first pop returns it, and the second answers status 0 for an
    // empty buffer, with null value and index pointers accepted.
    Control("capture area=1 status=2 value=0x3C index=9");
    BYTE status = 9, value = 9, index = 0;
    EXPECT_EQ(UIF_ReadAreaBuffer(1, &status, &value, &index), 1);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(value, 0x3C);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(UIF_ReadAreaBuffer(1, &status, nullptr, nullptr), 1);
    EXPECT_EQ(status, 0);
}

TEST_F(UsbIceTest, RunControlAndSingleStep) {
    // RunLog records each run-control call in order. A single step from PC 0x0100 returns the next
    // PC, 0x0101.
    EXPECT_EQ(UIF_EMU_START(), 1);
    EXPECT_EQ(UIF_EmuStatus(), 1);
    EXPECT_EQ(UIF_EMU_STOP(), 1);
    EXPECT_EQ(UIF_HaltStatus(), 1);
    EXPECT_EQ(UIF_Reset(), 1);
    EXPECT_EQ(UIF_SystemReset(), 1);
    EXPECT_EQ(UIF_PowerOnReset(), 1);
    EXPECT_EQ(UIF_ClrStatusFlag(), 1);
    EXPECT_EQ(m_bus.RunLog(), (Bytes{0, 0, 2, 5, 3, 4}));
    ASSERT_EQ(UIF_Write_PC(0x0100), 1);
    EXPECT_EQ(UIF_SingleStep(), 0x0101);
}

TEST_F(UsbIceTest, RegistersComeFromTheirIndexes) {
    // Option bytes are little-endian. The real-chip bytes 0x34, 0x12, 0x05 give chip 0x1234 and
    // version 5. Stack entry 2 sits at base + 4, two bytes per entry, and the four counter bytes
    // give 0x04030201.
    m_bus.SetOption(usbice::kOptCoreType, {0x31, 0x07});
    m_bus.SetOption(usbice::kOptRealChip, {0x34, 0x12, 0x05});
    m_bus.SetOption(usbice::kOptStackBase + 4, {0xCD, 0xAB});
    m_bus.SetOption(usbice::kOptCycleCounter, {1, 2, 3, 4});
    m_bus.SetOption(usbice::kOptTraceStatus, {0x40});
    WORD chip = 0;
    BYTE version = 0;
    EXPECT_EQ(UIF_ReadRealChipIdVer(&chip, &version), 1);
    EXPECT_EQ(chip, 0x1234);
    EXPECT_EQ(version, 5);
    EXPECT_EQ(UIF_Read_stack(2), 0xABCD);
    EXPECT_EQ(UIF_Read_cycle_count(), 0x04030201u);
    BYTE id[12] = {};
    EXPECT_EQ(UIF_Read_id_ver(id), 1);
    EXPECT_EQ(Bytes(id, id + 12), (Bytes{0x31, 0x07, 0xA0, 1, 0x34, 0x07, 0x12, 0x07, 0, 0, 0, 0}));
    BYTE status[7] = {};
    m_bus.Status()[1] = 0x99;
    EXPECT_EQ(UIF_Read_connect_status(status), 1);
    EXPECT_EQ(Bytes(status, status + 7), (Bytes{0x31, 0x07, 0xE0, 0xA0, 1, 0x03, 1}));
}

TEST_F(UsbIceTest, InformationFlashAndTheDateRecord) {
    // Information flash round-trips five bytes. The date record's first byte is the year's low
    // four bits times 16 plus the month: a year ending in binary 1001 with month 3 gives 9 × 16 +
    // 3 = 147.
    const Bytes data = {1, 2, 3, 4, 5};
    EXPECT_EQ(UIF_WriteInformationToFlash(0x100, 5, data.data()), 1);
    Bytes back(5);
    EXPECT_EQ(UIF_ReadInformationFromFlash(0x100, 5, back.data()), 1);
    EXPECT_EQ(back, data);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ASSERT_EQ(UIF_WriteSystemTimeToFlash(), 1);
    const auto& date = m_bus.DateRecord();
    EXPECT_EQ(date[0], ((local.tm_year + 1900) & 0x0F) * 16 + local.tm_mon + 1);
    EXPECT_EQ(date[1], local.tm_mday);
}

TEST_F(UsbIceTest, PortFourConnectOpensAndWritesTheDate) {
    // Port 4 makes one open on the bus, getport reports 4, and the last command (first byte 0x09)
    // leaves today's date in the date record.
    EXPECT_EQ(xconnect(4), 1);
    EXPECT_EQ(getport(), 4);
    EXPECT_EQ(m_bus.Opens(), 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ASSERT_FALSE(Commands().empty());
    EXPECT_EQ(Commands().back()[0], 0x09);
    EXPECT_EQ(m_bus.DateRecord()[0], ((local.tm_year + 1900) & 0x0F) * 16 + local.tm_mon + 1);
    EXPECT_EQ(m_bus.DateRecord()[1], local.tm_mday);
}

TEST_F(UsbIceTest, UnpluggedEmulatorFailsCleanly) {
    // Once the bus is unplugged, every call answers 0, a fresh connect included.
    m_bus.Unplug();
    EXPECT_EQ(UIF_WriteRAM(0, 1), 0);
    EXPECT_EQ(UIF_GetSystemStatus(0), 0);
    EXPECT_EQ(UIF_ConnectToUSBICE(), 0);
}

// The real transport with nothing plugged in answers at once.
TEST(UsbIceRealTest, NothingPluggedInGivesZero) {
    EXPECT_EQ(UIF_ConnectToUSBICE(), 0);
    EXPECT_EQ(UIF_ConnectToUSBICEI(), 0);
    EXPECT_EQ(UIF_ReadRAM(0), 0);
}

} // namespace
