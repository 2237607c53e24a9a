// Smart programming for an outside host: the instance made for an IC of the shipped
// driver with the real converter, its blocks, its operation file, its dialog seam,
// the language it selects, and every call made without an instance.
#include "mainwin_fixture.h"

#include "tessaro/mainwindow/Install.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/settings/SmartBurn.h"
#include "tessaro/settings/SmartProgramming.h"
#include "writer/protocol/AutoCommand.h"

#include <fstream>
#include <iterator>

namespace tessaro::test {
namespace {

using Bytes = std::vector<BYTE>;

class SmartBurnHost : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        MainObjectFactories factories;
        factories.createWindowless = &MakeWindowlessMain;
        m_previousFactories = SetMainObjectFactories(std::move(factories));
    }
    void TearDown() override {
        smartburn::DestroySmartBurn();
        smartburn::SetDialogRunner({});
        MainWindowTest::TearDown();
        SetMainObjectFactories(std::move(m_previousFactories));
    }
    // The block of the flags, copied out of the instance.
    Bytes Output(int flags) {
        BYTE* block = nullptr;
        int length = -1;
        EXPECT_EQ(smartburn::OutputSmartBurnData(flags, &block, &length), 1) << flags;
        if (block == nullptr || length <= 0)
            return {};
        return Bytes(block, block + length);
    }
    static Bytes ReadAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    MainObjectFactories m_previousFactories;
};

TEST_F(SmartBurnHost, CodePageChoosesTheLanguageFileFoundWithoutCase) {
    const struct {
        int codePage;
        const char* file;
    } cases[] = {{936, "Simplified Chinese.lang"},
                 {950, "Traditional Chinese.lang"},
                 {0, "english.lang"},
                 {-1, "english.lang"},
                 {1252, "english.lang"}};
    for (const auto& c : cases) {
        smartburn::SelectLang(app(), c.codePage);
        EXPECT_EQ(app().m_sCurLang, c.file) << c.codePage;
    }
    // The shipped file is English.lang: its texts are found all the same.
    EXPECT_EQ(app().LoadLocalString("S_YES"), "&Yes");
    EXPECT_EQ(app().LoadLocalString("S_CANCEL"), "Cancel");
    // Reading the stored settings while the IC list is built keeps the host's choice.
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    EXPECT_EQ(app().m_sCurLang, "english.lang");
    EXPECT_EQ(app().LoadLocalString("S_NO"), "&No");
}

TEST_F(SmartBurnHost, CreatingShowsNoMessageEvenWithoutLanguageFiles) {
    app().m_strLangPath = (m_sandbox->Root() / "no-languages").string();
    EXPECT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    EXPECT_EQ(smartburn::CreateSmartBurn(app(), "NOSUCHIC"), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SmartBurnHost, FlagsBecomeTheBlockAndReadBack) {
    const struct {
        const char* ic;
        int flags;
        BYTE operation; // byOperation of the block
        BYTE config;    // the check-ID bit of byConfig
    } cases[] = {
        {"QZ20M8", 0x0C, 0x0C, 0}, {"QZ20M8", 0x04, 0x0C, 0}, // Program brings Verify
        {"QZ20M8", 0x08, 0x08, 0}, {"QZ20M8", 0x03, 0x03, 0}, {"QZ20M8", 0x0F, 0x0F, 0},
        {"QZ20M8", 0x00, 0x00, 0}, {"QZ12S5", 0x03, 0x02, 1}, // no Erase for an OTP IC, which checks its ID
        {"QZ24E2", 0x02, 0x00, 0},                            // no Blank Check for a memory IC
        {"QZ24E2", 0x05, 0x0D, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ic) + " flags " + std::to_string(c.flags));
        ASSERT_EQ(smartburn::CreateSmartBurn(app(), c.ic), 1);
        const Bytes block = Output(c.flags);
        ASSERT_GE(block.size(), writer::autocmd::kMinSize);
        EXPECT_EQ(block[writer::autocmd::kOperation], c.operation);
        EXPECT_EQ(block[writer::autocmd::kConfig] & writer::AUTO_CFG_CHECK_ID, c.config);
        BYTE flags = 0xFF;
        EXPECT_EQ(smartburn::ParseSmartBurnData(&flags, block.data()), 1);
        EXPECT_EQ(flags, c.operation);
    }
}

TEST_F(SmartBurnHost, BlocksThatAreNotValidAreRefused) {
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    const Bytes good = Output(0x04);
    // The program segment starts with the code record: the whole 0x2000 bytes.
    ASSERT_GT(good.size(), writer::autocmd::kMinSize + writer::autocmd::kRecordSize);
    ASSERT_EQ(quillon::Le24(&good[writer::autocmd::kHeaderSize + writer::autocmd::kRecSize]), 0x2000u);
    // The code record's size raised by two bytes: its range ends one word past the program ROM.
    Bytes pastEnd = good;
    pastEnd[writer::autocmd::kHeaderSize + writer::autocmd::kRecSize] += 2;
    writer::SealAutoCommand(pastEnd);
    Bytes badSum = good;
    badSum.back() ^= 1;
    Bytes shortLength = good;
    quillon::PutLe16(shortLength.data(), 4);
    const struct {
        const char* what;
        const Bytes& block;
        BYTE flags; // what was read before the parse ended
    } cases[] = {{"range past the program ROM", pastEnd, 0x0C},
                 {"wrong sum", badSum, 0},
                 {"length shorter than a block", shortLength, 0}};
    for (const auto& c : cases) {
        BYTE flags = 0xFF;
        EXPECT_EQ(smartburn::ParseSmartBurnData(&flags, c.block.data()), 0) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
    EXPECT_EQ(smartburn::ParseSmartBurnData(nullptr, good.data()), 0);
    EXPECT_EQ(smartburn::ParseSmartBurnData(nullptr, nullptr), 0);
}

TEST_F(SmartBurnHost, WithoutAnInstanceNothingRunsAndNothingBreaks) {
    const auto probe = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(smartburn::HasInstance());
        BYTE* block = reinterpret_cast<BYTE*>(this);
        int length = 7;
        EXPECT_EQ(smartburn::OutputSmartBurnData(0x0C, &block, &length), 0);
        const Bytes some(200, 0);
        BYTE flags = 0;
        EXPECT_EQ(smartburn::ParseSmartBurnData(&flags, some.data()), 0);
        EXPECT_EQ(smartburn::SaveConfig((m_sandbox->Root() / "x.spc").c_str()), 0);
        EXPECT_EQ(smartburn::ShowSmartBurn("x.spc"), 0);
        const _stPARTIALLOCKFUN partial{1, 0, 0xFF};
        smartburn::InitalizeData(&partial);
        smartburn::DestroySmartBurn();
        EXPECT_EQ(app().m_pInfo, &info);
        EXPECT_FALSE(std::filesystem::exists(m_sandbox->Root() / "x.spc"));
    };
    probe("before any instance");
    for (const char* ic : {"", "NOSUCHIC"}) {
        EXPECT_EQ(smartburn::CreateSmartBurn(app(), ic), 0) << ic;
        probe(ic);
    }
    EXPECT_EQ(smartburn::CreateSmartBurn(app(), nullptr), 0);
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    smartburn::DestroySmartBurn();
    probe("after DestroySmartBurn");
}

TEST_F(SmartBurnHost, AnInstanceHasItsOwnRecordAndAnotherReplacesIt) {
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    _GLOBAL_INFO* first = app().m_pInfo;
    EXPECT_NE(first, &info);
    Output(0x0C);
    // The record is packed: its fields are read by value.
    const BYTE* const firstBlock = first->pbyAutocommand;
    const BYTE* const frontEndBlock = info.pbyAutocommand;
    EXPECT_NE(firstBlock, nullptr);
    EXPECT_EQ(frontEndBlock, nullptr); // the front end's record is left alone
    // The second instance takes the first one's place (the sanitizer build sees no leak).
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ12S5"), 1);
    EXPECT_NE(app().m_pInfo, &info);
    Output(0x02);
    // A failed replacement leaves no instance and gives the record back.
    EXPECT_EQ(smartburn::CreateSmartBurn(app(), "NOSUCHIC"), 0);
    EXPECT_EQ(app().m_pInfo, &info);
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    smartburn::DestroySmartBurn();
    EXPECT_EQ(app().m_pInfo, &info);
    auto* main = dynamic_cast<CMainUI*>(app().m_pMainObject);
    ASSERT_NE(main, nullptr); // the window-less main object stays
    EXPECT_EQ(main->m_pInfo, &info);
}

TEST_F(SmartBurnHost, PartialRangeKeepsTheOptionOutOfErase) {
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    EXPECT_NE(Output(0x01)[writer::autocmd::kEraseDataType] & writer::AUTO_AREA_OPTION, 0);
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    smartburn::InitalizeData(&partial);
    EXPECT_EQ(Output(0x01)[writer::autocmd::kEraseDataType] & writer::AUTO_AREA_OPTION, 0);
}

TEST_F(SmartBurnHost, SaveConfigWritesTheOperationFileAtomically) {
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    const Bytes block = Output(0x0C);
    const auto path = m_sandbox->Root() / "job.spc";
    ASSERT_EQ(smartburn::SaveConfig(path.c_str()), 1);
    const Bytes file = ReadAll(path);
    ASSERT_EQ(file.size(), 21 + block.size() + 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "V1.02");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[5])), "QZ20M8");
    EXPECT_EQ(Bytes(file.begin() + 21, file.end() - 2), block);
    // Into a folder that does not exist: a failure, nothing written.
    EXPECT_EQ(smartburn::SaveConfig((m_sandbox->Root() / "none" / "job.spc").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_sandbox->Root() / "none"));
    // Without a path: the main object's spc.tmp in the private temporary folder.
    ASSERT_EQ(smartburn::SaveConfig(nullptr), 1);
    auto* main = dynamic_cast<CMainUI*>(app().m_pMainObject);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_strSPCFilePath, (platform::TempFolder() / "spc.tmp").string());
    EXPECT_EQ(ReadAll(main->m_strSPCFilePath).size(), file.size());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SmartBurnHost, ShowSmartBurnHandsTheDialogTheFileAndRange) {
    ASSERT_EQ(smartburn::CreateSmartBurn(app(), "QZ20M8"), 1);
    Output(0x0C);
    const auto saved = m_sandbox->Root() / "saved.spc";
    ASSERT_EQ(smartburn::SaveConfig(saved.c_str()), 1);
    const auto broken = m_sandbox->Write("broken.spc", "V1.02 not an operation file");

    // No window: the file is loaded as the dialog does when it opens, and nobody confirms.
    Output(0x00);
    EXPECT_EQ(smartburn::ShowSmartBurn(saved.c_str()), IDCANCEL);
    EXPECT_TRUE(m_boxes.empty());
    const auto again = m_sandbox->Root() / "again.spc";
    ASSERT_EQ(smartburn::SaveConfig(again.c_str()), 1);
    EXPECT_EQ(ReadAll(again), ReadAll(saved));
    EXPECT_EQ(smartburn::ShowSmartBurn(broken.c_str()), IDCANCEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes[0].text, "ERR_0010: Invalid SPC file format !");
    EXPECT_TRUE(std::filesystem::exists(broken)); // a file the host named is never deleted

    // The dialog: the named file, the host's range, and its modal result.
    std::vector<std::string> seen;
    smartburn::SetDialogRunner([&](smartburn::DialogRequest& request) {
        seen.push_back(
            request.strIcName + "|" + request.strFileFromIDE + "|" +
            (request.pPartialFun != nullptr ? std::to_string(request.pPartialFun->dwEndAddr) : "-"));
        return IDOK;
    });
    EXPECT_EQ(smartburn::ShowSmartBurn("a.spc"), IDOK);
    const _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    smartburn::InitalizeData(&partial);
    EXPECT_EQ(smartburn::ShowSmartBurn(nullptr), IDOK);
    EXPECT_EQ(seen, (std::vector<std::string>{"QZ20M8|a.spc|-", "QZ20M8||767"}));
}

// The Save Config button against the converter the main window bound: in security
// mode the data areas move down by DataSize1 once the user said Yes.
TEST_F(SmartBurnHost, SaveButtonMovesTheDescriptionThroughTheMainWindow) {
    CMainUI& w = Windowless(CALLER_TYPE_UI);
    SelectIc("QZ20M8");
    ASSERT_EQ(w.InitialAreaInfo("QZ20M8", 0, 0, 0, ""), 1);
    app().m_strFileName = "/jobs/part.MTP";
    app().m_bSecurityMode = 1;
    spc::SaveButtonHost host = SaveButtonHostOf(w, app());
    std::vector<std::string> steps;
    host.OpenMainFile = [&](const std::string& path) {
        steps.push_back("open " + path);
        return 1;
    };
    host.LoadDDF = [&](int) {
        steps.push_back("reload");
        return 1;
    };
    host.Save = [&] {
        steps.push_back("save");
        return 1;
    };
    ULONG size = 0, flash2 = 0;
    ASSERT_EQ(w.GetDDFParamValue("DataSize1", size), 1);
    ASSERT_EQ(w.GetDDFParamValue("DataAddrInFlash2", flash2), 1);
    ASSERT_GT(flash2, size) << "QZ20M8 has a second data area above its first";

    m_nextAnswer = IDNO;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 0);
    ULONG after = 0;
    ASSERT_EQ(w.GetDDFParamValue("DataAddrInFlash2", after), 1);
    EXPECT_EQ(after, flash2); // nothing moved before the answer
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Save Prompt");
    EXPECT_EQ(m_boxes[0].text,
              "Intelligent burning will be saved to part.MTP, are you sure you want to save it?");

    m_nextAnswer = IDYES;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"open /jobs/part.MTP", "reload", "save"}));
    ASSERT_EQ(w.GetDDFParamValue("DataAddrInFlash2", after), 1);
    EXPECT_EQ(after, flash2 - size);
    ASSERT_EQ(w.GetDDFParamValue("DataAddrInFlash1", after), 1);
    EXPECT_EQ(after, 0x10000u);
    EXPECT_EQ(app().m_strFileName, "/jobs/part.MTP");
}

} // namespace
} // namespace tessaro::test
