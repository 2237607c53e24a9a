// The ID data block against hand-written bytes, the family checksums, and the
// RFID option files: layout, round trip and damaged files.
#include "tessaro/core/CRC16.h"
#include "tessaro/settings/RfidIdBlock.h"
#include "tessaro/settings/RfidOptionFile.h"

#include "support/file_test.h"
#include "support/named_case.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using quillon_test::Bytes;
using quillon_test::PrintTo;

// One option for MakeIC. `bits` is its width in the block, and open = 0 marks a fixed option that
// option files leave out.
struct OptSpec {
    const char* name;
    unsigned bits;
    std::uint64_t value;
    int open = 1;
    BYTE mode = rfid::TYPE_IN;
};

// Builds an IC with its options in the given order. That order is the order of the fields in the
// block, and `chk` is the checksum width in bits (0 for none).
std::unique_ptr<_RFID_IC_INFO> MakeIC(const std::string& name, std::vector<OptSpec> opts, WORD chk) {
    auto ic = std::make_unique<_RFID_IC_INFO>();
    ic->strBodyName = name;
    ic->wChkSum = chk;
    for (const auto& o : opts) {
        auto opt = std::make_unique<_RFID_OPT>();
        opt->strOptName = o.name;
        opt->wSubOptNum = static_cast<WORD>(o.bits);
        opt->dw64UserValue = o.value;
        opt->bOpen = o.open;
        opt->byValueMode = o.mode;
        // A selection option gets as many sub-options as `bits`, so an OPT_SEL entry is sized by
        // the same number as its width.
        if (o.mode == rfid::OPT_SEL)
            opt->pstSubOpt.resize(o.bits);
        ic->mOptMap.Insert(std::move(opt));
    }
    return ic;
}

// The shipped ICs with their fixed values, open values given.
std::unique_ptr<_RFID_IC_INFO> H1(std::uint64_t product, std::uint64_t modal) {
    // The fixed fields carry 0x12, 0x34 and 0x56, and only the product and Modal values change
    // between calls.
    return MakeIC("QZ5H1",
                  {{"AgentID", 8, 0x12, 0},
                   {"CustomerID", 8, 0x34, 0},
                   {"CategoryID", 8, 0x56, 0},
                   {"ProductID", 56, product},
                   {"Modal", 2, modal, 1, rfid::OPT_SEL}},
                  16);
}
std::unique_ptr<_RFID_IC_INFO> H2(std::uint64_t product) {
    return MakeIC("QZ5H2", {{"CustomerID", 12, 0xABC, 0}, {"ProductID", 20, product}}, 8);
}
std::unique_ptr<_RFID_IC_INFO> H7(std::uint64_t product, std::uint64_t modal) {
    return MakeIC(
        "QZ5H7",
        {{"CategoryID", 10, 0x2A5, 0}, {"ProductID", 22, product}, {"Modal", 3, modal, 1, rfid::OPT_SEL}},
        16);
}

struct BlockCase {
    const char* name;
    std::unique_ptr<_RFID_IC_INFO> (*make)();
    Bytes block;
};

class IdBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(IdBlock, PacksToTheHandWrittenBytesAndBack) {
    const auto ic = GetParam().make();
    EXPECT_EQ(rfid::OptionToData(*ic), GetParam().block);
    // The decode target starts from zeroed values, so a field that was not decoded shows up as a
    // mismatch.
    const auto back = GetParam().make();
    for (const auto& o : back->mOptMap)
        o->dw64UserValue = 0;
    ASSERT_TRUE(rfid::DataToOption(*back, GetParam().block));
    for (const auto& o : ic->mOptMap)
        EXPECT_EQ(back->mOptMap.Find(o->strOptName)->dw64UserValue, o->dw64UserValue) << o->strOptName;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdBlock,
    ::testing::Values(
        BlockCase{
            "Widths8_8_8_40",
            [] {
                return MakeIC(
                    "PLAIN",
                    {{"AgentID", 8, 1}, {"CustomerID", 8, 2}, {"CategoryID", 8, 3}, {"ProductID", 40, 4}}, 0);
            },
            {0x10, 0x20, 0x30, 0x00, 0x00, 0x00, 0x00, 0x40}},
        BlockCase{"Widths32_33",
                  [] {
                      return MakeIC("PLAIN", {{"AgentID", 32, 0xFFFFFFFF}, {"ProductID", 33, 1}}, 0);
                  },
                  {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x08}},
        BlockCase{"QZ5H1",
                  [] { return H1(0x01020304050607, 1); },
                  {0x21, 0x43, 0x65, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0xF4, 0xDE, 0x01}},
        BlockCase{"QZ5H2", [] { return H2(0x12345); }, {0xBA, 0x1C, 0x32, 0x54, 0x4D}},
        BlockCase{"QZ5H7", [] { return H7(0x3ABCDE, 2); }, {0x9A, 0xA7, 0xCB, 0xED, 0x77, 0xB1, 0x02}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IdBlockChecksum, FamilyChecksums) {
    const std::string digits = "123456789";
    // The three CRC routes over the same nine digits must agree: whole buffer, one byte at a time,
    // and a 64-bit chunk.
    EXPECT_EQ(CRC16(reinterpret_cast<const BYTE*>(digits.data()), 9, 0), 0x31C3);
    WORD crc = 0;
    for (const char c : digits)
        crc = rfid::CalCRC16(static_cast<BYTE>(c), 8, crc);
    EXPECT_EQ(crc, 0x31C3);
    // 64 bits at once, from a running value, as the byte-wise CRC over the same bytes.
    EXPECT_EQ(CRC16Bits(0x3233343536373839ull, 64, CRC16Bits('1', 8, 0)), 0x31C3);

    const std::uint64_t h1[] = {0x12, 0x34, 0x56, 0x01020304050607};
    // The lower-case name still selects the QZ5H1 routine, so the IC name is matched without case.
    EXPECT_EQ(rfid::CalCheckSum("qz5h1", h1, std::vector<unsigned>{8, 8, 8, 56}), 0x4FEDu);
    const std::uint64_t h2[] = {0xABC, 0x12345};
    EXPECT_EQ(rfid::CalCheckSum("QZ5H2", h2, std::vector<unsigned>{12, 20}), 0xD4u);
    const std::uint64_t h7[] = {0x2A5, 0x3ABCDE};
    EXPECT_EQ(rfid::CalCheckSum("QZ5H7", h7, std::vector<unsigned>{10, 22}), 0x771Bu);
    // An IC with no checksum routine gives 0.
    EXPECT_EQ(rfid::CalCheckSum("QZ9999", h7, std::vector<unsigned>{10, 22}), 0u);
    EXPECT_EQ(rfid::MakeMask(0), 0u);
    EXPECT_EQ(rfid::MakeMask(12), 0xFFFu);
    // Widths of 64 or more saturate to all ones instead of shifting past the word.
    EXPECT_EQ(rfid::MakeMask(64), ~0ull);
    EXPECT_EQ(rfid::MakeMask(80), ~0ull);
}

// QZ5H1 with three ID fields: the checksum routine refuses the count and the
// checksum field becomes all ones.
TEST(IdBlockChecksum, WrongFieldCountGivesAllOnes) {
    const auto ic = MakeIC("QZ5H1", {{"AgentID", 8, 0}, {"CustomerID", 8, 0}, {"ProductID", 8, 0}}, 16);
    // 24 zero bits, then the 16-bit checksum field filled with ones because the routine refused
    // three fields.
    EXPECT_EQ(rfid::OptionToData(*ic), (Bytes{0x00, 0x00, 0x00, 0xFF, 0xFF}));
}

// A value wider than its field is cut to it and never reaches its neighbour.
TEST(IdBlockChecksum, WideValueIsMasked) {
    const auto ic = MakeIC("PLAIN", {{"AgentID", 4, 0xFF}, {"ProductID", 4, 0}}, 0);
    // 0xFF cut to 4 bits is 0xF. Followed by the 4-bit zero, the stream is F0, which the byte swap
    // turns into 0x0F.
    EXPECT_EQ(rfid::OptionToData(*ic), (Bytes{0x0F}));
}

TEST(IdBlockChecksum, ShortBlockIsRefusedAndValuesStay) {
    auto ic = H1(7, 1);
    const Bytes good = rfid::OptionToData(*H1(0x01020304050607, 0));
    // One byte short of a complete block is refused before any field is written.
    EXPECT_FALSE(rfid::DataToOption(*ic, std::span<const BYTE>(good).first(good.size() - 1)));
    EXPECT_EQ(ic->mOptMap.Find("ProductID")->dw64UserValue, 7u);
    EXPECT_EQ(ic->mOptMap.Find("Modal")->dw64UserValue, 1u);
}

// Encode then decode is identity over random layouts and values, the Modal byte included.
TEST(IdBlockChecksum, RoundTripOverRandomLayouts) {
    std::mt19937_64 gen(32);
    const char* names[] = {"AgentID", "CustomerID", "CategoryID", "ProductID"};
    for (int round = 0; round < 500; ++round) {
        std::vector<OptSpec> opts;
        for (const char* n : names)
            if (gen() % 4)
                opts.push_back({n, static_cast<unsigned>(1 + gen() % 64), 0});
        for (auto& o : opts)
            o.value = gen() & rfid::MakeMask(o.bits);
        const bool modal = gen() % 2;
        if (modal)
            opts.push_back({"Modal", 8, gen() & 0xFF});
        const char* ics[] = {"QZ5H1", "QZ5H2", "QZ5H7", "OTHER"};
        // The name "OTHER" and checksum widths from 0 to 16 cover ICs with and without a checksum
        // routine.
        const auto ic = MakeIC(ics[gen() % 4], opts, static_cast<WORD>(gen() % 17));
        const Bytes block = rfid::OptionToData(*ic);
        // The encoder and BlockBytes must agree on the size for every layout.
        ASSERT_EQ(block.size(), rfid::BlockBytes(*ic));
        const auto back = MakeIC(ic->strBodyName, opts, ic->wChkSum);
        for (const auto& o : back->mOptMap)
            o->dw64UserValue = ~o->dw64UserValue;
        ASSERT_TRUE(rfid::DataToOption(*back, block));
        for (const auto& o : ic->mOptMap)
            ASSERT_EQ(back->mOptMap.Find(o->strOptName)->dw64UserValue, o->dw64UserValue)
                << "round " << round << " " << o->strOptName;
    }
}

// ---- .rop files ----

// Raw records, written by hand.
Bytes Record(BYTE type, Bytes payload) {
    // Builds the same raw record layout as MakeRaw in the record tests: type, L = payload + 1,
    // payload, checksum.
    Bytes r{type, static_cast<BYTE>((payload.size() + 1) & 0xFF),
            static_cast<BYTE>((payload.size() + 1) >> 8)};
    r.insert(r.end(), payload.begin(), payload.end());
    BYTE sum = 0;
    for (BYTE b : r)
        sum = static_cast<BYTE>(sum + b);
    r.push_back(static_cast<BYTE>(-sum));
    return r;
}
Bytes IcRecord(const std::string& name) {
    // An IC record payload: two bytes 0 and 1, then the name prefixed by its length.
    Bytes p{0, 1, static_cast<BYTE>(name.size())};
    p.insert(p.end(), name.begin(), name.end());
    return Record(0x88, p);
}
Bytes Entry(const std::string& name, std::uint64_t v) {
    // One option entry: name length, a zero byte, the name, then the value as 8 little-endian
    // bytes.
    Bytes e{static_cast<BYTE>(name.size()), 0};
    e.insert(e.end(), name.begin(), name.end());
    for (int i = 0; i < 8; ++i)
        e.push_back(static_cast<BYTE>(v >> (8 * i)));
    return e;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class RopFile : public quillon_test::FileTest {
protected:
    // The configured ICs a file is checked against. Their values are zero, so whatever ReadROP
    // returns comes from the file.
    RfidMap Map() {
        RfidMap map;
        map["QZ5H1"] = H1(0, 0);
        map["QZ5H2"] = H2(0);
        return map;
    }
};

TEST_F(RopFile, SavesTheFourRecordsInOrderAndReadsThemBack) {
    const auto ic = H1(0x01020304050607, 1);
    const auto path = Path("a.rop");
    // The 2 passed here is stored as the third byte of the second 0x88 record and read back as
    // pidCount.
    ASSERT_EQ(rfid::SaveROP(path, "Quillon", *ic, 2), 1);
    const Bytes expected =
        Cat({Record(0x48, {7, 'Q', 'u', 'i', 'l', 'l', 'o', 'n'}), IcRecord("QZ5H1"), Record(0x88, {0, 8, 2}),
             Record(0x50, Cat({Entry("ProductID", 0x01020304050607), Entry("Modal", 1)}))});
    EXPECT_EQ(Read(path), expected);

    const RfidMap map = Map();
    rfid::RopContent content;
    // The IC name in the file wins over the name passed in, QZ5H2.
    ASSERT_EQ(rfid::ReadROP(path, map, "QZ5H2", content), 1);
    EXPECT_EQ(content.icName, "QZ5H1");
    EXPECT_EQ(content.pidCount, 2);
    EXPECT_EQ(content.values, (std::vector<std::pair<std::string, std::uint64_t>>{
                                  {"ProductID", 0x01020304050607}, {"Modal", 1}}));
}

TEST_F(RopFile, NamesMatchWithoutCase) {
    const auto path = Path("b.rop");
    Write(path,
          Cat({IcRecord("QZ5H2"), Record(0x50, Cat({Entry("productid", 0x12345), Entry("CustomerID", 5)}))}));
    rfid::RopContent content;
    ASSERT_EQ(rfid::ReadROP(path, Map(), "", content), 1);
    // Fixed options are never taken from a file.
    EXPECT_EQ(content.values, (std::vector<std::pair<std::string, std::uint64_t>>{{"ProductID", 0x12345}}));
}

struct BadRop {
    const char* name;
    Bytes (*file)();
};

class RopBad : public RopFile, public ::testing::WithParamInterface<BadRop> {};

TEST_P(RopBad, IsRefused) {
    const auto path = Path("bad.rop");
    Write(path, GetParam().file());
    rfid::RopContent content;
    EXPECT_EQ(rfid::ReadROP(path, Map(), "QZ5H1", content), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RopBad,
    ::testing::Values(BadRop{"AllFixedEmptyPayload",
                             [] {
                                 // With every option fixed and nothing in the payload, the file
                                 // carries no value and is refused.
                                 return Cat({IcRecord("QZ5H2"), Record(0x50, {})});
                             }},
                      BadRop{"NameLengthPastPayload",
                             [] {
                                 Bytes e = Entry("ProductID", 1);
                                 // A name length of 200 runs far past the 19-byte entry.
                                 e[0] = 200;
                                 return Cat({IcRecord("QZ5H1"), Record(0x50, e)});
                             }},
                      BadRop{"EntryCutShort",
                             [] {
                                 Bytes e = Entry("ProductID", 1);
                                 // Dropping 3 bytes leaves the 8-byte value incomplete.
                                 e.resize(e.size() - 3);
                                 return Cat({IcRecord("QZ5H1"), Record(0x50, e)});
                             }},
                      BadRop{"DamagedChecksum",
                             [] {
                                 Bytes f = Cat({IcRecord("QZ5H1"), Record(0x50, Entry("ProductID", 1))});
                                 f.back() ^= 1;
                                 return f;
                             }},
                      BadRop{"ValueWiderThanOption",
                             [] {
                                 // ProductID of QZ5H2 is 20 bits wide, and 0x100000 needs 21.
                                 return Cat({IcRecord("QZ5H2"), Record(0x50, Entry("ProductID", 0x100000))});
                             }},
                      BadRop{"UnconfiguredIC",
                             [] {
                                 return Cat({IcRecord("QZ9999"), Record(0x50, Entry("ProductID", 1))});
                             }},
                      BadRop{"FileCutInsideRecord",
                             [] {
                                 Bytes f = Cat({IcRecord("QZ5H1"), Record(0x50, Entry("ProductID", 1))});
                                 // Four bytes short cuts into the value and checksum of the last
                                 // record.
                                 f.resize(f.size() - 4);
                                 return f;
                             }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RopFile, UnwritableTargetFailsAndKeepsTheOldFile) {
    const auto ic = H1(1, 0);
    // The parent folder does not exist, so the file cannot be created and 0 is returned.
    EXPECT_EQ(rfid::SaveROP(m_dir / "missing" / "x.rop", "Quillon", *ic, 0), 0);
    const auto path = Path("keep.rop");
    Write(path, {1, 2, 3});
    // The folder becomes read and search only, so no new file can be created next to keep.rop.
    std::filesystem::permissions(m_dir,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const int saved = rfid::SaveROP(path, "Quillon", *ic, 0);
    // Full rights come back before any expectation is checked, so the fixture can still clean up
    // its folder if the test fails.
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all);
    // Root ignores folder permissions and may save successfully, so the failure is expected only
    // for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(saved, 0);
    }
    if (!saved) {
        // A failed save must leave the earlier file's bytes as they were.
        EXPECT_EQ(Read(path), (Bytes{1, 2, 3}));
    }
}

} // namespace
