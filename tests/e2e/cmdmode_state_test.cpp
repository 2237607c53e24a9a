// "Command Success !" for Program and Verify is a promise about the chip: the
// launcher's main window offscreen, this test as its console and the writer simulator
// as a third process. Once the image the window holds is not the one the writer was
// given (another file opened, the image changed by a ROM command, a download or an
// upload that failed), Program and Verify are refused, with the text that says why,
// and the chip is not touched; a download brings them back, and the chip then holds
// the code of the file the window opened last, with the changes the ROM commands made,
// worked out by the test from the file's bytes.
#include "CmdModeProcess.h"
#include "SampleFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cmdmode_state {
namespace {

using namespace e2e;

constexpr const char* kChanged =
    "The file shown is not the one downloaded to the writer ! Please download it.";
constexpr const char* kNoDownload =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kNoFile = "No file is loaded ! Please open a file and download it.";
constexpr const char* kConnectedAgain =
    "The writer was connected again and may not hold the file ! Please download it again.";

class CmdModeState : public CmdModeProcess {
protected:
    std::string Sample() const { return (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string(); }
    // Program succeeds: the chip, blank before it, then holds `code` (what the user's
    // file gives it, with the user's changes, worked out by the test), and Verify agrees.
    void ProgramAndCheck(const std::vector<BYTE>& code) {
        ASSERT_EQ(Send(CMDMODE_ERASE), 1u) << Texts();
        ASSERT_TRUE(ChipBlank());
        ASSERT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
        ASSERT_TRUE(ChipHolds(code)) << Texts();
        ASSERT_EQ(Send(CMDMODE_VERIFY), 1u) << Texts();
    }
};

// A ROM command's change, made here to the code the file gives the chip.
using CodeEdit = void (*)(std::vector<BYTE>& code);

// What leaves the window's image other than the writer's, and the reason the console
// must hear for it.
struct StateCase {
    const char* name;
    const char* fault; // armed for the action, or null
    ULONG_PTR command; // the action
    const char* text;  // its argument ("B" for file B, "U" for the upload's target)
    std::uint32_t actionResult;
    const char* reason;
    bool reopen;             // the window holds no file afterwards: the sample is opened again
    CodeEdit edit = nullptr; // what the action changed of the image, or null
};
void PrintTo(const StateCase& c, std::ostream* out) {
    *out << c.name;
}

class CmdModeStateCase : public CmdModeState, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CmdModeStateCase, ProgramAndVerifyWaitForADownloadOfWhatTheWindowHolds) {
    const StateCase& c = GetParam();
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    // File B: the sample with its first code word changed, saved beside.
    const std::string fileB = (platform::TempFolder() / "B.MTP").string();
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_MODIFY_ROM, "Program=0:1234H"), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_SAVE_AS, fileB), 1u) << Texts();
    const std::string upload = (platform::TempFolder() / "up.MTP").string();

    // The writer holds the sample and the chip was programmed with it, then erased.
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(ProgramAndCheck(FileCode(Sample())));
    ASSERT_EQ(Send(CMDMODE_ERASE), 1u) << Texts();

    if (c.fault != nullptr) {
        Control(std::string("fault writer=1 ") + c.fault);
    }
    const std::string text = c.text == std::string("B")   ? fileB
                             : c.text == std::string("U") ? upload
                                                          : c.text;
    EXPECT_EQ(Send(c.command, text), c.actionResult) << Texts();
    Control("clear writer=1");
    for (const ULONG_PTR command : {CMDMODE_PROGRAM, CMDMODE_VERIFY}) {
        m_received.clear();
        EXPECT_EQ(Send(command), 0u) << command << ": " << Texts();
        EXPECT_TRUE(Said(c.reason)) << command << ": " << Texts();
        EXPECT_FALSE(Said("Complete and ok")) << command << ": " << Texts();
        EXPECT_TRUE(ChipBlank()) << command << ": " << Control("state");
    }
    // A download of what the window holds brings both back: the file opened last, with
    // the change the action made.
    if (c.reopen) {
        ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    }
    std::vector<BYTE> code = FileCode(c.command == CMDMODE_OPEN ? text : Sample());
    if (c.edit != nullptr && !code.empty()) {
        c.edit(code);
    }
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(ProgramAndCheck(code));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmdModeStateCase,
    ::testing::Values(StateCase{"open_another_file", nullptr, CMDMODE_OPEN, "B", 1, kChanged, false},
                      StateCase{"modify_all_rom", nullptr, CMDMODE_MODIFY_ALL_ROM, "Program=5AH", 1, kChanged,
                                false,
                                [](std::vector<BYTE>& code) {
                                    for (std::size_t i = 0; i + 1 < code.size(); i += 2) {
                                        code[i] = 0x5A;
                                        code[i + 1] = 0x00;
                                    }
                                }},
                      StateCase{"modify_rom", nullptr, CMDMODE_MODIFY_ROM, "Program=3:0A5AH", 1, kChanged,
                                false,
                                [](std::vector<BYTE>& code) {
                                    code[6] = 0x5A; // word 3, low byte first
                                    code[7] = 0x0A;
                                }},
                      StateCase{"failed_download", "kind=usb-fail call=write datakind=0 block=40 count=1",
                                CMDMODE_DOWNLOAD, "", 0, kNoDownload, false},
                      StateCase{"failed_upload", "kind=usb-fail call=read datakind=0 block=2 count=1",
                                CMDMODE_UPLOAD, "U", 0, kNoFile, true}),
    [](const auto& p) { return std::string(p.param.name); });

// The device check opens every chip operation: when the writer fails it, the
// operation is refused with the writer's reason, and the chip is not touched.
TEST_F(CmdModeState, AFailedDeviceCheckSaysWhy) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_ERASE), 1u) << Texts();
    for (const ULONG_PTR command :
         {CMDMODE_BLANK, CMDMODE_PROGRAM, CMDMODE_VERIFY, CMDMODE_ERASE, CMDMODE_LOCK, CMDMODE_READ}) {
        m_received.clear();
        Control("fault writer=1 kind=usb-fail call=cmd cmd=0x83 count=1");
        EXPECT_EQ(Send(command), 0u) << command << ": " << Texts();
        Control("clear writer=1");
        EXPECT_TRUE(Said("USB communication failed")) << command << ": " << Texts();
        EXPECT_FALSE(Said("Complete and ok")) << command << ": " << Texts();
        EXPECT_TRUE(ChipBlank()) << command << ": " << Control("state");
    }
    ASSERT_NO_FATAL_FAILURE(ProgramAndCheck(FileCode(Sample())));
}

// A script's commands follow each other faster than the window's poll: a writer pulled
// out and plugged in again between two of them is found again by the next command,
// Program or Verify, which says why it waits for a download, and the download after it
// programs the chip.
TEST_F(CmdModeState, AWriterPluggedInAgainBetweenCommandsIsFoundAgain) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    for (const ULONG_PTR command : {CMDMODE_PROGRAM, CMDMODE_VERIFY}) {
        Control("unplug writer=1");
        Control("plug writer=1");
        m_received.clear();
        EXPECT_EQ(Send(command), 0u) << command << ": " << Texts();
        EXPECT_TRUE(Said(kConnectedAgain)) << command << ": " << Texts();
        EXPECT_TRUE(ChipBlank()) << command << ": " << Control("state");
        ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    }
    ASSERT_NO_FATAL_FAILURE(ProgramAndCheck(FileCode(Sample())));
}

// A failed upload leaves the window without a file (and without an IC): every command
// that needs the image is refused with that reason, none with a bare failure.
TEST_F(CmdModeState, WithoutAFileTheImageCommandsSayWhy) {
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    Control("fault writer=1 kind=usb-fail call=read datakind=0 block=2 count=1");
    ASSERT_EQ(Send(CMDMODE_UPLOAD, (platform::TempFolder() / "up.MTP").string()), 0u) << Texts();
    Control("clear writer=1");
    const struct {
        ULONG_PTR command;
        const char* text;
        std::uint32_t answer;
    } rows[] = {
        {CMDMODE_MODIFY_ROM, "Program=3:0A5AH", 0},
        {CMDMODE_MODIFY_ALL_ROM, "Data=5AH", 0},
        {CMDMODE_READ_ROM, "Program=3", CMDMODE_FAIL},
        {CMDMODE_GET_FIRST_EMPTY, "Program", CMDMODE_FAIL},
        {CMDMODE_DOWNLOAD, "", 0},
    };
    for (const auto& r : rows) {
        m_received.clear();
        EXPECT_EQ(Send(r.command, r.text), r.answer) << r.command << ": " << Texts();
        EXPECT_TRUE(Said(kNoFile)) << r.command << ": " << Texts();
    }
    // The writer kept the sample: a reopened file downloads and programs again.
    ASSERT_EQ(Send(CMDMODE_OPEN, Sample()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(ProgramAndCheck(FileCode(Sample())));
}

} // namespace
} // namespace cmdmode_state
