// The driver ports: the speed search, block writes with progress, the SRAM
// download as the settings choose it, the bulk transfers, and a driver that
// never opened. Then the exchanges that both transports serve alike.
#include "LegacyFixture.h"

#include "platform/profile.h"
#include "platform/winmsg.h"

#include <cstring>

namespace legacytest {
namespace {

using sim::EmulatorFaultKind;
namespace ctl = emulator::ioctl;

// Every test in this fixture starts on the driver transport, 0.
class Driver : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        Restart({}, 0);
    }
    // Drains the recorded controls and keeps the first input byte of each connection-speed
    // control, in the order they were sent.
    std::vector<int> Speeds() {
        std::vector<int> speeds;
        for (const auto& [code, in] : TakeControls())
            if (code == ctl::kConnectionSpeed)
                speeds.push_back(in.at(0));
        return speeds;
    }
};

TEST_F(Driver, SpeedSearchKeepsTheBestSpeedOfTheProcess) {
    Device().Config().slowestSpeed = 6;
    ASSERT_EQ(CADDIS(isconnect)(), 1);
    // The search climbs from 1 until the emulator answers at 6, then settles at 6 + 2 = 8.
    EXPECT_EQ(Speeds(), (std::vector<int>{1, 2, 3, 4, 5, 6, 8}));
    Device().Config().slowestSpeed = 3;
    // The second search tries 1 to 3 and then returns to the 8 it kept, instead of climbing step
    // by step from 3.
    ASSERT_EQ(CADDIS(isconnect)(), 1);
    EXPECT_EQ(Speeds(), (std::vector<int>{1, 2, 3, 8})) << "the best speed found before, plus 2";
    // The speed it settled on is stored in the settings file under Connect/Count, so a later
    // process starts from it.
    EXPECT_EQ(::GetPrivateProfileString("Connect", "Count", "", SettingsFile()), "8");

    Device().Config().slowestSpeed = 11;
    // With no speed below 11 working, the search ends at 10 and fails, and getport then reports 0.
    EXPECT_EQ(CADDIS(isconnect)(), 0);
    const auto speeds = Speeds();
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back(), 10);
    EXPECT_EQ(CADDIS(getport)(), 0);
}

TEST_F(Driver, BlockWriteReportsProgressAndSucceeds) {
    CADDIS(RegisterFrWrite)(7, &RecordCall);
    std::vector<BYTE> data(2500, 0x3C);
    EXPECT_EQ(CADDIS(_hwriteary)(1, 0x100, data.data(), 2500, 1), 1);
    // Progress is reported at the start, after every 1000 bytes, and once more with the total of
    // 2500.
    EXPECT_EQ(Calls(), (std::vector<Call>{{7, 0, 0, 0}, {7, 0, 1000, 0}, {7, 0, 2000, 0}, {7, 0, 2500, 0}}));
    // The last of the 2500 bytes must have landed at 0x100 + 2499.
    EXPECT_EQ(Device().DataSpace()[0x100 + 2499], 0x3C);
    CADDIS(UnregisterFrWrite)();
    std::vector<BYTE> back(2500);
    EXPECT_EQ(CADDIS(_hreadary)(1, 0x100, back.data(), 2500, 1), 1) << "success is 1 on the driver ports too";
    EXPECT_EQ(back, data);
    EXPECT_EQ(CADDIS(_hwriteary)(1, 0x100, data.data(), 10, 1), 1) << "no callback: still 1";
}

// Holds the auto-increment setting, the download level, and the number of words to download.
struct SramCase {
    int autoIncrement, level, words;
};

class SramDownload : public Driver, public ::testing::WithParamInterface<SramCase> {};

TEST_P(SramDownload, FollowsTheSettings) {
    const SramCase c = GetParam();
    SetDownload(c.autoIncrement, c.level);
    // The pattern i * 3 + 1 makes each byte depend on its position, so a misplaced byte shows up
    // as a mismatch.
    std::vector<BYTE> code(static_cast<std::size_t>(c.words) * 2);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<BYTE>(i * 3 + 1);
    CADDIS(RegisterFrWrite)(9, &RecordCall);
    EXPECT_EQ(CADDIS(download_sram_rom)(0, c.words, code.data()), 1);
    const auto controls = TakeControls();
    for (int w = 0; w < c.words; ++w) {
        ASSERT_EQ(Device().Lanes()[0][static_cast<std::size_t>(w)], code[2 * w]) << w;
        ASSERT_EQ(Device().Lanes()[1][static_cast<std::size_t>(w)], code[2 * w + 1]) << w;
    }
    // Counts the controls with one code among those drained after the download.
    auto count = [&](DWORD which) {
        return std::count_if(controls.begin(), controls.end(),
                             [&](const auto& e) { return e.first == which; });
    };
    // At a nonzero level, the code goes out in kSramDownload controls. Input byte 0 is the
    // auto-increment flag, bytes 4 and 5 give the piece's first word (reported as progress), and
    // bytes 6 to 9 give the piece's length, low byte first. Level -1 sends all 4500 words in one
    // piece; level 2 sends 2000, 2000 and 500. A final progress record then carries the full word
    // count.
    if (c.level != 0) {
        std::vector<DWORD> pieces;
        std::vector<Call> expected;
        for (const auto& [control, in] : controls)
            if (control == ctl::kSramDownload) {
                pieces.push_back(in[6] | in[7] << 8 | in[8] << 16 | in[9] << 24);
                expected.push_back({9, 0, in[4] | in[5] << 8, 0});
                EXPECT_EQ(in[0], c.autoIncrement ? 1 : 0);
            }
        expected.push_back({9, 0, c.words, 0});
        const std::vector<DWORD> want =
            c.level < 0 ? std::vector<DWORD>{4500} : std::vector<DWORD>{2000, 2000, 500};
        EXPECT_EQ(pieces, want);
        EXPECT_EQ(Calls(), expected);
    } else if (!c.autoIncrement) {
        EXPECT_EQ(count(ctl::kWriteByte), 2 * c.words) << "one two-byte block write per word";
        EXPECT_EQ(Calls(),
                  (std::vector<Call>{{9, 0, 0, 0}, {9, 0, 1000, 0}, {9, 0, 2000, 0}, {9, 0, 2500, 0}}));
    } else {
        EXPECT_EQ(count(ctl::kSetData), 2 * c.words);
        const BYTE on[] = {3, 0, 16, 0, 2, 0, 0, 0};
        const BYTE off[] = {3, 0, 16, 0, 0, 0, 0, 0};
        ASSERT_GE(controls.size(), 2u);
        EXPECT_EQ(controls.front().second, std::vector<BYTE>(on, on + 8));
        EXPECT_EQ(controls.back().second, std::vector<BYTE>(off, off + 8));
        EXPECT_EQ(Calls(), (std::vector<Call>{{9, 0, 0, code[0]},
                                              {9, 1, 0, code[1]},
                                              {9, 0, 2000, code[4000]},
                                              {9, 1, 2000, code[4001]},
                                              {9, 0, 2500, 0}}));
    }
}

// Covers the three download paths: pieces at level 2 and at level -1, block writes per word, and
// auto-increment byte writes.
INSTANTIATE_TEST_SUITE_P(Settings, SramDownload,
                         ::testing::Values(SramCase{1, 2, 4500}, SramCase{1, -1, 4500}, SramCase{0, 0, 2500},
                                           SramCase{1, 0, 2500}));

TEST_F(Driver, LcdSimulatorIsToldToCloseBeforeAnAutoDownload) {
    int closes = 0;
    // The window stands in for the LCD simulator by its class and title. It counts each registered
    // CLOSE_LCD_SIM message that arrives with both parameters zero.
    const UINT closeMessage = RegisterWindowMessage("CLOSE_LCD_SIM");
    HWND lcd = CreateWindowHandle(
        [&](HWND, UINT msg, WPARAM w, LPARAM l) {
            if (msg == closeMessage && w == 0 && l == 0)
                ++closes;
            return LRESULT{0};
        },
        "AfxWnd42s", "Orvane LCD Simulator");
    std::vector<BYTE> code(20, 1);
    SetDownload(0, -1);
    CADDIS(download_sram_rom)(0, 10, code.data());
    EXPECT_EQ(closes, 0);
    // The close message is sent only when auto-increment is on, and once per download.
    SetDownload(1, -1);
    CADDIS(download_sram_rom)(0, 10, code.data());
    EXPECT_EQ(closes, 1);
    DestroyWindow(lcd);
}

TEST_F(Driver, UploadFillsTheBufferPieceByPiece) {
    std::vector<BYTE> buffer(5000, 0xEE);
    EXPECT_EQ(CADDIS(VxD_Upload)(buffer.data(), 5000, 0x10000, 7), 1);
    std::vector<DWORD> lengths;
    for (const auto& [code, in] : TakeControls()) {
        ASSERT_EQ(code, ctl::kUpload);
        lengths.push_back(in[4] | in[5] << 8);
        EXPECT_EQ(in[8], 7);
    }
    // The upload goes in pieces of at most 2048 bytes: 2048 + 2048 + 904 = 5000. Every piece
    // carries the 7 in input byte 8.
    EXPECT_EQ(lengths, (std::vector<DWORD>{2048, 2048, 904}));
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], static_cast<BYTE>(0x10000 + i)) << i;
}

TEST_F(Driver, OneByteAnswerStopsTheBulkTransfers) {
    std::vector<BYTE> data(1000, 0x5A);
    EXPECT_EQ(CADDIS(VxD_FLASH_Download)(data.data(), 1000, 0, 0, 0), 1);
    // 1000 bytes in pieces of at most 256 take four controls: 3 × 256 + 232.
    EXPECT_EQ(TakeControls().size(), 4u) << "256-byte pieces";
    // A one-byte answer to the second flash-download control ends the transfer there with 0, so
    // only two controls go out.
    Arm(EmulatorFaultKind::OneByte, -1, ctl::kFlashDownload, 2);
    EXPECT_EQ(CADDIS(VxD_FLASH_Download)(data.data(), 1000, 0, 0, 0), 0);
    EXPECT_EQ(TakeControls().size(), 2u);
    Arm(EmulatorFaultKind::OneByte, -1, ctl::kVoiceRomDownload, 1);
    EXPECT_EQ(CADDIS(VxD_VROM_Download)(data.data(), 1000, 0, 0), 1) << "nothing remained after that piece";
    // A flash download of zero bytes succeeds.
    EXPECT_EQ(CADDIS(VxD_FLASH_Download)(data.data(), 0, 0, 0, 1), 1);
}

// A driver that did not open at start-up is remembered: nothing is sent to it.
TEST_F(Driver, DriverThatNeverOpenedAnswersZeroQuietly) {
    // The third argument starts the fixture with a driver that did not open. Every call must then
    // answer 0 without touching the bus or showing a box.
    Restart({}, 0, false);
    EXPECT_EQ(CADDIS(xconnect)(0), 0);
    EXPECT_EQ(CADDIS(READ_RAM)(0x20), 0);
    EXPECT_EQ(CADDIS(MODIFY_RAM)(0x20, 1), 0);
    std::vector<BYTE> data(16, 1);
    EXPECT_EQ(CADDIS(_hwriteary)(1, 0, data.data(), 16, 1), 0);
    EXPECT_TRUE(Bus().Trace().Entries().empty());
    EXPECT_TRUE(Boxes().empty());
}

// What a failed control left in its output is never taken for a value.
TEST_F(Driver, FailedControlReadsAsZeroAndFails) {
    Device().DataSpace()[0x300] = 0x99;
    // The fault hits a single read: the next read of the same address returns the 0x99 that is
    // really there.
    Arm(EmulatorFaultKind::ControlFail, -1, ctl::kReadByte);
    EXPECT_EQ(CADDIS(READ_RAM)(0x300), 0);
    EXPECT_EQ(CADDIS(READ_RAM)(0x300), 0x99);
    Arm(EmulatorFaultKind::ControlFail, -1, ctl::kWriteByte);
    EXPECT_EQ(CADDIS(MODIFY_RAM)(0x300, 1), 0);
    std::vector<BYTE> buffer(4, 0xEE);
    // When one control inside a four-byte block read fails, the whole read answers 0.
    Arm(EmulatorFaultKind::ControlFail, -1, ctl::kReadByte, 3);
    EXPECT_EQ(CADDIS(_hreadary)(1, 0x300, buffer.data(), 4, 1), 0);
    EXPECT_EQ(buffer[2], 0);
}

// Register and memory exchanges that both transports carry alike.
TEST_P(BothPorts, RegistersKeepWhatTheEmulatorKeeps) {
    // Each row holds a register's write and read functions, the value written, and the value the
    // emulator keeps. For example, cor_control keeps only the low two bits, so 0xFB comes back as
    // 0x03, and stack_pt keeps five bits, so 0xFF comes back as 0x1F.
    struct Row {
        const char* name;
        int (*write)(int);
        int (*read)();
        int value, back;
    };
    const Row rows[] = {
        {"cor_control", CADDIS(Write_cor_control), CADDIS(Read_cor_control), 0xFB, 0x03},
        {"pc_high", CADDIS(Write_pc_high), CADDIS(Read_pc_high), 0x5A, 0x5A},
        {"stack_pt", CADDIS(Write_stack_pt), CADDIS(Read_stack_pt), 0xFF, 0x1F},
        {"ext_data", CADDIS(Write_ext_data), CADDIS(Read_ext_data), 0xBEEF, 0xBEEF},
        {"carry", CADDIS(Write_carry_test), CADDIS(Read_carry_test), 3, 1},
        {"trace_mode", CADDIS(Write_trace_mode), CADDIS(Read_trace_mode), 0xFF, 0x37},
        {"trace_control", CADDIS(Write_trace_control), CADDIS(Read_trace_control), 0x1234, 0x1234},
        {"trigger", CADDIS(Write_trace_trigger), CADDIS(Read_trace_trigger), 0x77, 0x77},
        {"q_set_flag", CADDIS(Write_trace_q_set_flag), CADDIS(Read_trace_q_set_flag), 0xFF, 0x3F},
        {"trace_cnt", CADDIS(Write_trace_cnt), CADDIS(Read_trace_cnt), 0x8001, 0x8001},
        {"brs", CADDIS(Write_brs), CADDIS(Read_brs), 0xFF, 0x0F},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.write(r.value), 1);
        EXPECT_EQ(r.read(), r.back);
    }
    // This needs the trace_control row above to have written 0x1234 first.
    EXPECT_EQ(CADDIS(Read_trace_qualify)(), 0x12) << "the high byte of the control word";
    EXPECT_EQ(CADDIS(Read_core_type)(), 0x80);
    EXPECT_EQ(CADDIS(Read_trace_type)(), 0xA0);
    EXPECT_EQ(CADDIS(Write_stack)(3, 0xA55A), 1);
    EXPECT_EQ(CADDIS(Read_stack)(3), 0xA55A);
    BYTE block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, back[10] = {};
    EXPECT_EQ(CADDIS(Write_break_register)(2, block), 1);
    EXPECT_EQ(CADDIS(Read_break_register)(2, back), 1);
    EXPECT_EQ(std::memcmp(block, back, 10), 0);
    EXPECT_EQ(CADDIS(JUMP)(0x2345), 1);
    EXPECT_EQ(CADDIS(Read_pc)(), 0x2345);
    // STEP answers with the address of the next instruction, one past the 0x2345 jumped to.
    EXPECT_EQ(CADDIS(STEP)(), 0x2346);
    EXPECT_EQ(CADDIS(MODIFY_RAM)(0x300, 0x99), 1);
    EXPECT_EQ(CADDIS(READ_RAM)(0x300), 0x99);
    EXPECT_EQ(CADDIS(Read_data_space_resource)(0x300), 0x99);
    BYTE status[7] = {};
    // Status byte 0 is the core type and byte 3 the trace type, the same values Read_core_type and
    // Read_trace_type return.
    EXPECT_EQ(CADDIS(Read_connect_status)(status), 1);
    EXPECT_EQ(status[0], 0x80);
    EXPECT_EQ(status[3], 0xA0);
    // Three trace records of five bytes each fill the 15 bytes.
    BYTE records[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, recordsBack[15] = {};
    EXPECT_EQ(CADDIS(WRITE_TRACE_BUF)(100, 3, records), 1);
    EXPECT_EQ(CADDIS(READ_TRACE_BUF)(100, 3, recordsBack), 1);
    EXPECT_EQ(std::memcmp(records, recordsBack, 15), 0);
    EXPECT_EQ(CADDIS(EMU_STOP)(), 1);
    // EMU_STOP must end with the stop-emulation long command.
    EXPECT_EQ(Device().LongCommands().back(), emulator::longcmd::kStopEmulation);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Bus().Violations().empty());
}

TEST_P(BothPorts, ResourceOptionsRoundTripInConfigurationMode) {
    BYTE options[32], back[32] = {};
    for (int i = 0; i < 32; ++i)
        options[i] = static_cast<BYTE>(0xA0 + i);
    EXPECT_EQ(CADDIS(Write_rsc_option)(32, options), 1);
    EXPECT_EQ(CADDIS(Read_rsc_option)(32, back), 1);
    EXPECT_EQ(std::memcmp(options, back, 32), 0);
    // The write and read round trip must leave the emulator out of configuration mode.
    EXPECT_FALSE(Device().ConfigMode());
    BYTE id[12] = {};
    // Bytes 6 and 7 of the id block come from board 1's type and version.
    Device().Config().boards[1] = {'B', 3};
    EXPECT_EQ(CADDIS(Read_id_ver)(id), 1);
    EXPECT_EQ(id[0], 0x80);
    EXPECT_EQ(id[2], 0xA0);
    EXPECT_EQ(id[6], 'B');
    EXPECT_EQ(id[7], 3);
}

// Runs the shared exchanges on both the driver (0) and the cable (2).
INSTANTIATE_TEST_SUITE_P(Transports, BothPorts, ::testing::Values(0, 2),
                         [](const auto& p) { return p.param == 2 ? "Ftdi" : "Driver"; });

} // namespace
} // namespace legacytest
