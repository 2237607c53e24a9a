// The RFID window's rules over the shipped configuration, with a host that
// records what reaches the main window, the writer and the user.
#include "tessaro/settings/RfidController.h"
#include "tessaro/settings/RfidIdBlock.h"
#include "tessaro/settings/RfidOptionFile.h"

#include "rfid_fake_host.h"
#include "support/file_test.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using quillon_test::Bytes;
using rfid_test::FakeHost;

class RfidWindowRules : public quillon_test::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        host.body = "QZ5H1";
        ASSERT_TRUE(core.OnInitDialog(QUILLON_TEST_BIN_DIR, 0, ""));
    }
    FakeHost host;
    rfid::CRFIDCore core{host};
};

TEST_F(RfidWindowRules, ShowsTheShippedICsAndTheFixedValues) {
    const auto s = core.State();
    EXPECT_EQ(s.ics, (std::vector<std::string>{"QZ5H1", "QZ5H2", "QZ5H7"}));
    EXPECT_EQ(s.curIc, 0);
    EXPECT_EQ(s.options, (std::vector<std::string>{"ProductID", "Modal"}));
    EXPECT_EQ(s.fixed, "AgentID: 12H\nCustomerID: 34H\nCategoryID: 56H\n");
    EXPECT_EQ(s.value.kind, rfid::ValueControl::Edit);
    EXPECT_EQ(s.value.bits, 56u);
    EXPECT_EQ(s.optBits, "Bits: 56");
    EXPECT_EQ(s.title, "Quillon for RFID");
    EXPECT_FALSE(s.blank);
    core.OnCloseupMcu("QZ5H1");
    EXPECT_TRUE(host.messages.empty());
}

struct RangeCase {
    const char* ic;
    std::string typed;
    std::string message;
};

TEST_F(RfidWindowRules, RangeMessageNamesTheLargestValueInFull) {
    const RangeCase cases[] = {
        {"QZ5H7", "400000", "Error: Please enter a number between 0 ~ 3FFFFFh"},
        {"QZ5H1", "1FFFFFFFFFFFFFF", "Error: Please enter a number between 0 ~ FFFFFFFFFFFFFFh"},
    };
    for (const auto& c : cases) {
        core.OnCloseupMcu(c.ic);
        host.messages.clear();
        core.SetEditText(c.typed);
        core.OnSelchangeOptionList(1);
        ASSERT_EQ(host.messages.size(), 1u) << c.ic;
        EXPECT_EQ(host.messages[0], c.message);
        EXPECT_EQ(core.State().curOpt, 0);
        // The IC list does not move either.
        core.OnCloseupMcu("QZ5H2");
        EXPECT_EQ(core.State().ics.at(static_cast<std::size_t>(core.State().curIc)), c.ic);
        core.SetEditText("0");
    }
}

TEST_F(RfidWindowRules, ChangedValuesAskBeforeAnotherIC) {
    core.SetEditText("12");
    core.OnSelchangeOptionList(1);
    host.answer = IDCANCEL;
    core.OnCloseupMcu("QZ5H2");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Save Prompt: Option value have been changed !Do you wish to save it ?");
    EXPECT_EQ(core.State().curIc, 0);
    EXPECT_EQ(core.CurrentConfig()->mOptMap.Find("ProductID")->dw64UserValue, 0x12u);
    host.answer = IDNO;
    core.OnCloseupMcu("QZ5H2");
    EXPECT_EQ(core.State().curIc, 1);
    EXPECT_EQ(core.Map().at("QZ5H1")->mOptMap.Find("ProductID")->dw64UserValue, 0u);
}

TEST_F(RfidWindowRules, DownloadSendsTheIdBlockAndEnablesProgram) {
    core.SetEditText("01-02-03-04-05-06-07");
    core.OnSelchangeOptionList(1);
    core.SetListRow(1);
    ASSERT_EQ(core.OnDownloadEx(), 1);
    EXPECT_EQ(host.downloaded,
              (Bytes{0x21, 0x43, 0x65, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF4, 0xDE, 0x01}));
    auto s = core.State();
    EXPECT_EQ(host.state, 1u);
    EXPECT_TRUE(s.program && s.verify && s.blank && s.read && s.autoRun);
    core.OnChipOp(rfid::WriterOp::Program);
    EXPECT_EQ(host.pc, (std::vector<std::pair<DWORD, int>>{{0, 0}, {1, 1}}));

    // A failed download leaves state 0 and reports failure.
    host.opResult = 1;
    EXPECT_EQ(core.OnDownloadEx(), 0);
    s = core.State();
    EXPECT_EQ(host.state, 0u);
    EXPECT_FALSE(s.program);
}

TEST_F(RfidWindowRules, SelectIcAndProcess) {
    host.selectIc = "QZ5H2";
    core.OnFileIcSelect();
    const auto s = core.State();
    EXPECT_EQ(host.state, 2u);
    EXPECT_EQ(s.curIc, 1);
    EXPECT_TRUE(s.blank && s.read && s.autoRun);
    EXPECT_FALSE(s.program || s.verify);
    host.selectIc = "QZ20M8";
    core.OnFileIcSelect();
    EXPECT_EQ(host.returned, (std::vector<std::pair<int, std::string>>{{rfid::OP_SELECT_IC, "QZ20M8"}}));
}

TEST_F(RfidWindowRules, CountingModeAndWriterText) {
    host.state = 1;
    for (const auto& [mode, autoOn] : std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {0, true}}) {
        core.OnClickPIDCount(mode);
        EXPECT_EQ(core.State().autoRun, autoOn) << mode;
    }
    EXPECT_TRUE(core.CommMessage(0x100, "Program OK"));
    EXPECT_EQ(core.State().optText, "Program OK");
    EXPECT_FALSE(core.CommMessage(0x111, "50"));
}

// A writer text with an address marker shows its message and the note the main
// window makes of the marker, never the raw markers; choosing an option again
// shows the option's own text without the old note.
TEST_F(RfidWindowRules, WriterTextMarkersBecomeTheirNote) {
    const std::string optionText = core.State().optText;
    EXPECT_TRUE(core.CommMessage(0x100, "Chip is not Blank@@@10000@@@ROM"));
    EXPECT_EQ(core.State().optText, "Chip is not Blank (note)");
    host.lang = "pl:";
    EXPECT_EQ(core.State().optText, "pl:Chip is not Blank (note)");
    host.lang = "";
    core.OnSelchangeOptionList(0);
    EXPECT_EQ(core.State().optText, optionText);
}

TEST_F(RfidWindowRules, HandBacks) {
    host.openPath = "/x/file.OTP";
    core.OnFileOpen();
    core.OnFileNew38T6();
    host.body = "QZ20M8";
    core.OnUpload();
    core.OnFileExit();
    EXPECT_EQ(host.returned,
              (std::vector<std::pair<int, std::string>>{
                  {rfid::OP_OPEN, "/x/file.OTP"}, {rfid::OP_NEW_PTIMER, ""}, {rfid::OP_UPLOAD, ""}}));
    EXPECT_TRUE(host.exited);
}

// A file the user never named (a new file's) is saved through the chooser, never
// over a file of that name; one the window saved is written again without asking,
// and the title names it by its full path.
TEST_F(RfidWindowRules, SaveAsksForANameTheUserNeverGave) {
    host.folder = m_dir.string();
    core.OnFileNewRfid();
    Write(Path("Untitle.ROP"), {1, 2, 3});
    core.SetEditText("0102");
    EXPECT_EQ(core.OnFileSave(), 0); // the chooser cancelled
    EXPECT_EQ(host.saveAsked, 1);
    EXPECT_EQ(Read(Path("Untitle.ROP")), (Bytes{1, 2, 3}));
    host.savePath = Path("s.rop").string();
    ASSERT_EQ(core.OnFileSave(), 1);
    EXPECT_EQ(core.State().title, "Quillon for RFID  -  " + Path("s.rop").string());
    EXPECT_EQ(core.Modified(), 0);
    host.savePath.clear();
    core.SetEditText("0103");
    ASSERT_EQ(core.OnFileSave(), 1);
    EXPECT_EQ(host.saveAsked, 2);
    EXPECT_EQ(Read(Path("Untitle.ROP")), (Bytes{1, 2, 3}));
}

// Any change of a value after a download makes the writer's ID block stale: Program
// and Verify grey at the first keystroke and refuse to run until a download.
TEST_F(RfidWindowRules, AnEditAfterADownloadGreysProgram) {
    core.SetEditText("11111111111111");
    ASSERT_EQ(core.OnDownloadEx(), 1);
    ASSERT_TRUE(core.State().program);
    core.SetEditText("22222222222222");
    EXPECT_FALSE(core.State().program || core.State().verify);
    EXPECT_TRUE(core.State().blank && core.State().read);
    host.ops.clear();
    core.OnChipOp(rfid::WriterOp::Program);
    core.OnChipOp(rfid::WriterOp::Verify);
    EXPECT_TRUE(host.ops.empty());
    // The same value again does not make it stale; a listed choice does.
    ASSERT_EQ(core.OnDownloadEx(), 1);
    core.SetEditText("22-22-22-22-22-22-22");
    EXPECT_TRUE(core.State().program);
    // A field emptied, or holding what the option cannot take, shows no value the writer has.
    for (const char* typed : {"", "1FFFFFFFFFFFFFFFF"}) {
        ASSERT_EQ(core.OnDownloadEx(), 1);
        core.SetEditText(typed);
        EXPECT_FALSE(core.State().program) << '"' << typed << '"';
    }
    core.SetEditText("22-22-22-22-22-22-22");
    ASSERT_EQ(core.OnDownloadEx(), 1);
    core.OnSelchangeOptionList(1);
    core.SetListRow(1);
    EXPECT_FALSE(core.State().program);
}

// Another IC in the list begins a new file of that IC: the file shown before keeps
// its own IC's data, and the chip operations wait for a download.
TEST_F(RfidWindowRules, AnotherICBeginsANewFile) {
    host.folder = m_dir.string();
    host.savePath = Path("saved1.rop").string();
    core.SetEditText("12");
    ASSERT_EQ(core.OnFileSaveasEx(), 1);
    const Bytes saved = Read(Path("saved1.rop"));
    host.selectIc = "QZ5H7";
    core.OnFileIcSelect();
    ASSERT_EQ(host.state, 2u);
    host.answer = IDNO;
    core.SetEditText("13");
    core.OnCloseupMcu("QZ5H1");
    EXPECT_EQ(host.state, 0u);
    EXPECT_FALSE(core.State().blank || core.State().read || core.State().autoRun);
    EXPECT_EQ(host.body, "QZ5H1");
    EXPECT_EQ(host.file, Path("Untitle.ROP").string());
    host.savePath.clear();
    EXPECT_EQ(core.OnFileSave(), 0);
    EXPECT_EQ(host.saveAsked, 2);
    EXPECT_EQ(Read(Path("saved1.rop")), saved);
}

// Upload shows what the writer sends (after a Read, the chip's block), not the block
// the window downloaded; the values then belong to no file yet.
TEST_F(RfidWindowRules, UploadShowsWhatTheWriterHolds) {
    host.folder = m_dir.string();
    core.SetEditText("01-02-03-04-05-06-07");
    ASSERT_EQ(core.OnDownloadEx(), 1);
    core.OnChipOp(rfid::WriterOp::Read);
    host.writerData = {0x21, 0x43, 0x65, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01, 0, 0, 0};
    core.OnUpload();
    EXPECT_EQ(host.ops.back(), rfid::WriterOp::Upload);
    EXPECT_EQ(core.CurrentConfig()->mOptMap.Find("ProductID")->dw64UserValue, 0x0A0B0C0D0E0F10u);
    EXPECT_EQ(host.state, 1u);
    EXPECT_EQ(host.file, Path("QZ5H1.ROP").string());
    EXPECT_EQ(core.OnFileSave(), 0);
    EXPECT_EQ(host.saveAsked, 1);
    // A failed upload keeps the window's IC and values, the writer's data unsure.
    host.opResult = 254;
    host.writerBody = "QZ5H7";
    core.OnUpload();
    EXPECT_EQ(host.body, "QZ5H1");
    EXPECT_EQ(host.state, 0u);
    EXPECT_EQ(core.CurrentConfig()->mOptMap.Find("ProductID")->dw64UserValue, 0x0A0B0C0D0E0F10u);
}

// The option's text, the writer's last text and the bit count are translated when
// shown, so a language switch reaches them without choosing anything again.
TEST_F(RfidWindowRules, TextsAreTranslatedWhenShown) {
    const std::string optionText = core.State().optText;
    host.lang = "pl:";
    EXPECT_EQ(core.State().optText, "pl:" + optionText);
    EXPECT_EQ(core.State().optBits, "pl:Bits: 56");
    EXPECT_TRUE(core.CommMessage(0x100, "Complete and ok"));
    EXPECT_EQ(core.State().optText, "pl:Complete and ok");
    host.lang = "";
    EXPECT_EQ(core.State().optText, "Complete and ok");
}

TEST_F(RfidWindowRules, SaveThenOpenAndBadFilesKeepTheState) {
    core.SetEditText("12345");
    core.OnCloseupMcu("QZ5H2");
    host.answer = IDNO;
    core.SetEditText("12345");
    core.OnClickPIDCount(2);
    host.savePath = Path("a.rop").string();
    ASSERT_EQ(core.OnFileSaveasEx(), 1);
    EXPECT_EQ(core.State().title, "Quillon for RFID  -  " + Path("a.rop").string());
    EXPECT_EQ(core.Modified(), 0);

    // A bad file: message 18, values, file name and loaded data unchanged.
    Write(Path("bad.rop"), {0x88, 0x05, 0x00, 0x00});
    host.openPath = Path("bad.rop").string();
    host.data = {1, 2, 3};
    core.OnFileOpen();
    EXPECT_EQ(host.msgIds.back(), IDS_INVALID_FILE);
    EXPECT_EQ(host.data, (Bytes{1, 2, 3}));
    EXPECT_EQ(host.file, Path("a.rop").string());

    core.OnCloseupMcu("QZ5H7");
    core.OnClickPIDCount(0);
    host.openPath = Path("a.rop").string();
    core.OnFileOpen();
    const auto s = core.State();
    EXPECT_EQ(s.curIc, 1);
    EXPECT_EQ(s.pidCount, 2);
    EXPECT_EQ(core.CurrentConfig()->mOptMap.Find("ProductID")->dw64UserValue, 0x12345u);

    // An unwritable target: message 67, name and modified flag kept.
    core.SetEditText("1");
    core.OnSelchangeOptionList(0);
    host.savePath = (m_dir / "missing" / "b.rop").string();
    EXPECT_EQ(core.OnFileSaveasEx(), 0);
    EXPECT_EQ(host.msgIds.back(), IDS_ERR_SAVE_FILE);
    EXPECT_EQ(core.Modified(), 1);
    EXPECT_EQ(host.file, Path("a.rop").string());
}

TEST(RfidWindowStart, FailedLoadReturnsWithNothingToDo) {
    FakeHost host;
    rfid::CRFIDCore core{host};
    EXPECT_FALSE(core.OnInitDialog("/nonexistent-folder", 0, ""));
    EXPECT_EQ(host.msgIds, (std::vector<int>{IDS_NO_RFID_CFG}));
    EXPECT_EQ(host.returned, (std::vector<std::pair<int, std::string>>{{rfid::OP_NOTHING, ""}}));
}

} // namespace

namespace {

// The operation the main window hands over at start-up.
TEST(RfidWindowStart, HandedOverOperations) {
    const auto dir = std::filesystem::temp_directory_path() / ("rfid-start-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string rop = (dir / "h7.rop").string();
    {
        FakeHost host;
        host.body = "QZ5H7";
        rfid::CRFIDCore core{host};
        ASSERT_TRUE(core.OnInitDialog(QUILLON_TEST_BIN_DIR, 0, ""));
        core.SetEditText("3ABCDE");
        ASSERT_EQ(core.SaveROP(rop, 0), 1);
    }
    const struct {
        const char* name;
        int op;
        std::string param;
        int opResult;
        bool open;
        DWORD state;
        std::vector<std::pair<int, std::string>> returned;
    } cases[] = {
        {"Open", rfid::OP_OPEN, rop, 0, true, 0, {}},
        {"OpenAndDownload", rfid::OP_OPEN_DOWNLOAD, rop, 0, true, 1, {}},
        // A writer that refuses the download keeps the window on the opened file.
        {"OpenAndFailedDownload", rfid::OP_OPEN_DOWNLOAD, rop, 1, true, 0, {}},
        {"SelectOtherIC", rfid::OP_SELECT_IC, "QZ20M8", 0, false, 0, {{rfid::OP_SELECT_IC, "QZ20M8"}}},
        {"SelectRfidIC", rfid::OP_SELECT_IC, "QZ5H2", 0, true, 2, {}},
        {"SelectRfidICFailedDownload", rfid::OP_SELECT_IC, "QZ5H2", 1, true, 0, {}},
        {"New", rfid::OP_NEW, "", 0, true, 0, {}},
        {"MissingFile", rfid::OP_OPEN, (dir / "none.rop").string(), 0, false, 0, {{rfid::OP_NOTHING, ""}}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.body = "QZ5H1";
        host.opResult = c.opResult;
        rfid::CRFIDCore core{host};
        EXPECT_EQ(core.OnInitDialog(QUILLON_TEST_BIN_DIR, c.op, c.param), c.open) << c.name;
        EXPECT_EQ(host.state, c.state) << c.name;
        EXPECT_EQ(host.returned, c.returned) << c.name;
        // Only a file that is not there is named by the file-not-found message.
        EXPECT_EQ(host.missing.size(), std::string(c.name) == "MissingFile" ? 1u : 0u) << c.name;
    }
    // The opened file shows its IC and value.
    FakeHost host;
    rfid::CRFIDCore core{host};
    ASSERT_TRUE(core.OnInitDialog(QUILLON_TEST_BIN_DIR, rfid::OP_OPEN, rop));
    EXPECT_EQ(core.CurrentConfig()->strBodyName, "QZ5H7");
    EXPECT_EQ(core.CurrentConfig()->mOptMap.Find("ProductID")->dw64UserValue, 0x3ABCDEu);
    std::filesystem::remove_all(dir);
}

// An IC whose options are all fixed saves an empty option record; reopening it
// matches nothing and is refused.
TEST(RfidWindowStart, AllFixedICSavesAnEmptyRecord) {
    const auto path =
        std::filesystem::temp_directory_path() / ("rfid-fixed-" + std::to_string(::getpid()) + ".rop");
    RfidMap map;
    auto ic = std::make_unique<_RFID_IC_INFO>();
    ic->strBodyName = "QZ5H2";
    auto opt = std::make_unique<_RFID_OPT>();
    opt->strOptName = "CustomerID";
    opt->wSubOptNum = 12;
    ic->mOptMap.Insert(std::move(opt));
    ASSERT_EQ(rfid::SaveROP(path, "Quillon", *ic, 0), 1);
    map["QZ5H2"] = std::move(ic);
    rfid::RopContent content;
    EXPECT_EQ(rfid::ReadROP(path, map, "", content), 0);
    std::filesystem::remove(path);
}

} // namespace
