// The device data for the writer: the partial-lock map, the ignore list, the RC
// rule for old writers, the protection bit, the code fix of QZ27W5, and the slave
// chip of a system-in-package IC, against the real converter.
#include "OpenFileFixture.h"

#include "../support/named_case.h"

#include "tessaro/mainwindow/DeviceData.h"
#include "writer/protocol/WriterModels.h"

#include <cstring>

namespace tessaro::test {
namespace {

using devicedata::BuildIgnoreList;
using devicedata::BuildPartialLockMap;
using devicedata::IgnoreWordCount;
using quillon_test::PrintTo;

// ---- pure builders ---------------------------------------------------------------------------

struct LockCase {
    // Shown by name in test output through quillon_test::kByName.
    const char* name;
    std::vector<_stPARTIALLOCK> groups;
    // As the cases show, a group {offset, bit, …} sets the bit at byte 2*offset. So {3, 2} gives
    // 0x04 at byte 6.
    std::vector<std::pair<int, BYTE>> set; // byte index, value (all others 0 in 0..63)
    // Stored at map bytes 64 and 65, low byte first. It is the 16-bit negation of the byte sum:
    // one byte of 0x04 gives 0x10000 - 4 = 0xFFFC.
    WORD checksum;
};

class DeviceDataLockMapTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(DeviceDataLockMapTest, MarksOnlyValidGroupsAndSumsTheMap) {
    // The map holds at least 66 bytes: the 64-byte bit map and the two checksum bytes the second
    // check reads.
    const devicedata::PartialLockMap map = BuildPartialLockMap(GetParam().groups);
    std::array<BYTE, 64> expected{};
    for (const auto& [index, value] : GetParam().set) {
        expected[static_cast<std::size_t>(index)] = value;
    }
    // Only bytes 0..63 are compared here; the checksum is checked on its own below.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), map.begin()));
    EXPECT_EQ(map[64] | (map[65] << 8), GetParam().checksum);
}

// Groups that don't fit are dropped and leave the checksum 0. Offset 40 reaches byte 80, bit 9 is
// past a byte, and offset 32 would land on the checksum at byte 64. SeveralGroups sums 0x18 + 0x80
// = 0x98, giving 0x10000 - 0x98 = 0xFF68.
INSTANTIATE_TEST_SUITE_P(Groups, DeviceDataLockMapTest,
                         ::testing::Values(LockCase{"OneGroup", {{3, 2, 0, 0}}, {{6, 0x04}}, 0xFFFC},
                                           LockCase{"OffsetPastTheMap", {{40, 2, 0, 0}}, {}, 0},
                                           LockCase{"BitPastAByte", {{3, 9, 0, 0}}, {}, 0},
                                           LockCase{"OffsetOfTheChecksum", {{32, 0, 0, 0}}, {}, 0},
                                           LockCase{"SeveralGroups",
                                                    {{0, 3, 0, 0}, {0, 4, 0, 0}, {31, 7, 0, 0}},
                                                    {{0, 0x18}, {62, 0x80}},
                                                    0xFF68},
                                           LockCase{"NoGroup", {}, {}, 0}),
                         quillon_test::kByName);

struct IgnoreCase {
    // Passed through IgnoreWordCount, so the builder sees the full count and not its low byte.
    DWORD optionWords;
    bool inClass;
    std::vector<_stIGNORE> entries;
    // Expected (word, mask) pairs, ascending by word.
    std::vector<std::pair<WORD, WORD>> expected;
};

class DeviceDataIgnoreTest : public ::testing::TestWithParam<IgnoreCase> {};

TEST_P(DeviceDataIgnoreTest, OneEntryPerWordInOrder) {
    // The output is compared in order: one entry per word, sorted by word.
    const auto list =
        BuildIgnoreList(GetParam().entries, IgnoreWordCount(GetParam().optionWords), GetParam().inClass);
    std::vector<std::pair<WORD, WORD>> got;
    for (const _stIGNORE& e : list) {
        got.emplace_back(e.wOffset, e.wMask);
    }
    EXPECT_EQ(got, GetParam().expected);
}

// Appends the reserved words 0x10..0x1F. Words 0x10..0x14 are fully ignored (0xFFFF), and only the
// high byte of 0x15..0x1F (0xFF00).
std::vector<std::pair<WORD, WORD>> WithReservedWords(std::vector<std::pair<WORD, WORD>> head) {
    for (WORD k = 0x10; k <= 0x1F; ++k) {
        head.emplace_back(k, k <= 0x14 ? 0xFFFF : 0xFF00);
    }
    return head;
}

// Word 2 appears twice and word 40 lies past small option areas; the expectations keep the later
// mask for word 2 (0x30, not 0x3F).
const std::vector<_stIGNORE> kSampleEntries{{2, 0x0F}, {2, 0x30}, {40, 0xFFFF}};

// The 300-word case drops word 300, since a word must be below the count. The 17-word case keeps
// only reserved word 0x10, with 0xFFFF covering the entry's 0x0001. Outside the class,
// WithReservedWords supplies the tail.
INSTANTIATE_TEST_SUITE_P(
    Lists, DeviceDataIgnoreTest,
    ::testing::Values(
        IgnoreCase{8, true, kSampleEntries, {{2, 0x30}}},
        IgnoreCase{8, false, kSampleEntries, WithReservedWords({{2, 0x30}})},
        // Every option word counts: 256 and 300 words reach word 40 (the
        // low byte of the count would give none and 44).
        IgnoreCase{256, true, kSampleEntries, {{2, 0x30}, {40, 0xFFFF}}},
        IgnoreCase{300, true, {{290, 0x0001}, {299, 0x8000}, {300, 1}}, {{290, 0x0001}, {299, 0x8000}}},
        IgnoreCase{17, false, {{16, 0x0001}}, {{16, 0xFFFF}}}, IgnoreCase{0, true, {}, {}}));

struct FixCase {
    std::size_t at;         // word index of the pair
    std::size_t imageWords; // image length in words
    DWORD size;             // the size the caller claims, in words
    bool fixed;
};

class DeviceDataQZ27W5Test : public ::testing::TestWithParam<FixCase> {};

// The pair is the byte sequence 0x12 0x0F at word `at`, followed by 0x8E in the next word's low
// byte. The fix changes only the 0x12 to 0x1A.
TEST_P(DeviceDataQZ27W5Test, FixesThePairWithinTheImageOnly) {
    const FixCase& c = GetParam();
    Bytes image(2 * c.imageWords, 0);
    image[2 * c.at] = 0x12;
    image[2 * c.at + 1] = 0x0F;
    // At the last word of the image the follower byte is not written, so no pair exists there.
    if (c.at + 1 < c.imageWords) {
        image[2 * c.at + 2] = 0x8E;
    }
    // The rest of the image must come back unchanged.
    const Bytes before = image;
    devicedata::FixQZ27W5Code(image, c.size);
    Bytes expected = before;
    if (c.fixed) {
        expected[2 * c.at] = 0x1A;
    }
    EXPECT_EQ(image, expected);
}

// At 8194 words, the pair at word 8190 is fixed but not the one at 8191, though both lie inside
// image and size. A claimed size of 1 word leaves the pair alone. A claimed 0x4000 words is cut to
// the real image, so word 2, with no follower, isn't touched.
INSTANTIATE_TEST_SUITE_P(Pairs, DeviceDataQZ27W5Test,
                         ::testing::Values(FixCase{0, 2, 2, true}, FixCase{8191, 8194, 8194, false},
                                           FixCase{8190, 8194, 8194, true}, FixCase{0, 2, 1, false},
                                           // the image is shorter than the IC's code area
                                           FixCase{0, 3, 0x4000, true}, FixCase{2, 3, 0x4000, false}));

// ---- against the converter ------------------------------------------------------------------------

class DeviceDataTest : public OpenFileTestBase {
protected:
    // The IC made current with a blank option image, and the converter's tables for it.
    CMainUI& Prepared(const std::string& ic) {
        // The option buffer is sized before the area tables are built: AllocOption, then the views
        // refresh, then InitialAreaInfo must return 1.
        CMainUI& m = Window();
        _stBODYINFO* body = SelectIc(ic);
        // As reading a file sizes it: at least 64 bytes.
        m.m_oMemBuffer.AllocOption(std::max<DWORD>(2 * body->nSizeOfOpt, 64), 0);
        m.RefreshFileBufViews();
        EXPECT_EQ(m.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1);
        return m;
    }
    // A name the converter doesn't know fails the check and yields 0.
    ULONG Param(CMainUI& m, const std::string& name) {
        ULONG value = 0;
        EXPECT_EQ(m.GetDDFParamValue(name, value), 1) << name;
        return value;
    }
};

class DeviceDataRcTest : public DeviceDataTest, public ::testing::WithParamInterface<const char*> {};

// The old writer (WRITER_OSTREL, firmware 0xA06) is denied the RC area unless LoadDDF is given 1.
// The device description is built either way.
TEST_P(DeviceDataRcTest, OldWriterGetsTheRcAreaOnlyWhenInsistedOn) {
    CMainUI& m = Prepared(GetParam());
    info.dwWriterType = writer::WRITER_OSTREL;
    info.dwFwVer = 0xA06;
    // (The result is the trim records'; the areas are what counts here.)
    m.LoadDDF(0);
    EXPECT_NE(Val(info.pbyDeviceDescription), nullptr);
    EXPECT_EQ(Val(info.pbyRCDataArea), nullptr);
    EXPECT_EQ(Val(info.dwRCDataAreaLen), 0u);
    m.LoadDDF(1);
    EXPECT_NE(Val(info.pbyRCDataArea), nullptr);
    EXPECT_NE(Val(info.dwRCDataAreaLen), 0u);
    // A newer firmware keeps it without insisting.
    info.dwFwVer = 0xA07;
    m.LoadDDF(0);
    EXPECT_NE(Val(info.pbyRCDataArea), nullptr);
}

INSTANTIATE_TEST_SUITE_P(RcIcs, DeviceDataRcTest, ::testing::Values("QZ12S5", "QZ12S6", "QZ30G3"));

TEST_F(DeviceDataTest, LoadDDFKeepsThePackageAreaAndBuildsTheLockMap) {
    CMainUI& m = Prepared("QZ20M8");
    // The temp buffer copied into m_packageArea must match byte for byte.
    ASSERT_NE(m.LoadDDF(0), 0);
    ASSERT_NE(Val(info.pbyTempBuf), nullptr);
    EXPECT_EQ(m.m_packageArea, Bytes(Val(info.pbyTempBuf), Val(info.pbyTempBuf) + Val(info.dwTempBufLen)));
    // 66 = 64 map bytes + 2 checksum bytes, built from the body's own partial-lock groups by the
    // same builder as the pure tests.
    ASSERT_EQ(Val(info.dwPartialLockMapLen), 66u);
    const devicedata::PartialLockMap expected = BuildPartialLockMap(
        {info.pBody->pPartialLockAry->pPartialLock, info.pBody->pPartialLockAry->dwCount});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Val(info.pbyPartialLockMap)));
}

TEST_F(DeviceDataTest, IgnoreListOfTheCurrentIc) {
    // QZ20M8 (outside the four program classes) ignores 0x00FF of word 0x1E and
    // 0x8000 of word 0x20, which lies past its 32 option words.
    CMainUI& m = Prepared("QZ20M8");
    ASSERT_EQ(m.GetIgnoreArray(), 1);
    std::vector<std::pair<WORD, WORD>> got;
    for (const _stIGNORE& e : m.m_ignoreArray) {
        got.emplace_back(e.wOffset, e.wMask);
    }
    // Word 0x1E's reserved mask 0xFF00 and the IC's 0x00FF together give 0xFFFF. Word 0x20 doesn't
    // appear at all.
    std::vector<std::pair<WORD, WORD>> expected = WithReservedWords({});
    expected[0x1E - 0x10].second = 0xFFFF;
    EXPECT_EQ(got, expected);
}

TEST_F(DeviceDataTest, IcWithoutIgnoreListLeavesTheList) {
    CMainUI& m = Prepared("QZ12S5");
    ASSERT_EQ(Val(info.pBody)->pIgnoreAry, nullptr);
    // Planted entry: a return of 0 must leave the existing list as it was.
    m.m_ignoreArray = {{7, 7}};
    EXPECT_EQ(m.GetIgnoreArray(), 0);
    ASSERT_EQ(m.m_ignoreArray.size(), 1u);
    EXPECT_EQ(m.m_ignoreArray[0].wOffset, 7);
}

struct ProtectCase {
    int protection;
    ULONG before;
    ULONG after;
};

class DeviceDataProtectTest : public DeviceDataTest, public ::testing::WithParamInterface<ProtectCase> {};

// FunMap1's other bits must survive, as 0xFF -> 0xFB shows. Protection 2 sets the bit like 1 does.
TEST_P(DeviceDataProtectTest, SetsOrClearsBitTwoOfFunMap1) {
    CMainUI& m = Prepared("QZ20M8");
    const auto modify = reinterpret_cast<int (*)(std::string, int)>(m.ModifyInfo);
    // Seeds FunMap1 through ModifyInfo before the protection step reads it.
    ASSERT_EQ(modify("FunMap1=" + std::to_string(GetParam().before), 1), 1);
    app().m_stHideParam.m_nICProtection = GetParam().protection;
    EXPECT_EQ(m.ModifyWriteICProtect(), 1);
    EXPECT_EQ(Param(m, "FunMap1"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Values, DeviceDataProtectTest,
                         ::testing::Values(ProtectCase{1, 3, 7}, ProtectCase{0, 7, 3}, ProtectCase{2, 0, 4},
                                           ProtectCase{0, 0xFF, 0xFB}));

// The code is edited only when the current IC is QZ27W5. The same bytes pass through QZ20M8
// untouched.
TEST_F(DeviceDataTest, ModifyForQZ27W5LeavesOtherIcsAlone) {
    CMainUI& m = Prepared("QZ20M8");
    Bytes code{0x12, 0x0F, 0x8E, 0x00};
    m.ModifyForQZ27W5(code, 2);
    EXPECT_EQ(code, (Bytes{0x12, 0x0F, 0x8E, 0x00}));
    // Makes QZ27W5 current; the call then goes through main.
    Prepared("QZ27W5");
    main->ModifyForQZ27W5(code, 2);
    EXPECT_EQ(code, (Bytes{0x1A, 0x0F, 0x8E, 0x00}));
}

// The record-file form sends the areas at once, in the writer's order; an IC
// without RC calibration sends the two zero bytes for its RC area and goes on.
struct RecordFormCase {
    const char* name;
    bool hasRc;
};

class DeviceDataRecordFormTest : public DeviceDataTest,
                                 public ::testing::WithParamInterface<RecordFormCase> {};

TEST_P(DeviceDataRecordFormTest, SendsTheAreasUnlessForASlave) {
    // A writer must be attached and connected before LoadDDFEx sends anything.
    AddWriter();
    CMainUI& m = Prepared(GetParam().name);
    Tick(); // connected
    ASSERT_EQ(app().m_bIsConnect, 1);
    // The lock map and file info are made first, since the stores below include the 66-byte lock
    // map.
    m.MakePartialLockMap();
    m.MakeFileInfo(0);
    CMemBuffer images;
    images.AllocOption(64, 0);
    _stBODYINFO* record = app().m_oBodyInfo.GetOneBodyInfoEx(GetParam().name);
    ASSERT_NE(record, nullptr);
    // Clears earlier traffic so only LoadDDFEx's commands are seen.
    ClearTrace();
    EXPECT_EQ(m.LoadDDFEx(record, images, true), 1);
    EXPECT_TRUE(CommandCodes().empty()) << "a slave's areas stay in the record";
    const DWORD rcLen = Val(info.dwRCDataAreaLen);
    ASSERT_EQ(rcLen != 0, GetParam().hasRc);
    // The master form returns 0 here while still sending the areas checked below.
    EXPECT_EQ(m.LoadDDFEx(record, images, false), 0);
    std::string dump;
    {
        // The bus dump is read under the binding's lock.
        auto lock = binding.Lock();
        dump = bus.Dump();
    }
    const std::string ddf = "store kind=4 length=" + std::to_string(Val(info.dwDeviceDescriptionLen)) + " ";
    // The store lengths come from the converter's output, so the test doesn't fix them per IC.
    const std::string rc = "store kind=16 length=" + std::to_string(rcLen != 0 ? rcLen : 2) + " ";
    for (const std::string& store :
         {ddf, rc, std::string("store kind=2 length=66 "), std::string("store kind=8 length=150 ")}) {
        EXPECT_NE(dump.find(store), std::string::npos) << store << "\n" << dump;
    }
    EXPECT_EQ(Val(info.dwRCDataAreaLen), rcLen) << "the record keeps the converter's RC area";
    EXPECT_EQ(Val(info.pbyRCDataArea) != nullptr, GetParam().hasRc);
    // The record from GetOneBodyInfoEx is released here.
    CBodyInfo::ReleaseBodyInfo(record);
}

INSTANTIATE_TEST_SUITE_P(Ics, DeviceDataRecordFormTest,
                         ::testing::Values(RecordFormCase{"QZ12S5", true}, RecordFormCase{"QZ71K3", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the slave chip of a system-in-package IC --------------------------------------------------------

class DeviceDataSipTest : public DeviceDataTest {
protected:
    std::filesystem::path MasterFile() {
        RecFile f;
        // A record file with QZ88S1's ids and one 128-byte block at address 0.
        f.Head(kQZ88S1.pid, kQZ88S1.oid).Bin(0, Pattern(128, 20));
        return WriteFile("sip.MTP", f.bytes);
    }
};

TEST_F(DeviceDataSipTest, SlaveAreasFilledAndTheRecordKeepsTheIcsOwn) {
    CMainUI& m = Window();
    info.dwWriterType = writer::WRITER_OSTREL_PLUS; // a writer that takes the RC area
    // On failure, the message boxes shown are printed.
    ASSERT_EQ(m.OpenMainFile(MasterFile().string(), "", 1, 0, 0), 1) << ::testing::PrintToString(BoxTexts());
    const CSlaveICInfo& slave = app().m_oSlaveInfo;
    EXPECT_NE(slave.m_pbyDDF, nullptr);
    EXPECT_NE(slave.m_dwDDFSize, 0u);
    // QZ88S1S has no RC calibration in the shipped driver: the converter gives it no RC area.
    EXPECT_EQ(slave.m_pbyIRC, nullptr);
    EXPECT_EQ(slave.m_dwIRCSize, 0u);
    EXPECT_NE(slave.m_pbyASIC, nullptr);
    EXPECT_NE(slave.m_dwASICSize, 0u);
    EXPECT_NE(slave.m_pbyROMData, nullptr);
    EXPECT_NE(slave.m_dwROMDataSize, 0u);
    EXPECT_NE(slave.m_pbyAutocommand, nullptr);
    EXPECT_NE(slave.m_dwAutocommandLen, 0u);
    // Operation byte 0x0F: blank check, program and verify (an MTP slave also erases).
    EXPECT_EQ(slave.m_Operation.Program.bSel, 1);
    EXPECT_EQ(slave.m_Operation.Verify.bSel, 1);
    EXPECT_EQ(slave.m_Operation.BlankCheck.bSel, 1);
    EXPECT_EQ(slave.m_Operation.Lock.bSel, 0);

    ASSERT_NE(Val(info.pBody), nullptr);
    EXPECT_STREQ(Val(info.pBody)->szBody, "QZ88S1");
    // The record holds the IC's own device description, not the slave's.
    ASSERT_NE(Val(info.pbyDeviceDescription), nullptr);
    const Bytes ddf(info.pbyDeviceDescription, info.pbyDeviceDescription + info.dwDeviceDescriptionLen);
    const Bytes slaveDdf(slave.m_pbyDDF.get(), slave.m_pbyDDF.get() + slave.m_dwDDFSize);
    EXPECT_NE(ddf, slaveDdf);
    // Plain byte search for a name inside an area.
    const auto contains = [](const Bytes& hay, const std::string& needle) {
        return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
    };
    EXPECT_TRUE(contains(slaveDdf, "QZ88S1S"));
    // "QZ88S1" is a prefix of "QZ88S1S", so the last two checks together show the record names the
    // master and not the slave.
    EXPECT_FALSE(contains(ddf, "QZ88S1S"));
    EXPECT_TRUE(contains(ddf, "QZ88S1"));
}

TEST_F(DeviceDataSipTest, WriterTypeFiveCannotTakeASlave) {
    CMainUI& m = Window();
    _stBODYINFO* body = SelectIc("QZ88S1");
    info.dwWriterType = writer::WRITER_BROLT;
    // A slave is requested on a WRITER_BROLT writer.
    m.m_bSlaveIC = 1;
    // GetDeviceInfo refuses with 0, sets slave error 2 and shows exactly one message.
    EXPECT_EQ(m.GetDeviceInfo(body->szBody, 0, ""), 0);
    EXPECT_EQ(m.m_nSlaveErr, 2);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"This writer cannot support this IC! Please use Kestrane"});
    // No slave area is loaded after the refusal.
    EXPECT_EQ(app().m_oSlaveInfo.m_pbyDDF, nullptr);
}

} // namespace
} // namespace tessaro::test
