// What the writer holds and what the chip holds, through dolvar against the simulator
// daemon: a Read that the host gave up on still replaces the downloaded programme in
// the writer, so later runs refuse what would act on it; a writer that stays in its
// start-up state fails a command with a text; a whole Blank Check checks every area
// of the chip; and a whole Read brings the voice area into the writer too. Every
// success accepted here is checked against the simulated chip or the writer's stores.
#include "DolvarProcess.h"
#include "SealBytes.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace e2e;

constexpr const char* kNoHeldDownload =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kCompleteAndOk = "Complete and ok";
constexpr const char* kNotBlank = "Chip is not Blank";
constexpr const char* kNotUploaded = "ERR_0027: The data in the writer is invalid ! Please re-download file.";

class DolvarHeldData : public WriterChain {
protected:
    // The download of a raw image of the voice IC: 4 KiB of code, no voice.
    DolvarRun RunVoiceIcDownload(const std::string& code) {
        const fs::path file = platform::TempFolder() / "QZ64V1.V61";
        std::ofstream(file, std::ios::binary) << code;
        return RunDolvar({"-D", "/F" + file.string(), "/MQZ64V1", "/K8DIP"});
    }
    // ... with code of its own, which must download.
    void DownloadVoiceIc() {
        std::string code(4096, '\0');
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(i * 7 + 1);
        const DolvarRun run = RunVoiceIcDownload(code);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    std::string State() { return Control("state"); }
    bool Blank(int area) {
        std::smatch m;
        const std::string state = State();
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }
    std::vector<BYTE> ChipArea(int area, std::size_t offset, std::size_t length) {
        return ParseHexText(Control("chip writer=1 area=" + std::to_string(area) + " offset=" +
                                    std::to_string(offset) + " length=" + std::to_string(length)));
    }
    std::vector<BYTE> Store(int kind, std::size_t offset, std::size_t length) {
        return ParseHexText(Control("store writer=1 kind=" + std::to_string(kind) + " offset=" +
                                    std::to_string(offset) + " length=" + std::to_string(length)));
    }
    void ExpectRefused(const std::vector<std::string>& command, const char* says) {
        const DolvarRun run = RunDolvar(command);
        EXPECT_EQ(run.status, 1) << command[0] << ":\n" << run.out << run.err;
        EXPECT_NE(run.out.find(says), std::string::npos) << command[0] << ":\n" << run.out;
        EXPECT_EQ(run.out.find(kCompleteAndOk), std::string::npos) << command[0] << ":\n" << run.out;
    }
};

// The Read times out while the chip holds nothing (the writer stalls); the writer then
// finishes it when the next run waits it out, and holds the blank chip where the
// programme was. Auto, Program, Verify and Blank Check are refused with a text, and so
// is an upload (the host never saw the Read end, so the image may be half of each);
// the chip stays blank, and a new download makes the file the programme again.
TEST_F(DolvarHeldData, AReadGivenUpOnLeavesNothingToProgram) {
    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-S", "/P/VProgram"}).status, 0);
    Control("fault writer=1 kind=stall count=forever");
    const DolvarRun read = RunDolvar({"-R"});
    Control("clear writer=1");
    ASSERT_NE(read.status, 0) << read.out;
    ASSERT_NE(State().find("running=0x09"), std::string::npos) << "the read no longer runs:\n" << State();

    for (const std::vector<std::string>& command : {std::vector<std::string>{"-A"}, {"-P"}, {"-V"}, {"-B"}})
        ExpectRefused(command, kNoHeldDownload);
    const fs::path upload = platform::TempFolder() / "after-read.MTP";
    ExpectRefused({"-U", "/F" + upload.string()}, kNotUploaded);
    EXPECT_FALSE(fs::exists(upload));
    EXPECT_NE(State().find("running=0x00"), std::string::npos) << State();
    EXPECT_TRUE(Blank(0)) << State();
    EXPECT_TRUE(Blank(2)) << State();

    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    const DolvarRun program = RunDolvar({"-A"});
    ASSERT_EQ(program.status, 0) << program.out;
    const std::vector<BYTE> chip = ChipArea(0, 0, 0x2000);
    EXPECT_EQ(chip, Store(writer::DATA_TYPE_FILE, 0, 0x2000)) << "the chip is not the file";
    EXPECT_FALSE(Blank(0));
}

// A writer that falls back into its start-up state in the middle of a download, or
// before a chip command, fails it with a text that says so.
TEST_F(DolvarHeldData, AWriterThatStaysStartingFailsWithAText) {
    constexpr const char* kStarting = "Writer is under initialization, please try later !";
    Control("fault writer=1 kind=code poll=status value=0xFD at=12 count=forever");
    const DolvarRun download = RunDolvar(SampleDownloadArgs());
    Control("clear writer=1");
    EXPECT_EQ(download.status, 1) << download.out;
    EXPECT_NE(download.out.find(kStarting), std::string::npos) << download.out;
    EXPECT_EQ(download.out.find("Writer will use"), std::string::npos) << download.out;

    ASSERT_NO_FATAL_FAILURE(DownloadSample());
    ASSERT_EQ(RunDolvar({"-S", "/P/VProgram"}).status, 0);
    // From the status check before Auto's command on (the connection's come first).
    Control("fault writer=1 kind=code poll=status value=0xFD at=5 count=forever");
    ExpectRefused({"-A"}, kStarting);
    Control("clear writer=1");
    EXPECT_TRUE(Blank(0)) << State();
}

// The voice IC's download breaks off in its voice data after the code came whole:
// the writer holds no complete download. The host that ran it refuses a whole or
// ranged Program or Blank Check; so does the writer itself, with its own text, when
// another host asks (the code and the description are held).
TEST_F(DolvarHeldData, VoiceDataThatBrokeOffIsNotProgrammed) {
    Control("fault writer=1 kind=usb-fail call=write datakind=3 block=40");
    const DolvarRun download = RunVoiceIcDownload(std::string(4096, '\x5A'));
    Control("clear writer=1");
    ASSERT_NE(download.status, 0) << download.out;
    ASSERT_NE(State().find("store kind=0 "), std::string::npos) << State();
    ExpectRefused({"-P"}, kNoHeldDownload);
    RunAsAnotherHost();
    // The writer keeps no seal of the broken download: another machine refuses too.
    ExpectRefused({"-P"}, kNoHeldDownload);
    // With a seal forged, only the writer can tell.
    Control("load writer=1 kind=8 hex=" +
            HexText(WithTestSeal(ParseHexText(Control("store writer=1 kind=8")))));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"-P"}, {"-P", "/PProgram=0h-FFh"}, {"-B", "/BOption"}})
        ExpectRefused(command, "Writer User Data Error(please open the file and download)");
    EXPECT_TRUE(Blank(0)) << State();
    EXPECT_TRUE(Blank(3)) << State();
}

// The download stops between two of its parts: the code came whole, the voice data's
// transfer never began. The writer holds every part it was sent and none broken off,
// as after a download of a file without voice; only the host knows the sequence never
// ended, and until one ends nothing is programmed, compared or checked.
TEST_F(DolvarHeldData, ADownloadStoppedBetweenItsPartsIsNotProgrammed) {
    Control("fault writer=1 kind=usb-fail call=cmd datakind=3 count=forever");
    const DolvarRun download = RunVoiceIcDownload(std::string(4096, '\x3C'));
    Control("clear writer=1");
    ASSERT_NE(download.status, 0) << download.out;
    ASSERT_NE(State().find("store kind=0 "), std::string::npos) << State();
    ASSERT_EQ(State().find("store kind=3 "), std::string::npos) << State();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"-P"}, {"-V", "/VProgram=0h-FFh,Option"}, {"-B"}, {"-A"}})
        ExpectRefused(command, kNoHeldDownload);
    const fs::path upload = platform::TempFolder() / "cut-short.V61";
    ExpectRefused({"-U", "/F" + upload.string()}, kNotUploaded);
    EXPECT_FALSE(fs::exists(upload));
    EXPECT_TRUE(Blank(0)) << State();

    ASSERT_NO_FATAL_FAILURE(DownloadVoiceIc());
    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out;
    EXPECT_EQ(ChipArea(0, 0, 64), Store(writer::DATA_TYPE_FILE, 0, 64));
    EXPECT_EQ(ChipArea(0, 0, 1), std::vector<BYTE>{1}) << "the chip holds the earlier file";
}

// A whole Verify of the voice IC compares the voice area with the voice data the
// writer was given, as a whole Program writes it.
TEST_F(DolvarHeldData, AWholeVerifyComparesTheVoiceArea) {
    ASSERT_NO_FATAL_FAILURE(DownloadVoiceIc());
    const DolvarRun program = RunDolvar({"-P"});
    ASSERT_EQ(program.status, 0) << program.out;
    EXPECT_EQ(ChipArea(0, 0, 64), Store(writer::DATA_TYPE_FILE, 0, 64));
    EXPECT_EQ(ChipArea(3, 0x100, 16), Store(writer::DATA_TYPE_FLASH_DATA, 0x100, 16));
    Control("chip writer=1 area=3 offset=256 hex=00");
    ExpectRefused({"-V"}, "Verify Error");
}

// ---- a whole Blank Check ------------------------------------------------------------------

struct BlankCase {
    const char* name;
    bool voiceIc;
    int area;           // the area given one programmed byte, or -1
    std::size_t offset; // of that byte
};
void PrintTo(const BlankCase& c, std::ostream* out) {
    *out << c.name;
}
class WholeBlankCheck : public DolvarHeldData, public ::testing::WithParamInterface<BlankCase> {};

TEST_P(WholeBlankCheck, ChecksEveryAreaOfTheChip) {
    const BlankCase& c = GetParam();
    if (c.voiceIc) {
        ASSERT_NO_FATAL_FAILURE(DownloadVoiceIc());
    } else {
        ASSERT_NO_FATAL_FAILURE(DownloadSample());
    }
    if (c.area >= 0)
        Control("chip writer=1 area=" + std::to_string(c.area) + " offset=" + std::to_string(c.offset) +
                " hex=5A");
    const DolvarRun run = RunDolvar({"-B"});
    if (c.area >= 0) {
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(kNotBlank), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kCompleteAndOk), std::string::npos) << run.out;
        return;
    }
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(kCompleteAndOk), std::string::npos) << run.out;
    for (int area : {0, 2, 3})
        if (State().find("chip area=" + std::to_string(area) + " ") != std::string::npos) {
            EXPECT_TRUE(Blank(area)) << area << "\n" << State();
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeBlankCheck,
                         ::testing::Values(BlankCase{"blank_chip", false, -1, 0},
                                           BlankCase{"code_programmed", false, 0, 0x1FFF},
                                           BlankCase{"data_programmed", false, 2, 0},
                                           BlankCase{"last_data_byte_programmed", false, 2, 0xFF},
                                           BlankCase{"blank_voice_chip", true, -1, 0},
                                           BlankCase{"voice_programmed", true, 3, 0x7FFFF}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- a whole Read ------------------------------------------------------------------------

// The voice area comes into the writer as its flash data, beside the code; an upload
// then hands out what the chip held.
TEST_F(DolvarHeldData, AWholeReadBringsTheVoiceAreaIn) {
    ASSERT_NO_FATAL_FAILURE(DownloadVoiceIc());
    const std::string voice = "0123456789ABCDEF00112233445566778899AABBCCDDEEFF";
    Control("chip writer=1 area=3 offset=0 hex=" + voice);
    Control("chip writer=1 area=3 offset=524272 hex=" + voice.substr(0, 32));
    Control("chip writer=1 area=0 offset=16 hex=" + voice);
    const DolvarRun read = RunDolvar({"-R"});
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find(kCompleteAndOk), std::string::npos) << read.out;
    EXPECT_EQ(Store(writer::DATA_TYPE_FLASH_DATA, 0, 24), ChipArea(3, 0, 24));
    EXPECT_EQ(Store(writer::DATA_TYPE_FLASH_DATA, 524272, 16), ChipArea(3, 524272, 16));
    EXPECT_EQ(Store(writer::DATA_TYPE_FILE, 16, 24), ChipArea(0, 16, 24));
    EXPECT_NE(ChipArea(3, 0, 1), std::vector<BYTE>{0xFF});
}

} // namespace
