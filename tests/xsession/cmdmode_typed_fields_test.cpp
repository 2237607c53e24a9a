// Command mode's typed fields on the real window: the real `quillon` under openbox,
// commands sent as `sollum` sends them, writer-sim behind it. A field that holds no
// number, or more than one, is refused with a text that names the field, and neither
// the image (read back with ReadROM) nor the chip (programmed afterwards and read
// from the simulator) changes; the well-formed forms reach the chip. A voice file
// opened by a script without a console waits on no box, and its bytes are read and
// patched. While the window's own download waits for the package choice, a writer
// command says so instead of failing bare.
#include "tests/xsession/cmdmode_console.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cmdmode_typed_fields {
namespace {

namespace fs = std::filesystem;
using cmdmode_console::HexBytes;
using xsession::XWindow;

class CmdModeTypedFields : public cmdmode_console::CmdModeSession {
protected:
    // Opens the sample under a name that names its package, so that a download asks
    // nobody, and puts it on the writer.
    std::string OpenAndDownload() {
        const std::string file = Sample("QZ20M8 PACKAGE8DIP.MTP");
        EXPECT_EQ(Command(CMDMODE_OPEN, file), 1u) << Texts();
        TakeMainWindow();
        EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
        return file;
    }
    // Why the chip's code and data areas are not the file's; empty when they are.
    std::string ChipDiffersFrom(const std::string& file) {
        return xsession_cases::ChipDiffersFromFile(Sim("chip writer=1 area=0"), Sim("chip writer=1 area=2"),
                                                   file, "QZ20M8", CaseFolder() / "ic-data");
    }
};

struct Malformed {
    ULONG_PTR code;
    const char* text;
    std::uint32_t result;
    const char* said;
};

TEST_F(CmdModeTypedFields, AMalformedFieldIsRefusedByNameAndReachesNeitherImageNorChip) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    const std::string file = OpenAndDownload();
    ASSERT_FALSE(HasFailure());
    // The elements a reading as far as the digits go would reach: 0 ("zz", "-4",
    // "FFFFFFFF", "q"), 5 ("5H:zz") and the whole areas ("%n").
    const std::vector<std::string> watched = {"Program=0", "Program=5", "Program=0FFFh", "Data=0",
                                              "Option=0"};
    std::vector<std::uint32_t> before;
    for (const std::string& at : watched) {
        before.push_back(Command(CMDMODE_READ_ROM, at));
        ASSERT_NE(before.back(), CMDMODE_FAIL) << at << Texts();
    }
    const Malformed cases[] = {
        {CMDMODE_MODIFY_ROM, "Program=zz:0123h", 0, R"(The address "zz" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=q:1", 0, R"(The address "q" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=-4:4444h", 0, R"(The address "-4" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=FFFFFFFF:1234", 0,
         R"(The address "FFFFFFFF" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5H:zz", 0, R"(The value "zz" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5:12h34", 0, R"(The value "12h34" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=5:7 ; note", 0, R"(The value "7 ; note" of Program is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=:1", 0, "The address of Program is missing !"},
        {CMDMODE_MODIFY_ROM, "Data=0:", 0, "The value of Data is missing !"},
        {CMDMODE_MODIFY_ALL_ROM, "Program=%n", 0, R"(The value "%n" of Program is not a number !)"},
        {CMDMODE_MODIFY_ALL_ROM, "Data=", 0, "The value of Data is missing !"},
        {CMDMODE_READ_ROM, "Program=zz", CMDMODE_FAIL, R"(The address "zz" of Program is not a number !)"},
        {CMDMODE_READ_ROM, "Option=1F", CMDMODE_FAIL, R"(The address "1F" of Option is not a number !)"},
        {CMDMODE_MODIFY_ROM, "Program=1000h:1", 0, "Invalid address or value !"},
    };
    for (const Malformed& c : cases) {
        m_console->ForgetTexts();
        EXPECT_EQ(Command(c.code, c.text), c.result) << c.text << "\n" << Texts();
        EXPECT_TRUE(Said(c.said)) << c.text << " said:\n" << Texts();
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
        EXPECT_EQ(Command(CMDMODE_READ_ROM, watched[i]), before[i]) << watched[i];
    }
    // Nothing made the writer's copy stale, and Program puts the file itself on the chip.
    m_console->ForgetTexts();
    ASSERT_EQ(Command(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_EQ(ChipDiffersFrom(file), "");
    ExpectQuillonAlive();
}

TEST_F(CmdModeTypedFields, TheWellFormedFormsReachTheChip) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    OpenAndDownload();
    ASSERT_FALSE(HasFailure());
    for (const char* text :
         {"Program=100h:1234h", "Program=0x101:0X5678", "Program=258:4660", "program = 103H : 0ABCDh"}) {
        EXPECT_EQ(Command(CMDMODE_MODIFY_ROM, text), 1u) << text << Texts();
    }
    EXPECT_EQ(Command(CMDMODE_MODIFY_ALL_ROM, "Data=0x5A"), 1u) << Texts();
    EXPECT_EQ(Command(CMDMODE_READ_ROM, "Program=257"), 0x5678u);
    EXPECT_EQ(Command(CMDMODE_READ_ROM, "Program=0x102:0"), 0x1234u);
    EXPECT_EQ(Command(CMDMODE_READ_ROM, "Data=0FFh"), 0x5Au);
    // The changed image goes to the writer and onto the chip.
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_EQ(Command(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_EQ(HexBytes(Sim("chip writer=1 area=0 offset=0x200 length=8")),
              (std::vector<unsigned char>{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB}));
    const std::vector<unsigned char> data = HexBytes(Sim("chip writer=1 area=2"));
    ASSERT_EQ(data.size(), 256u);
    EXPECT_EQ(data, std::vector<unsigned char>(256, 0x5A));
    ExpectQuillonAlive();
}

// While the window's own download waits in the package dialog (Prompt before Download
// ticked), a writer command from the console is refused and says why; nothing reaches
// the writer. Once the dialog is closed, the same command gives its own reason.
TEST_F(CmdModeTypedFields, WriterCommandsWhileThePackageDialogIsOpenSayWhy) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    Focus(MainWindow());
    const XWindow dialog = PressForWindow("ctrl+d", xsession_cases::kPackageTitle);
    for (const ULONG_PTR code : {CMDMODE_DOWNLOAD, CMDMODE_PROGRAM, CMDMODE_BLANK}) {
        m_console->ForgetTexts();
        m_console->Send(code, std::nullopt);
        EXPECT_EQ(Await("command " + std::to_string(code), false), 0u);
        EXPECT_TRUE(Said("The main window is busy")) << code << " said:\n" << Texts();
        EXPECT_TRUE(Said("Select IC Connection Method")) << code << " said:\n" << Texts();
    }
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");
    EXPECT_EQ(xsession_cases::ChipAreaBlank(Sim("state"), 0), std::optional<bool>(true)) << Sim("state");
    Focus(dialog);
    Key("Escape");
    WaitForWindowGone(xsession_cases::kPackageTitle);
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u);
    EXPECT_TRUE(Said("No IC package is chosen for this download")) << Texts();
    ExpectQuillonAlive();
}

// A script with no console window: the main window shows its texts itself.
class CmdModeVoiceScript : public CmdModeTypedFields {
protected:
    void SetUp() override {
        CmdModeTypedFields::SetUp();
        m_console.emplace(false);
    }
};

// A voice file of 1024 bytes: Open answers at once (its size warning goes to the
// message list, where no one has to answer it), and the ROM commands read and patch
// its bytes, refusing beyond them. A refusal is listed too, never a box.
TEST_F(CmdModeVoiceScript, AVoiceFileOpensWithoutABoxAndItsBytesAreReadAndPatched) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    std::string bytes(1026, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(0x80 + (i % 64));
    }
    const fs::path voice = CaseFolder() / "song.VOC";
    std::ofstream(voice, std::ios::binary) << bytes;
    ASSERT_EQ(Command(CMDMODE_OPEN, voice.string()), 1u);
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    const struct {
        ULONG_PTR code;
        const char* text;
        std::uint32_t result;
    } steps[] = {
        {CMDMODE_READ_ROM, "Voice=0", 0x80},
        {CMDMODE_READ_ROM, "Voice=3", 0x83},
        {CMDMODE_READ_ROM, "Voice=1023", 0xBF},
        {CMDMODE_READ_ROM, "Voice=1024", CMDMODE_FAIL},
        {CMDMODE_MODIFY_ROM, "Voice=3:0x55", 1},
        {CMDMODE_READ_ROM, "Voice=3", 0x55},
        {CMDMODE_GET_FIRST_EMPTY, "Voice", CMDMODE_NO_EMPTY},
        {CMDMODE_READ_ROM, "Flash=0", CMDMODE_FAIL},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Command(s.code, s.text), s.result) << s.text;
    }
    const std::vector<std::string> listed = MessageLines();
    std::string shown;
    for (const std::string& line : listed) {
        shown += "  " + line + "\n";
    }
    const auto listedPart = [&](const std::string& part) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(listedPart("Burn file 0.0 Mbits(1024 Bytes)")) << shown;
    EXPECT_TRUE(listedPart("Invalid address or value !")) << shown;
    EXPECT_TRUE(listedPart("Invalid ROM Type !")) << shown;
    ExpectQuillonAlive();
}

} // namespace
} // namespace cmdmode_typed_fields
