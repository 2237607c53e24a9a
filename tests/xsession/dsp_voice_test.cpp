// The voice IC's blank ranges (the driver's DSP entry) in the real window: the
// smart-programming dialog offers Program with them as its voice ranges, and
// Set Writer hands the writer voice records whose chip address is moved as a
// DSP ROM wants it. What the writer holds is read back from the simulator.
#include "tests/xsession/cases.h"
#include "tests/xsession/smart_dialog.h"

#include "common/ByteOrder.h"
#include "sim/common/Keys.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession::XWindow;

// The driver's blank range of the voice IC, in the voice area's bytes.
constexpr DWORD kBlankStart = 0x8000;
constexpr DWORD kBlankEnd = 0x8FFF;

class DspVoiceTest : public smart_dialog::Driver<xsession_cases::UserSession> {
protected:
    // The auto-command block the writer holds, "" when none.
    std::vector<BYTE> StoredAutoCommand() {
        std::string hex;
        for (const char c : Sim("store writer=1 kind=" + std::to_string(writer::DATA_TYPE_AUTO_COMMAND))) {
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                hex += c;
            }
        }
        return sim::common::FromHex(hex).value_or(std::vector<BYTE>{});
    }
};

TEST_F(DspVoiceTest, SetWriterSendsTheBlankRangesRemapped) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    // A voice file long enough for the range.
    ASSERT_NO_FATAL_FAILURE(OpenVoiceFile(kBlankEnd + 1 + 2));
    // Set Writer wants the file downloaded.
    const XWindow package = PressForWindow("ctrl+d", "Select IC Connection Method");
    ASSERT_NE(package.id, 0u);
    Focus(package);
    Key("Return");
    ASSERT_TRUE(WaitForState("ddf ic=VOICE")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    const std::vector<BYTE> downloaded = StoredAutoCommand();

    const XWindow smart = OpenSmart("xsession-dsp-smart");
    ASSERT_NE(smart.id, 0u);
    ASSERT_NO_FATAL_FAILURE(AddProgram(smart, smart_dialog::kVoiceAddY)); // Program (and Verify) chosen
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    SaveShot(Grab(smart), "xsession-dsp-set-writer");
    std::vector<BYTE> block;
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while ((block = StoredAutoCommand()) == downloaded && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    namespace ac = writer::autocmd;
    ASSERT_GE(block.size(), ac::kMinSize) << "the writer holds no programme";
    ASSERT_NE(block, downloaded) << "Set Writer left the writer's programme as the download made it";
    EXPECT_NE(block[ac::kOperation] & writer::AUTO_OP_PROGRAM, 0);
    EXPECT_NE(block[ac::kProgramDataType] & writer::AUTO_AREA_VOICE, 0);
    // The one record of the blank range: its chip address moved for the DSP ROM.
    const std::size_t segment = quillon::Le16(&block[ac::kProgramRomAddr]);
    int ranges = 0;
    for (std::size_t r = 0; r < block[ac::kProgramAddrCount]; ++r) {
        const BYTE* rec = &block[segment + r * ac::kRecordSize];
        if (quillon::Le24(rec + ac::kRecSize) != kBlankEnd - kBlankStart + 1) {
            continue;
        }
        ++ranges;
        const DWORD flash = quillon::Le24(rec + ac::kRecFlash);
        EXPECT_EQ(quillon::Le24(rec + ac::kRecChip), (kBlankStart + flash / 4 - flash) & 0xFFFFFF)
            << "flash address " << flash;
    }
    EXPECT_EQ(ranges, 1) << "the blank range is not the programme's voice range";
    ExpectQuillonAlive();
}

} // namespace
