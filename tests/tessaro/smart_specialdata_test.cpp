// The user-specified-data block: one group for an ordinary writer, four padded groups
// for the gang writer, and a block read back into the settings. Expected bytes are
// written out with their sums worked by hand.
#include "smart_fixture.h"

#include "writer/protocol/UserData.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tessaro::test {
namespace {

using Bytes = std::vector<BYTE>;

// Fills a record from up to 16 bytes in field order (type, data type, 3-byte offset, size, check
// high byte, pack, 7 reserved, sum) and zero-pads any bytes not given, so a test can write a
// record as it appears in a block.
_SP_RECORD Record(std::initializer_list<BYTE> bytes) {
    Bytes b(bytes);
    b.resize(16, 0);
    _SP_RECORD r;
    r.byRecType = b[0];
    r.byDataType = b[1];
    std::memcpy(r.byOffset, &b[2], 3);
    r.byDataSize = b[5];
    r.byCheckHighByte = b[6];
    r.byPack = b[7];
    std::memcpy(r.byReserved, &b[8], 7);
    r.byCheckSum = b[15];
    return r;
}

class SpecialDataTest : public testing::Test {
public:
    // The object runs on info with no IC body; info starts zeroed in each test.
    SpecialDataTest() : smart(&info, nullptr, SmartHost{}) {}
    Bytes Block() const {
        return info.pbySpecialData == nullptr
                   ? Bytes{}
                   : Bytes(info.pbySpecialData, info.pbySpecialData + info.dwSpecialDataLen);
    }
    _SPECIAL_DATA& Settings() { return smart.m_CurOperation.spSpecialData; }
    // One preload entry of `count` two-byte values 0x1100 + i, as the editor fills it.
    void Preload(std::size_t count) {
        _SPECIAL_DATA& sp = Settings();
        sp.Clear();
        sp.byRecHead = 0xC5;
        sp.byTypeCnt = 1;
        sp.wAddr = {32, 0, 0};
        // Data starts at 32, after the header and one record, and ends with a 2-byte sum: 10
        // values give 32 + 20 + 2 = 54.
        sp.wSPLens = static_cast<WORD>(32 + 2 * count + 2);
        // Offset 0x20, size 0x10 for two-byte values, pack 0x33, and byReserved[0] holding the low
        // byte of the count.
        sp.spRecord[0] =
            Record({0x01, 0x01, 0x20, 0x00, 0x00, 0x10, 0x00, 0x33, static_cast<BYTE>(count), 0x00});
        // Each value is stored little-endian as byte i then 0x11, so value i reads 0x1100 + i.
        for (std::size_t i = 0; i < count; ++i) {
            sp.pbyDataBuf[0].push_back(static_cast<BYTE>(i));
            sp.pbyDataBuf[0].push_back(0x11);
        }
        sp.wDataLens[0] = static_cast<WORD>(2 * count);
    }
    // A counter entry of the given type, start and step, on its own.
    void Counter(BYTE type, DWORD start, BYTE step) {
        _SPECIAL_DATA& sp = Settings();
        sp.Clear();
        sp.byRecHead = 0xC5;
        sp.byTypeCnt = 1;
        sp.wSPLens = 34;
        // The start sits little-endian in byReserved[0..3] and the step in byReserved[4]. A
        // counter has no data area, so wAddr stays cleared.
        sp.spRecord[0] = Record({type, 0x01, 0x10, 0x00, 0x00, 0x10, 0x01, 0x33, static_cast<BYTE>(start),
                                 static_cast<BYTE>(start >> 8), static_cast<BYTE>(start >> 16),
                                 static_cast<BYTE>(start >> 24), step});
    }
    void TearDown() override { info.dwWriterType = writer::WRITER_OSTREL; }

    _GLOBAL_INFO info{};
    CSmartProgramming smart;
};

class SpecialDataBuild : public SpecialDataTest {};

// With no entries the build still succeeds, and a block already present, here four bytes, is
// replaced by none.
TEST_F(SpecialDataBuild, NoEntriesMakeNoBlock) {
    BYTE* old = new BYTE[4];
    info.pbySpecialData = old;
    info.dwSpecialDataLen = 4;
    ASSERT_TRUE(smart.MakeSpecialData(1));
    EXPECT_EQ(+info.pbySpecialData, nullptr);
    EXPECT_EQ(+info.dwSpecialDataLen, 0u);
}

TEST_F(SpecialDataBuild, CounterOnAnOrdinaryWriterIsHeaderRecordAndSum) {
    Counter(writer::userdata::REC_COUNT_UP, 100, 0);
    _SPECIAL_DATA& sp = Settings();
    // Each sum byte brings its 16 bytes up to a multiple of 0x100: 0xE8 + 0x18 = 0x100 and 0xBD +
    // 0x43 = 0x100.
    sp.byCheckSum = 0x18;                     // 0xC5 + 0x01 + 0x22 = 0xE8
    sp.spRecord[0].byCheckSum = 0x43;         // 0x04 + 0x01 + 0x10 + 0x10 + 0x01 + 0x33 + 0x64 = 0xBD
    info.dwWriterType = writer::WRITER_BROLT; // not for the writer: one group even on the gang writer
    ASSERT_TRUE(smart.MakeSpecialData(0));
    // The block is 34 bytes: header, record, then a 16-bit word that takes the byte sum 0x200 to
    // 0x10000, stored low byte first as 0x00, 0xFE.
    const Bytes expect = {0xC5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x18, 0x04, 0x01, 0x10, 0x00, 0x00, 0x10, 0x01, 0x33,
                          0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x00, 0xFE};
    EXPECT_EQ(Hex(Block()), Hex(expect));
    EXPECT_EQ(sp.wCheckSum, 0xFE00);
}

TEST_F(SpecialDataBuild, GangPreloadGivesEachSocketEveryFourthValue) {
    Preload(10);
    info.dwWriterType = writer::WRITER_BROLT;
    ASSERT_TRUE(smart.MakeSpecialData(1));
    const Bytes b = Block();
    // Four 64-byte groups, one per socket.
    ASSERT_EQ(b.size(), 256u);
    // Header: two values of two bytes per socket from offset 32, group length 38.
    const Bytes header = {0xC5, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x26, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF4};
    // The record's count reads 10 / 4 = 2.
    const Bytes record = {0x01, 0x01, 0x20, 0x00, 0x00, 0x10, 0x00, 0x33,
                          0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x99};
    // Socket s gets values s and s + 4. Values 8 and 9 have no place, since each socket takes only
    // 10 / 4 = 2.
    const Bytes values[4] = {{0x00, 0x11, 0x04, 0x11},
                             {0x01, 0x11, 0x05, 0x11},
                             {0x02, 0x11, 0x06, 0x11},
                             {0x03, 0x11, 0x07, 0x11}};
    for (std::size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // Each group starts 64 bytes after the one before. Its sum word sits at 36, after 32 + 4
        // bytes, and the bytes from 38 up to 64 are zero.
        const auto group = b.begin() + static_cast<std::ptrdiff_t>(64 * s);
        EXPECT_EQ(Bytes(group, group + 16), header);
        EXPECT_EQ(Bytes(group + 16, group + 32), record);
        EXPECT_EQ(Bytes(group + 32, group + 36), values[s]);
        EXPECT_EQ(Bytes(group + 38, group + 64), Bytes(26, 0));
    }
    // Group sums count from the block's first byte: 0x326 for group 0, 0x824 up to group 1's.
    EXPECT_EQ(Bytes(b.begin() + 36, b.begin() + 38), (Bytes{0xDA, 0xFC}));
    // Group 1's sum also counts all 64 bytes of group 0: 0x326 + 0xDA + 0xFC = 0x4FC, and with
    // group 1's own 0x328 that gives 0x824, and 0x10000 - 0x824 = 0xF7DC.
    EXPECT_EQ(Bytes(b.begin() + 100, b.begin() + 102), (Bytes{0xDC, 0xF7}));
    ASSERT_EQ(smart.Warnings().size(), 1u);
    EXPECT_NE(smart.Warnings()[0].find("2 values were dropped"), std::string::npos);
    // The settings keep the editor's header.
    EXPECT_EQ(Settings().wSPLens, 54);
    EXPECT_EQ(Settings().spRecord[0].byReserved[0], 10);
}

TEST_F(SpecialDataBuild, GangCountersStartApartByTheirStep) {
    struct Case {
        BYTE type;
        DWORD start;
        BYTE step;
        DWORD starts[4];
        BYTE gangStep;
    };
    // A plain count moves each socket's start by one and keeps a step byte of 0. A stepped count
    // moves each start by the step and gives each socket four times the step: 3 gives 12. Starts
    // wrap at 32 bits, so 0xFFFFFFFE + 63 = 0x10000003D is kept as 0x3D.
    const Case cases[] = {
        {writer::userdata::REC_COUNT_UP, 100, 0, {100, 101, 102, 103}, 0},
        {writer::userdata::REC_COUNT_DOWN, 100, 0, {100, 99, 98, 97}, 0},
        {writer::userdata::REC_COUNT_UP_STEP, 100, 3, {100, 103, 106, 109}, 12},
        {writer::userdata::REC_COUNT_DOWN_STEP, 100, 3, {100, 97, 94, 91}, 12},
        {writer::userdata::REC_COUNT_UP_STEP, 0xFFFFFFFE, 63, {0xFFFFFFFE, 0x3D, 0x7C, 0xBB}, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Counter(c.type, c.start, c.step);
        info.dwWriterType = writer::WRITER_BROLT;
        ASSERT_TRUE(smart.MakeSpecialData(1));
        const Bytes b = Block();
        ASSERT_EQ(b.size(), 256u);
        for (std::size_t s = 0; s < 4; ++s) {
            // The record lies 16 bytes into its group; bytes 8 to 11 hold the start and byte 12
            // the step.
            const BYTE* r = b.data() + 64 * s + 16;
            EXPECT_EQ(quillon::Le32(r + 8), c.starts[s]) << s;
            EXPECT_EQ(r[12], c.gangStep) << s;
            // Each socket's record carries its own sum byte, so all 16 bytes add up to a multiple
            // of 0x100.
            unsigned sum = 0;
            for (int k = 0; k < 16; ++k)
                sum += r[k];
            EXPECT_EQ(sum & 0xFF, 0u) << "record sum of socket " << s;
        }
    }
}

TEST_F(SpecialDataBuild, RefusesWhatTheWriterCannotTake) {
    struct Case {
        const char* what;
        DWORD writerType;
        void (*set)(SpecialDataBuild&);
    };
    // On the gang writer each socket's step byte holds four times the step, so 63 fits as 252
    // while 64 and 200 are refused. 8200 values make 16,400 data bytes on their own.
    const Case cases[] = {
        {"step 64 on the gang writer", 5,
         [](SpecialDataBuild& t) { t.Counter(writer::userdata::REC_COUNT_UP_STEP, 1, 64); }},
        {"step 200 down on the gang writer", 5,
         [](SpecialDataBuild& t) { t.Counter(writer::userdata::REC_COUNT_DOWN_STEP, 1, 200); }},
        {"over 16384 bytes", 1, [](SpecialDataBuild& t) { t.Preload(8200); }},
        {"over 16384 bytes in four groups", 5, [](SpecialDataBuild& t) { t.Preload(8192 + 4); }},
        {"a length beyond its data", 1,
         [](SpecialDataBuild& t) {
             t.Preload(4);
             t.Settings().wDataLens[0] = 9;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*this);
        info.dwWriterType = c.writerType;
        // A refusal answers false, sets a message and leaves no block behind.
        EXPECT_FALSE(smart.MakeSpecialData(1));
        EXPECT_FALSE(smart.LastError().empty());
        EXPECT_EQ(+info.pbySpecialData, nullptr);
        EXPECT_EQ(+info.dwSpecialDataLen, 0u);
    }
    // A step of 63 still fits.
    Counter(writer::userdata::REC_COUNT_UP_STEP, 1, 63);
    info.dwWriterType = writer::WRITER_BROLT;
    EXPECT_TRUE(smart.MakeSpecialData(1));
    // 16,382 bytes of data make a block of exactly 16,384... less the header: it fits.
    Preload((16384 - 16 - 16 - 2) / 2);
    info.dwWriterType = writer::WRITER_OSTREL_PLUS;
    EXPECT_TRUE(smart.MakeSpecialData(1)) << smart.LastError();
    EXPECT_EQ(+info.dwSpecialDataLen, 16384u);
}

// ---- parse ------------------------------------------------------------------------------

class SpecialDataParse : public SpecialDataTest {};

TEST_F(SpecialDataParse, OneGroupReadsBackToTheSameSettings) {
    // Three entries: preload of 3 two-byte values, an expression of 2 one-byte values,
    // and a counter.
    _SPECIAL_DATA& sp = Settings();
    sp.byRecHead = 0xC5;
    sp.byTypeCnt = 3;
    // Entry 0's data starts at 64, after the header and three records, and entry 1's starts at 70,
    // right after those six bytes. The counter has no data.
    sp.wAddr = {64, 70, 0};
    // 64 + 6 + 2 reaches the end of the data areas, followed by 64 bytes of expression text and 2
    // sum bytes: 138 in all.
    sp.wSPLens = 64 + 6 + 2 + 64 + 2;
    sp.byCheckSum = 0x5A;
    sp.spRecord[0] =
        Record({0x01, 0x01, 0x20, 0x00, 0x00, 0x10, 0x00, 0x33, 0x03, 0x00, 0, 0, 0, 0, 0, 0x77});
    sp.spRecord[1] =
        Record({0x02, 0x02, 0x08, 0x00, 0x00, 0x08, 0x01, 0xC3, 0x02, 0x00, 0x05, 0, 0, 0, 0, 0x66});
    sp.spRecord[2] =
        Record({0x04, 0x01, 0x40, 0x00, 0x00, 0x20, 0x01, 0x3C, 0x10, 0x27, 0, 0, 0, 0, 0, 0x55});
    sp.pbyDataBuf[0] = {1, 2, 3, 4, 5, 6};
    sp.wDataLens[0] = 6;
    sp.pbyDataBuf[1] = {9, 8};
    sp.wDataLens[1] = 2;
    std::strcpy(sp.pbyExp[1].data(), "N*3+1");
    std::strcpy(sp.szPreload[0].data(), "kept.txt");
    ASSERT_TRUE(smart.MakeSpecialData(0));
    const Bytes block = Block();
    ASSERT_EQ(block.size(), 16u + 48 + 8 + 64 + 2);
    // The expression text follows the data areas.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 72)), "N*3+1");

    const _SPECIAL_DATA built = sp;
    sp.Clear();
    // The preload file name is not in the block, so it is set again before parsing, to check that
    // the parse leaves it alone.
    std::strcpy(sp.szPreload[0].data(), "kept.txt");
    ASSERT_EQ(smart.ParseSpecialData(block), 1) << smart.LastError();
    EXPECT_EQ(sp.byRecHead, built.byRecHead);
    EXPECT_EQ(sp.byTypeCnt, built.byTypeCnt);
    EXPECT_EQ(sp.wAddr, built.wAddr);
    EXPECT_EQ(sp.wSPLens, built.wSPLens);
    EXPECT_EQ(sp.byCheckSum, built.byCheckSum);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(&sp.spRecord[k], &built.spRecord[k], sizeof(_SP_RECORD)), 0);
        EXPECT_EQ(sp.pbyDataBuf[k], built.pbyDataBuf[k]);
        EXPECT_EQ(sp.wDataLens[k], built.wDataLens[k]);
        EXPECT_EQ(std::string(sp.pbyExp[k].data()), std::string(built.pbyExp[k].data()));
    }
    EXPECT_EQ(std::string(sp.szPreload[0].data()), "kept.txt");
}

// good holds a header with one entry, data at 32 and length 0x24 = 36 = 32 + 2 + 2. It is followed
// by one preload record of data size 8 and count 2, the two data bytes, and two zero sum bytes,
// which the parse accepts.
TEST_F(SpecialDataParse, BlocksThatDoNotFitAreRefused) {
    // A good one: header, one preload record of 2 one-byte values at 32, the sum.
    const Bytes good = {0xC5, 0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x33,
                        0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0x00, 0x00};
    struct Case {
        const char* what;
        std::size_t at;
        BYTE value;
        std::size_t length;
    };
    // Each case changes one byte or cuts the length. Byte 1 is the entry count: three at most, and
    // three records would need 64 of the 36 bytes. Byte 2 is the data address, where 35 + 2 runs
    // past 36. Byte 24 is the record's count. At byte 16, record type 2 calls for expression text
    // the block has no room for.
    const Case cases[] = {
        {"no header mark", 0, 0xC4, good.size()},
        {"four records", 1, 4, good.size()},
        {"records past the end", 1, 3, good.size()},
        {"area past the end", 2, 0x23, good.size()},
        {"count past the end", 24, 0x05, good.size()},
        {"expression past the end", 16, 0x02, good.size()},
        {"truncated header", 0, 0xC5, 15},
        {"truncated record", 0, 0xC5, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        b[c.at] = c.value;
        const Bytes copy = b;
        Settings().Clear();
        // A refused block must leave both the settings and the input bytes unchanged.
        Settings().byTypeCnt = 2; // what a refusal must leave alone
        EXPECT_EQ(smart.ParseSpecialData(std::span<const BYTE>(b.data(), c.length)), 0);
        EXPECT_EQ(b, copy);
        EXPECT_EQ(Settings().byTypeCnt, 2);
    }
    Settings().Clear();
    ASSERT_EQ(smart.ParseSpecialData(good), 1);
    EXPECT_EQ(Settings().pbyDataBuf[0], (Bytes{0xAA, 0xBB}));
}

TEST_F(SpecialDataParse, NoBlockOrNoEntriesChangeNothing) {
    Settings().byTypeCnt = 2;
    // An empty block answers 1 and changes nothing.
    EXPECT_EQ(smart.ParseSpecialData({}), 1);
    // A header whose count is 0, with a sum byte 0x3B that takes 0xC5 to 0x100.
    const Bytes none = {0xC5, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3B};
    EXPECT_EQ(smart.ParseSpecialData(none), 1);
    EXPECT_EQ(Settings().byTypeCnt, 2);
}

} // namespace
} // namespace tessaro::test
