// The window-less object's files: an uploaded set saved as an operation file with
// its preload files, and the "/u" parameter of the command line.
#include "tests/support/file_test.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/Preload.h"
#include "tessaro/settings/SmartFiles.h"
#include "tessaro/settings/SmartProgramming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using quillon_test::Bytes;

class SmartFiles : public quillon_test::FileTest {
protected:
    // Members are built in declaration order, so sourceInfo and info already exist when source and
    // smart take their addresses. source only builds the blocks; smart is the object whose saving
    // and loading is checked.
    SmartFiles() : source(&sourceInfo, nullptr, SmartHost{}), smart(&info, nullptr, SmartHost{}) {}
    void SetUp() override {
        FileTest::SetUp();
        // The host works on smart's info and names the file type of the IC used throughout. It
        // keeps its temporary files in the test's own folder.
        host.pInfo = &info;
        host.strFileType = "QZ20M8";
        host.tempFolder = m_dir;
    }
    // The blocks a writer gives back for a set with one preload entry of 2-byte values.
    void Upload() {
        // A preload entry of three values: six data bytes that read little-endian as 0x1101,
        // 0x1102 and 0x1103, with byReserved[0] holding the count 3.
        _SPECIAL_DATA& sp = source.m_CurOperation.spSpecialData;
        source.m_CurOperation.bCheckSpecialData = 1;
        sp.byRecHead = 0xC5;
        sp.byTypeCnt = 1;
        sp.spRecord[0].byRecType = 1;
        sp.spRecord[0].byDataType = 1;
        sp.spRecord[0].byDataSize = 16;
        sp.spRecord[0].byPack = 0x33;
        sp.spRecord[0].byReserved[0] = 3;
        sp.pbyDataBuf[0] = {0x01, 0x11, 0x02, 0x11, 0x03, 0x11};
        sp.wDataLens[0] = 6;
        sp.wAddr = {32, 0, 0};
        // The entry's data starts at 32, right after the 16-byte header and one 16-byte record, so
        // the set ends at 32 + 6 data bytes + 2 sum bytes = 40.
        sp.wSPLens = 32 + 6 + 2;
        ASSERT_TRUE(source.MakeAutoCommandData());
        // Argument 0 builds the block as the settings hold it, in one group, not split for a gang
        // writer.
        ASSERT_TRUE(source.MakeSpecialData(0)) << source.LastError();
        // The blocks are copied out of sourceInfo so that the save below works from plain byte
        // vectors, apart from source.
        autoBlock.assign(sourceInfo.pbyAutocommand, sourceInfo.pbyAutocommand + sourceInfo.dwAutocommandLen);
        userBlock.assign(sourceInfo.pbySpecialData, sourceInfo.pbySpecialData + sourceInfo.dwSpecialDataLen);
    }

    _GLOBAL_INFO sourceInfo{};
    CSmartProgramming source;
    _GLOBAL_INFO info{};
    CSmartProgramming smart;
    spc::SpcFileHost host;
    Bytes autoBlock;
    Bytes userBlock;
};

// Saving X.spc also writes a binary and a text preload file named after the file's stem and entry
// index 0, and both must read back as the same three values.
TEST_F(SmartFiles, UploadWritesPreloadFilesAndTheOperationFile) {
    Upload();
    const std::string spcPath = Path("X.spc").string();
    ASSERT_EQ(smart::SaveAutoCommandSpecialDataAsSPC(smart, host, spcPath, autoBlock, userBlock, 0), 1);
    for (const char* name : {"X_0.BIN", "X_0.TXT"}) {
        std::vector<DWORD> values;
        preload::PreloadMessage msg;
        ASSERT_EQ(preload::ReadPreloadFile(Path(name).string(), values, msg), 1) << name;
        EXPECT_EQ(values, (std::vector<DWORD>{0x1101, 0x1102, 0x1103})) << name;
    }
    // Clearing first means every value checked after the load can only have come from X.spc.
    smart.m_CurOperation.Clear();
    ASSERT_EQ(spc::LoadSPCFile(smart, host, spcPath, 0), 1);
    EXPECT_EQ(smart.m_CurOperation.spSpecialData.byTypeCnt, 1);
    // The loaded entry names the text preload file by its full path.
    EXPECT_EQ(std::string(smart.m_CurOperation.spSpecialData.szPreload[0].data()), Path("X_0.TXT").string());
    EXPECT_EQ(smart.m_CurOperation.spSpecialData.pbyDataBuf[0], (Bytes{0x01, 0x11, 0x02, 0x11, 0x03, 0x11}));
}

TEST_F(SmartFiles, UploadWithoutUserDataWritesOnlyTheOperationFile) {
    Upload();
    // Without a user block no preload file is written, so the folder holds a single entry.
    ASSERT_EQ(smart::SaveAutoCommandSpecialDataAsSPC(smart, host, Path("Y.spc").string(), autoBlock, {}, 0),
              1);
    EXPECT_EQ(EntryCount(), 1u);
    // With neither block the save still answers 1, but it writes no file at all.
    EXPECT_EQ(smart::SaveAutoCommandSpecialDataAsSPC(smart, host, Path("Z.spc").string(), {}, {}, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("Z.spc")));
}

TEST_F(SmartFiles, UnwritableFolderIsASaveFailure) {
    Upload();
    // A plain file named file stands where the folder of X.spc would be, so the path cannot be
    // created, and the save fails with or without user data.
    Write(Path("file"), Bytes{1});
    EXPECT_EQ(smart::SaveAutoCommandSpecialDataAsSPC(smart, host, Path("file/X.spc").string(), autoBlock,
                                                     userBlock, 0),
              0);
    EXPECT_EQ(
        smart::SaveAutoCommandSpecialDataAsSPC(smart, host, Path("file/X.spc").string(), autoBlock, {}, 0),
        0);
}

TEST(SmartCommandLine, UserDataParameterAndItsResult) {
    // The parameter is the text after /u, with or without a space, up to the next option. Quotes
    // keep the spaces and slashes of a path inside it, and a line with no /u gives an empty
    // string.
    EXPECT_EQ(smart::UserDataParameter("tool /p job /u program=0-100H-2-1-1-0-20 /x"),
              "program=0-100H-2-1-1-0-20");
    EXPECT_EQ(smart::UserDataParameter("/u0-0-1-0-0-\"/a b/c-d.txt\" /x"), "0-0-1-0-0-\"/a b/c-d.txt\"");
    EXPECT_EQ(smart::UserDataParameter("tool /p job"), "");

    // The check needs the IC's body info; a code size of 0x1000 is enough for these entries.
    _stBODYINFO ic{};
    ic.nSizeOfCode = 0x1000;
    userdata::UserDataContext ctx;
    ctx.ic = &ic;
    _SPECIAL_DATA sp;
    // A valid parameter yields one record whose type reads 4.
    EXPECT_EQ(smart::CMDParseAndCheckSpecialData(0, "x /u program=0-100H-2-1-1-0-20", sp, ctx), 1);
    EXPECT_EQ(sp.spRecord[0].byRecType, 4);
    testing::internal::CaptureStdout();
    // sp still holds the entry from the call above, so a refused Length of 5 must both print its
    // message and reset the entry count to 0.
    EXPECT_EQ(smart::CMDParseAndCheckSpecialData(0, "x /u program=0-100H-5-1-1-0-20", sp, ctx), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("- Value of \"Length\" must be between 1 ~ 4"),
              std::string::npos);
    EXPECT_EQ(sp.byTypeCnt, 0);
}

TEST(SmartCommandLine, RefusedUserDataStopsWithTheEditorsTextOnStandardOutput) {
    _stBODYINFO ic{};
    ic.nSizeOfCode = 0x1000;
    userdata::UserDataContext ctx;
    ctx.ic = &ic;
    // Supplies the text the check prints when a preload file is absent.
    ctx.FileNotFoundText = [](const std::string& path) { return "ERR_0003: Failed to find " + path; };
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"missing preload file", "x /u 0-0-1-0-0-\"/no/such/file.txt\"",
         "ERR_0003: Failed to find /no/such/file.txt"},
        {"a fourth entry", "x /u 0-0-1-0-1-0-1,0-1-1-0-1-0-1,0-2-1-0-1-0-1,0-3-1-0-1-0-1",
         "At most three entries"},
        {"Length 5", "x /u 0-0-5-0-1-0-1", "- Value of \"Length\" must be between 1 ~ 4"},
        {"seed 256 with Length 1", "x /u 0-0-1-0-1-0-256", "Value of \"N\" must be between 0 - 255"},
    };
    for (const auto& c : cases) {
        // A fresh set per case, so a zero count can only come from the refusal itself.
        _SPECIAL_DATA sp;
        testing::internal::CaptureStdout();
        EXPECT_EQ(smart::CMDParseAndCheckSpecialData(0, c.text, sp, ctx), 0) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n got: " << out;
        EXPECT_EQ(sp.byTypeCnt, 0) << c.what;
    }
}

} // namespace
