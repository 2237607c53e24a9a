// The read-lock dialog without a window: the decoding of every family's option
// record, and the two read paths against a recording writer.
#include "common/GlobalInfo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/ReadLock.h"
#include "writer/brisalt/Brisalt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace readlock;

using Bytes = std::vector<BYTE>;

// One byte to place at one offset of an Area buffer.
struct Put {
    std::size_t offset;
    BYTE value;
};

// Fills size bytes with fill, then writes each Put in order, so a later Put at the same offset
// wins; every offset must be below size.
Bytes Area(std::size_t size, std::initializer_list<Put> puts, BYTE fill = 0) {
    Bytes a(size, fill);
    for (const Put& p : puts)
        a[p.offset] = p.value;
    return a;
}

// kind picks at most one family flag (2021, 8, 26 or 31); any other value, such as 0, leaves all
// four false, which the General rows use; flag is the stored type the record is checked against.
ReadLockFamily Fam(BYTE flag, int kind) {
    ReadLockFamily f;
    f.byFlag = flag;
    f.bType2021 = kind == 2021;
    f.bType8 = kind == 8;
    f.bType26 = kind == 26;
    f.bType31 = kind == 31;
    return f;
}

// The general family's option words as programming writes them.
Bytes General(WORD checksum, WORD verify, std::vector<BYTE> code, unsigned range = 0) {
    // SetOptBit writes the stored type field: range 0 leaves a zero there, which
    // GeneralFirmwareDefaultCode pairs with flag 0, while range 1 against flag 2 gives
    // GeneralStoredRangeMismatch.
    Bytes a(64, 0);
    CMainUI::WriteChecksumToOpt(a, checksum);
    CMainUI::WriteVerifyCodeToOpt(a, verify);
    CMainUI::SetIdentifyCode(a, code);
    CMainUI::SetOptBit(a, 20, 10, 2, static_cast<WORD>(range), 0);
    return a;
}

// One row of the decode table: the option record, the family it is read as, and the six view
// fields the test compares.
struct DecodeCase {
    const char* name;
    Bytes area;
    ReadLockFamily family;
    ReadLockView want;
};

class ShowChecksumTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ShowChecksumTable, ShowsWhatTheRecordHolds) {
    const DecodeCase& c = GetParam();
    ReadLockView v;
    ShowChecksum(c.area, c.family, v);
    EXPECT_EQ(v.checksum, c.want.checksum);
    EXPECT_EQ(v.verify, c.want.verify);
    EXPECT_EQ(v.ident, c.want.ident);
    EXPECT_EQ(v.status, c.want.status);
    EXPECT_EQ(v.fw, c.want.fw);
    EXPECT_EQ(v.fwVisible, c.want.fwVisible);
}

// fwVisible follows whether a firmware text was given; status stays empty for a successful decode.
ReadLockView Shown(std::string cs, std::string vc, std::string id, std::string fw = {}) {
    ReadLockView v;
    v.checksum = std::move(cs);
    v.verify = std::move(vc);
    v.ident = std::move(id);
    v.fw = std::move(fw);
    v.fwVisible = !v.fw.empty();
    return v;
}
// Only the status is set; the value fields keep ReadLockView's defaults, which a rejected record
// must leave as they are.
ReadLockView Status(const char* s) {
    ReadLockView v;
    v.status = s;
    return v;
}

// Type 26: stored type in bits 2-3 of 0x10, values at 0x18..0x1E, code at 0x12..0x16.
Bytes T26(BYTE stored, WORD cs, WORD vc, BYTE b0, BYTE b1, BYTE b2) {
    // stored << 2 places the type in bits 2-3, e.g. stored 2 gives 0x08 at 0x10; each value goes
    // low byte first, so 0x1234 puts 0x34 at 0x18 and 0x12 at 0x1A.
    return Area(64, {{0x10, static_cast<BYTE>(stored << 2)},
                     {0x18, static_cast<BYTE>(cs)},
                     {0x1A, static_cast<BYTE>(cs >> 8)},
                     {0x1C, static_cast<BYTE>(vc)},
                     {0x1E, static_cast<BYTE>(vc >> 8)},
                     {0x12, b0},
                     {0x14, b1},
                     {0x16, b2}});
}

// Each family reads its own offsets: type 2021 takes the checksum from bytes 2 and 4 with the
// stored type at 6, type 8 from 0x36 and 0x38, and type 31 packs stored type and kind into 0x70
// with its values in consecutive bytes after it. Identification bytes 1, 0, 9 show as FW: 109, and
// bytes at or above 0x80 show as hex such as 80H.
INSTANTIATE_TEST_SUITE_P(
    Families, ShowChecksumTable,
    ::
        testing::
            Values(
                DecodeCase{"StoredTypeOtherThanRangeIsAFormatError", T26(2, 0x1234, 0x5678, 'A', 'B', 'C'),
                           Fam(3, 26), Status(kTextFormatError)},
                DecodeCase{"StoredTypeZeroAcceptedForAnyRange", T26(0, 0x1234, 0x5678, 'A', 'B', 'C'),
                           Fam(3, 26), Shown("1234H", "5678H", "ABC")},
                DecodeCase{"StoredTypeEqualToRange", T26(2, 0x1234, 0x5678, 'A', 'B', 'C'), Fam(2, 26),
                           Shown("1234H", "5678H", "ABC")},
                DecodeCase{"Type2021ChecksumOnly", Area(64, {{2, 0x34}, {4, 0x12}, {6, 1}}), Fam(1, 2021),
                           Shown("1234H", kTextNA, kTextNA)},
                DecodeCase{"Type2021WrongStoredType", Area(64, {{2, 0x34}, {4, 0x12}, {6, 1}}), Fam(2, 2021),
                           Status(kTextFormatError)},
                DecodeCase{"Type8ChecksumFrom36And38", Area(64, {{0x36, 0xCD}, {0x38, 0xAB}}), Fam(3, 8),
                           Shown("ABCDH", kTextNA, kTextNA)},
                DecodeCase{"ErasedRecordHasNoChecksum", T26(0, 0xFFFF, 0xFFFF, 0, 0, 0), Fam(1, 26),
                           Status(kTextNoChecksum)},
                DecodeCase{"ErasedChecksumWithVerifyCodeIsShown", T26(0, 0xFFFF, 0x1234, 0, 0, 0), Fam(1, 26),
                           Shown("FFFFH", "1234H", "")},
                DecodeCase{"FirmwareVersionCode", T26(0, 1, 2, 1, 0, 9), Fam(0, 26),
                           Shown("0001H", "0002H", "", "FW: 109")},
                DecodeCase{"FirmwareVersionCodeHex", T26(0, 1, 2, 1, 1, 0x1D), Fam(0, 26),
                           Shown("0001H", "0002H", "", "FW: 111D")},
                DecodeCase{"HighBytesAreUnsignedAndNotPrintable", T26(0, 1, 2, 0x80, 'Q', 0xFF), Fam(0, 26),
                           Shown("0001H", "0002H", "80HQFFH")},
                DecodeCase{"Type31Fields",
                           Area(0x80,
                                {{0x70, 0x04 | 0x10},
                                 {0x72, 0x34},
                                 {0x73, 0x12},
                                 {0x74, 0xCD},
                                 {0x75, 0xAB},
                                 {0x76, 'X'},
                                 {0x77, 'Y'},
                                 {0x78, 'Z'}}),
                           Fam(1, 31), Shown("1234H", "ABCDH", "XYZ")},
                DecodeCase{"Type31KindTwoHasNoCode", Area(0x80, {{0x70, 0x20}, {0x72, 0x34}, {0x76, 'X'}}),
                           Fam(1, 31), Shown("0034H", "0000H", kTextNA)},
                // A 64-byte record of type 31: the fields beyond it read as 0.
                DecodeCase{"Type31ShortRecordReadsZeros", Area(64, {}, 0xFF), Fam(0, 31),
                           Shown("0000H", "0000H", "")},
                DecodeCase{"GeneralFirmwareDefaultCode",
                           General(0x0102, 0x0304, CMainUI::FwVerToIdentifyCode(0x109)),
                           Fam(0, 0), Shown("0102H", "0304H", "", "FW: 109")},
                DecodeCase{"GeneralCodeChecksumAndVerify", General(0x1234, 0xABCD, {'X', 'Y', 'Z'}, 2),
                           Fam(2, 0), Shown("1234H", "ABCDH", "XYZ")},
                DecodeCase{"GeneralStoredRangeMismatch", General(0x1234, 0xABCD, {'X', 'Y', 'Z'}, 1),
                           Fam(2, 0), Status(kTextFormatError)},
                DecodeCase{"GeneralErased", Area(64, {}, 0xFF), Fam(0, 0), Status(kTextFormatError)},
                DecodeCase{
                    "GeneralErasedWithoutStoredType",
                    [] {
                        // 0xFF everywhere is a format error (GeneralErased); clearing just the
                        // stored type field turns the same erased record into kTextNoChecksum.
                        Bytes a = Area(64, {}, 0xFF);
                        CMainUI::SetOptBit(a, 20, 10, 2, 0, 0);
                        return a;
                    }(),
                    Fam(0, 0), Status(kTextNoChecksum)}),
    [](const auto& param) { return std::string(param.param.name); });

// A writer that records its calls and answers from a script.
struct FakeWriter {
    // Every funOperate call as (command, first parameter), failed ones included, since it is
    // recorded before failCmd is checked.
    std::vector<std::tuple<unsigned, int>> calls;
    Bytes checksumData; // what an upload of kind 17 returns
    Bytes image;        // what the ROM-sequence upload fills in
    int failCmd = -1;   // this command answers 1
    _GLOBAL_INFO info{};
    // 100 bytes, so the description has a byte 92 for the old path to edit.
    Bytes desc = Bytes(100, 0xFF);
    // Returned by createROMDataSpace as the image offset where the option area starts.
    int optOffset = 0x100;
    int examine = 1;
    std::vector<int> messages;
    // Byte 92 of the description as each FUN_READ saw it.
    std::vector<BYTE> descByteDuringRead;

    // The description points at desc, so the dialog's edits to byte 92 land in desc, where the
    // test checks them.
    ReadLockHost Host(DWORD sizeOfOpt) {
        info.pbyDeviceDescription = desc.data();
        info.dwDeviceDescriptionLen = static_cast<DWORD>(desc.size());
        ReadLockHost h;
        h.info = &info;
        h.nSizeOfOpt = sizeOfOpt;
        h.examineIC = [this] { return examine; };
        h.funOperate = [this](unsigned cmd, int p1, int, int, int, int) {
            calls.emplace_back(cmd, p1);
            // A failing command returns before any effect, so a failed upload copies nothing and
            // logs no buffer length.
            if (static_cast<int>(cmd) == failCmd)
                return 1;
            if (cmd == FUN_READ)
                descByteDuringRead.push_back(info.pbyDeviceDescription[92]);
            // The copy is clamped to the buffer the dialog provided; the logged length shows what
            // the dialog asked for, 2 × nSizeOfOpt, e.g. 64 for 32 words.
            if (cmd == FUN_UPLOAD && p1 == DATA_TYPE_CHECKSUM_DATA) {
                std::memcpy(info.pbyROMData, checksumData.data(),
                            std::min<std::size_t>(checksumData.size(), info.dwROMDataLen));
                bufferLens.push_back(DWORD{info.dwROMDataLen}); // a packed field: copied, not bound
            }
            if (cmd == FUN_UPLOAD && p1 == DATA_TYPE_ROM_SEQUENCE)
                std::memcpy(info.pbyROMData, image.data(),
                            std::min<std::size_t>(image.size(), info.dwROMDataLen));
            return 0;
        };
        // Grows image to at least one byte, gives romSpace the same size filled with 0xFF, points
        // info at it and returns optOffset, so a ROM-sequence upload copies the whole image.
        h.createROMDataSpace = [this] {
            image.resize(std::max<std::size_t>(image.size(), 1));
            romSpace.assign(image.size(), 0xFF);
            info.pbyROMData = romSpace.data();
            info.dwROMDataLen = static_cast<DWORD>(romSpace.size());
            return optOffset;
        };
        h.removeBootLoader = [] {};
        h.showMsgByID = [this](int id, const char*) { messages.push_back(id); };
        return h;
    }
    // Length of the buffer at each checksum-data upload.
    std::vector<DWORD> bufferLens;
    // Backing store for createROMDataSpace; info.pbyROMData points into it.
    Bytes romSpace;
};

// One writer setup: type, firmware, option words, the command that fails, the IC check's answer,
// and the calls, status, checksum and buffer lengths expected.
struct PathCase {
    const char* name;
    DWORD writerType;
    DWORD fwVer;
    DWORD sizeOfOpt;
    int failCmd;
    int examine;
    std::vector<std::tuple<unsigned, int>> wantCalls;
    const char* wantStatus;
    std::string wantChecksum;
    std::vector<DWORD> wantBufferLens;
};

class ReadPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(ReadPaths, ReachesTheWriterAsTheFirmwareAllows) {
    const PathCase& c = GetParam();
    FakeWriter w;
    w.info.dwWriterType = c.writerType;
    w.info.dwFwVer = c.fwVer;
    w.failCmd = c.failCmd;
    w.examine = c.examine;
    // Bit 4 of byte 92 starts set, so the checks after the read show that it was cleared for the
    // whole-chip read and then set back.
    w.desc[92] = 0xFF;
    w.checksumData = T26(0, 0x1234, 0x5678, 'A', 'B', 'C');
    w.image = Bytes(0x100, 0);
    Bytes opt = T26(0, 0x1234, 0x5678, 'A', 'B', 'C');
    w.image.insert(w.image.end(), opt.begin(), opt.end());
    // 0x100 zeros, then the record at optOffset, then padded to 0x100 + 2 × sizeOfOpt + 8; for 32
    // words that is 0x148 bytes, so the 64-byte option area ends inside the image.
    w.image.resize(0x100 + 2 * c.sizeOfOpt + 8, 0);
    CReadLock dlg;
    // Stored type 0 in the record is accepted for any flag, so both paths decode 1234H.
    dlg.m_family = Fam(0, 26);
    ReadLockHost host = w.Host(c.sizeOfOpt);
    dlg.OnRead(host);
    EXPECT_EQ(w.calls, c.wantCalls);
    EXPECT_EQ(dlg.m_view.status, c.wantStatus);
    EXPECT_EQ(dlg.m_view.checksum, c.wantChecksum);
    EXPECT_EQ(w.bufferLens, c.wantBufferLens);
    EXPECT_TRUE(dlg.m_view.readEnabled);
    EXPECT_TRUE(dlg.m_view.exitEnabled);
    // m_bRead is 1 after every read attempt here, failed ones included.
    EXPECT_EQ(dlg.m_bRead, 1);
    // The whole-chip read ran with bit 4 of byte 92 clear; the description is given back unchanged.
    for (BYTE b : w.descByteDuringRead)
        EXPECT_EQ(b & 0x10, 0);
    EXPECT_EQ(w.desc[92], 0xFF);
    // The check runs only for non-Brolt writers whose firmware's low 12 bits reach 0x10E, e.g.
    // 0x010D gives 0x10D and is skipped; on those rows the ROM fields end null and zero, so no
    // buffer of the read stays in info.
    if (c.writerType != writer::WRITER_BROLT && (c.fwVer & 0xFFF) >= 0x10E) {
        // Packed fields: compared by value.
        EXPECT_TRUE(w.info.pbyROMData == nullptr);
        EXPECT_TRUE(w.info.dwROMDataLen == 0u);
    }
}

using C = std::tuple<unsigned, int>;
// The old path downloads, reads the chip with 0xFF and uploads; the new path is a single
// checksum-data upload.
const std::vector<C> kOldPath = {C{FUN_DOWNLOAD, 255}, C{FUN_READ, 0xFF}, C{FUN_UPLOAD, 254}};
const std::vector<C> kNewPath = {C{FUN_UPLOAD, DATA_TYPE_CHECKSUM_DATA}};

// A failing call ends the sequence there, e.g. a failed FUN_READ leaves two calls; old-path
// failures show kTextReadError, while a failed checksum upload leaves status and checksum empty. A
// refused IC makes no call, and the checksum buffer is 2 × nSizeOfOpt: 64 for 32 words, 400 for
// 200.
INSTANTIATE_TEST_SUITE_P(
    Writers, ReadPaths,
    ::testing::Values(
        PathCase{
            "Fw10DReadsTheWholeChip", writer::WRITER_KESTRANE, 0x010D, 32, -1, 1, kOldPath, "", "1234H", {}},
        PathCase{"Fw10EUploadsChecksumData",
                 writer::WRITER_KESTRANE,
                 0x010E,
                 32,
                 -1,
                 1,
                 kNewPath,
                 "",
                 "1234H",
                 {64}},
        PathCase{
            "GangWriterAlwaysUploads", writer::WRITER_BROLT, 0x0100, 32, -1, 1, kNewPath, "", "1234H", {64}},
        PathCase{"LargeOptionAreaGetsItsSize",
                 writer::WRITER_KESTRANE,
                 0x012D,
                 200,
                 -1,
                 1,
                 kNewPath,
                 "",
                 "1234H",
                 {400}},
        PathCase{
            "OldPathLargeOptionArea", writer::WRITER_KESTRANE, 0x0100, 200, -1, 1, kOldPath, "", "1234H", {}},
        PathCase{"RefusedIcHasNoChecksum",
                 writer::WRITER_KESTRANE,
                 0x012D,
                 32,
                 -1,
                 0,
                 {},
                 kTextNoChecksum,
                 "",
                 {}},
        PathCase{"OldPathFailedDownload",
                 writer::WRITER_KESTRANE,
                 0x010D,
                 32,
                 FUN_DOWNLOAD,
                 1,
                 {C{FUN_DOWNLOAD, 255}},
                 kTextReadError,
                 "",
                 {}},
        PathCase{"OldPathFailedRead",
                 writer::WRITER_KESTRANE,
                 0x010D,
                 32,
                 FUN_READ,
                 1,
                 {C{FUN_DOWNLOAD, 255}, C{FUN_READ, 0xFF}},
                 kTextReadError,
                 "",
                 {}},
        PathCase{"OldPathFailedUpload",
                 writer::WRITER_KESTRANE,
                 0x010D,
                 32,
                 FUN_UPLOAD,
                 1,
                 kOldPath,
                 kTextReadError,
                 "",
                 {}},
        PathCase{"NewPathFailedUploadShowsNothing",
                 writer::WRITER_KESTRANE,
                 0x010E,
                 32,
                 FUN_UPLOAD,
                 1,
                 kNewPath,
                 "",
                 "",
                 {}}),
    [](const auto& param) { return std::string(param.param.name); });

// Writer types 0 and 1 get kMsgOldWriter once and no writer call; m_bRead stays 0, unlike any read
// that reached the writer, and Read remains enabled.
TEST(ReadLockGuards, OldWritersGetMessage202AndNothingIsRead) {
    for (DWORD type : {0u, 1u}) {
        FakeWriter w;
        w.info.dwWriterType = type;
        CReadLock dlg;
        ReadLockHost host = w.Host(32);
        dlg.OnRead(host);
        EXPECT_EQ(w.messages, std::vector<int>{kMsgOldWriter});
        EXPECT_TRUE(w.calls.empty());
        EXPECT_EQ(dlg.m_bRead, 0);
        EXPECT_TRUE(dlg.m_view.readEnabled);
    }
}

// A 92-byte description has no byte 92, so the read fails before any call; a 0x110-byte image ends
// before the option area that starts at 0x100 with 2 × 32 bytes, which would reach 0x140.
TEST(ReadLockGuards, ShortDescriptionOrImageIsAReadErrorNotAnOverrun) {
    {
        FakeWriter w;
        w.info.dwWriterType = writer::WRITER_KESTRANE;
        w.info.dwFwVer = 0x10D;
        w.desc.resize(92);
        CReadLock dlg;
        ReadLockHost host = w.Host(32);
        dlg.OnRead(host);
        EXPECT_EQ(dlg.m_view.status, kTextReadError);
        EXPECT_TRUE(w.calls.empty());
    }
    {
        FakeWriter w;
        w.info.dwWriterType = writer::WRITER_KESTRANE;
        w.info.dwFwVer = 0x10D;
        w.image = Bytes(0x110, 0); // the option area would run past the image
        CReadLock dlg;
        ReadLockHost host = w.Host(32);
        dlg.OnRead(host);
        EXPECT_EQ(dlg.m_view.status, kTextReadError);
        EXPECT_TRUE(dlg.m_view.readEnabled);
    }
}

} // namespace
