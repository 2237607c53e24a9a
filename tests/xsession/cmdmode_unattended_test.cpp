// Command mode as a script nobody watches drives it: the real `quillon` on the case's
// display, this test as its console (a window titled "<SW_NAME> - Wendle", on a
// thread of its own that sends each command and takes the texts the main window
// sends back), writer-sim behind it. A command sent the moment the main window can
// be found waits for the window's start-up; a download never stops at a dialog (no
// window other than the main one may appear while a command runs): it takes the
// package the file names or the writer held, or fails with what to set and where.
// Every success is read from the writer's stores.
#include "tests/xsession/cmdmode_console.h"

#include "bench/devdb_gen.h"
#include "cfgcodec/CfgCodec.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cmdmode_unattended {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cmdmode_console::kSwName;
using xsession::XWindow;

constexpr const char* kNoPackage =
    "No IC package is chosen for this download, and nobody is asked in command mode";
constexpr const char* kFirmware = "The writer's firmware must be updated for this IC";

class CmdModeUnattended : public cmdmode_console::CmdModeSession {
protected:
    // The package the writer's package area names as selected (the selected row's
    // offset at bytes 3 and 4, its name 7 bytes further).
    std::string HeldPackage() {
        const std::vector<unsigned char> area = Store(32);
        if (area.size() < 5) {
            return {};
        }
        const std::size_t at = (area[3] | (area[4] << 8)) + 7u;
        std::string name;
        for (std::size_t i = at; i < area.size() && i < at + 16 && area[i] != 0; ++i) {
            name.push_back(static_cast<char>(area[i]));
        }
        return name;
    }
};

// The program folder's MCU driver with many more ICs, copies of the sample's IC under
// names and option ids of their own: building the IC list keeps the start-up going
// for a while.
void AddManyIcs(const fs::path& driver, const fs::path& work) {
    const fs::path plain = work / "driver.txt";
    ASSERT_EQ(DecodeCfg(driver, plain), 0);
    std::ifstream in(plain, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string head = "[Body]\ncount=";
    const std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find('\n', at + head.size());
    const int shipped = std::stoi(text.substr(at + head.size(), end - at - head.size()));
    const std::size_t sample = text.find("=QZ20M8,");
    ASSERT_NE(sample, std::string::npos);
    std::vector<std::string> fields;
    std::istringstream line(text.substr(sample + 1, text.find('\n', sample) - sample - 1));
    for (std::string field; std::getline(line, field, ',');) {
        fields.push_back(field);
    }
    ASSERT_GT(fields.size(), 4u);
    constexpr int kCopies = 20000;
    std::string bodies;
    for (int i = 0; i < kCopies; ++i) {
        char oid[8];
        std::snprintf(oid, sizeof oid, "0x%04X", 0x1000 + i);
        fields[0] = devdb_bench::IcName(i);
        fields[3] = oid;
        bodies += "body" + std::to_string(shipped + 1 + i) + "=";
        for (std::size_t f = 0; f < fields.size(); ++f) {
            bodies += (f == 0 ? "" : ",") + fields[f];
        }
        bodies += "\n";
    }
    text =
        text.substr(0, at) + head + std::to_string(shipped + kCopies) + "\n" + bodies + text.substr(end + 1);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;
    fs::remove(driver);
    ASSERT_EQ(EncodeCfg(plain, driver), 0);
}

// Open sent the moment the main window can be found, while its start-up still builds
// the IC list of a large driver: the command waits for the start-up and opens the
// file, and a Download sent right after it puts the file on the writer.
TEST_F(CmdModeUnattended, ACommandSentTheMomentTheWindowCanBeFoundWaitsForItsStartUp) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder());
    const auto drivers = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(ProgramFolder())) {
            if (e.path().filename().string().rfind("DriverMCU_", 0) == 0) {
                found.push_back(e.path());
            }
        }
        return found;
    }();
    ASSERT_EQ(drivers.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(AddManyIcs(drivers.front(), CaseFolder()));
    // A writer that takes no package area: the download asks nothing of anyone.
    Sim("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    const std::string sample = Sample("QZ20M8.MTP");

    // Open goes the moment the window can be found: as it is made, long before its
    // start-up ends.
    m_console->FindMainWindow(2 * xsession::kPatience, CMDMODE_OPEN, sample);
    xsession::QuillonOptions options;
    options.waitForMainWindow = false;
    StartFromPrivateFolder(options);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Await("Open"), 1u) << Texts();
    ASSERT_TRUE(m_console->Found()) << "the main window could not be found: " << QuillonLog();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    ExpectTheWriterHoldsTheFile(sample);
    ExpectQuillonAlive();
}

// The Kestrane's download asks for the package. A file that names none, and no
// choice made: the download stops with what to set and where, and sends nothing.
// A file whose name names one: that package, without asking. After an upload, the
// package the writer held, without asking.
TEST_F(CmdModeUnattended, ADownloadTakesTheFilesOrTheWritersPackageOrSaysWhatToSet) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u) << Texts();
    EXPECT_TRUE(Said(kNoPackage)) << Texts();
    EXPECT_TRUE(Said("Setting > Download Setting > Select IC Package")) << Texts();
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");

    // Not the list's first package: taking the first would show.
    const std::string named = Sample("QZ20M8 PACKAGE16SOP-A.MTP");
    ASSERT_EQ(Command(CMDMODE_OPEN, named), 1u) << Texts();
    m_console->ForgetTexts();
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    EXPECT_EQ(HeldPackage(), "16SOP-A");
    ASSERT_NO_FATAL_FAILURE(ExpectTheWriterHoldsTheFile(named));

    // A file that names no package, then an upload of what the writer holds: the next
    // download takes the writer's package again.
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    const fs::path uploaded = CaseFolder() / "uploaded.MTP";
    ASSERT_NO_FATAL_FAILURE(LiftUploadLock());
    ASSERT_EQ(Command(CMDMODE_UPLOAD, uploaded.string()), 1u) << Texts();
    EXPECT_TRUE(fs::exists(uploaded)) << Texts();
    m_console->ForgetTexts();
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    EXPECT_FALSE(Said(kNoPackage)) << Texts();
    EXPECT_EQ(HeldPackage(), "16SOP-A");
    ExpectTheWriterHoldsTheFile(uploaded.string());
    ExpectQuillonAlive();
}

// A writer whose firmware must be updated for the IC: the download would show a notice
// and open the update dialog; unattended, the notice comes to the console, the download
// stops and says where to update, and sends nothing.
TEST_F(CmdModeUnattended, ADownloadThatNeedsAFirmwareUpdateSaysWhereToRunIt) {
    Sim("set writer=1 fw=0x0110 fwid=0x0110");
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8 PACKAGE8DIP.MTP")), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u) << Texts();
    // The window's notice comes to the console, in place of a box nobody would answer.
    EXPECT_TRUE(Said("Update Firmware to proceed")) << Texts();
    EXPECT_TRUE(Said(kFirmware)) << Texts();
    EXPECT_TRUE(Said("Tool > F/W Update")) << Texts();
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");
    ExpectQuillonAlive();
}

// A script with no console window: the main window shows its boxes itself, so any
// box it raises while a command runs holds the command until somebody answers it.
class CmdModeScript : public CmdModeUnattended {
protected:
    void SetUp() override {
        CmdModeUnattended::SetUp();
        m_console.emplace(false);
    }
};

class CmdModeScriptRuns : public CmdModeScript, public ::testing::WithParamInterface<int> {};

// Nothing touched the file: the window opens it, Open answers with success at once and
// no box asks to reload it, neither during Open nor for the command after it. The
// question came in two runs of three, so twenty fresh starts show it.
TEST_P(CmdModeScriptRuns, OpenSentTheMomentTheWindowCanBeFoundAsksNothing) {
    const std::string sample = Sample("QZ20M8.MTP");
    EXPECT_EQ(OpenAtStart(sample), 1u) << QuillonLog();
    ASSERT_FALSE(HasFatalFailure());
    WaitForWindow("QZ20M8.MTP");
    EXPECT_NE(Command(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Starts, CmdModeScriptRuns, ::testing::Range(0, 20));

// With the console open the window prints its questions there: nothing touched the
// file, so none asks to reload it. It was asked in a third to a half of the runs.
class CmdModeConsoleRuns : public CmdModeUnattended, public ::testing::WithParamInterface<int> {};

TEST_P(CmdModeConsoleRuns, OpenSentTheMomentTheWindowCanBeFoundPrintsNoReloadQuestion) {
    EXPECT_EQ(OpenAtStart(Sample("QZ20M8.MTP")), 1u) << Texts();
    ASSERT_FALSE(HasFatalFailure());
    WaitForWindow("QZ20M8.MTP");
    EXPECT_NE(Command(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    EXPECT_FALSE(Said("modified by another program")) << Texts();
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Starts, CmdModeConsoleRuns, ::testing::Range(0, 15));

// A file that another program changes after the script's Open is still offered for
// reloading when the user comes back to the window.
TEST_F(CmdModeScript, AFileChangedByAnotherProgramAfterTheOpenIsOfferedForReloading) {
    const std::string sample = Sample("QZ20M8.MTP");
    ASSERT_EQ(OpenAtStart(sample), 1u) << QuillonLog();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    WaitForWindow("QZ20M8.MTP");
    // Another program writes the file anew, with the same bytes.
    const std::string bytes = xsession_cases::Contents(sample);
    fs::remove(sample);
    std::ofstream(sample, std::ios::binary) << bytes;
    fs::last_write_time(sample, fs::last_write_time(sample) + 1h);
    // The user looks into File > Open, cancels, and comes back to the window; on a
    // loaded machine the window's first activation may come only now, and ask by itself.
    Focus(MainWindow());
    Key("ctrl+o");
    const xsession::WindowId main = MainWindow().id;
    const auto next = WaitFor([main](const XWindow& w) {
        return w.title == "Reload" || (w.id != main && w.title.find("Open") != std::string::npos);
    });
    ASSERT_TRUE(next.has_value()) << "neither the file chooser nor the question came";
    if (next->title != "Reload") {
        Focus(*next);
        Key("Escape");
    }
    const XWindow box = WaitForWindow("Reload");
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(sample), std::string::npos) << text;
    EXPECT_NE(text.find("This file has been modified by another program."), std::string::npos) << text;
    Focus(box);
    Key("alt+n");
    WaitForWindowGone("Reload");
    ExpectQuillonAlive();
}

} // namespace
} // namespace cmdmode_unattended

// Command mode's typed fields on the real window: the real `quillon` under openbox,
// commands sent as `sollum` sends them, writer-sim behind it. A field that holds no
// number, or more than one, is refused with a text that names the field, and neither
// the image (read back with ReadROM) nor the chip (programmed afterwards and read
// from the simulator) changes; the well-formed forms reach the chip. A voice file
// opened by a script without a console waits on no box, and its bytes are read and
// patched. While the window's own download waits for the package choice, a writer
// command says so instead of failing bare.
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
    // The window's own download ends on its worker a moment after its dialog went:
    // until then the window is rightly still busy.
    EXPECT_TRUE(xsession_cases::WaitUntil([&] {
        m_console->ForgetTexts();
        EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u);
        return !Said("The main window is busy");
    })) << Texts();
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
    // The list selects its newest line alone: a line the poll adds while it is copied
    // leaves the copy that line only, and the user copies again.
    std::vector<std::string> listed;
    const auto listedPart = [&](const std::string& part) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    xsession_cases::WaitUntil([&] {
        listed = MessageLines();
        return listedPart("Burn file") && listedPart("Invalid ROM Type !");
    });
    std::string shown;
    for (const std::string& line : listed) {
        shown += "  " + line + "\n";
    }
    EXPECT_TRUE(listedPart("Burn file 0.0 Mbits(1024 Bytes)")) << shown;
    EXPECT_TRUE(listedPart("Invalid address or value !")) << shown;
    EXPECT_TRUE(listedPart("Invalid ROM Type !")) << shown;
    ExpectQuillonAlive();
}

} // namespace
} // namespace cmdmode_typed_fields
