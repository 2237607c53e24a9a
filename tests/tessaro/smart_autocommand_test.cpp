// The auto-command block built from an operation set and read back, on ICs of the
// shipped driver with the real converter, and the range-list and lock-map module.
//
// The expected records come from the driver lines: QZ20M8 has 0x1000 code words at
// chip 0 (0x2000 bytes at writer flash 0x10000, shift 1), 256 data bytes at chip 0x2000
// (flash 0x12000, data type 0x42) and 0x20 option words at chip 0x8000 (flash 0x12100,
// data type 0x80); its power-on reset is 1 and both lock bits lie in word 1.
#include "smart_fixture.h"

#include "tessaro/settings/RangeList.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/AutoCommand.h"

#include <array>
#include <utility>

namespace tessaro::test {
namespace {

using Bytes = std::vector<BYTE>;

// A block of `size` zero bytes with the given runs written at their offsets.
Bytes Layout(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> runs) {
    // The runs must fit inside size, because std::copy does not check bounds.
    Bytes out(size, 0);
    for (const auto& [at, run] : runs)
        std::copy(run.begin(), run.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

// Dereferences the encoder's result, so the ranges given must be encodable. The tests below show
// that 65 ranges, or a bound of 0x1000000, are refused.
Bytes List(std::initializer_list<smart::Range> ranges) {
    const std::vector<smart::Range> r(ranges);
    return *smart::EncodeRangeList(r);
}

// The code record of QZ20M8 as a whole area: data type 0x01, then 0x002000 bytes, flash 0x010000
// and chip address 0, each little endian, followed by two further bytes.
const Bytes kCodeWhole = {0x01, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
// The option record: type 0x80, 0x40 bytes for 0x20 words, flash 0x012100 and chip address 0x8000.
const Bytes kOptionWhole = {0x80, 0x40, 0x00, 0x00, 0x00, 0x21, 0x01, 0x00, 0x80, 0x00, 0x01};

// Compares the fields that a build and a parse must carry through, the range and lock lists
// included.
bool SameEntry(const _OPERATION& a, const _OPERATION& b) {
    return a.bSel == b.bSel && a.iCod == b.iCod && a.iDat == b.iDat && a.iVoc == b.iVoc &&
           a.bCheckData == b.bCheckData && a.bCheckOption == b.bCheckOption &&
           a.bCheckProgram == b.bCheckProgram && a.bCheckVoice == b.bCheckVoice &&
           a.pbyProgram == b.pbyProgram && a.pbyData == b.pbyData && a.pbyVoice == b.pbyVoice;
}

class AutoCommandBuild : public SmartTest {
protected:
    // Program and Verify, code and data whole, as case tables and the enum API set them.
    void ProgramVerifyCodeAndData(CSmartProgramming& s) {
        s.m_CurOperation.Program.bSel = 1;
        s.m_CurOperation.Verify.bSel = 1;
        s.m_CurOperation.Program.bCheckProgram = 1;
        s.m_CurOperation.Program.bCheckData = 1;
    }
    // Replaces smart with an object built after the changes to shared state made since the last
    // one was built.
    void Rebind() { smart = std::make_unique<CSmartProgramming>(&info, body, SmartHostOf(*main)); }
};

TEST_F(AutoCommandBuild, EmptySetIsHeaderAndChecksumWithTheIcsOwnBits) {
    CSmartProgramming& s = Smart("QZ20M8");
    s.InitializeOperation("", 0);
    // The block is the 96-byte header plus a 2-byte checksum, 98 or 0x62 bytes, with the length
    // carried in byte 0. No records follow.
    ASSERT_TRUE(s.MakeAutoCommandData());
    // 0x62 + 0x10 + 0x0A = 0x7C, whose two's complement is 0xFF84.
    EXPECT_EQ(
        Hex(Block()),
        Hex(Layout(98, {{0, {0x62, 0x00, 0x00, 0x10}}, {13, {0x0A, 0x00, 0x00, 0x00}}, {96, {0x84, 0xFF}}})));
}

TEST_F(AutoCommandBuild, CalibrationBitsComeFromTheSharedRecord) {
    CSmartProgramming& s = Smart("QZ20M8");
    BYTE ldo[47] = {0x2F};
    BYTE temp[4] = {};
    info.pbyTrimLDO = ldo;
    info.pbyRCTempDataArea = temp;
    info.dwRCDataAreaLen = 4;
    s.InitializeOperation("", 0);
    ASSERT_TRUE(s.MakeAutoCommandData());
    const Bytes without = Block();
    s.m_CurOperation.Program.bSel = 1; // RC calibration runs only before programming
    ASSERT_TRUE(s.MakeAutoCommandData());
    const Bytes with = Block();
    // The pointers go back to null before the arrays leave scope, so later uses of info find no
    // address of a dead array.
    info.pbyTrimLDO = nullptr;
    info.pbyRCTempDataArea = nullptr;
    info.dwRCDataAreaLen = 0;
    EXPECT_EQ(without[3], 0xD0); // power-on reset, LDO, temperature
    EXPECT_EQ(with[3], 0xF0);
}

TEST_F(AutoCommandBuild, ProgramAndVerifyWholeMakeOneSegmentCodeFirst) {
    CSmartProgramming& s = Smart("QZ20M8");
    LoadData(256, 16); // the loaded data end in 16 blank bytes: 0xF0 bytes are programmed
    ProgramVerifyCodeAndData(s);
    ASSERT_TRUE(s.MakeAutoCommandData());
    // 120 = 0x78 bytes: the header, two 11-byte records and the sum. Byte 9 is 0x60, the offset 96
    // where the records start, and byte 11 counts the two records. The header and records sum to
    // 0x352, whose two's complement 0xFCAE is stored low byte first.
    EXPECT_EQ(Hex(Block()),
              Hex(Layout(120, {{0, {0x78, 0x00, 0x0C, 0x10}},
                               {8, {0xA0, 0x60, 0x00, 0x02, 0x1C, 0x0A}},
                               {96, kCodeWhole},
                               {107, {0x42, 0xF0, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x00}},
                               {118, {0xAE, 0xFC}}})));
}

TEST_F(AutoCommandBuild, DataRecordFollowsTheLoadedDataOrIsLeftOut) {
    struct Case {
        const char* what;
        DWORD loaded;
        DWORD blank;
        DWORD caller;
        int saveConfig;
        Bytes data; // the data record, empty for none
    };
    // With 256 bytes loaded and none blank, the data record covers all 0x100 bytes. With the
    // console caller or a saved operation file it covers the whole area, 0x100 bytes, even when 16
    // bytes or none were loaded. All-blank data leave the record out.
    const Case cases[] = {
        {"no data loaded", 0, 0, CALLER_TYPE_UI, 0, {}},
        {"all blank", 256, 256, CALLER_TYPE_UI, 0, {}},
        {"full",
         256,
         0,
         CALLER_TYPE_UI,
         0,
         {0x42, 0x00, 0x01, 0x00, 0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x00}},
        {"console keeps the area",
         0,
         0,
         CALLER_TYPE_DOS_CMD,
         0,
         {0x42, 0x00, 0x01, 0x00, 0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x00}},
        {"operation file keeps the area",
         16,
         8,
         CALLER_TYPE_UI,
         1,
         {0x42, 0x00, 0x01, 0x00, 0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSmartProgramming& s = Smart("QZ20M8");
        info.dwCallerType = c.caller;
        if (c.loaded != 0)
            LoadData(c.loaded, c.blank);
        else
            info.FileBuf = {};
        s.m_bSaveConfig = c.saveConfig;
        ProgramVerifyCodeAndData(s);
        ASSERT_TRUE(s.MakeAutoCommandData());
        const Bytes b = Block();
        // The block is the header, the code record, the data record if there is one, and the sum.
        // Byte 11 counts one or two records.
        ASSERT_EQ(b.size(), 96 + 11 + c.data.size() + 2);
        EXPECT_EQ(b[11], c.data.empty() ? 1 : 2);
        EXPECT_EQ(Hex(Bytes(b.begin() + 107, b.end() - 2)), Hex(c.data));
        // Restored so that the next case, and the next test, start from the UI caller.
        info.dwCallerType = CALLER_TYPE_UI;
    }
}

TEST_F(AutoCommandBuild, BootLoaderRaisesRangeEndsInTheBlockOnlyAndNeverPastTheArea) {
    CSmartProgramming& first = Smart("QZ20M8");
    (void)first;
    // Set before Rebind so that the object under test is built with the boot-loader size in place.
    main->m_stISP.wBLSize = 0x200;
    Rebind();
    CSmartProgramming& s = *smart;
    s.m_CurOperation.Program.bSel = 1;
    s.m_CurOperation.Program.bCheckProgram = 1;
    s.m_CurOperation.Program.iCod = 1;
    // Two ranges. The first, ending at 0x1FF, is raised to end at 0x2FF. The second already ends
    // at the area's last word, 0xFFF, and stays.
    s.m_CurOperation.Program.pbyProgram = List({{0x100, 0x1FF}, {0xF00, 0xFFF}});
    const Bytes before = s.m_CurOperation.Program.pbyProgram;
    ASSERT_TRUE(s.MakeAutoCommandData());
    const Bytes b = Block();
    ASSERT_EQ(b.size(), 96u + 22 + 2);
    EXPECT_EQ(b[12], 0x18); // the code is partial; voice and data are whole
    // 0x100..0x2FF: 0x400 bytes at flash 0x10200; 0xF00..0xFFF stays at the area's end.
    EXPECT_EQ(Hex(Bytes(b.begin() + 96, b.begin() + 118)),
              Hex(Bytes{0x01, 0x00, 0x04, 0x00, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x01,
                        0x01, 0x00, 0x02, 0x00, 0x00, 0x1E, 0x01, 0x00, 0x0F, 0x00, 0x01}));
    // Only the block carries the raised end; the operation's own list is left as it was given.
    EXPECT_EQ(s.m_CurOperation.Program.pbyProgram, before);
    // main is shared with later tests, so the size goes back to 0.
    main->m_stISP.wBLSize = 0;
}

TEST_F(AutoCommandBuild, RangeListsThatCannotBecomeRecordsAreRefused) {
    std::vector<smart::Range> many;
    for (DWORD k = 0; k < 65; ++k)
        many.push_back({k * 2, k * 2});
    // 65 ranges of 6 bytes each behind a count byte. Range k starts and ends at word 2k, with the
    // low bytes at 1+6k and 4+6k.
    Bytes tooMany(1 + 6 * 65);
    tooMany[0] = 65;
    for (std::size_t k = 0; k < 65; ++k) {
        tooMany[1 + 6 * k] = static_cast<BYTE>(2 * k);
        tooMany[4 + 6 * k] = static_cast<BYTE>(2 * k);
    }
    // The count says 3, but the bytes hold only one range.
    const Bytes shortList = {3, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
    for (const Bytes& list : {tooMany, shortList}) {
        CSmartProgramming& s = Smart("QZ20M8");
        s.m_CurOperation.Program.bSel = 1;
        s.m_CurOperation.Program.bCheckProgram = 1;
        s.m_CurOperation.Program.iCod = 1;
        s.m_CurOperation.Program.pbyProgram = list;
        // A refusal also leaves no block behind: the pointer is null and the length 0.
        EXPECT_FALSE(s.MakeAutoCommandData());
        EXPECT_FALSE(s.LastError().empty());
        EXPECT_EQ(+info.pbyAutocommand, nullptr);
        EXPECT_EQ(+info.dwAutocommandLen, 0u);
    }
    EXPECT_FALSE(smart::EncodeRangeList(many).has_value());
}

TEST_F(AutoCommandBuild, LockMapCarriesTheIcsLockBitsOrTheGivenMap) {
    CSmartProgramming& s = Smart("QZ20M8");
    struct Case {
        int program, data, iCod;
        Bytes map;    // the given partial map (iCod 1)
        Bytes expect; // bytes 32.. of the block
    };
    Bytes partial(64, 0);
    // A hand-made map with its only set bits at byte 6. Data lock adds 0x02 at byte 2, the byte of
    // word 1, where both lock bits lie.
    partial[6] = 0xF0;
    Bytes partialWithData = partial;
    partialWithData[2] = 0x02;
    // Whole code lock writes 0x01 and whole data lock writes 0x02 into map byte 2, which is word 1
    // times two; choosing both gives 0x03. A partial map is copied as given, with the data bit
    // still added at byte 2.
    const Case cases[] = {
        {1, 0, 0, {}, {0, 0, 0x01}}, {0, 1, 0, {}, {0, 0, 0x02}},         {1, 1, 0, {}, {0, 0, 0x03}},
        {1, 0, 1, partial, partial}, {1, 1, 1, partial, partialWithData},
    };
    for (const Case& c : cases) {
        s.InitializeOperation("", 0);
        _OPERATION& lock = s.m_CurOperation.Lock;
        lock.bSel = 1;
        lock.bCheckProgram = c.program;
        lock.bCheckData = c.data;
        lock.iCod = c.iCod;
        lock.pbyProgram = c.map;
        ASSERT_TRUE(s.MakeAutoCommandData());
        const Bytes b = Block();
        // Byte 2 of the header holds 0x20 for Lock alone.
        EXPECT_EQ(b[2], 0x20);
        Bytes expect = c.expect;
        expect.resize(64, 0);
        EXPECT_EQ(Hex(Bytes(b.begin() + 32, b.begin() + 96)), Hex(expect));
    }
}

TEST_F(AutoCommandBuild, LockWordOutsideTheMapIsSkipped) {
    Smart("QZ20M8");
    _stBODYINFO moved = *body;
    moved.byProgramIdx = 19; // word 1 lies below the family's first lock word 32
    CSmartProgramming s(&info, &moved, SmartHostOf(*main));
    s.m_CurOperation.Lock.bSel = 1;
    s.m_CurOperation.Lock.bCheckProgram = 1;
    s.m_CurOperation.Lock.bCheckData = 1;
    ASSERT_TRUE(s.MakeAutoCommandData());
    const Bytes b(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    EXPECT_EQ(Hex(Bytes(b.begin() + 32, b.begin() + 96)), Hex(Bytes(64, 0)));
    // The map stays all zero, and with both code and data lock chosen, two warnings are kept.
    EXPECT_EQ(s.Warnings().size(), 2u);
}

// ---- build and parse back ----------------------------------------------------------

struct RoundTripCase {
    const char* name;
    const char* ic;
    DWORD writerType;
    // Fills the operation set under test.
    void (*set)(_LAST_OPERATION&);
    int wholeChipErase; // byConfig 0x08 expected
};

// Erase of every area the IC has (QZ20M8: code, option, data; VOICE: code, option, voice).
void EraseEverything(_LAST_OPERATION& o) {
    o.Erase.bSel = 1;
    o.Erase.bCheckProgram = 1;
    o.Erase.bCheckOption = 1;
    o.Erase.bCheckData = 1;
}
void EraseEveryVoiceArea(_LAST_OPERATION& o) {
    o.Erase.bSel = 1;
    o.Erase.bCheckProgram = 1;
    o.Erase.bCheckOption = 1;
    o.Erase.bCheckVoice = 1;
}

// Whole-chip erase sets bit 0x08 of header byte 3 only when every area of the IC is erased on
// writer type 1. Writer type 0, or a partial voice range, leaves the bit clear.
const RoundTripCase kRoundTrips[] = {
    {"PartialRanges", "QZ20M8", 1,
     [](_LAST_OPERATION& o) {
         o.Program.bSel = o.Verify.bSel = 1;
         o.Program.bCheckProgram = o.Program.bCheckData = 1;
         o.Program.iCod = o.Program.iDat = 1;
         o.Program.pbyProgram = List({{0x000, 0x0FF}, {0x800, 0xFFF}});
         o.Program.pbyData = List({{0x10, 0x1F}});
     },
     0},
    {"PlugAndBurnAndCheckId", "QZ20M8", 1,
     [](_LAST_OPERATION& o) {
         o.bCheckPlugAndBurn = o.bCheckID = 1;
         o.BlankCheck.bSel = 1;
         o.Program.bCheckProgram = 1;
     },
     0},
    {"LockDataOnly", "QZ20M8", 1,
     [](_LAST_OPERATION& o) {
         o.Lock.bSel = 1;
         o.Lock.bCheckData = 1;
     },
     0},
    {"LockPartialMap", "QZ20M8", 1,
     [](_LAST_OPERATION& o) {
         o.Lock.bSel = 1;
         o.Lock.bCheckProgram = o.Lock.bCheckData = 1;
         o.Lock.iCod = 1;
         o.Lock.pbyProgram.assign(64, 0);
         o.Lock.pbyProgram[10] = 0x0F;
     },
     0},
    {"EraseWholeChip", "QZ20M8", 1, EraseEverything, 1},
    {"EraseWholeVoiceChip", "VOICE", 1, EraseEveryVoiceArea, 1},
    {"EraseVoiceChipOnWriterTypeZero", "VOICE", 0, EraseEveryVoiceArea, 0},
    {"ErasePartialVoice", "VOICE", 1,
     [](_LAST_OPERATION& o) {
         EraseEveryVoiceArea(o);
         o.Erase.iVoc = 1;
         o.Erase.pbyVoice = List({{0x1000, 0x1FFFF}});
     },
     0},
    {"UserDataFlag", "QZ20M8", 1, [](_LAST_OPERATION& o) { o.bCheckSpecialData = 1; }, 0},
};

class AutoCommandRoundTrip : public SmartTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(AutoCommandRoundTrip, ParsesBackToTheSameSet) {
    const RoundTripCase& c = GetParam();
    CSmartProgramming& s = Smart(c.ic);
    // No product id yields writer type 0, so it is set directly.
    info.dwWriterType = c.writerType;
    s.m_bSaveConfig = 1; // as for an operation file: the data area is not bounded by a loaded file
    s.InitializeOperation("", 0);
    c.set(s.m_CurOperation);
    // The copy is taken before the build so that the parse is compared with what was asked for.
    const _LAST_OPERATION built = s.m_CurOperation;
    ASSERT_TRUE(s.MakeAutoCommandData()) << s.LastError();
    const Bytes block = Block();
    // Bit 0x08 of byte 3 marks whole-chip erase.
    EXPECT_EQ((block[3] & 0x08) != 0, c.wholeChipErase != 0);

    // Cleared so that every field the checks compare comes from the parse and not from the build.
    s.m_CurOperation.Clear();
    ASSERT_EQ(s.ParseAutoCommand(block), 1) << s.LastError();
    const _LAST_OPERATION& back = s.m_CurOperation;
    EXPECT_EQ(back.bCheckPlugAndBurn, built.bCheckPlugAndBurn);
    EXPECT_EQ(back.bCheckID, built.bCheckID);
    EXPECT_EQ(back.bCheckSpecialData, built.bCheckSpecialData);
    EXPECT_TRUE(SameEntry(back.Erase, built.Erase));
    EXPECT_TRUE(SameEntry(back.Program, built.Program));
    EXPECT_EQ(back.BlankCheck.bSel, built.BlankCheck.bSel);
    EXPECT_EQ(back.Verify.bSel, built.Verify.bSel);
    EXPECT_TRUE(SameEntry(back.Lock, built.Lock));
    EXPECT_EQ(Block(), block); // the input is untouched
}

// The generator names each instance after its case. gtest requires these names to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AutoCommandRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- parse ---------------------------------------------------------------------------

class AutoCommandParse : public SmartTest {
protected:
    // A built block for a Program of the given code ranges.
    Bytes ProgramBlock(CSmartProgramming& s, std::initializer_list<smart::Range> ranges,
                       BYTE romConfigWhole = 1) {
        s.InitializeOperation("", 0);
        s.m_CurOperation.Program.bSel = 1;
        s.m_CurOperation.Program.bCheckProgram = 1;
        s.m_CurOperation.Program.iCod = 1;
        s.m_CurOperation.Program.pbyProgram = List(ranges);
        EXPECT_TRUE(s.MakeAutoCommandData());
        Bytes b = Block();
        // Setting the whole flag changes a byte, so SealAutoCommand runs after it; without that
        // the checksum check would refuse the block.
        if (romConfigWhole)
            b[12] |= 0x04;
        writer::SealAutoCommand(b);
        return b;
    }
};

TEST_F(AutoCommandParse, WholeRangeNeedsTheWholeFlag) {
    CSmartProgramming& s = Smart("QZ20M8");
    for (const BYTE whole : {BYTE{1}, BYTE{0}}) {
        const Bytes b = ProgramBlock(s, {{0, 0xFFF}}, whole);
        ASSERT_EQ(s.ParseAutoCommand(b), 1);
        // With the flag, a full 0..0xFFF range reads back as whole with no list. Without it, the
        // same range stays a partial entry that keeps its list.
        EXPECT_EQ(s.m_CurOperation.Program.iCod, whole ? 0 : 1);
        EXPECT_EQ(s.m_CurOperation.Program.pbyProgram, whole ? Bytes{} : List({{0, 0xFFF}}));
    }
}

TEST_F(AutoCommandParse, EveryRangeMustLieInsideItsArea) {
    CSmartProgramming& s = Smart("QZ20M8");
    // Second record's size raised to 0x202 bytes: 0x101 words from 0xF00 end at 0x1000.
    Bytes b = ProgramBlock(s, {{0x000, 0x00F}, {0xF00, 0xFFF}}, 0);
    // The size bytes after the type byte become 0x02 0x02, which is 0x000202 little endian.
    b[96 + 11 + 1] = 0x02;
    b[96 + 11 + 2] = 0x02;
    // Resealed so that only the range, not the sum, makes the parse fail.
    writer::SealAutoCommand(b);
    EXPECT_EQ(s.ParseAutoCommand(b), 0);
    // The first one alone past the end fails as well.
    Bytes first = ProgramBlock(s, {{0xF00, 0xFFF}}, 0);
    first[96 + 1] = 0x02;
    first[96 + 2] = 0x02;
    writer::SealAutoCommand(first);
    EXPECT_EQ(s.ParseAutoCommand(first), 0);
}

TEST_F(AutoCommandParse, BlocksThatDoNotFitAreRefusedAndLeftAlone) {
    CSmartProgramming& s = Smart("QZ20M8");
    // The header, one record and the sum: 109 bytes.
    const Bytes good = ProgramBlock(s, {{0x100, 0x1FF}});
    ASSERT_EQ(good.size(), 96u + 11 + 2);
    struct Case {
        const char* what;
        Bytes block;
        std::size_t length; // bytes handed in
    };
    Bytes longer = good;
    longer[0] = 0x80; // wAutoLens above the buffer
    Bytes badSum = good;
    badSum.back() ^= 1;
    Bytes outside = good;
    outside[9] = 0x62; // the program segment would run past the checksum
    writer::SealAutoCommand(outside);
    Bytes tooMany = good;
    tooMany[11] = 2; // two records in a block that holds one
    writer::SealAutoCommand(tooMany);
    Bytes below = good;
    below[9] = 0x10; // a segment inside the header
    writer::SealAutoCommand(below);
    // Truncated hands in 97 of the 109 bytes. 0x80 claims 128 bytes. Byte 9 at 0x62 puts the
    // record start past the checksum, and at 0x10 inside the header. A count of 2 asks for a
    // record the block does not hold. Each block except the bad sum is resealed, so only its one
    // fault is tested.
    const Case cases[] = {
        {"truncated", good, 97},
        {"length above the buffer", longer, longer.size()},
        {"wrong sum", badSum, badSum.size()},
        {"segment outside", outside, outside.size()},
        {"record count outside", tooMany, tooMany.size()},
        {"segment in the header", below, below.size()},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.InitializeOperation("", 0);
        s.m_CurOperation.Lock.bSel = 1; // a set the refusal must leave alone
        const Bytes copy = c.block;
        // The span hands in only the first length bytes, so "truncated" shows a short buffer.
        EXPECT_EQ(s.ParseAutoCommand(std::span<const BYTE>(c.block.data(), c.length)), 0);
        // A refusal leaves both the input bytes and the current set as they were.
        EXPECT_EQ(c.block, copy);
        EXPECT_EQ(s.m_CurOperation.Lock.bSel, 1);
    }
}

TEST_F(AutoCommandParse, ConverterAnswersThatDoNotFitEndTheWalk) {
    Smart("QZ20M8");
    SmartHost host = SmartHostOf(*main);
    // The copy is made inside the lambda before builder's destructor runs. That destructor frees
    // info's block, as DestructorFreesBothBlocks shows.
    const Bytes b = [&] {
        CSmartProgramming builder(&info, body, host);
        builder.m_CurOperation.Program.bSel = 1;
        builder.m_CurOperation.Program.bCheckProgram = 1;
        EXPECT_TRUE(builder.MakeAutoCommandData());
        return Bytes(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen);
    }();
    const SmartHost::ParseROMRangedFormatFn fakes[] = {
        // Consumes nothing: a walk that repeated until all bytes are consumed would never end.
        [](BYTE, BYTE*, BYTE*, WORD) -> ULONG { return 0; },
        // Consumes more than it was given.
        [](BYTE, BYTE* t, BYTE*, WORD len) -> ULONG { return *t = 1, len + 11u; },
        // Claims more ranges than its buffer holds.
        [](BYTE, BYTE* t, BYTE* buf, WORD) -> ULONG { return *t = 1, buf[0] = 200, 11u; },
    };
    // Each converter in turn is handed to a fresh object that reads through host.
    for (const auto fake : fakes) {
        host.ParseROMRangedFormat = fake;
        CSmartProgramming s(&info, body, host);
        EXPECT_EQ(s.ParseAutoCommand(b), 0);
    }
}

TEST_F(AutoCommandParse, AreaBitWithoutRecordsTakesItsDefaultChoice) {
    CSmartProgramming& s = Smart("QZ20M8");
    // Program on code and data, no records: the code is partial without a list, data whole.
    Bytes b = Layout(98, {{0, {0x62, 0x00, 0x04}}, {8, {0xA0, 0x60, 0x00, 0x00}}});
    // Resealed after the hand-made layout so that the checksum matches.
    writer::SealAutoCommand(b);
    ASSERT_EQ(s.ParseAutoCommand(b), 1);
    const _OPERATION& p = s.m_CurOperation.Program;
    EXPECT_EQ(p.bSel, 1);
    EXPECT_EQ(p.bCheckProgram, 1);
    EXPECT_EQ(p.iCod, 1);
    EXPECT_TRUE(p.pbyProgram.empty());
    EXPECT_EQ(p.bCheckData, 1);
    EXPECT_EQ(p.iDat, 0);
}

// ---- the window-less core ------------------------------------------------------------

class AutoCommandWindowless : public AutoCommandBuild {};

TEST_F(AutoCommandWindowless, EmptyNameClearsEverythingAndFreesTheLists) {
    CSmartProgramming& s = Smart("QZ20M8");
    s.m_CurOperation.Program.pbyProgram = List({{0, 1}});
    s.m_CurOperation.Erase.pbyData = List({{0, 1}});
    s.m_CurOperation.Lock.pbyProgram.assign(64, 1);
    s.m_CurOperation.Verify.bSel = 1;
    s.m_CurOperation.spSpecialData.pbyDataBuf[0].assign(8, 1);
    // An empty name resets every entry, frees the lists and the user-data buffer, and sets
    // byCheckHighByte back to 1 in each record.
    s.InitializeOperation("", 0);
    const _LAST_OPERATION& o = s.m_CurOperation;
    for (const _OPERATION* e : {&o.Erase, &o.BlankCheck, &o.Verify, &o.Program, &o.Lock})
        EXPECT_TRUE(SameEntry(*e, _OPERATION{}));
    EXPECT_TRUE(o.spSpecialData.pbyDataBuf[0].empty());
    for (const auto& r : o.spSpecialData.spRecord)
        EXPECT_EQ(r.byCheckHighByte, 1);
}

TEST_F(AutoCommandWindowless, EnumApiBuildsTheDefaultProgramme) {
    CSmartProgramming& s = Smart("QZ20M8");
    LoadData(256, 16);
    s.InitializeOperation("", 0);
    // The enum adds Program with its defaults and also selects Verify. QZ20M8 has no voice, so
    // only code, option and data are chosen, all of them whole.
    s.InitializeOperation(SmartOp::Program, 0);
    const _OPERATION& p = s.m_CurOperation.Program;
    EXPECT_EQ(s.m_CurOperation.Verify.bSel, 1);
    EXPECT_EQ((std::array<int, 7>{p.bSel, p.bCheckProgram, p.bCheckOption, p.bCheckData, p.bCheckVoice,
                                  p.iCod, p.iDat}),
              (std::array<int, 7>{1, 1, 1, 1, 0, 0, 0}));
    ASSERT_TRUE(s.MakeAutoCommandData());
    // The case of code and data above, with the IC's option area after them.
    EXPECT_EQ(Hex(Block()),
              Hex(Layout(131, {{0, {0x83, 0x00, 0x0C, 0x10}},
                               {8, {0xE0, 0x60, 0x00, 0x03, 0x1C, 0x0A}},
                               {96, kCodeWhole},
                               {107, {0x42, 0xF0, 0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x20, 0x00, 0x00}},
                               {118, kOptionWhole},
                               {129, {0xFF, 0xFA}}})));
    // The same selection through the names.
    CSmartProgramming named(&info, body, SmartHostOf(*main));
    named.InitializeOperation("", 0);
    // Selecting by name uses m_sCurOperation, set first, and then the name. The resulting Program
    // entry must match the one the enum built.
    named.m_sCurOperation = SmartOp::Program;
    named.InitializeOperation("Program", 0);
    EXPECT_TRUE(SameEntry(named.m_CurOperation.Program, p));
}

TEST_F(AutoCommandWindowless, DefaultsFollowTheIc) {
    struct Case {
        const char* ic;
        SmartOp op;
        int emulated;
        std::array<int, 5> expect; // bSel, program, option, data, voice of the entry
    };
    const Case cases[] = {
        {"QZ20M8", SmartOp::Erase, 0, {1, 1, 1, 1, 0}},
        {"QZ12S5", SmartOp::Erase, 0, {0, 0, 0, 0, 0}}, // body type 0 has no erase
        {"VOICE", SmartOp::Erase, 0, {1, 1, 1, 0, 1}},
        {"QZ20M8", SmartOp::Lock, 0, {1, 1, 0, 1, 0}},
        {"QZ20M8", SmartOp::Lock, 1, {1, 1, 0, 0, 0}}, // emulated data: code only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ic);
        Smart(c.ic);
        // Set before s is built; reset at the end of each case so that later cases and tests see
        // 0.
        main->m_bEmulated = c.emulated;
        CSmartProgramming s(&info, body, SmartHostOf(*main));
        s.InitializeOperation(c.op, 0);
        const _OPERATION& e = c.op == SmartOp::Erase ? s.m_CurOperation.Erase : s.m_CurOperation.Lock;
        EXPECT_EQ((std::array<int, 5>{e.bSel, e.bCheckProgram, e.bCheckOption, e.bCheckData, e.bCheckVoice}),
                  c.expect);
        // Removing the same operation clears its entry back to an empty _OPERATION.
        s.InitializeOperation(c.op, 1);
        EXPECT_TRUE(SameEntry(e, _OPERATION{}));
        main->m_bEmulated = 0;
    }
}

TEST_F(AutoCommandWindowless, ExternalFlashAndRemovalFollowTheRules) {
    Smart("VOICE");
    _stBODYINFO flashMcu = *body;
    flashMcu.nBodyType = 1; // a flash MCU with external flash erases only its voice area
    CSmartProgramming s(&info, &flashMcu, SmartHostOf(*main));
    s.InitializeOperation(SmartOp::Erase, 0);
    const _OPERATION& e = s.m_CurOperation.Erase;
    EXPECT_EQ((std::array<int, 5>{e.bSel, e.bCheckProgram, e.bCheckOption, e.bCheckData, e.bCheckVoice}),
              (std::array<int, 5>{1, 0, 0, 0, 1}));
    // Removing Program takes its areas and lists; Verify stays chosen.
    s.InitializeOperation(SmartOp::Program, 0);
    s.m_CurOperation.Program.iCod = 1;
    s.m_CurOperation.Program.pbyProgram = List({{0, 0xF}});
    s.InitializeOperation(SmartOp::Program, 1);
    EXPECT_TRUE(SameEntry(s.m_CurOperation.Program, _OPERATION{}));
    EXPECT_EQ(s.m_CurOperation.Verify.bSel, 1);
    // User data: adding sets the flag, removing clears the settings.
    s.m_CurOperation.spSpecialData.byTypeCnt = 1;
    s.InitializeOperation("User Specified Data", 0);
    EXPECT_EQ(s.m_CurOperation.bCheckSpecialData, 1);
    s.InitializeOperation("User Specified Data", 1);
    EXPECT_EQ(s.m_CurOperation.bCheckSpecialData, 0);
    EXPECT_EQ(s.m_CurOperation.spSpecialData.byTypeCnt, 0);
}

TEST_F(AutoCommandWindowless, DestructorFreesBothBlocks) {
    CSmartProgramming& s = Smart("QZ20M8");
    ASSERT_TRUE(s.MakeAutoCommandData());
    ASSERT_NE(+info.pbyAutocommand, nullptr);
    // Destroying the object frees the block and resets both the pointer and the length in info.
    smart.reset();
    EXPECT_EQ(+info.pbyAutocommand, nullptr);
    EXPECT_EQ(+info.dwAutocommandLen, 0u);
}

TEST_F(AutoCommandWindowless, SlaveReleaseClearsItsOperationSet) {
    CSlaveICInfo& slave = app().m_oSlaveInfo;
    slave.m_Operation.Program.bSel = 1;
    slave.m_Operation.Program.pbyProgram = List({{0, 0xF}});
    slave.m_Operation.spSpecialData.byTypeCnt = 1;
    // Release empties the slave's Program entry, list included, and sets the user-data count to 0.
    slave.ReleaseDesource();
    EXPECT_TRUE(SameEntry(slave.m_Operation.Program, _OPERATION{}));
    EXPECT_EQ(slave.m_Operation.spSpecialData.byTypeCnt, 0);
}

// ---- range lists and the lock map ------------------------------------------------------

TEST(AutoCommandRangeList, EncodesAndDecodesLittleEndian24BitPairs) {
    // 0x000102 is written low byte first as 02 01 00. The count byte 2 comes first and each range
    // takes six bytes, 13 bytes in all.
    const std::vector<smart::Range> ranges = {{0x000102, 0x0A0B0C}, {0, 0xFFFFFF}};
    const Bytes expect = {2, 0x02, 0x01, 0x00, 0x0C, 0x0B, 0x0A, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(smart::EncodeRangeList(ranges), expect);
    EXPECT_EQ(smart::DecodeRangeList(expect), ranges);
    // One byte short of the second range's end, so decoding refuses it.
    EXPECT_FALSE(smart::DecodeRangeList(Bytes(expect.begin(), expect.end() - 1)).has_value());
    // 0x1000000 needs 25 bits, one more than a range bound holds.
    EXPECT_FALSE(smart::EncodeRangeList(std::vector<smart::Range>{{0, 0x1000000}}).has_value());
}

TEST(AutoCommandLockMap, WordAndByteIndicesStayInsideTheMap) {
    struct Case {
        BYTE programIdx;
        DWORD word;
        std::size_t mapLen;
        int expectWord; // -1: outside
    };
    // For program index 3, words 0 to 31 map to themselves. For 19 and 20, the two indices
    // IsType31 accepts, word 32 maps to 0 and word 63 to 31. The map holds mapLen/2 words, so 16
    // bytes allow words 0 to 7 and a single byte allows none. The byte index is always twice the
    // word index.
    const Case cases[] = {
        {3, 0, 64, 0},    {3, 1, 64, 1},   {3, 31, 64, 31},  {3, 32, 64, -1},
        {19, 31, 64, -1}, {19, 32, 64, 0}, {20, 63, 64, 31}, {20, 64, 64, -1},
        {3, 8, 16, -1},   {3, 7, 16, 7},   {19, 40, 16, -1}, {3, 0, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.programIdx) << " word " << c.word << " map " << c.mapLen);
        _stBODYINFO ic{};
        ic.byProgramIdx = c.programIdx;
        const auto word = smart::lockWordIndex(ic, c.word, c.mapLen);
        const auto byte = smart::lockByteIndex(ic, c.word, c.mapLen);
        if (c.expectWord < 0) {
            EXPECT_FALSE(word.has_value());
            EXPECT_FALSE(byte.has_value());
        } else {
            EXPECT_EQ(word, std::size_t(c.expectWord));
            EXPECT_EQ(byte, std::size_t(2 * c.expectWord));
        }
    }
    EXPECT_TRUE(smart::IsType31(19));
    EXPECT_TRUE(smart::IsType31(20));
    EXPECT_FALSE(smart::IsType31(21));
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// The built blocks go to the writer as their data kinds and arrive byte for byte.
class AutoCommandDownload : public SmartTest {};

TEST_F(AutoCommandDownload, BlocksReachTheWriterAsBuilt) {
    // A simulated writer, added before the connect below.
    sim::VirtualWriter& writer = AddWriter();
    CSmartProgramming& s = Smart("QZ20M8");
    ASSERT_EQ(main->FunOperate(FUN_CONNECT_WRITER, 0, 0, 0, 0, 0), 3); // the writer type
    LoadData(256, 16);
    s.InitializeOperation("", 0);
    s.InitializeOperation(SmartOp::Program, 0);
    s.InitializeOperation(SmartOp::Lock, 0);
    s.InitializeOperation(SmartOp::SpecialData, 0);
    _SPECIAL_DATA& sp = s.m_CurOperation.spSpecialData;
    // Settings for one user-data record of 16 bytes. wSPLens 34 is the size of the block stored on
    // the writer, which is checked at the end.
    sp.byRecHead = 0xC5;
    sp.byTypeCnt = 1;
    sp.wSPLens = 34;
    sp.spRecord[0].byRecType = 4;
    sp.spRecord[0].byDataSize = 16;
    ASSERT_TRUE(s.MakeAutoCommandData());
    // Both blocks are built before the download that sends them.
    ASSERT_TRUE(s.MakeSpecialData(1));
    // The two blocks travel together in the quick sequence.
    ASSERT_EQ(main->FunOperate(FUN_DOWNLOAD, DATA_TYPE_QUICK_SEQUENCE, 0, 0, 0, 0), 0);

    // Held while the writer's stores are read.
    auto lock = binding.Lock();
    const auto& stores = writer.Stores();
    ASSERT_EQ(stores.count(DATA_TYPE_AUTO_COMMAND), 1u);
    const auto fields = writer::ReadAutoCommand(stores.at(DATA_TYPE_AUTO_COMMAND));
    ASSERT_TRUE(fields.has_value());
    EXPECT_TRUE(fields->checksumOk);
    // 131 bytes, as in the enum case: Lock adds no record, since its map lies in the header.
    EXPECT_EQ(fields->length, 131);
    EXPECT_EQ(fields->operation, writer::AUTO_OP_PROGRAM | writer::AUTO_OP_VERIFY | writer::AUTO_OP_LOCK |
                                     writer::AUTO_OP_USER_DATA);
    EXPECT_EQ(fields->programAreas,
              writer::AUTO_AREA_PROGRAM | writer::AUTO_AREA_OPTION | writer::AUTO_AREA_DATA);
    // Map byte 2 is 0x03, code and data locked, as in the whole-lock cases above.
    EXPECT_EQ(stores.at(DATA_TYPE_AUTO_COMMAND)[writer::autocmd::kLockMap + 2], 0x03);
    ASSERT_EQ(stores.count(DATA_TYPE_USER_SPECIFIED_DATA), 1u);
    EXPECT_EQ(Hex(stores.at(DATA_TYPE_USER_SPECIFIED_DATA)), Hex(UserBlock()));
    EXPECT_EQ(stores.at(DATA_TYPE_USER_SPECIFIED_DATA).size(), 34u);
}

} // namespace
} // namespace tessaro::test
