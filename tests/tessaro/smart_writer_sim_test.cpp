// Set Writer and Auto of the smart-programming controllers against the simulated
// writer: QZ20M8 opened and downloaded, the main window as the host, and what the
// writer's stores, trace and state dump show afterwards.
#include "DownloadFixture.h"
#include "smart_dialog_fakes.h"

#include "platform/profile.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/settings/SmartDialogMainHost.h"
#include "tessaro/settings/SmartDialogRules.h"
#include "tessaro/settings/SmartWriterRun.h"
#include "writer/protocol/SecurityCode.h"
#include "writer/protocol/WriterModels.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tessaro::test {
namespace {

using namespace smartdlg;

class SmartWriterSimTest : public DownloadTest {
protected:
    // QZ20M8 opened and downloaded by a caller of `caller`, the dialog open on it.
    void Prepare(DWORD caller, bool security = false) {
        sim::WriterConfig config = StandardWriter();
        config.id = {1, 2, 3, 4};
        if (security) { // the security firmware the IC asks for
            config.fw = config.fwId = 0xF501;
            config.minor = 0x13;
        }
        writer = &AddWriter(config);
        EXPECT_EQ(app().Initlize(1, ""), 1);
        info.dwCallerType = caller;
        app().m_bSecurityMode = security ? 1 : 0;
        CMainUI& ui = Window();
        Connect(ui);
        const std::string path = (platform::ProgramFolder() / "samples/QZ20M8.MTP").string();
        ASSERT_EQ(ui.OpenMainFile(path, "", 1, 0, 0), 1);
        if (!security) {
            EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
            WaitIdle();
        }
        body = info.pBody;
        core = std::make_unique<CSmartProgramming>(&info, body, SmartHostOf(ui));
        core->InitializeOperation(std::string{}, 0);
        host = std::make_unique<CSmartMainHost>(
            app(), ui,
            ViewServices{.confirmRange = [] { return true; },
                         .confirmLock =
                             [this](const std::string& text) {
                                 lockQuestions.push_back(text);
                                 return true;
                             },
                         .saveConfig = [] { return true; },
                         .dialogHandle = [&ui] { return ui.GetSafeHwnd(); }});
        rules = std::make_unique<CSmartDialogRules>(
            *core, info, *body, *host, dlg,
            DialogSetup{.kind = security ? DialogKind::Security : DialogKind::Normal});
        run = std::make_unique<CSmartWriterRun>(*rules, *core, *host, dlg);
        rules->OnInitDialog();
        m_boxes.clear();
        ClearTrace();
    }
    void TearDown() override {
        if (run)
            dlg.Serve(*run);
        run.reset();
        rules.reset();
        host.reset();
        core.reset();
        app().m_bSecurityMode = 0;
        DownloadTest::TearDown();
    }
    void Add(SmartOp op) {
        const auto ops = rules->Available();
        rules->SelectAvailable(static_cast<int>(std::find(ops.begin(), ops.end(), op) - ops.begin()));
        rules->OnBtnOpAdd();
    }
    // Program and Verify with one "N+1" entry on the program ROM.
    void ProgramWithCounter() {
        Add(SmartOp::Program);
        Add(SmartOp::SpecialData);
        _SPECIAL_DATA& sp = core->m_CurOperation.spSpecialData;
        sp.byRecHead = 0xC5;
        sp.byTypeCnt = 1;
        sp.wSPLens = 34;
        sp.spRecord[0].byRecType = 4;
        sp.spRecord[0].byDataType = 1;
        sp.spRecord[0].byOffset[0] = 0x10;
        sp.spRecord[0].byDataSize = 0x10;
        sp.spRecord[0].byCheckHighByte = 1;
    }
    std::vector<BYTE> Store(BYTE kind) {
        auto lock = binding.Lock();
        const auto& stores = writer->Stores();
        const auto it = stores.find(kind);
        return it == stores.end() ? std::vector<BYTE>{} : it->second;
    }
    static std::vector<BYTE> Bytes(const BYTE* data, DWORD length) {
        return data == nullptr ? std::vector<BYTE>{} : std::vector<BYTE>(data, data + length);
    }
    int Count(BYTE code) {
        const auto codes = CommandCodes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    sim::VirtualWriter* writer = nullptr;
    _stBODYINFO* body = nullptr;
    FakeSmartView dlg;
    std::unique_ptr<CSmartProgramming> core;
    std::unique_ptr<CSmartMainHost> host;
    std::unique_ptr<CSmartDialogRules> rules;
    std::unique_ptr<CSmartWriterRun> run;
    std::vector<std::string> lockQuestions;
};

constexpr char kCurrentSP[] = "load writer=1 kind=12 hex=02785634121000000000000000";

// The gang writer's four sockets share a preload list by fours: what is left over
// cannot be sent, and Set Writer says so before it downloads the rest.
TEST_F(SmartWriterSimTest, GangWriterTellsWhatItsBlockCannotCarry) {
    Prepare(CALLER_TYPE_COPYDATA);
    ProgramWithCounter();
    _SPECIAL_DATA& sp = core->m_CurOperation.spSpecialData;
    sp.spRecord[0].byRecType = 1; // ten preloaded two-byte values
    sp.spRecord[0].byReserved[0] = 10;
    sp.wAddr = {32, 0, 0};
    sp.wSPLens = 32 + 20 + 2;
    for (BYTE i = 0; i < 10; ++i)
        sp.pbyDataBuf[0].insert(sp.pbyDataBuf[0].end(), {i, 0x11});
    sp.wDataLens[0] = 20;
    info.dwWriterType = writer::WRITER_BROLT;
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    info.dwWriterType = writer::WRITER_KESTRANE;
    const auto warning = std::find_if(dlg.boxes.begin(), dlg.boxes.end(),
                                      [](const auto& box) { return box.caption == "Warning"; });
    ASSERT_NE(warning, dlg.boxes.end()) << ::testing::PrintToString(dlg.BoxTexts());
    EXPECT_NE(warning->text.find("2 values were dropped"), std::string::npos) << warning->text;
    EXPECT_EQ(Store(6).size(), 256u); // the four groups went to the writer all the same

    // A set the layout carries whole is sent without a word.
    dlg.boxes.clear();
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    EXPECT_TRUE(std::none_of(dlg.boxes.begin(), dlg.boxes.end(), [](const auto& box) {
        return box.caption == "Warning";
    })) << ::testing::PrintToString(dlg.BoxTexts());
}

TEST_F(SmartWriterSimTest, SetWriterStoresTheBuiltBlocksAndShowsTheNextValues) {
    Prepare(CALLER_TYPE_COPYDATA);
    ProgramWithCounter();
    Control(kCurrentSP);
    const INT showBefore = info.bIsShowMsg;
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    EXPECT_EQ(DownloadKinds(), (std::vector<int>{5, 6}));
    EXPECT_EQ(Store(5), Bytes(info.pbyAutocommand, info.dwAutocommandLen));
    EXPECT_EQ(Store(6), Bytes(info.pbySpecialData, info.dwSpecialDataLen));
    ASSERT_FALSE(Store(6).empty());
    // The blocks are the window-less builders' for the same set.
    CSmartProgramming again(&info, body, SmartHostOf(*main));
    again.m_CurOperation.Program = core->m_CurOperation.Program;
    again.m_CurOperation.Verify = core->m_CurOperation.Verify;
    again.m_CurOperation.bCheckSpecialData = 1;
    again.m_CurOperation.bCheckID = core->m_CurOperation.bCheckID;
    again.m_CurOperation.spSpecialData = core->m_CurOperation.spSpecialData;
    const std::vector<BYTE> sent5 = Store(5), sent6 = Store(6);
    ASSERT_TRUE(again.MakeAutoCommandData());
    ASSERT_TRUE(again.MakeSpecialData(1));
    EXPECT_EQ(sent5, Bytes(info.pbyAutocommand, info.dwAutocommandLen));
    EXPECT_EQ(sent6, Bytes(info.pbySpecialData, info.dwSpecialDataLen));

    EXPECT_EQ(rules->m_bHasSetWriter, 1);
    EXPECT_EQ(DWORD{info.dwWriterType}, 3u);
    EXPECT_TRUE(dlg.enabled[IDC_AUTO]);
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1], "12345678h");
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1 + 1], "00000010h");
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1 + 2], "");
    EXPECT_EQ(INT{info.bIsShowMsg}, showBefore);
    EXPECT_TRUE(dlg.boxes.empty());
}

// Without next values put there by a test, the writer answers them from the
// user-specified data it was given: a counter's next value is its start.
TEST_F(SmartWriterSimTest, SetWriterShowsTheNextValuesTheWriterDerivesFromItsUserData) {
    Prepare(CALLER_TYPE_COPYDATA);
    ProgramWithCounter();
    quillon::PutLe32(&core->m_CurOperation.spSpecialData.spRecord[0].byReserved[0], 0x00C0FFEE);
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    EXPECT_TRUE(dlg.boxes.empty()) << dlg.boxes.front().text;
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1], "00C0FFEEh");
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1 + 1], "");
}

TEST_F(SmartWriterSimTest, AutoRunsTheStoredProgrammeOnceAndCountsIt) {
    Prepare(CALLER_TYPE_COPYDATA);
    ProgramWithCounter();
    Control(kCurrentSP);
    ASSERT_EQ(run->OnBtnSetwriter(), 1);
    ClearTrace();
    const int passed = app().m_stPC.nOK;
    EXPECT_EQ(run->OnBtnAuto(), 1);
    EXPECT_EQ(Count(writer::USB_CMD_AUTO), 1);
    EXPECT_EQ(app().m_stPC.nOK, passed + 1);
    EXPECT_FALSE(main->Busy());

    ClearTrace();
    rules->OnCheckIdOrPlug(1, rules->CheckID());
    EXPECT_EQ(run->OnBtnAuto(), 0);
    EXPECT_TRUE(CommandCodes().empty());
    EXPECT_EQ(dlg.texts[IDC_STATUS], "\"Plug and Burn\" is only for off-line programming");
    EXPECT_FALSE(main->Busy());
}

// The window's Auto runs the writer's programme only while it is the set shown, user
// data included: read back before each run, whoever sent the writer another since.
TEST_F(SmartWriterSimTest, TheWindowsAutoRunsOnlyTheProgrammeItShows) {
    Prepare(CALLER_TYPE_UI);
    ProgramWithCounter();
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    dlg.Serve(*run);
    ASSERT_EQ(rules->m_bHasSetWriter, 1);
    const int passed = app().m_stPC.nOK;
    ClearTrace();
    EXPECT_EQ(run->OnBtnAuto(), 1);
    dlg.Serve(*run);
    EXPECT_EQ(Count(writer::USB_CMD_AUTO), 1);
    EXPECT_EQ(app().m_stPC.nOK, passed + 1);

    // Another seed in the writer's user data: the chip would get a serial not asked for.
    std::vector<BYTE> other = Store(6);
    ASSERT_GT(other.size(), 8u);
    other.back() ^= 0x01;
    std::string hex;
    for (BYTE b : other) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    Control("load writer=1 kind=6 hex=" + hex);
    dlg.boxes.clear();
    ClearTrace();
    EXPECT_EQ(run->OnBtnAuto(), 1);
    dlg.Serve(*run);
    EXPECT_EQ(Count(writer::USB_CMD_AUTO), 0);
    EXPECT_EQ(app().m_stPC.nOK, passed + 1);
    ASSERT_EQ(dlg.boxes.size(), 1u);
    EXPECT_NE(dlg.boxes[0].text.find("press Set Writer first"), std::string::npos);
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    EXPECT_FALSE(dlg.enabled[IDC_AUTO]);
    EXPECT_FALSE(main->Busy());
}

TEST_F(SmartWriterSimTest, NextValuesRecordWithTooManyValuesIsReported) {
    Prepare(CALLER_TYPE_COPYDATA);
    Control("load writer=1 kind=12 hex=04000000000000000000000000");
    const INT showBefore = info.bIsShowMsg;
    run->UpdateCurrentSP(true);
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes.back().text, "ERR_0032: Obtain next user specified data failed !");
    EXPECT_EQ(INT{info.bIsShowMsg}, showBefore);
    EXPECT_EQ(dlg.texts[IDC_NEXT_SP1], "");
}

TEST_F(SmartWriterSimTest, VerifyOnlyOnAnEmptyPromDownloadsWithoutQuestions) {
    Prepare(CALLER_TYPE_COPYDATA);
    std::fill_n(info.FileBuf.pBufOfCod, info.FileBuf.nSizeOfCod, BYTE{0});
    Add(SmartOp::Verify);
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    EXPECT_TRUE(dlg.boxes.empty());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(lockQuestions.empty());
    EXPECT_EQ(Store(5), Bytes(info.pbyAutocommand, info.dwAutocommandLen));
}

// User-specified data that cannot be built (a preload area shorter than its length)
// is reported and nothing goes to the writer.
TEST_F(SmartWriterSimTest, SetThatCannotBeBuiltIsNotSent) {
    Prepare(CALLER_TYPE_COPYDATA);
    ProgramWithCounter();
    _SPECIAL_DATA& sp = core->m_CurOperation.spSpecialData;
    sp.wDataLens[0] = 8;
    sp.pbyDataBuf[0].assign(4, 0x11);
    EXPECT_EQ(run->OnBtnSetwriter(), 0);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    ASSERT_FALSE(dlg.boxes.empty());
    EXPECT_EQ(dlg.boxes.back().text, "the data area of entry 1 is shorter than its length");
}

// A transfer failure inside the quick sequence, on the window's own worker: the run
// ends with the busy flag clear, the poll set again and the set as it was.
TEST_F(SmartWriterSimTest, FailedQuickSequenceLeavesEverythingAsBefore) {
    Prepare(CALLER_TYPE_UI);
    Add(SmartOp::Program);
    const auto chosen = rules->Chosen();
    Control("fault writer=1 kind=usb-fail call=any datakind=5 count=0");
    EXPECT_EQ(run->OnBtnSetwriter(), 1);
    dlg.Serve(*run);
    EXPECT_EQ(rules->m_bHasSetWriter, 0);
    EXPECT_EQ(rules->Chosen(), chosen);
    EXPECT_FALSE(main->Busy());
    EXPECT_NE(main->m_nTimer.load(), 0u);
    EXPECT_TRUE(dlg.enabled[IDC_SET_WRITER]);
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    EXPECT_EQ(dlg.offGuiCalls, 0);
}

TEST_F(SmartWriterSimTest, SecurityRunSendsTransformedCodesThenProgrammeThenReset) {
    Prepare(CALLER_TYPE_COPYDATA, true);
    const std::array<BYTE, 4> config4{1, 2, 3, 4};
    Add(SmartOp::Program);
    run->OnChangeEditPassword("123457");
    run->OnChangeEditConfirmPassword("123457");
    run->OnChangeEditFileCode("1A2B");
    run->OnChangeEditBurntimes("300");
    const std::filesystem::path folder = m_sandbox->Root() / "sn";
    std::filesystem::create_directories(folder);
    dlg.folder = folder.string();
    std::copy_n(config4.begin(), 4, main->m_byWriterID + 16); // as the poll read it
    int resetsBefore = 0;
    {
        auto lock = binding.Lock();
        resetsBefore = writer->Counters().resets;
    }
    EXPECT_EQ(run->OnBtnSetwriter(), 1) << (dlg.boxes.empty() ? "" : dlg.boxes.back().text);

    const std::vector<int> kinds = DownloadKinds();
    // The display data with the security part, the whole download (it starts with the
    // file-type record 32), then the programme's quick sequence.
    const auto lcd = std::find(kinds.begin(), kinds.end(), writer::DATA_TYPE_LCD_DATA);
    ASSERT_NE(lcd, kinds.end());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), writer::DATA_TYPE_LCD_DATA), 4);
    const auto all = std::find(lcd, kinds.end(), 32);
    ASSERT_NE(all, kinds.end());
    EXPECT_EQ(std::count(all, kinds.end(), writer::DATA_TYPE_LCD_DATA), 0);
    ASSERT_GE(kinds.end() - all, 3);
    EXPECT_EQ(std::vector<int>(kinds.end() - 2, kinds.end()), (std::vector<int>{5, 6}));
    {
        auto lock = binding.Lock();
        EXPECT_EQ(writer->Counters().resets, resetsBefore + 1); // the writer restarts last
    }

    std::vector<BYTE> part;
    {
        auto lock = binding.Lock();
        const auto& parts = writer->LcdParts();
        const auto it = parts.find(writer::kLcdSubSecurity);
        ASSERT_NE(it, parts.end());
        part = it->second;
    }
    EXPECT_EQ(quillon::Le32(&part[writer::kLcdSecurityBurnLimit]), 300u);
    EXPECT_EQ(std::vector<BYTE>(part.begin() + writer::kLcdSecurityFileCode,
                                part.begin() + writer::kLcdSecurityFileCode + 4),
              (std::vector<BYTE>{0x72, 0x84, 0x71, 0x83}));
    EXPECT_EQ(std::vector<BYTE>(part.begin() + writer::kLcdSecurityPassword,
                                part.begin() + writer::kLcdSecurityPassword + 6),
              (std::vector<BYTE>{0x72, 0x93, 0x70, 0x91, 0x6E, 0x8E}));
    EXPECT_NE(SimState().find("security limit=300 filecode=72847183 password=729370916E8E"),
              std::string::npos)
        << SimState();

    // The file was opened again: the dialog follows the IC description that replaced the old one.
    EXPECT_EQ(&rules->IC(), static_cast<const _stBODYINFO*>(info.pBody));

    std::ifstream sn(folder / "InformationForSN.dat");
    std::stringstream text;
    text << sn.rdbuf();
    EXPECT_NE(text.str().find("729370916E8E"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("123457"), std::string::npos) << text.str();
}

} // namespace
} // namespace tessaro::test
