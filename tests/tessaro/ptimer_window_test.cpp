// The P-Timer window's controller against the writer simulator: the new-file
// state, Download, Select IC and Process, Upload, the chip operations with the
// busy flag, Set Writer and Auto with the writer's check of the block, the
// enabling and the hand-backs to the main window.
#include "ptimer_fixture.h"

#include "../support/named_case.h"
#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/OpnFile.h"

#include "tests/support/named_case.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tessaro::test {
namespace {

using quillon_test::PrintTo;
using namespace ptimer;
namespace ac = writer::autocmd;
using quillon_test::kByName;

// True only when some element equals the whole text exactly; used to ask whether a message box
// with that text appeared.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// ---- the new-file state -------------------------------------------------------------------------

struct NewCase {
    const char* name;
    // When true, the chip's device information lookup is replaced by one that returns 0 before the
    // window starts.
    bool deviceInfoFails;
};

class PTimerNew : public PTimerTest, public testing::WithParamInterface<NewCase> {};

// Runs once per NewCase: the new-file state must not depend on the device lookup, but both
// download commands and the ERR_0030 box must follow it.
TEST_P(PTimerNew, NewFileStateAndItsDownloadEnabling) {
    CMainUI& ui = Ready();
    // Replaced before StartOn, because the window reads the device information while it starts.
    if (GetParam().deviceInfoFails)
        ui.m_deviceData.getDeviceInfo = [](const std::string&, ULONG, const std::string&) { return 0; };
    C38T6& w = StartOn(ui, OP_PT_NEW);
    ASSERT_TRUE(started);
    const PTimerState s = w.State();
    EXPECT_EQ(s.state, kStateNothingInWriter);
    // rfind with position 0 is a starts-with test: the title must begin with the application name
    // and " for P-Timer  -  ".
    EXPECT_EQ(s.title.rfind("Quillon for P-Timer  -  ", 0), 0u) << s.title;
    EXPECT_TRUE(s.title.ends_with("Untitle.OPN")) << s.title;
    // The view only shows what the controller holds, so both titles must be the same string.
    EXPECT_EQ(view.title, s.title);
    EXPECT_EQ(s.loadDriverFail, GetParam().deviceInfoFails);
    EXPECT_EQ(Contains(BoxTexts(), "ERR_0030: Find or Load Driver Failed !"), GetParam().deviceInfoFails);
    // Download and Open-and-Download go off together when the device lookup fails, in the
    // controller and in the view alike.
    for (const int id : {ID_PT_DOWNLOAD, ID_PT_OPENDOWNLOAD}) {
        EXPECT_EQ(w.IsEnabled(id), !GetParam().deviceInfoFails) << id;
        EXPECT_EQ(view.enabled[id], !GetParam().deviceInfoFails) << id;
    }
    // Upload does not need the device information, so it stays on in both cases.
    EXPECT_TRUE(w.IsEnabled(ID_PT_UPLOAD));
    EXPECT_FALSE(w.IsEnabled(IDC_PT_PROGRAM));
    EXPECT_FALSE(view.enabled[IDC_PT_CHK_CALIBRATION]);
    // Starting the window registers it as the application's control window.
    EXPECT_EQ(app().m_pwndControl, static_cast<CUiWindow*>(&w));
}

INSTANTIATE_TEST_SUITE_P(DeviceInfo, PTimerNew,
                         testing::Values(NewCase{"Loads", false}, NewCase{"Fails", true}), kByName);

// ---- Download and the chip operations -----------------------------------------------------------

TEST_F(PTimerTest, DownloadPutsTheTableBytesIntoTheWritersImageAndEnablesProgramming) {
    // Option row 0 at index 1 is Internal RC OSC, which puts 0x08 into byte 0 and turns the
    // calibration check box on.
    C38T6& w = Start();
    Pick(0, 1);     // OSC: Internal RC OSC, byte 0 = 0x08
    Pick(17, 0xA5); // TMR0: bytes 10 and 11
    EXPECT_TRUE(w.State().modified);
    EXPECT_TRUE(view.enabled[IDC_PT_CHK_CALIBRATION]);
    // Clears the trace so that DownloadKinds lists only what this Download sends.
    ClearTrace();
    w.OnMenuDownload();
    Settle();

    EXPECT_EQ(w.State().state, kStateOptionsInWriter);
    EXPECT_FALSE(w.State().busy);
    for (const int id : {IDC_PT_PROGRAM, IDC_PT_VERIFY, IDC_PT_SET_WRITER, IDC_PT_BLANK}) {
        EXPECT_TRUE(w.IsEnabled(id)) << id;
        EXPECT_TRUE(view.enabled[id]) << id;
    }
    EXPECT_FALSE(w.IsEnabled(IDC_PT_AUTO));
    // The simulator's state text must name the chip whose description was downloaded.
    EXPECT_NE(SimState().find("ddf ic=QZ38T6"), std::string::npos) << SimState();
    const std::vector<int> kinds = DownloadKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), DATA_TYPE_DEVICE_DESCRIPTION), kinds.end());

    // The 16 option bytes expected from the two picks; every other byte stays 0.
    std::vector<BYTE> options(16, 0);
    options[0] = 0x08, options[10] = 0x0A, options[11] = 0x05;
    EXPECT_EQ(TableBytes(), options);
    // The ROM image must hold the 16 bytes as one contiguous run, not merely the same values
    // spread apart.
    const std::vector<BYTE> image(info.pbyROMData, info.pbyROMData + info.dwROMDataLen);
    EXPECT_NE(std::search(image.begin(), image.end(), options.begin(), options.end()), image.end())
        << "the image carries the option bytes in its data area";
    // Holds the simulated bus's lock until the end of the test, while the writer's stores are
    // read.
    auto lock = binding.Lock();
    const auto& stores = bus.Writer(1)->Stores();
    // The option bytes must reach the writer in some store other than the file-information one,
    // that is, inside the image itself.
    const bool imageStored = std::any_of(stores.begin(), stores.end(), [&](const auto& kv) {
        return std::search(kv.second.begin(), kv.second.end(), options.begin(), options.end()) !=
                   kv.second.end() &&
               kv.first != DATA_TYPE_FILE_INFORMATION;
    });
    EXPECT_TRUE(imageStored);
    // The simulator lists any protocol rule the traffic broke; a correct Download breaks none.
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(PTimerTest, ProgramPressedTwiceWritesOnceAndCountsOnce) {
    C38T6& w = Downloaded();
    const int before = app().m_stPC.nTotal;
    // The first press sets busy at once, before the write has finished, so the second press finds
    // the window busy and is ignored.
    w.OnBtnProgram();
    EXPECT_TRUE(w.State().busy);
    w.OnBtnProgram(); // while the first runs: nothing
    Settle();
    // Either write command counts, so exactly one write overall proves the second press sent
    // nothing.
    EXPECT_EQ(CountCommand(writer::USB_CMD_WRITE_ALL) + CountCommand(writer::USB_CMD_WRITE), 1);
    EXPECT_EQ(app().m_stPC.nTotal, before + 1);
    EXPECT_EQ(app().m_stPC.nOK, 1);
    // The Total field shows the raised counter as text, e.g. before=4 gives "5".
    EXPECT_EQ(view.texts[IDC_PT_TOTAL], std::to_string(before + 1));
    EXPECT_FALSE(w.State().busy);
    // After the write ends, the option table and Program are usable again.
    EXPECT_TRUE(view.tableEnabled);
    EXPECT_TRUE(view.enabled[IDC_PT_PROGRAM]);
}

// ---- Select IC and Process ----------------------------------------------------------------------

TEST_F(PTimerTest, SelectIcAndProcessOfTheTimerLeavesOnlyBlankLockAndRead) {
    C38T6& w = Start();
    // Changing option row 1 marks the file as modified, so Select IC first asks whether to save
    // it.
    Pick(1, 1);
    view.answers = {IDNO}; // the changed option is not saved
    // The chip the IC chooser returns, the same one the window already serves.
    view.selectIc = "QZ38T6";
    ClearTrace();
    w.OnFileIcSelect();
    Settle();
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(w.State().state, kStateIcInWriter);
    // The display data first, then the chip's description and image.
    const std::vector<int> kinds = DownloadKinds();
    // Searches backwards for the last LCD-data download; display.base() points just past it, so
    // `after` holds only what followed the display data.
    const auto display = std::find(kinds.rbegin(), kinds.rend(), DATA_TYPE_LCD_DATA);
    ASSERT_NE(display, kinds.rend()) << testing::PrintToString(kinds);
    const std::vector<int> after(display.base(), kinds.end());
    EXPECT_NE(std::find(after.begin(), after.end(), DATA_TYPE_DEVICE_DESCRIPTION), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), DATA_TYPE_FILE), after.end());
    EXPECT_NE(SimState().find("ddf ic=QZ38T6"), std::string::npos) << SimState();
    // A selection resets all 16 option bytes to 0.
    EXPECT_EQ(TableBytes(), std::vector<BYTE>(16, 0)) << "the table was reset";
    // With only the chip in the writer and no options yet, only Blank, Lock and Read are usable.
    const std::map<int, bool> expected{
        {IDC_PT_BLANK, true},   {IDC_PT_LOCK, true},        {IDC_PT_READ, true}, {IDC_PT_PROGRAM, false},
        {IDC_PT_VERIFY, false}, {IDC_PT_SET_WRITER, false}, {IDC_PT_AUTO, false}};
    for (const auto& [id, on] : expected)
        EXPECT_EQ(view.enabled[id], on) << id;
    // The selection's file by its full path in the temporary folder, never a bare
    // name that Save would write in whatever folder the program runs in.
    const std::filesystem::path kept = std::filesystem::path(std::getenv("HOME")) / "tmp" / "QZ38T6.OPN";
    EXPECT_EQ(app().m_strFileName, kept.string());
    EXPECT_TRUE(view.title.ends_with("  -  " + kept.string())) << view.title;
}

struct SelectCase {
    const char* name;
    const char* ic;
    bool busy;
    int result;
    bool ended;
    const char* box; // "" for none
};

class PTimerSelect : public PTimerTest, public testing::WithParamInterface<SelectCase> {};

TEST_P(PTimerSelect, OtherUnknownAndBusySelections) {
    const SelectCase& c = GetParam();
    C38T6& w = Start();
    m_boxes.clear();
    ClearTrace();
    // A held program-command token makes the main window count as busy. It is released right after
    // the call so that Settle and later steps are not blocked.
    if (c.busy)
        main->m_bProgCmdToken.store(1);
    // Another chip and the busy case both return 1, while an unknown chip returns 0; only the
    // first ends the window.
    EXPECT_EQ(w.DownloadSelectICData(c.ic), c.result);
    main->m_bProgCmdToken.store(0);
    Settle();
    EXPECT_EQ(w.State().ended, c.ended);
    EXPECT_EQ(view.endDialog, c.ended);
    // On a hand-back, the main window is told to select the named chip itself.
    if (c.ended) {
        EXPECT_EQ(main->m_nMultiUIOp, OP_PT_SELECT_IC);
        EXPECT_EQ(main->m_strMultiUIParam, c.ic);
    }
    EXPECT_EQ(Contains(BoxTexts(), c.box), *c.box != '\0') << testing::PrintToString(BoxTexts());
    // No case downloads anything: the window either hands the selection back, refuses it, or does
    // nothing while busy.
    EXPECT_TRUE(DownloadKinds().empty()) << "no writer traffic";
}

INSTANTIATE_TEST_SUITE_P(Cases, PTimerSelect,
                         testing::Values(SelectCase{"AnotherIc", "QZ20M8", false, 1, true, ""},
                                         SelectCase{"UnknownIc", "QZ99ZZ", false, 0, false,
                                                    "ERR_0028: The specfied IC is invalid !"},
                                         SelectCase{"WhileBusy", "QZ38T6", true, 1, false, ""}),
                         kByName);

// ---- Upload -------------------------------------------------------------------------------------

// The standard writer reads the package area back on an upload; the gang writer
// (type 4) keeps none.
class PTimerUploadOn : public PTimerTest, public testing::WithParamInterface<WORD> {};

TEST_P(PTimerUploadOn, UploadOfTheTimerShowsItsOptions) {
    sim::WriterConfig writer = StandardWriter();
    // Only the writer's product id differs between the two runs; each must still bring the options
    // back on Upload.
    writer.pid = GetParam();
    C38T6& w = StartOn(Ready(writer), OP_PT_NEW);
    Pick(4, 17); // PCR1M: TMR0_OV/2^17
    Pick(11, 2); // L1MOD: 3 Combo
    const std::vector<BYTE> options = TableBytes();
    // Wrapped so that a failed assertion inside the helper stops this test too.
    ASSERT_NO_FATAL_FAILURE(DownloadThenNewFile(w));

    // The question whether to save the upload is answered No.
    m_nextAnswer = IDNO; // the uploaded data is not saved as a file
    w.OnMenuUpload();
    Settle();
    EXPECT_EQ(w.State().state, kStateOptionsInWriter);
    EXPECT_FALSE(w.State().ended);
    EXPECT_EQ(TableBytes(), options);
    // Upload must show the window at least once.
    EXPECT_GT(view.shown, 0);
    EXPECT_FALSE(w.State().busy);
}
INSTANTIATE_TEST_SUITE_P(Writers, PTimerUploadOn, testing::Values(WORD{0x8009}, WORD{0x8023}));

// Yes to saving the upload: the save chooser for option files, and the name typed
// there without an extension saved as the chip's option file, holding what the
// writer kept (the table was cleared by a new file before the upload).
TEST_F(PTimerTest, UploadSavedAsTheChipsOptionFile) {
    C38T6& w = Start();
    Pick(0, 1); // OSC: Internal RC OSC
    const std::vector<BYTE> options = TableBytes();
    ASSERT_NO_FATAL_FAILURE(DownloadThenNewFile(w));

    const std::filesystem::path typed = m_sandbox->Root() / "timer";
    std::vector<SaveFileRequest> asked;
    const auto previous = SetSaveFileDialogHandler([&](const SaveFileRequest& r) {
        asked.push_back(r);
        return std::optional<std::string>(typed.string());
    });
    m_nextAnswer = IDYES;
    w.OnMenuUpload();
    Settle();
    SetSaveFileDialogHandler(previous);
    ASSERT_EQ(asked.size(), 1u) << "Yes offered no save chooser";
    EXPECT_EQ(asked[0].filter, kOpnFilter);
    const std::string saved = typed.string() + ".OPN";
    // Reads the saved file back as kOptionDataLen option bytes; its status must be Ok for the
    // content check to mean anything.
    const OpnContents file = ReadOpnFile(saved, kOptionDataLen, {});
    ASSERT_EQ(file.status, OpnStatus::Ok) << saved;
    EXPECT_EQ(file.options, options);
    EXPECT_EQ(TableBytes(), options);
    EXPECT_EQ(app().m_strFileName, saved);
    EXPECT_TRUE(view.title.ends_with("  -  " + saved)) << view.title;
    // The message line must name the full saved path.
    EXPECT_NE(MessageLine().find(saved), std::string::npos) << MessageLine();
}

TEST_F(PTimerTest, UploadOfAnotherIcHandsBackToTheMainWindow) {
    CMainUI& ui = Ready();
    // Allows the data the selection downloads to be uploaded back.
    ui.m_byLockUpload = 0; // what the selection downloads may be uploaded
    // Downloads another chip through the main window first, so the upload finds a chip this window
    // does not serve.
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    C38T6& w = StartOn(ui, OP_PT_NEW);
    m_nextAnswer = IDNO;
    w.OnMenuUpload();
    Settle();
    // The window ends and asks the main window to run the upload, with an empty parameter.
    EXPECT_TRUE(w.State().ended);
    EXPECT_EQ(ui.m_nMultiUIOp, OP_PT_UPLOAD);
    EXPECT_EQ(ui.m_strMultiUIParam, "");
}

struct UploadedCase {
    const char* name;
    std::size_t length;
    DWORD state;
};

class PTimerUploaded : public PTimerTest, public testing::WithParamInterface<UploadedCase> {};

// The main window hands over an upload of the timer: fewer than 16 data bytes
// are no option data, and the window shows a new file instead.
TEST_P(PTimerUploaded, HandedOverUploadNeedsSixteenBytes) {
    CMainUI& ui = Ready();
    std::vector<BYTE> data(GetParam().length, 0);
    // Byte 0 is set only when the buffer has one; the None case has no byte to write.
    if (!data.empty())
        data[0] = 0x08;
    ui.m_oMemBuffer.m_pMemData = data;
    ui.m_oMemBuffer.m_nLenData = static_cast<DWORD>(data.size());
    // The views are refreshed after the buffer is replaced, so the window reads the new length.
    ui.RefreshFileBufViews();
    C38T6& w = StartOn(ui, OP_PT_UPLOAD);
    EXPECT_TRUE(started);
    EXPECT_EQ(w.State().state, GetParam().state);
    // Only a full 16-byte hand-over fills the table: 16 gives 0x08 in byte 0, while 15 or 0 leave
    // a cleared table and an untitled file.
    EXPECT_EQ(TableBytes()[0], GetParam().state == kStateOptionsInWriter ? 0x08 : 0x00);
    EXPECT_EQ(w.State().title.ends_with("Untitle.OPN"), GetParam().state == kStateNothingInWriter);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PTimerUploaded,
                         testing::Values(UploadedCase{"Sixteen", 16, kStateOptionsInWriter},
                                         UploadedCase{"Fifteen", 15, kStateNothingInWriter},
                                         UploadedCase{"None", 0, kStateNothingInWriter}),
                         kByName);

// ---- Set Writer and Auto ------------------------------------------------------------------------

struct SetWriterCase {
    const char* name;
    std::vector<int> checks;
    std::size_t length;
    BYTE operation;
    BYTE config;
};

class PTimerSetWriter : public PTimerTest, public testing::WithParamInterface<SetWriterCase> {};

TEST_P(PTimerSetWriter, BlockAsTheWriterTakesIt) {
    const SetWriterCase& c = GetParam();
    C38T6& w = Downloaded();
    // The check boxes are set in the view before Set Writer reads them.
    for (const int id : c.checks)
        view.checks[id] = true;
    w.OnBtnSetWriter();
    Settle();

    const std::vector<BYTE> block = AutoBlock();
    ASSERT_EQ(block.size(), c.length);
    // The block's little-endian length field must equal its real size: 98 without a data-area
    // record, 109 with one.
    EXPECT_EQ(std::size_t{quillon::Le16(&block[ac::kLength])}, c.length);
    // By the cases, Lock alone gives 0x20 and Program with Verify 0x0C. Program with Calibration
    // gives 0x04 and raises the config byte from 0x10 to 0x14.
    EXPECT_EQ(int{block[ac::kOperation]}, int{c.operation});
    EXPECT_EQ(int{block[ac::kConfig]}, int{c.config});
    const _stBODYINFO& chip = *info.pBody;
    // The address must be below 32 and the mask non-zero, so that the lock-map entry checked below
    // exists and differs from 0.
    ASSERT_LT(chip.nLockDatAddr, 32u);
    ASSERT_NE(chip.nLockDatMask, 0u);
    const bool lock = (c.operation & writer::AUTO_OP_LOCK) != 0;
    // Lock-map entries are two bytes apart; the chip's entry holds the mask's low byte when Lock
    // is checked, and 0 otherwise.
    EXPECT_EQ(DWORD{block[ac::kLockMap + 2 * chip.nLockDatAddr]}, lock ? (chip.nLockDatMask & 0xFF) : 0u);
    // A block longer than the minimum carries one data-area record that starts at the header's
    // end; the lock-only block carries none, and these fields stay 0.
    const bool segment = c.length > ac::kMinSize;
    EXPECT_EQ(std::size_t{quillon::Le16(&block[ac::kProgramRomAddr])}, segment ? ac::kHeaderSize : 0u);
    EXPECT_EQ(int{block[ac::kProgramAddrCount]}, segment ? 1 : 0);
    EXPECT_EQ(int{block[ac::kProgramDataType]}, segment ? int{writer::AUTO_AREA_DATA} : 0);
    // The sum covers every byte before it, the data area's record included.
    const std::span<const BYTE> body(block.data(), block.size() - 2);
    EXPECT_EQ(WORD{quillon::Le16(&block[block.size() - 2])}, writer::AutoCommandChecksum(body));

    EXPECT_TRUE(w.State().hasSetWriter);
    EXPECT_TRUE(w.IsEnabled(IDC_PT_AUTO));
    EXPECT_FALSE(w.State().busy);
    // Named lockBus because `lock` is already the bool above; it guards reading the writer's
    // stores.
    auto lockBus = binding.Lock();
    // The writer must store the auto-command block byte for byte as the window built it.
    EXPECT_EQ(bus.Writer(1)->Stores().at(DATA_TYPE_AUTO_COMMAND), block);
    EXPECT_TRUE(bus.Violations().empty()) << testing::PrintToString(bus.Violations());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, PTimerSetWriter,
    testing::Values(
        SetWriterCase{"OnlyLock", {IDC_PT_CHK_LOCK}, 98, 0x20, 0x10},
        SetWriterCase{"ProgramAndVerify", {IDC_PT_CHK_PROGRAM, IDC_PT_CHK_VERIFY}, 109, 0x0C, 0x10},
        SetWriterCase{
            "CalibrationWithProgram", {IDC_PT_CHK_PROGRAM, IDC_PT_CHK_CALIBRATION}, 109, 0x04, 0x14},
        SetWriterCase{"Everything",
                      {IDC_PT_CHK_BLANK, IDC_PT_CHK_PROGRAM, IDC_PT_CHK_VERIFY, IDC_PT_CHK_LOCK},
                      109,
                      0x2E,
                      0x10}),
    kByName);

struct RefusedCase {
    const char* name;
    std::vector<int> checks;
    int lockAddr;     // -1: the chip's own
    bool recordFails; // the converter makes no record
    const char* line; // the message line, "" for none
    const char* box;  // a message box, "" for none
};

class PTimerSetWriterRefused : public PTimerTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(PTimerSetWriterRefused, NothingDownloadedAndTheFlagClear) {
    const RefusedCase& c = GetParam();
    C38T6& w = Downloaded();
    for (const int id : c.checks)
        view.checks[id] = true;
    // Address 40 lies outside the range below 32 that BlockAsTheWriterTakesIt requires of the
    // chip's own lock address.
    if (c.lockAddr >= 0)
        info.pBody->nLockDatAddr = static_cast<DWORD>(c.lockAddr);
    // The unary + turns the capture-less lambda into a plain function pointer, which
    // reinterpret_cast can then store. The replacement returns 0, so no data record is made.
    if (c.recordFails)
        main->MakeROMRangedFormat =
            reinterpret_cast<CMainUI::GenericFn>(+[](BYTE, int, BYTE*, WORD) -> ULONG { return 0; });
    // The old message text is removed, so the line compared below is only what this refused Set
    // Writer wrote.
    view.texts.erase(IDC_PT_MESSAGE);
    w.OnBtnSetWriter();
    Settle();
    EXPECT_FALSE(w.State().busy);
    EXPECT_FALSE(w.State().hasSetWriter);
    // A refusal sends nothing to the writer and leaves Auto unavailable.
    EXPECT_TRUE(DownloadKinds().empty()) << "nothing sent";
    EXPECT_EQ(MessageLine(), c.line);
    EXPECT_EQ(Contains(BoxTexts(), c.box), *c.box != '\0') << testing::PrintToString(BoxTexts());
}

// Checkbox mistakes are reported on the message line with no box; a bad lock address or a missing
// data record gives the ERR_0026 box and no line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PTimerSetWriterRefused,
    testing::Values(
        RefusedCase{"CalibrationOnly",
                    {IDC_PT_CHK_CALIBRATION},
                    -1,
                    false,
                    "Please select a programming command",
                    ""},
        RefusedCase{"NothingChecked", {}, -1, false, "No operation is set", ""},
        RefusedCase{
            "LockWordOutsideTheMap", {IDC_PT_CHK_LOCK}, 40, false, "", "ERR_0026: Download driver failed !"},
        RefusedCase{
            "NoDataRecord", {IDC_PT_CHK_PROGRAM}, -1, true, "", "ERR_0026: Download driver failed !"}),
    kByName);

TEST_F(PTimerTest, AutoNeedsAFreshSetWriterAndCountsProgramming) {
    C38T6& w = Downloaded();
    view.checks[IDC_PT_CHK_PROGRAM] = true;
    w.OnBtnSetWriter();
    Settle();
    ASSERT_TRUE(w.IsEnabled(IDC_PT_AUTO));

    // Any Auto check box, then any option, takes Auto away again.
    w.OnAutoSettingModify();
    EXPECT_FALSE(w.IsEnabled(IDC_PT_AUTO));
    w.OnBtnSetWriter();
    Settle();
    ASSERT_TRUE(w.IsEnabled(IDC_PT_AUTO));
    ClearTrace();
    const int before = app().m_stPC.nTotal;
    w.OnBtnAuto();
    Settle();
    EXPECT_EQ(CountCommand(writer::USB_CMD_AUTO), 1);
    // Auto counts as one programming, exactly like Program.
    EXPECT_EQ(app().m_stPC.nTotal, before + 1);
    EXPECT_FALSE(w.State().busy);

    // Changing an option also drops the downloaded state to nothing-in-writer, and with it Auto.
    Pick(2, 1);
    EXPECT_FALSE(w.IsEnabled(IDC_PT_AUTO));
    EXPECT_EQ(w.State().state, kStateNothingInWriter);
}

// The writer checks the sum over every byte before it: a block summed over its
// first 96 bytes only is listed once its data-area record follows.
struct SumCase {
    const char* name;
    std::size_t summed; // bytes the sum covers; 0: all before it
    bool violation;
};

class PTimerWriterSum : public PTimerTest, public testing::WithParamInterface<SumCase> {};

TEST_P(PTimerWriterSum, WriterListsABlockWhoseSumDoesNotHold) {
    C38T6& w = Downloaded();
    view.checks[IDC_PT_CHK_PROGRAM] = true;
    w.OnBtnSetWriter();
    Settle();
    std::vector<BYTE> block = AutoBlock();
    ASSERT_EQ(block.size(), 109u);
    // 0 means the true sum over all 107 bytes before it; 96 sums only the header, leaving the
    // data-area record out.
    const std::size_t summed = GetParam().summed != 0 ? GetParam().summed : block.size() - 2;
    // Rewrites only the trailing sum, so the rest of the block stays as Set Writer built it.
    quillon::PutLe16(&block[block.size() - 2], writer::AutoCommandChecksum({block.data(), summed}));
    // The altered block replaces the auto command in the chip data before the quick sequence is
    // downloaded.
    smart::ReplaceAutoCommand(info, block);
    // The download itself returns 0 in both cases; the writer's objection shows only in the
    // violation list.
    ASSERT_EQ(main->FunOperate(FUN_DOWNLOAD, DATA_TYPE_QUICK_SEQUENCE, 0, 0, 0, 0), 0);
    const std::vector<std::string> listed = Violations();
    EXPECT_EQ(std::any_of(listed.begin(), listed.end(),
                          [](const std::string& v) { return v.find("auto-command") != std::string::npos; }),
              GetParam().violation)
        << testing::PrintToString(listed);
}

INSTANTIATE_TEST_SUITE_P(Sums, PTimerWriterSum,
                         testing::Values(SumCase{"WholeBlock", 0, false}, SumCase{"HeaderOnly", 96, true}),
                         kByName);

// ---- enabling and hand-backs ----------------------------------------------------------------------

struct EnableCase {
    const char* name;
    DWORD state;
    int connected;
    bool loadFail;
    bool program, blank, download, upload;
};

class PTimerEnable : public PTimerTest, public testing::WithParamInterface<EnableCase> {};

TEST_P(PTimerEnable, ControlsFollowStateConnectionAndDriver) {
    const EnableCase& c = GetParam();
    CMainUI& ui = Ready();
    if (c.loadFail)
        ui.m_deviceData.getDeviceInfo = [](const std::string&, ULONG, const std::string&) { return 0; };
    C38T6& w = StartOn(ui, OP_PT_NEW);
    // Set after StartOn, so that the start's own enabling does not overwrite them; the state
    // numbers 0, 1 and 2 follow the case names New, Downloaded and IcOnly.
    app().m_bIsConnect = c.connected;
    app().m_dwSWState = c.state;
    // Used here only because it recomputes every control's enabling.
    w.OnAutoSettingModify(); // refreshes the enabling
    // Program, Verify and Set Writer move together, as do Blank, Lock and Read. Open and Save are
    // always on, and Auto stays off because no Set Writer has run.
    const std::map<int, bool> expected{{IDC_PT_PROGRAM, c.program},
                                       {IDC_PT_VERIFY, c.program},
                                       {IDC_PT_SET_WRITER, c.program},
                                       {IDC_PT_BLANK, c.blank},
                                       {IDC_PT_LOCK, c.blank},
                                       {IDC_PT_READ, c.blank},
                                       {ID_PT_DOWNLOAD, c.download},
                                       {ID_PT_OPENDOWNLOAD, c.download},
                                       {ID_PT_UPLOAD, c.upload},
                                       {ID_PT_FILE_IC_SELECT, c.upload},
                                       {ID_PT_FILE_OPEN, true},
                                       {ID_PT_FILE_SAVE, true},
                                       {IDC_PT_AUTO, false}};
    for (const auto& [id, on] : expected) {
        EXPECT_EQ(w.IsEnabled(id), on) << id;
        EXPECT_EQ(view.enabled[id], on) << id;
    }
}

// Disconnected keeps the chip buttons but loses Download and Upload; a driver failure loses only
// the downloads.
INSTANTIATE_TEST_SUITE_P(
    States, PTimerEnable,
    testing::Values(EnableCase{"NewConnected", 0, 1, false, false, false, true, true},
                    EnableCase{"DownloadedConnected", 1, 1, false, true, true, true, true},
                    EnableCase{"IcOnlyConnected", 2, 1, false, false, true, true, true},
                    EnableCase{"DownloadedDisconnected", 1, 0, false, true, true, false, false},
                    EnableCase{"DriverFailed", 0, 1, true, false, false, false, true}),
    kByName);

struct HandBackCase {
    const char* name;
    const char* file; // the open dialog's answer; "" for New RFID
    int op;
};

// Exit while the writer is in use is refused with the main window's warning, and
// the window stays; afterwards it ends the program.
TEST_F(PTimerTest, ExitWhileTheWriterRunsKeepsTheWindow) {
    C38T6& w = Start();
    m_boxes.clear();
    // While the writer counts as running, Exit shows a warning and leaves the window in place.
    app().m_bCanCloseProgram.store(0);
    w.OnFileExit();
    EXPECT_FALSE(w.State().ended);
    EXPECT_FALSE(view.endDialog);
    EXPECT_TRUE(Contains(BoxTexts(), "Cannot exit program when the writer is running !"))
        << testing::PrintToString(BoxTexts());
    app().m_bCanCloseProgram.store(1);
    w.OnFileExit();
    EXPECT_TRUE(w.State().ended);
    EXPECT_TRUE(view.endDialog);
}

class PTimerHandBack : public PTimerTest, public testing::WithParamInterface<HandBackCase> {};

TEST_P(PTimerHandBack, OtherFilesAndWindowsEndTheWindow) {
    const HandBackCase& c = GetParam();
    C38T6& w = Start();
    std::string path;
    // A non-empty file name goes through File > Open; otherwise New RFID is used, and path stays
    // empty.
    if (*c.file != '\0') {
        // The file is written in the sandbox so that the open dialog can return a real path.
        path = m_sandbox->Write(c.file, "data").string();
        OpenDialogAnswers(path);
        w.OnFileOpen();
    } else {
        w.OnFileNewRfid();
    }
    EXPECT_TRUE(w.State().ended);
    EXPECT_TRUE(view.endDialog);
    EXPECT_EQ(main->m_nMultiUIOp, c.op);
    // The main window receives the opened path, or an empty parameter for New RFID.
    EXPECT_EQ(main->m_strMultiUIParam, path);
}

INSTANTIATE_TEST_SUITE_P(Cases, PTimerHandBack,
                         testing::Values(HandBackCase{"ProgrammingFile", "chip.OTP", OP_PT_OPEN},
                                         HandBackCase{"NewRfid", "", OP_PT_NEW_RFID}),
                         kByName);

} // namespace
} // namespace tessaro::test
