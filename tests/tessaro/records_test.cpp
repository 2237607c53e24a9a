/*
 * Checks the record classes against hand-built bytes and against each other. A raw record is a
 * type byte, a little-endian 16-bit length L that counts the payload plus the checksum byte, the
 * payload, and a checksum byte that makes all bytes sum to zero mod 256, as MakeRaw builds it. The
 * tests write records through a store archive and read them back as plain CMemRecord through a
 * load archive, then compare raw bytes. They also feed damaged files in and check that the typed
 * views stay inside the raw bytes. The last tests cover CMemBuffer's bounded copies and its deep
 * copy and release.
 */
#include "tessaro/core/MemBuffer.h"
#include "tessaro/core/MemRecord.h"

#include "records_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

using records_test::Bytes;

// Lets File close its tmpfile through unique_ptr, so every early return in a test still releases
// the stream.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Returns a temporary file holding exactly `bytes`, positioned at its start so a load archive
// reads from byte 0.
File FromBytes(const Bytes& bytes) {
    File f(std::tmpfile());
    // An empty vector is not written, which keeps data() of an empty vector out of fwrite; the
    // file then stays empty.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    // Without the rewind the reader would start at end of file and see no record at all.
    std::rewind(f.get());
    return f;
}

// Copies the record's whole raw form, header and checksum included, so two records can be compared
// byte for byte.
Bytes RawOf(const CMemRecord& r) {
    return Bytes(r.Raw().begin(), r.Raw().end());
}

// A raw record of `type` with `payload` and a correct checksum.
Bytes MakeRaw(BYTE type, const Bytes& payload) {
    // Three header bytes plus the payload; the checksum is pushed at the end. With an empty
    // payload L comes out as 1.
    Bytes raw(payload.size() + 3);
    raw[0] = type;
    raw[1] = static_cast<BYTE>((payload.size() + 1) & 0xFF);
    raw[2] = static_cast<BYTE>((payload.size() + 1) >> 8);
    std::copy(payload.begin(), payload.end(), raw.begin() + 3);
    BYTE sum = 0;
    for (BYTE b : raw)
        sum = static_cast<BYTE>(sum + b);
    // Two's complement of the running sum. For example, a sum of 0x32 gives 0xCE, and 0x32 + 0xCE
    // wraps to 0.
    raw.push_back(static_cast<BYTE>(-sum));
    return raw;
}

// Writes each value in `width` little-endian bytes, so {0x1234, 2} gives 34 12 and {0x8010, 4}
// gives 10 80 00 00.
Bytes Le(std::initializer_list<std::pair<DWORD, int>> fields) {
    Bytes out;
    for (auto [value, width] : fields)
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<BYTE>(value >> (8 * i)));
    return out;
}

TEST(MemRecord, BinRecordLayoutAndAnyFlippedByteFailsTheChecksum) {
    const BYTE data[] = {0x12, 0x34};
    CBinRecord rec;
    ASSERT_TRUE(rec.SetBinData(0x8000, data, 2));
    // The payload is the 4-byte little-endian address 0x8000 followed by the data, so L = 6 + 1 =
    // 7. The bytes 65+07+80+12+34 sum to 0x132, which leaves 0x32, and the checksum is 0x100 −
    // 0x32 = 0xCE.
    const Bytes expected{0x65, 0x07, 0x00, 0x00, 0x80, 0x00, 0x00, 0x12, 0x34, 0xCE};
    EXPECT_EQ(RawOf(rec), expected);
    EXPECT_TRUE(rec.CheckSumCheck());
    EXPECT_EQ(rec.GetAddr(), 0x8000u);
    ASSERT_EQ(rec.GetLen(), 2u);
    EXPECT_EQ(rec.GetBuf()[1], 0x34);

    for (std::size_t i = 0; i < expected.size(); ++i) {
        Bytes bad = expected;
        // Flipping bit 0x40 shifts the byte sum by ±0x40, which is never 0 mod 256, so the sum can
        // no longer be zero.
        bad[i] ^= 0x40;
        CMemRecord r;
        auto f = FromBytes(bad);
        platform::CArchive in(f.get(), platform::CArchive::load);
        // A flip in the length bytes can make the stored length disagree with the file, so the
        // check runs only when a record was read.
        if (r.Serialize(in)) {
            EXPECT_FALSE(r.CheckSumCheck()) << "byte " << i;
        }
    }
}

TEST(MemRecord, CommentRecordFields) {
    const BYTE text[] = {'v', '1', '.', '2'};
    CComentRecord rec;
    ASSERT_TRUE(rec.SetRecData(9, 4, text));
    // GetMemLen is the whole raw size, 3 header bytes plus L, here 3 + 7.
    EXPECT_EQ(rec.GetMemLen(), 10u);
    EXPECT_EQ(rec.Raw()[1], 7); // L
    EXPECT_EQ(rec.GetClass(), 9);
    ASSERT_EQ(rec.GetLen(), 4u);
    EXPECT_EQ(Bytes(rec.GetBuf(), rec.GetBuf() + 4), Bytes(text, text + 4));
    EXPECT_TRUE(rec.CheckSumCheck());
}

TEST(MemRecord, OptionRecordsCarryTheirCounts) {
    const Bytes data = records_test::RandomBytes(300, 1);
    COptheadRecord opt;
    // The option count is kept in one byte, so 255 is the largest count accepted (256 is refused
    // below).
    ASSERT_TRUE(opt.SetRecData(255, data.data()));
    EXPECT_EQ(opt.GetLen(), 255u);
    EXPECT_EQ(opt.GetBuf()[254], data[254]);
    CBdyoptRecord body;
    ASSERT_TRUE(body.SetRecData(300, data.data()));
    EXPECT_EQ(body.GetRecType(), REC_BDYOPT);
    EXPECT_EQ(body.GetLen(), 300u);
    // L is 300 data bytes plus 6 body-option header bytes plus the checksum, 307, and the 3 header
    // bytes make 310.
    EXPECT_EQ(body.GetMemLen(), 300u + 7 + 3);
    EXPECT_EQ(body.GetBuf()[299], data[299]);
}

// A length that would not fit the 16-bit field, or a count that would not fit its
// byte, is refused and leaves the record as it was.
TEST(MemRecord, OversizedDataIsRefused) {
    const Bytes big(0x10000, 0xAA);
    CMemRecord base;
    // L = n + 1 has to fit in 16 bits, so the largest plain payload is 0xFFFE.
    EXPECT_FALSE(base.SetRecData(1, 0xFFFF, big.data()));
    EXPECT_TRUE(base.SetRecData(1, 0xFFFE, big.data()));
    CBinRecord bin;
    // The 4-byte address shares the length field: 0xFFFA + 4 + 1 = 0xFFFF is the limit, so 0xFFFB
    // overflows.
    EXPECT_FALSE(bin.SetBinData(0, big.data(), 0xFFFB));
    EXPECT_TRUE(bin.SetBinData(0, big.data(), 0xFFFA));
    EXPECT_FALSE(bin.SetLen(0xFFFB));
    CComentRecord comment;
    // 0xFFFD text bytes plus the two extra payload bytes and the checksum come to 0x10000, one
    // past the field.
    EXPECT_FALSE(comment.SetRecData(2, 0xFFFD, big.data()));
    COptheadRecord opt;
    const Bytes before = RawOf(opt);
    // A refused call has to leave the raw bytes untouched; the comparison with `before` checks
    // that.
    EXPECT_FALSE(opt.SetRecData(256, big.data()));
    EXPECT_EQ(RawOf(opt), before);
    CBdyoptRecord body;
    // The 6-byte body header sets the limit at 0xFFF8 + 6 + 1 = 0xFFFF.
    EXPECT_FALSE(body.SetRecData(0xFFF9, big.data()));
    EXPECT_TRUE(body.SetRecData(0xFFF8, big.data()));
    EXPECT_FALSE(base.SetLen(0xFFFF));
}

TEST(MemRecord, SetLenKeepsWhatFitsAndSameLengthChangesNothing) {
    const BYTE data[] = {1, 2, 3, 4};
    CBinRecord rec;
    ASSERT_TRUE(rec.SetBinData(0x1234, data, 4));
    const Bytes whole = RawOf(rec);
    // Setting the length it already has must give identical bytes, checksum included.
    EXPECT_TRUE(rec.SetLen(4));
    EXPECT_EQ(RawOf(rec), whole);

    ASSERT_TRUE(rec.SetLen(2));
    // Shrinking to 2 keeps the address and the first two data bytes and puts L back to 4 + 2 + 1 =
    // 7.
    EXPECT_EQ(RawOf(rec), (Bytes{0x65, 7, 0, 0x34, 0x12, 0, 0, 1, 2, 0}));
    ASSERT_TRUE(rec.SetLen(3));
    EXPECT_EQ(rec.GetLen(), 3u);
    EXPECT_EQ(rec.GetAddr(), 0x1234u);
    // Growing again pads with zero and does not bring back the byte 3 that the shrink cut off.
    EXPECT_EQ(rec.GetBuf()[2], 0);

    CMemRecord base;
    ASSERT_TRUE(base.SetRecData(0x77, 4, data));
    ASSERT_TRUE(base.SetLen(6));
    // A plain record grows to a 6-byte payload by appending zeros, so L becomes 7.
    EXPECT_EQ(RawOf(base), (Bytes{0x77, 7, 0, 1, 2, 3, 4, 0, 0, 0}));
}

TEST(MemRecord, CopyIsDeepAndSelfCopyIsHarmless) {
    const BYTE data[] = {9, 8, 7};
    CBinRecord a;
    a.SetBinData(0x40, data, 3);
    CBinRecord b;
    EXPECT_TRUE(b.Copy(a));
    // Copying onto itself must succeed and leave the data readable, which the checks on b below
    // rely on.
    EXPECT_TRUE(b.Copy(b));
    a.GetBuf()[0] = 0;
    // b kept its own buffer, so the write through a does not reach it.
    EXPECT_EQ(b.GetBuf()[0], 9);
    EXPECT_EQ(b.GetAddr(), 0x40u);
}

TEST(MemRecord, ArchiveRoundTripEndsCleanly) {
    const BYTE data[] = {0xDE, 0xAD};
    CHeadRecord head;
    // The head record joins the round trip, so a record built by MakeHeadRecord has to serialize
    // like the others.
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, 0x1234, 0x56, 0x8000, 16, 0x8000));
    CBinRecord bin;
    bin.SetBinData(0x10, data, 2);
    CComentRecord comment;
    comment.SetRecData(2, 2, data);

    File f(std::tmpfile());
    {
        // The store archive lives in its own block and is gone before the rewind, so the reader
        // starts after the writer has finished.
        platform::CArchive out(f.get(), platform::CArchive::store);
        ASSERT_TRUE(head.Serialize(out));
        ASSERT_TRUE(bin.Serialize(out));
        ASSERT_TRUE(comment.Serialize(out));
    }
    std::rewind(f.get());
    platform::CArchive in(f.get(), platform::CArchive::load);
    const Bytes expected[] = {RawOf(head), RawOf(bin), RawOf(comment)};
    for (const auto& e : expected) {
        CMemRecord r;
        // Each record is read back as a plain CMemRecord, so the raw bytes alone carry the type
        // and length.
        ASSERT_TRUE(r.Serialize(in));
        EXPECT_TRUE(r.CheckSumCheck());
        EXPECT_EQ(RawOf(r), e);
    }
    CMemRecord end;
    // A fourth read finds no byte left, and that is the only case where Serialize reports false.
    EXPECT_FALSE(end.Serialize(in));
}

// Records whose stored sizes do not fit their own length are damaged: they fail
// CheckSumCheck even with a correct checksum, and the typed views hand out nothing.
TEST(MemRecord, MalformedRecordsAreDamagedNotOverRead) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // Each file below either claims more bytes than it holds or stores inner sizes that do not fit
    // its L. The last one is all zeros, a type-0 record with L = 0.
    const Case cases[] = {
        {"binary record with L=2", MakeRaw(REC_BIN, {0x00})},
        {"binary record with L=1", MakeRaw(REC_BIN, {})},
        {"comment with L=2", MakeRaw(REC_COMENT, {0x00})},
        {"option count above payload", MakeRaw(REC_OPTHEAD, {5, 1, 2})},
        {"option without count", MakeRaw(REC_OPTHEAD, {})},
        {"body option count above payload", MakeRaw(REC_BDYOPT, Le({{0, 4}, {3, 2}, {0xAA, 1}}))},
        {"body option shorter than header", MakeRaw(REC_BDYOPT, {0, 0, 0, 0, 1})},
        {"cut short by end of file", Bytes{REC_BIN, 10, 0, 0, 0}},
        {"header without payload", Bytes{REC_BIN, 10, 0}},
        {"length field cut short", Bytes{REC_BIN, 10}},
        {"a lone type byte", Bytes{REC_BIN}},
        {"length of 0 before more records", Bytes{REC_BIN, 0, 0, 0xAB}},
        {"zeros where a record begins", Bytes(16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = FromBytes(c.file);
        platform::CArchive in(f.get(), platform::CArchive::load);
        CMemRecord rec;
        // Damaged input is still read as a record rather than taken for the end of the file.
        ASSERT_TRUE(rec.Serialize(in));
        EXPECT_FALSE(rec.CheckSumCheck());

        CBinRecord bin;
        // Copying the damaged raw record into each typed view exercises the views' own size checks
        // on bytes they did not build.
        bin.Copy(rec);
        CComentRecord comment;
        comment.Copy(rec);
        COptheadRecord opt;
        opt.Copy(rec);
        CBdyoptRecord body;
        body.Copy(rec);
        CMemRecord* typed[] = {&bin, &comment, &opt, &body};
        for (CMemRecord* r : typed) {
            // Only the view whose type matches the record is checked; the others keep their own
            // empty state.
            if (r->GetRecType() == rec.GetRecType() && r->GetBuf() != nullptr) {
                // Whatever a view hands out must lie inside the raw record.
                const auto raw = r->Raw();
                EXPECT_LE(r->GetBuf() + r->GetLen(), raw.data() + raw.size());
            }
        }
        if (c.file.size() >= 3 && c.file[0] == REC_BIN) {
            // A binary record with fewer than the 4 address bytes in its payload reports no data.
            EXPECT_EQ(bin.GetLen(), 0u);
        }
        // Option views report neither a length nor a pointer when the count does not fit the
        // payload.
        if (c.file[0] == REC_OPTHEAD) {
            EXPECT_EQ(opt.GetLen(), 0u);
            EXPECT_EQ(opt.GetBuf(), nullptr);
        }
        if (c.file[0] == REC_BDYOPT) {
            EXPECT_EQ(body.GetLen(), 0u);
            EXPECT_EQ(body.GetBuf(), nullptr);
        }
    }
}

// The end of a file is where no byte is left at the start of a record; the
// damaged records above are read as records, never taken for the end.
TEST(MemRecord, OnlyNoByteLeftIsTheEnd) {
    auto f = FromBytes(Bytes{});
    platform::CArchive in(f.get(), platform::CArchive::load);
    CMemRecord rec;
    EXPECT_FALSE(rec.Serialize(in));
}

TEST(HeadRecord, DefaultEntriesGiveTheFortyFourBytePayload) {
    CHeadRecord head;
    EXPECT_EQ(head.GetRecType(), REC_HEAD);
    // Without a given entry, five default entries are built. The payload is 2 + 2 prefix bytes
    // plus 5 entries of 8 bytes (offset, mask, value), 4 + 40 = 44.
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, 0x1234, 0x0056, 0x8000, 16, 0x8000));
    const Bytes expected = Le({{0x1234, 2},
                               {1, 2},
                               {0x8010, 4},
                               {0x3FFF, 2},
                               {0x1234, 2},
                               {0x8011, 4},
                               {0x3FFF, 2},
                               {0x0056, 2},
                               {0x8012, 4},
                               {0x3FFF, 2},
                               {0x0000, 2},
                               {0x8013, 4},
                               {0x3FFF, 2},
                               {0x0002, 2},
                               {0x8014, 4},
                               {0x3FFF, 2},
                               {0x0010, 2}});
    ASSERT_EQ(expected.size(), 44u);
    ASSERT_EQ(head.GetLen(), 44u);
    EXPECT_EQ(Bytes(head.GetBuf(), head.GetBuf() + 44), expected);

    std::vector<BYTE> info;
    DWORD len = 0;
    ASSERT_TRUE(head.GetChipInfo(info, len));
    EXPECT_EQ(len, 40u);
    // GetChipInfo hands back the 40 entry bytes after the 4-byte prefix, not the prefix itself.
    EXPECT_EQ(Bytes(info.begin(), info.end()), Bytes(expected.begin() + 4, expected.end()));
    EXPECT_EQ(head.m_wPID, 0x1234);
    EXPECT_EQ(head.m_wOID, 0x0056);
    EXPECT_EQ(head.m_wSizeOfOpt, 0x10);
    EXPECT_EQ(head.stChipInfo[3].dwOffset, 0x8013u);
}

TEST(HeadRecord, GivenEntryIsKeptWholeAndShortInfoIsDecodedOnlyAsFarAsGiven) {
    // One entry only, in a buffer of exactly its size: nothing past it is read.
    const Bytes given = Le({{0x8010, 4}, {0x0FFF, 2}, {0x0777, 2}});
    const auto heap = std::make_unique<BYTE[]>(given.size());
    std::copy(given.begin(), given.end(), heap.get());
    CHeadRecord head;
    // The 8 given bytes make exactly one entry. The prefix word takes that entry's value 0x0777,
    // and m_wPID follows it.
    ASSERT_TRUE(head.MakeHeadRecord(heap.get(), 8, 0x1234, 0x56, 0x100, 4, 0x2000));
    ASSERT_EQ(head.GetLen(), 44u);
    const BYTE* p = head.GetBuf();
    EXPECT_EQ(p[0] | p[1] << 8, 0x0777);
    EXPECT_EQ(Bytes(p + 4, p + 12), given);
    EXPECT_EQ(Bytes(p + 12, p + 20), Le({{0x2011, 4}, {0x3FFF, 2}, {0x56, 2}}));
    EXPECT_EQ(head.m_wPID, 0x0777);
    // Entries after the given one come from defaults based on the last argument, here offset
    // 0x2011, and stay disabled.
    EXPECT_EQ(head.stChipInfo[1].bEnable, 0);
}

TEST(HeadRecord, RebuildFromItsOwnChipInfo) {
    CHeadRecord head;
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, 0x1234, 0x56, 0x8000, 16, 0x8000));
    const Bytes before(head.GetBuf(), head.GetBuf() + head.GetLen());
    // The source points into the record's own payload, so the rebuild has to read it before
    // overwriting. Because the given entries decide every value, the other arguments leave no
    // trace.
    ASSERT_TRUE(head.MakeHeadRecord(head.GetBuf() + 4, 40, 0x9999, 0x9999, 0, 0, 0));
    EXPECT_EQ(Bytes(head.GetBuf(), head.GetBuf() + head.GetLen()), before);
}

TEST(HeadRecord, GetChipInfoRefusesOtherFormatsTypesAndShortPayloads) {
    CHeadRecord head;
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, 1, 2, 3, 4, 5));
    // The second payload word is the format number; MakeHeadRecord writes 1.
    head.GetBuf()[2] = 2; // format number 2
    std::vector<BYTE> info{0xEE};
    EXPECT_FALSE(head.GetChipInfo(info));
    // A refused call leaves the caller's vector as it was.
    EXPECT_EQ(info, std::vector<BYTE>{0xEE});

    const BYTE three[] = {1, 0, 1};
    CHeadRecord shortHead;
    shortHead.SetRecData(REC_HEAD, 3, three);
    EXPECT_FALSE(shortHead.GetChipInfo(info));

    const BYTE four[] = {0, 0, 1, 0};
    CHeadRecord empty;
    // A 4-byte payload with format 1 is a prefix with no entries, which is valid and gives empty
    // info.
    empty.SetRecData(REC_HEAD, 4, four);
    ASSERT_TRUE(empty.GetChipInfo(info));
    EXPECT_TRUE(info.empty());

    CHeadRecord wrongType;
    // The same bytes under the binary type are refused, so the type is checked as well as the
    // payload.
    wrongType.SetRecData(REC_BIN, 4, four);
    EXPECT_FALSE(wrongType.GetChipInfo(info));
}

TEST(HeadRecord, ModifyChipInChipInfoTouchesOnlyPidAndOidValues) {
    // Two whole 8-byte entries (offsets 0x11 and 0x10) and a 4-byte tail. The entry at offset 0x10
    // gets the PID and the one at 0x11 gets the OID, while masks, offsets and the incomplete tail
    // stay as they were.
    Bytes info = Le({{0x11, 4}, {0xFFFF, 2}, {0xAAAA, 2}, {0x10, 4}, {0xFFFF, 2}, {0xBBBB, 2}, {0x10, 4}});
    const Bytes before = info;
    CHeadRecord::ModifyChipInChipInfo(info.data(), static_cast<DWORD>(info.size()), 0x1111, 0x2222);
    Bytes expected = before;
    expected[6] = 0x22, expected[7] = 0x22;
    expected[14] = 0x11, expected[15] = 0x11;
    EXPECT_EQ(info, expected);
}

TEST(MemBuffer, AddRecordCodeFitsExactlyOrCopiesNothing) {
    CMemBuffer buf;
    buf.AllocCode(36, 0xFF);
    const BYTE five[] = {1, 2, 3, 4, 5};
    // Addresses count two bytes each, so address 0x10 starts at byte 32, and 32 + 4 fills the
    // 36-byte buffer exactly.
    EXPECT_TRUE(buf.AddRecordCode(0x10, five, 4));
    EXPECT_EQ(Bytes(buf.m_pMemCode.begin() + 32, buf.m_pMemCode.end()), (Bytes{1, 2, 3, 4}));
    const auto before = buf.m_pMemCode;
    EXPECT_FALSE(buf.AddRecordCode(0x10, five, 5));
    // 0x80000000 doubled wraps to 0 in 32 bits, and 0x7FFFFFFF doubled is 0xFFFFFFFE; both have to
    // be refused.
    EXPECT_FALSE(buf.AddRecordCode(0x80000000u, five, 4)); // 2a does not wrap into range
    EXPECT_FALSE(buf.AddRecordCode(0x7FFFFFFFu, five, 4));
    EXPECT_EQ(buf.m_pMemCode, before);

    buf.AllocVoice(4, 0xFF);
    // Voice addresses are doubled too: address 1 lands at byte 2, and 2 + 2 bytes fill the 4-byte
    // buffer.
    EXPECT_TRUE(buf.AddRecordVoice(1, five, 2));
    EXPECT_FALSE(buf.AddRecordVoice(1, five, 3));
    EXPECT_EQ(buf.m_pMemVoice, (std::vector<BYTE>{0xFF, 0xFF, 1, 2}));
    // A length field larger than its buffer never lets a copy run past the buffer.
    buf.m_nLenVoice = 100;
    // The copy is bounded by the vector's real size, 4, not by the length field.
    EXPECT_FALSE(buf.AddRecordVoice(1, five, 5));
}

TEST(MemBuffer, CopiesAreDeepAndReleaseClearsEverything) {
    CMemBuffer a;
    a.AllocCode(8, 0x11);
    a.m_pIDEVer = {'1', '.', '0'};
    a.m_nLenIDEVer = 3;
    a.m_wCFGVer = 0x1234;
    a.m_bHasEEData = 1;
    CMemBuffer b;
    // Assignment has to copy the vectors, so the later write through a leaves b's code bytes
    // alone.
    b = a;
    a.m_pMemCode[0] = 0;
    EXPECT_EQ(b.m_pMemCode[0], 0x11);
    EXPECT_EQ(b.m_wCFGVer, 0x1234);
    // Release resets both the buffers and the scalar version and flag fields to zero.
    b.ReleaseAllMemory();
    EXPECT_TRUE(b.m_pMemCode.empty());
    EXPECT_TRUE(b.m_pIDEVer.empty());
    EXPECT_EQ(b.m_nLenCode, 0u);
    EXPECT_EQ(b.m_nLenIDEVer, 0u);
    EXPECT_EQ(b.m_wCFGVer, 0);
    EXPECT_EQ(b.m_bHasEEData, 0);
}

} // namespace
