// Partial lock, ignore lists, RC and LDO trim, the blank-option test and analog values.
#include "devdb_fixture.h"

#include <algorithm>
#include <numeric>

using devdb_test::BodyLine;
using devdb_test::DevDbTest;

namespace {

// One partial-lock text and the groups it must give, each written as {address offset, bit, first
// page, last page}.
struct LockCase {
    const char* value;
    std::vector<_stPARTIALLOCK> groups;
};

} // namespace

TEST(DevDbLock, PartialLockGroups) {
    // The format is "offset.bit{first-last}". A single page such as {5} gives first = last = 5,
    // hex works in every field, and an empty brace ends parsing, so the groups after it are
    // dropped.
    const LockCase cases[] = {
        {"0.3{0-7},0.4{8-15}", {{0, 3, 0, 7}, {0, 4, 8, 15}}},
        {"1.2{5},1.3{6-9}", {{1, 2, 5, 5}, {1, 3, 6, 9}}},
        {"0.3{0-7}", {{0, 3, 0, 7}}},                // one group is a group
        {"0.3{0-7},0.4{},0.5{1-2}", {{0, 3, 0, 7}}}, // parsing stops: no phantom groups
        {"0x1F.0x10{0x10-0x1F}", {{0x1F, 0x10, 0x10, 0x1F}}},
        {"", {}},
    };
    for (const LockCase& c : cases) {
        _stBODYINFO rec{};
        CBodyInfo::GetPartialLockInfo(&rec, c.value);
        // The array record exists even for empty text; it then has count 0 and a null group
        // pointer.
        ASSERT_NE(rec.pPartialLockAry, nullptr) << c.value;
        ASSERT_EQ(rec.pPartialLockAry->dwCount, c.groups.size()) << c.value;
        EXPECT_EQ(rec.pPartialLockAry->pPartialLock == nullptr, c.groups.empty());
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const _stPARTIALLOCK& g = rec.pPartialLockAry->pPartialLock[i];
            EXPECT_EQ(g.byAddrOffset, c.groups[i].byAddrOffset) << c.value << " #" << i;
            EXPECT_EQ(g.byBit, c.groups[i].byBit) << c.value << " #" << i;
            EXPECT_EQ(g.dwFirstPage, c.groups[i].dwFirstPage) << c.value << " #" << i;
            EXPECT_EQ(g.dwLastPage, c.groups[i].dwLastPage) << c.value << " #" << i;
        }
        // The parser leaves both allocations with the caller, so they are freed here with delete[]
        // and delete when each statement ends.
        std::unique_ptr<_stPARTIALLOCK[]>(rec.pPartialLockAry->pPartialLock);
        std::unique_ptr<_stPARTIALLOCKARY>{rec.pPartialLockAry};
    }
}

// Cases are {mask, size, shift}. Size counts the run of set bits that starts at the lowest one:
// 0x30 gives 2 from bit 4, while 0x05 gives only 1 because bit 1 is clear. For 0x180 the run stops
// at bit 7, so bit 8 is not counted.
TEST(DevDbLock, MasksGiveShiftAndSize) {
    const std::tuple<DWORD, BYTE, BYTE> cases[] = {
        {0x30, 2, 4}, {0x05, 1, 0}, {0x00, 0, 0}, {0xFF, 8, 0}, {0x180, 1, 7}};
    for (const auto& [mask, size, shift] : cases) {
        // Both outputs start at 9, so every case, mask 0 included, shows that both are written.
        BYTE s = 9, h = 9;
        CBodyInfo::MaskToShiftAndSize(mask, s, h);
        EXPECT_EQ(s, size) << mask;
        EXPECT_EQ(h, shift) << mask;
    }
}

TEST(DevDbLock, PackageFamilies) {
    // Upper-case names lose their leading digits and keep the letters up to the first other
    // character ("16SOP-L" gives "SOP"). The lower-case "icp-6" comes back whole, and a name of
    // digits only gives an empty family.
    const std::pair<const char*, const char*> cases[] = {{"20SSOP-A", "SSOP"}, {"ICP(PA)-1", "ICP"},
                                                         {"icp-6", "icp-6"},   {"16SOP-L", "SOP"},
                                                         {"DIP", "DIP"},       {"123", ""}};
    for (const auto& [name, family] : cases) {
        EXPECT_EQ(CBodyInfo::PackageFamily(name), family) << name;
    }
}

TEST(DevDbLock, TrimRCKeepsTrimCodesVddOptionAndVoltages) {
    _stBODYINFO rec{};
    CBodyInfo::ParseTrimRC(&rec,
                           "0x01.0x18{0x00,0x08},0x02.0x07{0,8000000,20,20,0x03.0xFF,0x04.0x0F,1,4000000,20,"
                           "20,0x13.0xFF,0x14.0x0F},2,8000000{0x1A.0x30,0x10},300,0,0,10,10,20,20,0x05.0x01,"
                           "0x06.0x02{3.0,5.0},0,0,0");
    // The R and C trim locations come from the two address.mask pairs inside the first brace
    // group, 0x03.0xFF and 0x04.0x0F.
    EXPECT_EQ(rec.wRProgramAddr, 0x03);
    EXPECT_EQ(rec.wRMask, 0xFF);
    EXPECT_EQ(rec.wCProgramAddr, 0x04);
    EXPECT_EQ(rec.wCMask, 0x0F);
    // The VDD address and mask come from the first of the two pairs near the end, and the braces
    // after the second pair supply the trim voltages.
    EXPECT_EQ(rec.wProgramVDDAddr, 0x05);
    EXPECT_EQ(rec.wProgramVDDMask, 0x01);
    EXPECT_STREQ(rec.szTrimVolt, "3.0,5.0");

    _stBODYINFO plain{};
    // This text has no braces after the second VDD pair, so the voltage string stays empty and the
    // mask still comes from the first pair.
    CBodyInfo::ParseTrimRC(&plain,
                           "0x01.0x18{0x00},0x02.0x07{0,16000000,20,20,0x03.0xFF,0x04.0x0F},1,16000000,200,"
                           "0,0,10,10,20,20,0x05.0x01,0x05.0x02,0,0,0");
    EXPECT_EQ(plain.wProgramVDDMask, 0x01);
    EXPECT_STREQ(plain.szTrimVolt, "");
}

TEST(DevDbLock, DividerWithNestedBraces) {
    std::string v = "8000000{0x1A.{0x30},0x10},,300,x";
    // GetDivider reads the leading number and then drops the whole brace group, nested braces
    // included, together with the commas that follow, so "300,x" is left.
    EXPECT_EQ(CBodyInfo::GetDivider(v), 8000000u);
    EXPECT_EQ(v, "300,x");
    v = "4000000,300";
    // Without braces a single comma is consumed.
    EXPECT_EQ(CBodyInfo::GetDivider(v), 4000000u);
    EXPECT_EQ(v, "300");
}

// Builds a database from freshly shipped drivers and lets a test make one IC the current body by
// name.
class DevDbTrimTest : public DevDbTest {
protected:
    void Select(const std::string& name) {
        m_db->SetCurBodyInfo(m_db->GetOneBodyInfoEx(name));
        ASSERT_NE(m_db->GetCurBodyInfo(), nullptr);
    }

    void BuildWith(const std::vector<std::string>& bodies, const std::string& extra) {
        ShipDrivers(bodies, extra);
        m_db = std::make_unique<CBodyInfo>(m_host);
        // An empty name builds the full map, and 1 means both drivers were read.
        ASSERT_EQ(m_db->InitalMCUNameMaptoID(""), 1);
    }

    std::unique_ptr<CBodyInfo> m_db;
};

TEST_F(DevDbTrimTest, IgnoreListsAndTheBootLoaderWord) {
    // The two ICs have the same [Ignore] entry and differ only in field 20 (3 against 21).
    BuildWith({BodyLine("QZ20M8", {{20, "3"}}), BodyLine("QZ20M4", {{20, "21"}})},
              "[Ignore]\nQZ20M8=0x20,0xFF\nQZ20M4=0x20,0xFF\n");
    Select("QZ20M8");
    const _stIGNOREARY* ig = m_db->GetCurBodyInfo()->pIgnoreAry;
    ASSERT_NE(ig, nullptr);
    // QZ20M8 gets its own entry 0x20/0xFF first, then five more words, 0x10 to 0x14, the last
    // masked to its low byte. QZ20M4 gets only the one line that follows from its [Ignore] entry.
    ASSERT_EQ(ig->dwCount, 6u);
    const std::pair<WORD, WORD> want[] = {{0x20, 0xFF},   {0x10, 0xFFFF}, {0x11, 0xFFFF},
                                          {0x12, 0xFFFF}, {0x13, 0xFFFF}, {0x14, 0x00FF}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ig->pIgnore[i].wOffset, want[i].first) << i;
        EXPECT_EQ(ig->pIgnore[i].wMask, want[i].second) << i;
    }
    WORD addr = 1, mask = 2;
    // For QZ20M8 the pair comes from its own [Ignore] line. For QZ20M4, below, the inputs 1 and 2
    // come back unchanged.
    m_db->GetBlMaskAndAddr(addr, mask);
    EXPECT_EQ(addr, 0x20);
    EXPECT_EQ(mask, 0xFF);

    Select("QZ20M4");
    ASSERT_EQ(m_db->GetCurBodyInfo()->pIgnoreAry->dwCount, 1u);
    addr = 1, mask = 2;
    m_db->GetBlMaskAndAddr(addr, mask);
    EXPECT_EQ(addr, 1);
    EXPECT_EQ(mask, 2);
}

TEST_F(DevDbTrimTest, BlankOptionTestIgnoresTheMarkWordAndRefusesWordsOutsideTheData) {
    // QZ20M8 names word 0x1F with mask 0xFF and word 2 with mask 0x0F, QZ20M9 names word 0x40, and
    // QZ20M4 has no entry.
    BuildWith({BodyLine("QZ20M8"), BodyLine("QZ20M9"), BodyLine("QZ20M4")},
              "[Ignore]\nQZ20M8=0x1F,0xFF,0x02,0x0F\nQZ20M9=0x40,0x01\n");
    Select("QZ20M8");
    std::vector<WORD> opt(0x20, 0);
    opt[0x1F] = 0xFF;
    opt[0x02] = 0xF0; // only bits outside the mask
    // 0xFF in word 0x1F and 0xF0 in word 2 still count as blank (1). Setting bit 0 of word 2,
    // which lies inside mask 0x0F, makes the option not blank (0).
    EXPECT_EQ(m_db->CheckBlankOptionIgnore(opt), 1);
    opt[0x02] = 0x01;
    EXPECT_EQ(m_db->CheckBlankOptionIgnore(opt), 0);
    Select("QZ20M9");
    EXPECT_EQ(m_db->CheckBlankOptionIgnore(opt), 0); // word 0x40 is beyond 32 words
    Select("QZ20M4");
    EXPECT_EQ(m_db->CheckBlankOptionIgnore(opt), 1); // no entry
    // Each driver read went through temporary working copies, and none of them may survive.
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

TEST_F(DevDbTrimTest, LdoTrimRecord) {
    const std::string entry =
        "0x05.0x03{0,33,1000,0x10.0x30,500,0x11.0x0F,1,30,1000,0x10.0x30,1000,0x11.0x0F},5,1,3.3";
    // Only QZ45L2 sets field 28, so it alone reports the [Trim_LDO] entry, and its option address
    // 0x8000 is the base for the addresses in the record.
    BuildWith({BodyLine("QZ45L2", {{6, "0x8000"}, {28, "0x13"}}), BodyLine("QZ20M8")},
              "[Trim_LDO]\nQZ45L2=" + entry + "\nQZ20M8=" + entry + "\n");
    Select("QZ45L2");
    std::string text;
    EXPECT_EQ(m_db->HasTrimLDO(text), 1);
    EXPECT_EQ(text, entry);

    std::array<BYTE, TRIM_LDO_RECORD_SIZE> rec{};
    std::vector<BYTE> opt(64, 0);
    // The select value is read from option byte 5 with mask 0x03 taken from the entry's head. Byte
    // 5 is 0 here, so the first group is used, and the third argument 0x40 is added to the base,
    // giving 0x8040 at offset 2.
    ASSERT_EQ(m_db->GetTrimLDO(entry, rec, 0x40, opt), 1); // select value 0: the first group
    const auto at24 = [&](std::size_t i) { return rec[i] | rec[i + 1] << 8 | rec[i + 2] << 16; };
    const auto at16 = [&](std::size_t i) { return rec[i] | rec[i + 1] << 8; };
    EXPECT_EQ(rec[0], 0x2F);
    EXPECT_EQ(rec[1], 0x41);
    EXPECT_EQ(at24(2), 0x8040);
    EXPECT_EQ(rec[5], 1);
    EXPECT_EQ(at24(6), 0x8025); // a = 0x05 counts from 0x20
    EXPECT_EQ(rec[9], 0x03);
    EXPECT_EQ(at16(11), 330); // "33" tenths of a volt
    EXPECT_EQ(at16(13), 330); // × 1000 ÷ 1000
    EXPECT_EQ(at24(15), 0x8030);
    EXPECT_EQ(rec[18], 2); // 0x30: two bits
    EXPECT_EQ(rec[19], 4); // from bit 4
    EXPECT_EQ(at24(20), 0x8010);
    EXPECT_EQ(at16(27), 165); // 330 × 500 ÷ 1000
    EXPECT_EQ(at24(34), 0x8011);
    EXPECT_EQ(rec[37], 4);
    EXPECT_EQ(rec[39], 5);
    EXPECT_EQ(rec[40], 1);
    EXPECT_EQ(rec[41], 3);
    EXPECT_EQ(rec[42], 3);
    EXPECT_EQ(rec[43], 3); // 0x33 low nibble
    EXPECT_EQ(rec[44], 3); // 0x33 >> 4
    // The byte sum of offsets 0 to 44 plus the 16-bit word at 45 is 0 modulo 0x10000, so that word
    // is the negated sum. Any change to the layout must keep this sum.
    const int sum = std::accumulate(rec.begin(), rec.begin() + 45, 0);
    EXPECT_EQ((sum + at16(45)) & 0xFFFF, 0);

    opt[5] = 0x01; // second group
    ASSERT_EQ(m_db->GetTrimLDO(entry, rec, 0, opt), 1);
    // The second group's "30" gives 300 and splits into nibbles 0 and 3, just as "33" gave 330 and
    // 3, 3.
    EXPECT_EQ(at16(11), 300);
    EXPECT_EQ(rec[43], 0);
    EXPECT_EQ(rec[44], 3);

    const std::string high = "0x25.0x03" + entry.substr(entry.find('{'));
    opt[0x25] = 0;
    // A select address of 0x25 is at least 0x20, so it is used as it stands and gives the same
    // 0x8025 as 0x05 did.
    ASSERT_EQ(m_db->GetTrimLDO(high, rec, 0, opt), 1);
    EXPECT_EQ(at24(6), 0x8025); // a = 0x25 as it stands

    opt[5] = 0x03; // a level the driver does not describe
    // Select value 3 matches no group, and the call fails.
    EXPECT_EQ(m_db->GetTrimLDO(entry, rec, 0, opt), 0);
    EXPECT_EQ(m_db->GetTrimLDO(entry, rec, 0, std::vector<BYTE>(4, 0)), 0); // select byte beyond the data
    // The failed calls leave the record all zero rather than keeping the earlier contents.
    EXPECT_EQ(std::count(rec.begin(), rec.end(), BYTE{0}), static_cast<long>(rec.size())); // no half record

    Select("QZ20M8"); // an entry without the LDO flag
    EXPECT_EQ(m_db->HasTrimLDO(text), 0);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

TEST_F(DevDbTrimTest, AnalogValueByPackageFamily) {
    // Rows name a package and its fields, the body line points into them, and [DPToAN] lists
    // candidate values per package family.
    BuildWith(
        {BodyLine("QZ45L2", {{28, "0x10"}})},
        "[LDOPinConfigTable]\ncount=3\nconfig1=x,16SOP-L,0x50,1,1,2,3\nconfig2=x,20SSOP-L,0x51,1,0xFB00,2,1\n"
        "config3=x,ICP(PA)-L,0x52,1,0xFB00,3,1\n"
        "[LDOBodyPinConfig]\nQZ45L2=3,1,0x2,3\n"
        "[DPToAN]\nSOP=0x10,0x12\nSSOP=0x20,0x22,0x24\nICP=0x30,0x31\n");
    Select("QZ45L2");
    // The package name matches regardless of case. Its family, SSOP, lists 0x20, 0x22 and 0x24,
    // and the body's "0x2" picks the third value.
    EXPECT_EQ(m_db->GetAnVal("20ssop-l"), 0x24); // row written "0x2"
    EXPECT_EQ(m_db->GetAnVal("16SOP-L"), 0);     // no 0xFB00 field
    EXPECT_EQ(m_db->GetAnVal("ICP(PA)-L"), 0);   // field 3 of ICP is missing
    // There is no configuration row for 44QFP, so the result is 0.
    EXPECT_EQ(m_db->GetAnVal("44QFP"), 0);
}
