// Operation files: what a set saves as, and which files are refused with which
// message. Files are written by hand (version, IC field, body, sum) so a saved file's
// layout is checked against bytes worked out independently of the writer.
#include "tests/support/file_test.h"

#include "tessaro/settings/SmartProgramming.h"
#include "tessaro/settings/SpcFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using quillon_test::Bytes;

// Head, body and the two's-complement file sum.
Bytes MakeFile(const std::string& version, const std::string& ic, const Bytes& body) {
    // The head is 21 bytes: the version text from offset 0, zero padding, and the IC name copied
    // over it from offset 5, so an empty name leaves that field zero-filled.
    Bytes f(version.begin(), version.end());
    f.resize(21, 0);
    std::memcpy(&f[5], ic.data(), ic.size());
    f.insert(f.end(), body.begin(), body.end());
    // The sum covers the head and the body alike, one byte at a time.
    unsigned sum = 0;
    for (auto b : f)
        sum += b;
    // The stored word is the two's complement of the byte sum's low 16 bits, so bytes plus word
    // add to zero modulo 0x10000. For example, a byte sum of 0x1234 stores 0xEDCC, and the outer
    // mask stores a zero sum as 0 rather than 0x10000.
    sum = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    // The word is written low byte first.
    f.push_back(static_cast<std::uint8_t>(sum));
    f.push_back(static_cast<std::uint8_t>(sum >> 8));
    return f;
}

class SpcFileTest : public quillon_test::FileTest {
protected:
    // smart is built on info's address; info is declared before smart, so it is already
    // constructed by then.
    SpcFileTest() : smart(&info, nullptr, SmartHost{}) {}
    void SetUp() override {
        FileTest::SetUp();
        host.strFileType = "QZ20M8";
        host.pInfo = &info;
        host.pSPCFilePath = &spcPath;
        host.tempFolder = m_dir;
        // Reports are recorded instead of shown, so tests can compare the id and the text; a
        // missing file is recorded with id -1 and its path.
        host.ShowError = [this](int id, const std::string& text) { shown.emplace_back(id, text); };
        host.ShowMissing = [this](const std::string& p) { shown.emplace_back(-1, p); };
        host.ShowSaveResult = [this](const std::string&, bool ok) { saved.push_back(ok); };
    }
    // The body an empty set saves as: the bare 98-byte auto-command block.
    Bytes EmptyBody() {
        std::string error;
        const Bytes body = spc::ConvertData(smart, info, error);
        // With no operation chosen, the body is only the auto-command block; on any other size the
        // conversion's error text is printed.
        EXPECT_EQ(body.size(), 98u) << error;
        return body;
    }
    _GLOBAL_INFO info{};
    CSmartProgramming smart;
    spc::SpcFileHost host;
    std::string spcPath;
    std::vector<std::pair<int, std::string>> shown;
    std::vector<bool> saved;
};

TEST_F(SpcFileTest, EmptySetSavesAsHeadBlockAndSumInTheTemporaryFolder) {
    // An empty path saves to spc.tmp in the temporary folder and stores that path in spcPath.
    ASSERT_EQ(spc::SaveConfig(smart, host, 1, ""), 1);
    EXPECT_EQ(spcPath, (m_dir / "spc.tmp").string());
    const Bytes f = Read(spcPath);
    // 121 = 21-byte head + 98-byte block + 2-byte sum.
    ASSERT_EQ(f.size(), 121u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 11), std::string("V1.02QZ20M8"));
    EXPECT_EQ(f[21], 98); // the block's own length
    EXPECT_EQ(f[22], 0);
    EXPECT_EQ(f[23], 0);       // no operation
    EXPECT_EQ(f[21 + 13], 10); // the default burn limit
    // Rebuilding the file from its saved body with the independent writer must give every byte
    // back, which checks the head and the sum at once.
    EXPECT_EQ(MakeFile("V1.02", "QZ20M8", Bytes(f.begin() + 21, f.end() - 2)), f);
    EXPECT_EQ(saved, std::vector<bool>{true});
    EXPECT_EQ(EntryCount(), 1u); // nothing left beside it
}

TEST_F(SpcFileTest, SavesAreRefusedWithoutTouchingTheTarget) {
    const struct {
        const char* what;
        std::string ic;
        std::filesystem::path path;
    } cases[] = {
        {"folder that is a file", "QZ20M8", m_dir / "plain" / "x.spc"},
        {"IC name of 16 characters", "QZ20M8ABCDEFGHIJ", m_dir / "x.spc"},
    };
    // A plain file named plain means the first case's parent folder can't be created.
    Write(m_dir / "plain", Bytes{1});
    for (const auto& c : cases) {
        host.strFileType = c.ic;
        // Cleared for each case, so each case sees only its own save report.
        saved.clear();
        EXPECT_EQ(spc::SaveConfig(smart, host, 1, c.path.string()), 0) << c.what;
        EXPECT_EQ(saved, std::vector<bool>{false}) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
    }
}

TEST_F(SpcFileTest, AliasIsTheIcFieldAndMatchesOnLoadInAnyCase) {
    host.strAlias = "MyPart";
    const auto path = (m_dir / "a.spc").string();
    ASSERT_EQ(spc::SaveConfig(smart, host, 0, path), 1);
    // The IC field is read as a C string, relying on the zero byte after the six letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Read(path).data() + 5)), "MyPart");
    host.strAlias.clear();
    // Only the letter case differs from the saved alias, yet the load must accept it.
    host.strFileType = "myPART";
    EXPECT_EQ(spc::LoadSPCFile(smart, host, path, 0), 1);
    EXPECT_TRUE(shown.empty());
}

TEST_F(SpcFileTest, LoadChecksVersionSumAndIcField) {
    const Bytes body = EmptyBody();
    Bytes flipped = MakeFile("V1.02", "QZ20M8", body);
    // Flipping a bit in the stored sum's high byte breaks the sum check while the layout stays
    // whole.
    flipped.back() ^= 1;
    const struct {
        const char* what;
        Bytes file;
        int result;
        int id; // 0: no message
        std::string text;
    } cases[] = {
        {"V1.01", MakeFile("V1.01", "QZ20M8", body), 1, 0, ""},
        {"V1.02", MakeFile("V1.02", "qz20m8", body), 1, 0, ""},
        {"no IC field", MakeFile("V1.02", "", body), 1, 0, ""},
        {"V1.03", MakeFile("V1.03", "QZ20M8", body), 0, 25,
         "ERR_0011: This SPC file version cannot be used in this program version ! (Version: V1.03)"},
        {"V2.00", MakeFile("V2.00", "QZ20M8", body), 0, 25,
         "ERR_0011: This SPC file version cannot be used in this program version ! (Version: V2.00)"},
        {"last byte flipped", flipped, 0, 24, "ERR_0010: Invalid SPC file format !"},
        {"empty", Bytes{}, 0, 24, "ERR_0010: Invalid SPC file format !"},
        {"other IC", MakeFile("V1.02", "QZ16N4", body), 0, 26,
         "ERR_0012: Driver type mismatched ! Driver type in File is QZ16N4"},
    };
    const auto path = m_dir / "t.spc";
    for (const auto& c : cases) {
        // Each case runs twice; quiet runs must give the same result but show no message.
        for (int quiet : {0, 1}) {
            shown.clear();
            Write(path, c.file);
            EXPECT_EQ(spc::LoadSPCFile(smart, host, path.string(), quiet), c.result) << c.what;
            // A message is expected only when the case names one and the run is not quiet.
            if (c.id == 0 || quiet) {
                EXPECT_TRUE(shown.empty()) << c.what;
            } else {
                ASSERT_EQ(shown.size(), 1u) << c.what;
                EXPECT_EQ(shown[0].first, c.id) << c.what;
                EXPECT_EQ(shown[0].second, c.text) << c.what;
            }
        }
    }
}

TEST_F(SpcFileTest, UnparsableConfigDeletesOnlyTheOwnTemporaryFile) {
    const Bytes bare = MakeFile("V1.02", "", {});
    // 23 = head + sum, with no body at all, not even the auto-command block.
    ASSERT_EQ(bare.size(), 23u);
    const struct {
        const char* what;
        std::filesystem::path path;
        bool kept;
    } cases[] = {
        {"a file the user picked", m_dir / "mine.spc", true},
        {"the window's spc.tmp", m_dir / "spc.tmp", false},
    };
    for (const auto& c : cases) {
        for (int quiet : {0, 1}) {
            shown.clear();
            // Rewritten on each pass, since a failed load of spc.tmp deletes it.
            Write(c.path, bare);
            // spcPath names the file as the window's own path would; the failed load empties it in
            // both cases.
            spcPath = c.path.string();
            EXPECT_EQ(spc::LoadSPCFile(smart, host, c.path.string(), quiet), 0) << c.what;
            ASSERT_EQ(shown.size(), 1u) << c.what; // reported even when quiet
            EXPECT_EQ(shown[0], std::make_pair(210, std::string("SPC file config Invalid!"))) << c.what;
            // Only spc.tmp in the temporary folder is deleted; a file the user picked stays.
            EXPECT_EQ(std::filesystem::exists(c.path), c.kept) << c.what;
            EXPECT_TRUE(spcPath.empty()) << c.what;
        }
    }
}

TEST_F(SpcFileTest, MissingFileIsReportedUnlessQuiet) {
    EXPECT_EQ(spc::LoadSPCFile(smart, host, (m_dir / "none.spc").string(), 1), 0);
    EXPECT_TRUE(shown.empty());
    // When not quiet, the missing file is reported exactly once.
    EXPECT_EQ(spc::LoadSPCFile(smart, host, (m_dir / "none.spc").string(), 0), 0);
    EXPECT_EQ(shown.size(), 1u);
}

// User data chosen but no entry in use: no group, the lengths and names follow the
// auto-command block at once, and they are read back from there.
TEST_F(SpcFileTest, UserDataWithoutEntriesRoundTrips) {
    smart.m_CurOperation.bCheckSpecialData = 1;
    std::strcpy(smart.m_CurOperation.spSpecialData.szPreload[1].data(), "/tmp/serials.txt");
    const auto path = (m_dir / "u.spc").string();
    ASSERT_EQ(spc::SaveConfig(smart, host, 0, path), 1);
    const Bytes f = Read(path);
    // 727 = 21-byte head + 98-byte block + 6 bytes of lengths + 600 bytes of names + 2-byte sum.
    ASSERT_EQ(f.size(), 21u + 98 + 6 + 600 + 2);
    EXPECT_EQ(f[23], 0x10); // the user-data operation bit
    // The second name starts 200 bytes into the name area, at offset 21 + 98 + 6 + 200 = 325.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[21 + 98 + 6 + 200])), "/tmp/serials.txt");
    // Cleared, so the values checked below can only come from the file.
    smart.m_CurOperation.Clear();
    ASSERT_EQ(spc::LoadSPCFile(smart, host, path, 0), 1);
    EXPECT_EQ(smart.m_CurOperation.bCheckSpecialData, 1);
    EXPECT_EQ(smart.m_CurOperation.spSpecialData.byTypeCnt, 0);
    EXPECT_STREQ(smart.m_CurOperation.spSpecialData.szPreload[1].data(), "/tmp/serials.txt");
    // A successful load marks the host as modified.
    EXPECT_EQ(host.bIsModified, 1);
}

TEST_F(SpcFileTest, UserDataIsSkippedWhenNotAvailableAndRefusedWhenCut) {
    smart.m_CurOperation.bCheckSpecialData = 1;
    std::strcpy(smart.m_CurOperation.spSpecialData.szPreload[0].data(), "x");
    const auto path = m_dir / "u.spc";
    ASSERT_EQ(spc::SaveConfig(smart, host, 0, path.string()), 1);
    // With user data unavailable, the load still succeeds and keeps the flag, but it leaves the
    // names empty.
    host.bEnableSP = 0;
    ASSERT_EQ(spc::LoadSPCFile(smart, host, path.string(), 0), 1);
    EXPECT_EQ(smart.m_CurOperation.bCheckSpecialData, 1);
    EXPECT_EQ(smart.m_CurOperation.spSpecialData.szPreload[0][0], '\0');
    host.bEnableSP = 1;
    const Bytes f = Read(path);
    // Dropping the old sum and the last 100 bytes, then summing again, gives a file that passes
    // the sum check but is too short for its names.
    Write(path, MakeFile("V1.02", "QZ20M8", Bytes(f.begin() + 21, f.end() - 2 - 100)));
    EXPECT_EQ(spc::LoadSPCFile(smart, host, path.string(), 0), 0);
    EXPECT_EQ(shown.back().first, 210);
    // The file the user picked survives the failed load.
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
