// The writer's display data: the writers that take none, the blocks a Kestrane
// gets from the shipped display programs (header, code, security block, option),
// the read-back bounded by what the writer reports, a missing file of the older
// writer, and the shipped display programs as the saving code writes them.
#include "IcSelectFixture.h"

#include "../support/named_case.h"
#include "common/ByteOrder.h"
#include "platform/paths.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/StageB.h"

#include "tests/support/made_reference.h"
#include "tests/support/named_case.h"
#include "writer/protocol/WriterModels.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaro::test {
namespace {

using quillon_test::kByName;
using quillon_test::PrintTo;

class StageBLcdTest : public IcSelectTest {
protected:
    // A Kestrane that reports holding 4 bytes of display data (so that the
    // read-back stays small), in security mode when asked.
    CMainUI& Kestrane(bool security) {
        CMainUI& ui = Ready();
        Control("load writer=1 kind=33 sub=1 hex=0400A1A2");
        app().m_bSecurityMode = security ? 1 : 0;
        ui.m_byFileCode = 0x44332211;
        const BYTE password[6] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6};
        std::copy(std::begin(password), std::end(password), ui.m_byPassword);
        ClearTrace();
        return ui;
    }
    void TearDown() override {
        app().m_bSecurityMode = 0;
        IcSelectTest::TearDown();
    }
};

struct NoLcdCase {
    const char* name;
    bool gang;
};

class StageBLcdNone : public StageBLcdTest, public testing::WithParamInterface<NoLcdCase> {};

TEST_P(StageBLcdNone, WriterWithoutADisplayProgramGetsNothing) {
    CMainUI& ui = Ready(GetParam().gang ? GangWriter() : StandardWriter());
    if (!GetParam().gang) {
        info.dwWriterType = writer::WRITER_OSTREL; // no product id yields it
    }
    EXPECT_EQ(ui.DownloadLCDData(1, 10), 1);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_TRUE(UploadKinds().empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, StageBLcdNone,
                         testing::Values(NoLcdCase{"Type0", false}, NoLcdCase{"Type5", true}), kByName);

TEST_F(StageBLcdTest, SecurityModeTwoSendsHeaderCodeSecurityAndOptionBlocks) {
    CMainUI& ui = Kestrane(true);
    ASSERT_EQ(app().m_dwProScLCDDataVer, 0x20u) << app().m_strProScLCDPathName;
    EXPECT_EQ(ui.DownloadLCDData(2, 10), 1);
    const std::vector<Sent> blocks = Downloads(DATA_TYPE_LCD_DATA);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].subType, stageb::LCD_SUB_HEADER);
    EXPECT_EQ(blocks[1].subType, stageb::LCD_SUB_CODE);
    EXPECT_EQ(blocks[2].subType, stageb::LCD_SUB_SECURITY);
    EXPECT_EQ(blocks[3].subType, stageb::LCD_SUB_OPTION);

    const std::vector<BYTE>& header = blocks[0].data;
    ASSERT_EQ(header.size(), 34u);
    EXPECT_EQ(quillon::Le16(&header[0]), 34);
    EXPECT_EQ(quillon::Le24(&header[2]), 0x20u);
    DWORD sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += header[i];
    }
    EXPECT_EQ((sum + quillon::Le16(&header[32])) & 0xFFFF, 0u);

    const std::vector<BYTE>& security = blocks[2].data;
    ASSERT_EQ(security.size(), 64u);
    EXPECT_EQ(quillon::Le16(&security[2]), 0x20);
    EXPECT_EQ(security[4], 0x00);
    EXPECT_EQ(security[5], 0xFF);
    EXPECT_EQ(security[6], 0x00);
    EXPECT_EQ(quillon::Le32(&security[8]), 10u);
    EXPECT_EQ((std::vector<BYTE>(security.begin() + 24, security.begin() + 34)),
              (std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}));
    EXPECT_EQ(security[63], 0xFF);

    // The display controller's code and option images, the option's flag bits set.
    ASSERT_NE(Field(info.pbyDeviceDescription), nullptr);
    EXPECT_EQ(blocks[1].data.size(), 2u * 0x2000);
    ASSERT_GT(blocks[3].data.size(), stageb::kLcdOptionFlagsByte);
    EXPECT_EQ(blocks[3].data[stageb::kLcdOptionFlagsByte] & 0x03, 0x03);
    // Its description went first, as the record-file form of the device data sends it.
    const std::vector<int> kinds = DownloadKinds();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), 4);
    EXPECT_EQ(ui.m_lcdReadBack, (std::vector<BYTE>{0x04, 0x00, 0xA1, 0xA2}))
        << "exactly the length the writer reported";
}

TEST_F(StageBLcdTest, OutsideSecurityModeNoSecurityBlockAndTheWritersOwnDataKeptInModeZero) {
    CMainUI& ui = Kestrane(false);
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    const std::vector<BYTE> ddf(info.pbyDeviceDescription,
                                info.pbyDeviceDescription + info.dwDeviceDescriptionLen);
    ClearTrace();
    EXPECT_EQ(ui.DownloadLCDData(0, 10), 1);
    const std::vector<Sent> blocks = Downloads(DATA_TYPE_LCD_DATA);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].subType, stageb::LCD_SUB_HEADER);
    EXPECT_EQ(blocks[2].subType, stageb::LCD_SUB_OPTION);
    EXPECT_EQ(quillon::Le24(&blocks[0].data[2]), app().m_dwProLCDDataVer);
    // The writer's own description is kept for the caller to put back, its
    // partial-lock map and file information read, and the display's description sent.
    EXPECT_EQ(ui.m_pbyTmpDDF, ddf);
    const std::vector<int> uploads = UploadKinds();
    for (const int kind : {4, 2, 8}) {
        EXPECT_NE(std::find(uploads.begin(), uploads.end(), kind), uploads.end()) << kind;
    }
    EXPECT_EQ(DownloadKinds().front(), 4);
    EXPECT_NE(SimState().find("ddf ic=QZ71K3"), std::string::npos);
}

TEST_F(StageBLcdTest, OlderWriterWithoutItsFileSendsNothingAndSaysSo) {
    sim::WriterConfig plus = StandardWriter();
    plus.pid = 0x8007;
    CMainUI& ui = Ready(plus);
    ASSERT_EQ(DWORD{info.dwWriterType}, 1u);
    app().m_strPlusLCDPathName = (m_sandbox->Root() / "missing.bin").string();
    EXPECT_EQ(ui.DownloadLCDData(0, 10), 1);
    EXPECT_TRUE(DownloadKinds().empty());
    EXPECT_EQ(view.Count("LCD data file not found: " + app().m_strPlusLCDPathName), 1);
}

struct HeaderCase {
    const char* name;
    int mode;
    WORD fileSum;
    WORD check;
};

class StageBLcdCheckWord : public testing::TestWithParam<HeaderCase> {};

TEST_P(StageBLcdCheckWord, ByCallMode) {
    EXPECT_EQ(stageb::LcdCheckWord(GetParam().mode, GetParam().fileSum), GetParam().check);
}

INSTANTIATE_TEST_SUITE_P(Modes, StageBLcdCheckWord,
                         testing::Values(HeaderCase{"Mode1FileChecksum", 1, 0x1234, 0x1234},
                                         HeaderCase{"Mode2", 2, 0x1234, 0xFF00},
                                         HeaderCase{"Mode0", 0, 0x1234, 0xFFFF}),
                         kByName);

TEST(StageBLcdBlocks, HeaderCarriesA24BitVersionAndItsCheck) {
    const auto header = stageb::LcdHeaderBlock(0x123456);
    EXPECT_EQ(header[2], 0x56);
    EXPECT_EQ(header[3], 0x34);
    EXPECT_EQ(header[4], 0x12);
    DWORD sum = 0;
    for (int i = 0; i < 32; ++i) {
        sum += header[i];
    }
    EXPECT_EQ((sum + quillon::Le16(&header[32])) & 0xFFFF, 0u);
    // The read-back length: after the 0x5A mark for the older writer, first for a Kestrane.
    const BYTE head[4] = {0x5A, 0x10, 0x00, 0x00};
    EXPECT_EQ(stageb::LcdReadBackLength(writer::WRITER_OSTREL_PLUS, head), 0x10);
    EXPECT_EQ(stageb::LcdReadBackLength(writer::WRITER_KESTRANE, head), 0x105A);
    const BYTE unmarked[4] = {0x00, 0x10, 0x00, 0x00};
    EXPECT_EQ(stageb::LcdReadBackLength(writer::WRITER_OSTREL_PLUS, unmarked), 0);
}

// ---- the shipped display programs ---------------------------------------------------------------

struct LcdFileCase {
    const char* name;
    const char* file; // below data/
    unsigned seed;
};

class StageBShippedLcdFiles : public IcSelectTest, public testing::WithParamInterface<LcdFileCase> {};

std::vector<BYTE> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped files are what the saving code writes for the display controller;
// after a deliberate change `make references` puts the files made here in their place.
TEST_P(StageBShippedLcdFiles, AreWhatTheSavingCodeWritesForTheDisplayController) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    const _stBODYINFO* body = SelectIc(stageb::kLcdController);
    ASSERT_NE(body, nullptr);
    // A display program of our own: glyph rows in the code area, the option words cleared.
    m.m_oMemBuffer.ReleaseAllMemory();
    m.m_oMemBuffer.AllocCode(2 * body->nSizeOfCode, 0);
    for (std::size_t i = 0; i < 0x400; ++i) {
        m.m_oMemBuffer.m_pMemCode[i] = static_cast<BYTE>((i * 13 + GetParam().seed) ^ (i >> 4));
    }
    m.m_oMemBuffer.AllocOption(2 * body->nSizeOfOpt, 0);
    m.RefreshFileBufViews();
    const auto made = m_sandbox->Root() / std::filesystem::path(GetParam().file).filename();
    ASSERT_EQ(m.SaveToFile(made.string(), 0), 1);
    const auto shipped = std::filesystem::path(QUILLON_SOURCE_DIR) / "data" / GetParam().file;
    quillon_test::KeepMadeFile(shipped, made);
    ASSERT_EQ(ReadBytes(made), ReadBytes(shipped)) << shipped;
    _stBODYINFO* read = nullptr;
    CMemBuffer image;
    ASSERT_EQ(m.ReadRecFile(shipped.string(), read, image, 0), 0u);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->szBody, stageb::kLcdController);
    CBodyInfo::ReleaseBodyInfo(read);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StageBShippedLcdFiles,
    testing::Values(LcdFileCase{"Standard", "LCDData/KestraneLCD_0020.MTP", 1},
                    LcdFileCase{"Security", "LCDData/KestraneSClcd_0020.MTP", 2},
                    // Display data newer than 0x1A, which the standard firmware 012D needs.
                    LcdFileCase{"Revised", "LCDData/KestraneLCD_001B.MTP", 3}),
    kByName);

} // namespace
} // namespace tessaro::test
