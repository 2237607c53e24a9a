// Reading, saving and exporting programming files, the checksums and the
// file-information block, on the window-less object and on the main window.
#include "mainwin_fixture.h"

#include "common/ByteSum.h"
#include "platform/profile.h"
#include "tessaro/core/CRC16.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/Install.h"
#include "tessaro/settings/PackageChoice.h"
#include "tests/support/made_reference.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

namespace tessaro::test {
namespace {

using namespace fileio;
using Bytes = std::vector<BYTE>;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, because
// the stream's buffer is not open and reads nothing.
Bytes ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// Creates or truncates the file; the temporary stream is closed at the end of the statement, so
// the bytes are on disk before any later read.
void WriteBytes(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A record file, record by record.
struct RecFile {
    Bytes bytes;
    // Refreshes the record's checksum before its raw bytes are appended, so every record built
    // here starts out valid; returning *this lets a file be written as one chain of calls.
    RecFile& Add(CMemRecord& r) {
        r.UpDateCheckSum();
        bytes.insert(bytes.end(), r.Raw().begin(), r.Raw().end());
        return *this;
    }
    // A head record naming the IC by PID and OID, with no chip-info buffer.
    RecFile& Head(WORD pid, WORD oid) {
        CHeadRecord h;
        h.MakeHeadRecord(nullptr, 0, pid, oid, 0, 0, 0x8000);
        return Add(h);
    }
    RecFile& Bin(DWORD address, const Bytes& data) {
        CBinRecord b;
        b.SetBinData(address, data.data(), static_cast<WORD>(data.size()));
        return Add(b);
    }
    RecFile& Comment(BYTE cls, const Bytes& text) {
        CComentRecord c;
        c.SetRecData(cls, static_cast<WORD>(text.size()), text.data());
        return Add(c);
    }
    RecFile& Other(BYTE type, const Bytes& payload) {
        CMemRecord m;
        m.SetRecData(type, static_cast<WORD>(payload.size()), payload.data());
        return Add(m);
    }
    // Flips bits in the last byte so that the last record's checksum no longer matches; it needs
    // at least one record already added.
    RecFile& Corrupt() {
        bytes.back() ^= 0x5A;
        return *this;
    }
    // Appends bytes with no record framing or checksum, to build damaged or stray tails.
    RecFile& Raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// A saved record file, record by record: type, address or class, data.
struct SavedRecord {
    BYTE type;
    // The record type, as it was read from the saved file.
    DWORD key; // the data address or the comment class
    Bytes data;
};
// Reads records one by one until Serialize fails, and expects each one's checksum to match; bin
// and comment records are split into key and payload, and every other type keeps only its type. A
// file that cannot be opened gives an empty list.
std::vector<SavedRecord> ParseRecords(const std::filesystem::path& p) {
    std::vector<SavedRecord> out;
    std::FILE* f = std::fopen(p.string().c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    {
        // The archive lives in its own block, so it is gone before fclose closes the file beneath
        // it.
        platform::CArchive ar(f, platform::CArchive::load);
        // r is reset after each record, so fields of one record cannot carry over into the next.
        for (CMemRecord r; r.Serialize(ar); r = CMemRecord()) {
            EXPECT_TRUE(r.CheckSumCheck());
            if (r.GetRecType() == REC_BIN) {
                CBinRecord b;
                b.Copy(r);
                out.push_back({REC_BIN, b.GetAddr(), Bytes(b.GetBuf(), b.GetBuf() + b.GetLen())});
            } else if (r.GetRecType() == REC_COMENT) {
                CComentRecord c;
                c.Copy(r);
                out.push_back({REC_COMENT, c.GetClass(), Bytes(c.GetBuf(), c.GetBuf() + c.GetLen())});
            } else {
                out.push_back({r.GetRecType(), 0, {}});
            }
        }
    }
    std::fclose(f);
    return out;
}

// Deterministic bytes: the seed keeps the areas apart, and the i >> 8 term shifts each 256-byte
// block by one. With seed 0, byte 0 is 0 but byte 256 is (9472 + 1) & 0xFF = 1, so a copy that
// lands 256 bytes off is caught.
Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<BYTE>((i * 37 + seed * 11 + (i >> 8)) & 0xFF);
    }
    return b;
}

class FileIoTest : public MainWindowTest {
protected:
    std::filesystem::path Dir() const { return m_sandbox->Root(); }

    // The window-less console object with the IC list built.
    CMainUI& Console() {
        // The IC list is built once per application: Initlize runs only while the body map is
        // missing or empty, and it must return 1.
        CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            EXPECT_EQ(app().Initlize(1, ""), 1);
        }
        return m;
    }
    // Reads `file` as the main file into the object's own image.
    DWORD ReadMain(CMainUI& m, const RecFile& file, const char* name = "t.MTP") {
        // Writes the file into the sandbox, then reads it as the main file (last argument 1) into
        // the object's own buffer; the IC it finds is not kept. The views are refreshed so that
        // later checksum calls see the new image.
        const auto p = Dir() / name;
        WriteBytes(p, file.bytes);
        _stBODYINFO* body = nullptr;
        const DWORD r = m.ReadRecFile(p.string(), body, m.m_oMemBuffer, 1);
        m.RefreshFileBufViews();
        return r;
    }
    // Loads an image for `ic` as an open would leave it: the IC current, the areas
    // filled by `fill` (area index 0 code, 1 option, 2 data, 3 voice).
    _stBODYINFO* Load(CMainUI& m, const std::string& ic, const std::function<Bytes(int, DWORD)>& fill) {
        // Selects the IC by name, then loads it as the overload below does.
        return Load(m, SelectIc(ic), fill);
    }
    // The same for the current IC as the test changed it.
    _stBODYINFO* Load(CMainUI& m, _stBODYINFO* body, const std::function<Bytes(int, DWORD)>& fill) {
        // The old image is released first; code and option sizes are doubled because the IC counts
        // those areas in words (QZ12S5: 0x800 words, 0x1000 bytes), while data and voice are in
        // bytes.
        m.m_oMemBuffer.ReleaseAllMemory();
        const DWORD sizes[4] = {2 * body->nSizeOfCode, 2 * body->nSizeOfOpt, body->nSizeOfData,
                                body->nSizeOfVoice};
        std::vector<BYTE>* images[4] = {&m.m_oMemBuffer.m_pMemCode, &m.m_oMemBuffer.m_pMemOption,
                                        &m.m_oMemBuffer.m_pMemData, &m.m_oMemBuffer.m_pMemVoice};
        DWORD* lengths[4] = {&m.m_oMemBuffer.m_nLenCode, &m.m_oMemBuffer.m_nLenOption,
                             &m.m_oMemBuffer.m_nLenData, &m.m_oMemBuffer.m_nLenVoice};
        // An area of size 0 is left empty rather than passed to `fill`, and each length always
        // equals its vector's size.
        for (int i = 0; i < 4; ++i) {
            *images[i] = sizes[i] != 0 ? fill(i, sizes[i]) : Bytes();
            *lengths[i] = static_cast<DWORD>(images[i]->size());
        }
        m.RefreshFileBufViews();
        return body;
    }
    // Seeded by area index, so no two areas hold the same bytes.
    static Bytes Patterned(int area, DWORD n) { return Pattern(n, static_cast<unsigned>(area)); }
};

// ---- reading -----------------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::function<RecFile()> file;
    // The status ReadRecFile must return for the case's file.
    DWORD result;
};

// Each case builds its file fresh through its lambda, so no case sees another's bytes.
class ReadRecFileTest : public FileIoTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRecFileTest, GivesTheResultOfTheFirstFault) {
    CMainUI& m = Console();
    EXPECT_EQ(ReadMain(m, GetParam().file()), GetParam().result);
}

// The case names become the test names' suffixes.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadRecFileTest,
    ::testing::Values(
        ReadCase{"Whole",
                 [] {
                     // A head and one data record: the smallest file that reads whole.
                     return RecFile().Head(0x28, 0x0208).Bin(0, {1, 2});
                 },
                 READ_OK},
        ReadCase{"BadChecksum",
                 [] {
                     // The checksum of the data record is broken, while its framing stays intact.
                     return RecFile().Head(0x28, 0x0208).Bin(0, {1, 2}).Corrupt();
                 },
                 READ_BAD_CHECKSUM},
        ReadCase{"OptionHeadRecord",
                 [] {
                     // An option-head record in a main file is rejected as a bad record, not
                     // skipped.
                     return RecFile().Head(0x28, 0x0208).Other(REC_OPTHEAD, {1, 0});
                 },
                 READ_BAD_RECORD},
        // The voice chip: its option record at 8000h lies inside its code area (words
        // 0-3FFFFh), so the first address that is neither is the word after the code.
        ReadCase{"BetweenOptionAndVoice", [] { return RecFile().Head(0x64, 0x0264).Bin(0x40000, {1}); },
                 READ_BAD_ADDRESS},
        ReadCase{"CodePastTheOptionRecord",
                 [] {
                     // Word 0x9000 is past the option record at 0x8000 but still inside the code
                     // words, so it is code.
                     return RecFile().Head(0x64, 0x0264).Bin(0x9000, {1, 2});
                 },
                 READ_OK},
        // The first byte of the voice area is the voice's, not a gap's.
        ReadCase{"VoiceAtTheStartOfItsArea", [] { return RecFile().Head(0x64, 0x0264).Bin(0x100000, {1}); },
                 READ_OK},
        ReadCase{"DataBeforeHead", [] { return RecFile().Bin(0, {1}).Head(0x28, 0x0208); }, READ_NO_IC},
        ReadCase{"UnknownIc", [] { return RecFile().Head(0x7E, 0x07E7).Bin(0, {1}); }, READ_NO_IC},
        ReadCase{"HeadOnly", [] { return RecFile().Head(0x28, 0x0208); }, READ_NO_DATA},
        ReadCase{"Empty", [] { return RecFile(); }, READ_NO_DATA},
        ReadCase{"CutShort",
                 [] {
                     // The last two bytes are cut off, so the data record ends early.
                     RecFile f = RecFile().Head(0x28, 0x0208).Bin(0, {1, 2, 3});
                     // A record cut short is reported as a bad checksum rather than a bad record.
                     f.bytes.resize(f.bytes.size() - 2);
                     return f;
                 },
                 READ_BAD_CHECKSUM},
        // A file ends only where no byte is left: zeros, a record of length 0 or a
        // stray byte are records that are damaged, not the end of the file.
        ReadCase{"ZerosBetweenRecords",
                 [] { return RecFile().Head(0x28, 0x0208).Bin(0, {1}).Raw(Bytes(16, 0)).Bin(0x8000, {2}); },
                 READ_BAD_RECORD},
        ReadCase{"LengthOfZero",
                 [] {
                     // Three raw bytes: the bin type and a length of zero, with no checksum after
                     // them.
                     return RecFile().Head(0x28, 0x0208).Bin(0, {1}).Raw({REC_BIN, 0, 0}).Bin(0x8000, {2});
                 },
                 READ_BAD_CHECKSUM},
        ReadCase{"StrayByteAfterTheFile",
                 [] { return RecFile().Head(0x28, 0x0208).Bin(0, {1}).Raw({REC_BIN}); }, READ_BAD_CHECKSUM}),
    [](const auto& p) { return std::string(p.param.name); });

// A file that does not exist gives READ_CANNOT_OPEN; an existing empty file gives READ_NO_DATA
// instead (the Empty case).
TEST_F(FileIoTest, AMissingFileCannotBeOpened) {
    CMainUI& m = Console();
    _stBODYINFO* body = nullptr;
    EXPECT_EQ(m.ReadRecFile((Dir() / "none.MTP").string(), body, m.m_oMemBuffer, 1), READ_CANNOT_OPEN);
}

// With no data records the read still fails with READ_NO_DATA, yet it sizes the images for the
// head's IC and pre-fills them: code with zeros, voice with 0xFF, and data with a fill that
// depends on the IC.
TEST_F(FileIoTest, AHeadOnlyFilePreFillsTheImagesFromItsIc) {
    CMainUI& m = Console();
    struct Row {
        WORD pid, oid;
        DWORD code, data, voice;
        BYTE dataFill;
    };
    // Both rows are read into the same object; the first has no voice and the second has no data,
    // so each read must resize every area.
    for (const Row& r :
         {Row{0x33, 0x033B, 0x4000, 512, 0, 0xFF}, Row{0x64, 0x0264, 0x80000, 0, 0x80000, 0}}) {
        // READ_NO_DATA is expected even though the images below are filled.
        ASSERT_EQ(ReadMain(m, RecFile().Head(r.pid, r.oid)), READ_NO_DATA);
        const CMemBuffer& b = m.m_oMemBuffer;
        EXPECT_EQ(b.m_nLenCode, r.code);
        EXPECT_EQ(b.m_nLenData, r.data);
        EXPECT_EQ(b.m_nLenVoice, r.voice);
        EXPECT_TRUE(std::all_of(b.m_pMemCode.begin(), b.m_pMemCode.end(), [](BYTE x) { return x == 0; }));
        EXPECT_TRUE(
            std::all_of(b.m_pMemData.begin(), b.m_pMemData.end(), [&](BYTE x) { return x == r.dataFill; }));
        EXPECT_TRUE(
            std::all_of(b.m_pMemVoice.begin(), b.m_pMemVoice.end(), [](BYTE x) { return x == 0xFF; }));
    }
    // A small option area of a main file is held as 64 bytes.
    EXPECT_EQ(m.m_oMemBuffer.m_nLenOption, 64u);
}

TEST_F(FileIoTest, AMainFilesOptionAreaOfSixteenWordsIsStillHeldAs64Bytes) {
    CMainUI& m = Console();
    // 16 option words are 32 bytes, yet the image still holds 64.
    ASSERT_EQ(ReadMain(m, RecFile().Head(0x64, 0x0264)), READ_NO_DATA); // QZ64V1: 16 option words
    ASSERT_NE(m.m_oMemBuffer.m_nLenOption, 0u);
    EXPECT_EQ(m.m_oMemBuffer.m_nLenOption, 64u);
}

// The first record fills bytes 0 to 0xBFF. The second starts at word 0x200 (byte 0x400), but
// 0x1000 - 0xC00 = 0x400 bytes of the code budget are left, so only its first 0x400 bytes are
// copied. They overwrite bytes 0x400 to 0x7FF of the first record.
TEST_F(FileIoTest, DataRecordsGoToTheirAreasAndTheCodeBudgetCutsTheSecondRecord) {
    CMainUI& m = Console();
    // QZ12S5: 0x800 code words (0x1000 bytes).
    const Bytes first = Pattern(0xC00, 1);
    const Bytes second = Pattern(0x800, 2);
    ASSERT_EQ(ReadMain(m, RecFile().Head(0x15, 0x0125).Bin(0, first).Bin(0x200, second).Bin(0x8000, {9, 8})),
              READ_OK);
    const Bytes& code = m.m_oMemBuffer.m_pMemCode;
    ASSERT_EQ(code.size(), 0x1000u);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 0x400, code.begin()));
    // The second record lands at word 0x200 (byte 0x400) and only 0x400 bytes of budget remain.
    EXPECT_TRUE(std::equal(second.begin(), second.begin() + 0x400, code.begin() + 0x400));
    // The second record stopped short of byte 0x800, so the first record's bytes from there on
    // stay.
    EXPECT_TRUE(std::equal(first.begin() + 0x800, first.end(), code.begin() + 0x800));
    // No record reached the last 0x400 bytes, so they keep the pre-fill of zeros.
    EXPECT_TRUE(std::all_of(code.begin() + 0xC00, code.end(), [](BYTE x) { return x == 0; }));
    // The two bytes at word 0x8000 went to the option area, not to the code.
    EXPECT_EQ(m.m_oMemBuffer.m_pMemOption[0], 9);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemOption[1], 8);
}

TEST_F(FileIoTest, CommentsSetTheFilesExtraSettings) {
    CMainUI& m = Console();
    ASSERT_EQ(ReadMain(m, RecFile()
                              .Head(0x28, 0x0208)
                              .Bin(0, {1})
                              .Comment(COMMENT_CFG_VER, {0x34, 0x12})
                              .Comment(COMMENT_IDE_VER, {'I', 'D', 'E'})
                              .Comment(COMMENT_IDENTIFY, {2, 0xAB, 0xCD})
                              .Comment(COMMENT_BTP, {0x66, 3, 4, 0x05, 0x01})),
              READ_OK);
    // The CFG version comment is read as a little-endian word: 0x34, 0x12 gives 0x1234.
    EXPECT_EQ(m.m_oMemBuffer.m_wCFGVer, 0x1234);
    EXPECT_EQ(m.m_oMemBuffer.m_pIDEVer, (Bytes{'I', 'D', 'E'}));
    EXPECT_EQ(m.m_bTamberlinFile, 1);
    // The identify comment's first byte is a length (2), and the two bytes after it are taken; the
    // buffer ends with one zero after them.
    EXPECT_EQ(m.m_stIdentifyCode.bEnable, 1);
    EXPECT_EQ(m.m_stIdentifyCode.pbyBuf, (Bytes{0xAB, 0xCD, 0}));
    EXPECT_EQ(m.m_stBtp.bEnable, 1);
    // Bytes 3 and 4 of the BTP comment, 0x05 and 0x01, form the version 0x0105.
    EXPECT_EQ(m.m_stBtp.wVersion, 0x0105);
    EXPECT_EQ(m.m_stBtp.byID, 0); // unchanged
}

// The BTP version word is split as the rows pin it down: 0x01FF is kept whole, 0xFFFF gives 0xFF00
// with ID 0, and 0x0312 gives version 0x0300 and ID 0x12.
TEST_F(FileIoTest, BtpVersionWordsSetVersionAndId) {
    struct Row {
        WORD w, version;
        BYTE id;
    };
    CMainUI& m = Console();
    // All rows go through one object, so every read must set both fields afresh.
    for (const Row& r : {Row{0x01FF, 0x01FF, 0}, Row{0xFFFF, 0xFF00, 0}, Row{0x0312, 0x0300, 0x12}}) {
        ASSERT_EQ(ReadMain(m, RecFile()
                                  .Head(0x28, 0x0208)
                                  .Bin(0, {1})
                                  .Comment(COMMENT_BTP, {0x66, 0, 0, static_cast<BYTE>(r.w),
                                                         static_cast<BYTE>(r.w >> 8)})),
                  READ_OK);
        EXPECT_EQ(m.m_stBtp.wVersion, r.version) << r.w;
        EXPECT_EQ(m.m_stBtp.byID, r.id) << r.w;
    }
}

// Each comment is shorter than its kind needs (the identify comment claims 200 bytes but carries
// two). None of them takes effect, and the file still reads OK.
TEST_F(FileIoTest, ShortCommentsAreIgnored) {
    CMainUI& m = Console();
    ASSERT_EQ(ReadMain(m, RecFile()
                              .Head(0x28, 0x0208)
                              .Bin(0, {1})
                              .Comment(COMMENT_CFG_VER, {0x34})
                              .Comment(COMMENT_PARTIAL, {0, 1, 2, 3})
                              .Comment(COMMENT_IDENTIFY, {200, 1, 2})
                              .Comment(COMMENT_BTP, {0x71, 1})
                              .Comment(COMMENT_ISP, {1})),
              READ_OK);
    EXPECT_EQ(m.m_oMemBuffer.m_wCFGVer, 0);
    EXPECT_EQ(m.m_stPartialFun.bEnable, 0);
    EXPECT_EQ(m.m_stIdentifyCode.bEnable, 0);
    EXPECT_EQ(m.m_stBtp.bEnable, 0);
    EXPECT_EQ(m.m_stISP.bISP, 0);
}

// A BTP comment's type decides how many bytes at the front of the code are the bootloader: 0x71
// moves 0x800, 0x65 moves 0x400 and 0x42 moves none. The remaining code shifts to offset 0, and
// the freed tail is zeroed.
TEST_F(FileIoTest, TheBootloaderOfABtpFileMovesOutOfTheCodeByItsType) {
    struct Row {
        BYTE type;
        DWORD moved;
    };
    CMainUI& m = Console();
    const Bytes code = Pattern(0x2000, 5);
    for (const Row& r : {Row{0x71, 0x800}, Row{0x65, 0x400}, Row{0x42, 0}}) {
        // The stale 0x123 bytes of 0xEE show that each read replaces the buffer, even when nothing
        // moves.
        m.m_pbyTmpBLBuffer.assign(0x123, 0xEE); // what an earlier file left
        m.m_dwTmpBLSize = 0x123;
        ASSERT_EQ(
            ReadMain(m, RecFile().Head(0x28, 0x0208).Bin(0, code).Comment(COMMENT_BTP, {r.type, 0, 0, 1, 0})),
            READ_OK);
        EXPECT_EQ(m.m_dwTmpBLSize, r.moved) << int(r.type);
        EXPECT_EQ(m.m_pbyTmpBLBuffer, Bytes(code.begin(), code.begin() + r.moved)) << int(r.type);
        const Bytes& held = m.m_oMemBuffer.m_pMemCode;
        // The code after the bootloader now starts at offset 0 of the held image.
        EXPECT_TRUE(std::equal(code.begin() + r.moved, code.end(), held.begin()));
        // The last `moved` bytes are zeros; for type 0x42 this range is empty.
        EXPECT_TRUE(std::all_of(held.end() - r.moved, held.end(), [](BYTE x) { return x == 0; }));
    }
}

// ---- saving ------------------------------------------------------------------------

TEST_F(FileIoTest, LargeCodeIsSavedInPiecesOfAtMost0xC000Bytes) {
    // QZ12S5 is enlarged to 0x8000 words (0x10000 bytes), more than one 0xC000-byte piece can
    // hold.
    CMainUI& m = Console();
    _stBODYINFO* body = SelectIc("QZ12S5");
    body->nSizeOfCode = 0x8000;
    Load(m, body, Patterned);
    const auto p = Dir() / "big.OTP";
    ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
    std::vector<std::pair<DWORD, std::size_t>> pieces;
    for (const SavedRecord& r : ParseRecords(p)) {
        // Record keys are word addresses, and any key below the option address is code.
        if (r.type == REC_BIN && r.key < body->nAddrOfOpt) {
            pieces.emplace_back(r.key, r.data.size());
        }
    }
    // 0xC000 bytes cover words 0 to 0x5FFF, so the second piece starts at word 0x6000 and carries
    // the remaining 0x4000 bytes.
    EXPECT_EQ(pieces, (std::vector<std::pair<DWORD, std::size_t>>{{0, 0xC000}, {0x6000, 0x4000}}));
}

TEST_F(FileIoTest, TheCfgVersionCommentFollowsTheAreasInMtpAndLeadsThemInOtp) {
    CMainUI& m = Console();
    Load(m, "QZ20M8", Patterned);
    for (const auto& [name, cfgBeforeData] : {std::pair{"o.OTP", true}, std::pair{"m.MTP", false}}) {
        const auto p = Dir() / name;
        ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
        const auto records = ParseRecords(p);
        // Gives the index of the first matching record, or records.size() when none matches, which
        // the two asserts below rule out.
        const auto at = [&](BYTE type, DWORD key) {
            return std::find_if(records.begin(), records.end(),
                                [&](const SavedRecord& r) { return r.type == type && r.key == key; }) -
                   records.begin();
        };
        const auto cfg = at(REC_COMENT, COMMENT_CFG_VER);
        const auto data = at(REC_BIN, 0x2000);
        ASSERT_LT(cfg, static_cast<long>(records.size()));
        ASSERT_LT(data, static_cast<long>(records.size()));
        // OTP puts the CFG comment before the data record at 0x2000, and MTP after it.
        EXPECT_EQ(cfg < data, cfgBeforeData) << name;
        EXPECT_EQ(records.front().type, REC_HEAD);
    }
}

TEST_F(FileIoTest, OpenThenSaveGivesTheSameBytes) {
    CMainUI& m = Console();
    for (const char* name : {"r.MTP", "r.OTP"}) {
        // A fresh image each round, so the MTP round does not start from what the OTP round read
        // back.
        Load(m, "QZ20M8", Patterned);
        // Clear what saving clears: the identification fields and the partial-lock bits.
        const auto first = Dir() / (std::string("1") + name);
        // The first save already clears the fields that saving clears, so the image read back from
        // it saves to the same bytes.
        ASSERT_EQ(m.SaveToFile(first.string(), 0), 1);
        _stBODYINFO* body = nullptr;
        ASSERT_EQ(m.ReadRecFile(first.string(), body, m.m_oMemBuffer, 1), READ_OK);
        m.RefreshFileBufViews();
        const auto second = Dir() / (std::string("2") + name);
        ASSERT_EQ(m.SaveToFile(second.string(), 0), 1);
        EXPECT_EQ(ReadBytes(first), ReadBytes(second)) << name;
        // Each save records the name it wrote to as the application's file name.
        EXPECT_EQ(app().m_strFileName, second.string());
    }
}

// The voice chip's option address lies inside its code area: its code is saved in
// records on both sides of the option record, none of them at the option's address
// (a reader takes that address as the option area); the code's records follow one
// another without a gap, also when the option address falls on a piece boundary
// (the piece before it steps aside), and the voice chip's file reads back whole.
TEST_F(FileIoTest, CodeAroundAnOptionInsideTheCodeAreaReadsBack) {
    CMainUI& m = Console();
    // 0 keeps the IC's own option address. 0x6000 is where the second piece would start (0xC000
    // bytes / 2), so it puts the option on a piece boundary.
    for (const DWORD option : {DWORD{0}, DWORD{0x6000}}) {
        _stBODYINFO* body = SelectIc("QZ64V1");
        if (option != 0) {
            body->nAddrOfOpt = option;
        }
        const DWORD at = body->nAddrOfOpt;
        ASSERT_LT(at, body->nAddrOfCode + body->nSizeOfCode);
        // Voice is blank (0xFF) and the other areas are patterned.
        Load(m, body, [](int area, DWORD n) { return area == 3 ? Bytes(n, 0xFF) : Pattern(n, area); });
        const Bytes code = m.m_oMemBuffer.m_pMemCode;
        const auto p = Dir() / "v.OTP";
        ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
        int atOption = 0;
        Bytes optionRecord;
        // Code records must run on from one another; since keys are words, each one moves `next`
        // by half its byte length (0xC000 bytes at word 0 gives next = 0x6000).
        DWORD next = body->nAddrOfCode; // where the next code record must start
        for (const SavedRecord& r : ParseRecords(p)) {
            if (r.type != REC_BIN || r.key >= body->nAddrOfVoice) {
                continue;
            }
            // The record at the option address is counted apart and is not part of the code chain.
            if (r.key == at) {
                ++atOption;
                optionRecord = r.data;
                continue;
            }
            EXPECT_EQ(r.key, next) << std::hex << at;
            next = r.key + static_cast<DWORD>(r.data.size() / 2);
        }
        // There is exactly one option record, and the code records reach the end of the code area
        // with no gap.
        EXPECT_EQ(atOption, 1) << std::hex << at;
        EXPECT_EQ(next, body->nAddrOfCode + body->nSizeOfCode) << std::hex << at;
        if (option != 0) {
            // A reader takes the option address from the IC database, so a file saved with a moved
            // address cannot read back whole.
            continue; // a reader takes the IC's own option address from the database
        }
        // Read as a second file: its images only, no settings of the main file.
        _stBODYINFO* read = nullptr;
        CMemBuffer image;
        // Read with flag 0 into a separate buffer: only images, and the IC found is released
        // straight after.
        ASSERT_EQ(m.ReadRecFile(p.string(), read, image, 0), READ_OK);
        CBodyInfo::ReleaseBodyInfo(read);
        EXPECT_TRUE(image.m_pMemCode == code);
        ASSERT_LE(optionRecord.size(), image.m_pMemOption.size());
        // The option record's bytes lead the read option image.
        EXPECT_TRUE(std::equal(optionRecord.begin(), optionRecord.end(), image.m_pMemOption.begin()));
    }
}

// A raw image holds the code only: an image whose voice holds data is not saved
// as one (the voice would be lost), and the old file stays; a blank voice is.
TEST_F(FileIoTest, ARawImageIsRefusedWhenTheVoiceWouldBeLost) {
    // A save that is refused returns 0 and leaves the existing file's bytes as they were.
    CMainUI& m = Console();
    const auto p = Dir() / "v.V61";
    WriteBytes(p, Bytes{1, 2, 3});
    Load(m, SelectIc("QZ64V1"), Patterned);
    EXPECT_EQ(m.SaveToFile(p.string(), 0), 0);
    EXPECT_EQ(ReadBytes(p), (Bytes{1, 2, 3}));
    // With a blank voice nothing is lost, so the raw file is exactly the code image.
    Load(m, SelectIc("QZ64V1"),
         [](int area, DWORD n) { return area == 3 ? Bytes(n, 0xFF) : Pattern(n, area); });
    ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
    EXPECT_TRUE(ReadBytes(p) == m.m_oMemBuffer.m_pMemCode);
}

// 1024 voice bytes followed by their checksum as a little-endian word, 1026 bytes in all.
TEST_F(FileIoTest, AVoiceFileIsTheVoiceImageAndItsChecksum) {
    CMainUI& m = Console();
    Load(m, "QZ12S5", Patterned);
    m.m_oMemBuffer.m_pMemVoice = Pattern(1024, 9);
    m.m_oMemBuffer.m_nLenVoice = 1024;
    m.RefreshFileBufViews();
    const auto p = Dir() / "v.VOC";
    ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
    const Bytes saved = ReadBytes(p);
    ASSERT_EQ(saved.size(), 1026u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 1024, m.m_oMemBuffer.m_pMemVoice.begin()));
    EXPECT_EQ(Le16(&saved[1024]), m.GetCheckSum(1, RANGE_ALL));
}

// An empty name opens the save dialog. The handler answers nullopt, which cancels, and SaveToFile
// returns 0 with the file name unchanged.
TEST_F(FileIoTest, TheSaveDialogProposesTheReadNameAndCancelSavesNothing) {
    CMainUI& m = Console();
    Load(m, "QZ12S5", Patterned);
    app().m_strFileName = (Dir() / "X.OTP").string();
    std::optional<SaveFileRequest> asked;
    const auto previous = SetSaveFileDialogHandler([&](const SaveFileRequest& r) {
        asked = r;
        return std::optional<std::string>();
    });
    EXPECT_EQ(m.SaveToFile("", 0), 0);
    // The handler captures locals by reference, so it is removed before any assert can leave the
    // test.
    SetSaveFileDialogHandler(previous);
    ASSERT_TRUE(asked.has_value());
    // With its extension: the kind of a file is read from it.
    EXPECT_EQ(asked->proposedName, (Dir() / "X-read.OTP").string());
    EXPECT_EQ(asked->filter, "OTP Files(*.otp)|*.otp|");
    EXPECT_EQ(app().m_strFileName, (Dir() / "X.OTP").string());
}

TEST_F(FileIoTest, ADataAreaTooLongForOneRecordFailsAndKeepsTheOldFile) {
    // A data area of 0xFFFB bytes does not fit in one record and 0xFFFA does, so the limit is
    // exactly one byte apart.
    CMainUI& m = Window();
    _stBODYINFO* body = SelectIc("QZ20M8");
    body->nSizeOfData = 0xFFFB;
    Load(m, body, Patterned);
    const auto p = Dir() / "keep.MTP";
    WriteBytes(p, {1, 2, 3});
    app().m_strFileName = "before.MTP";
    EXPECT_EQ(m.SaveToFile(p.string(), 1), 0);
    // The outcome line reaches the view only once messages are pumped.
    PumpMessages();
    EXPECT_EQ(ReadBytes(p), (Bytes{1, 2, 3}));
    EXPECT_EQ(app().m_strFileName, "before.MTP");
    // No system error: the image itself could not be put in the file.
    EXPECT_EQ(view.Count(p.string() + " save failed ! ERR_0053: The file cannot be written"), 1);
    const auto fresh = Dir() / "fresh.MTP";
    // A failed save to a new name leaves no file behind.
    EXPECT_EQ(m.SaveToFile(fresh.string(), 1), 0);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // One byte less fits.
    body->nSizeOfData = 0xFFFA;
    Load(m, body, Patterned);
    EXPECT_EQ(m.SaveToFile(p.string(), 1), 1);
    PumpMessages();
    EXPECT_EQ(view.Count(p.string() + " saved"), 1);
}

// ---- HEX export ------------------------------------------------------------------------

std::vector<std::string> Lines(const std::filesystem::path& p) {
    // Lines are read as text with a trailing CR stripped, so CRLF and LF files compare alike.
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(line);
    }
    return out;
}

// The folder "a.b" holds a dot and the file name "x" has no extension: the export is x.HEX in that
// folder, so the dot in the folder name is not taken as an extension.
TEST_F(FileIoTest, HexExportWritesCodeThenOptionAndTheEndRecord) {
    CMainUI& m = Window();
    Load(m, "QZ12S5", Patterned);
    const auto dir = Dir() / "a.b";
    std::filesystem::create_directories(dir);
    app().m_strFileName = (dir / "x").string();
    m.OnFileExportToHex();
    PumpMessages();
    const auto hex = dir / "x.HEX";
    const auto lines = Lines(hex);
    ASSERT_FALSE(lines.empty());
    // The first line is an extended linear address record for 0, and the last is the end-of-file
    // record.
    EXPECT_EQ(lines.front(), ":020000040000FA");
    EXPECT_EQ(lines.back(), ":00000001FF");
    // Code 0x1000 bytes in 255-byte records (17 lines), then the option area at 0x8000.
    const auto option = std::find_if(lines.begin() + 1, lines.end(),
                                     [](const std::string& l) { return l.rfind(":02000004", 0) == 0; });
    ASSERT_NE(option, lines.end());
    // 0x1000 bytes in 255-byte records need 17 lines (16 x 255 = 4080, then 16), so after the
    // first line and the code comes the option's address record at index 18.
    EXPECT_EQ(option - lines.begin(), 18);
    // The address field of the option's first data record is 8000.
    EXPECT_EQ(option[1].substr(3, 4), "8000");
    EXPECT_EQ(view.Count(hex.string() + " exported"), 1);

    // The folder does not exist, so the export fails; its message still names the .HEX file.
    app().m_strFileName = (Dir() / "missing" / "y.OTP").string();
    m.OnFileExportToHex();
    PumpMessages();
    EXPECT_EQ(view.Count((Dir() / "missing" / "y.HEX").string() +
                         " export failed ! ERR_0050: No such folder to save in"),
              1);
}

// ---- checksums ----------------------------------------------------------------------------

TEST_F(FileIoTest, CalCheckSumIsTheComplementOfTheByteSum) {
    // 1 + 2 = 3: mode 0 gives the complement 0xFFFFFFFD, and mode 1 the plain sum.
    const BYTE bytes[] = {0x01, 0x02};
    EXPECT_EQ(CMainUI::CalCheckSum(0, bytes, 2), 0xFFFFFFFDu);
    EXPECT_EQ(CMainUI::CalCheckSum(1, bytes, 2), 3u);
}

// With no image, every range and even an unknown range number (1204) gives 0.
TEST_F(FileIoTest, AnEmptyImageGivesZeroForEveryRange) {
    CMainUI& m = Console();
    for (const int range : {RANGE_CODE, RANGE_CODE_OPTION, RANGE_ALL}) {
        EXPECT_EQ(m.GetCheckSum(0, range), 0) << range;
        EXPECT_EQ(m.GetVerifyCode(0, range), 0) << range;
    }
    EXPECT_EQ(m.GetCheckSum(0, 1204), 0);
}

// With no IC set, a 16-byte option area is padded with zeros to 64 bytes for both the CRC and the
// sum.
TEST_F(FileIoTest, ASmallOptionAreaRunsTheCrcOver64Bytes) {
    CMainUI& m = Console();
    m.m_oMemBuffer.ReleaseAllMemory();
    m.m_oMemBuffer.m_pMemOption = Pattern(16, 3);
    m.m_oMemBuffer.m_nLenOption = 16;
    m.RefreshFileBufViews();
    info.pBody = nullptr;
    Bytes padded = m.m_oMemBuffer.m_pMemOption;
    padded.resize(64, 0);
    EXPECT_EQ(m.GetVerifyCode(0, RANGE_CODE_OPTION), CRC16(padded.data(), 64, 0));
    EXPECT_EQ(m.GetCheckSum(0, RANGE_CODE_OPTION), static_cast<WORD>(bytesum::Sum(padded)));
}

// Option bytes 32 to 61 hold the identification values, which the option sum
// leaves out; the bytes either side of them count.
TEST_F(FileIoTest, OnlyTheIdentificationBytesLeaveTheOptionSum) {
    CMainUI& m = Console();
    info.pBody = nullptr;
    struct Row {
        std::size_t offset;
        WORD sum;
    };
    // 0x5A at offsets 32 to 61 adds nothing; at 31, 62 and 63 it adds 0x5A.
    for (const Row& r :
         {Row{31, 0x5A}, Row{32, 0}, Row{45, 0}, Row{60, 0}, Row{61, 0}, Row{62, 0x5A}, Row{63, 0x5A}}) {
        m.m_oMemBuffer.ReleaseAllMemory();
        m.m_oMemBuffer.m_pMemOption = Bytes(64, 0);
        m.m_oMemBuffer.m_pMemOption[r.offset] = 0x5A;
        m.m_oMemBuffer.m_nLenOption = 64;
        m.RefreshFileBufViews();
        EXPECT_EQ(m.GetCheckSum(0, RANGE_CODE_OPTION), r.sum) << "option byte " << r.offset;
    }
}

TEST_F(FileIoTest, ThePre104BoxCountsAPartiallyLockedPageWithItsRealBytes) {
    CMainUI& m = Window();
    // The option area is zeroed, so only the bit set below locks pages.
    Load(m, "QZ20M8", [](int area, DWORD n) { return area == 1 ? Bytes(n, 0) : Pattern(n, 4); });
    m.m_oMemBuffer.m_pMemOption[0] = 0x08; // word 0 bit 3 locks pages 0 to 3
    m.RefreshFileBufViews();
    // The range radio buttons use the range numbers as their control ids.
    view.checks[RANGE_CODE] = 1;
    const Bytes& code = m.m_oMemBuffer.m_pMemCode;
    const DWORD whole = bytesum::Sum(code);
    // Pages are 512 bytes, so four locked pages leave the sum of code from byte 2048 on.
    const DWORD unlocked = bytesum::Sum(std::span<const BYTE>(code).subspan(4 * 512));
    // RANGE_ALL is asked for, but with mode 1 the checked code range is summed.
    EXPECT_EQ(m.GetCheckSum(1, RANGE_ALL), static_cast<WORD>(unlocked)) << "the checked range decides";
    // With the pre-104 box checked, the locked pages count with their real bytes.
    view.checks[mainui::IDC_CHK_PREV104] = 1;
    EXPECT_EQ(m.GetCheckSum(1, RANGE_ALL), static_cast<WORD>(whole));
}

// The code area as the chip holds it: the bootloader in front of the program when
// its box is checked, and the pages of every set lock bit read as zeros. Each row
// names the bytes it expects as zeros; the checksum and the verify code both follow.
struct CodeViewCase {
    // Shown in each failure message.
    const char* name;
    std::size_t bootloader;                                 // bytes of the bootloader image
    bool boxChecked;                                        // the Bootloader check box
    std::vector<_stPARTIALLOCK> locks;                      // the IC's partial-lock entries
    WORD word0;                                             // option word 0, holding the lock bits
    std::vector<std::pair<std::size_t, std::size_t>> zeros; // byte ranges read back as zeros
};

// In the lock entries the second field is the bit of option word 0, and the third and fourth are
// the first and last page, both included: {0, 1, 1, 2} with bit 1 set zeroes bytes 512 to 1535. In
// "overlapping and out of order" the bits 1, 2 and 3 cover pages 1-4, 4-5 and 0, so pages 0 to 5
// read as zeros.
TEST_F(FileIoTest, ChecksumAndVerifyCodeCountTheCodeAsTheChipHoldsIt) {
    constexpr std::size_t kPage = 512;
    const CodeViewCase cases[] = {
        {"plain", 0, false, {}, 0, {}},
        {"bootloader in front", 700, true, {}, 0, {}},
        {"bootloader unchecked", 700, false, {}, 0, {}},
        {"two pages", 0, false, {{0, 1, 1, 2}}, 0x0002, {{kPage, 3 * kPage}}},
        {"bit clear", 0, false, {{0, 1, 1, 2}}, 0x0000, {}},
        {"overlapping and out of order",
         0,
         false,
         {{0, 2, 4, 5}, {0, 1, 1, 4}, {0, 3, 0, 0}},
         0x000E,
         {{0, 6 * kPage}}},
        {"bit 16 and up never match",
         0,
         false,
         {{0, 16, 0, 1}, {0, 33, 2, 2}},
         0xFFFF,
         {{2 * kPage, 3 * kPage}}},
        {"first page after last", 0, false, {{0, 1, 3, 2}}, 0x0002, {}},
        {"beyond the end", 0, false, {{0, 1, 7, 0xFFFFFFFF}}, 0x0002, {{7 * kPage, std::size_t(-1)}}},
        {"lock across the bootloader's end", 700, true, {{0, 1, 1, 1}}, 0x0002, {{kPage, 2 * kPage}}},
    };
    CMainUI& m = Window();
    _stBODYINFO* body =
        Load(m, "QZ20M8", [](int area, DWORD n) { return area == 1 ? Bytes(n, 0) : Pattern(n, 9); });
    // The IC's own lock table is kept and put back at the end, so the IC never keeps a pointer to
    // the local table.
    _stPARTIALLOCKARY* const shipped = body->pPartialLockAry;
    view.checks[RANGE_CODE] = 1;
    for (const CodeViewCase& c : cases) {
        std::vector<_stPARTIALLOCK> locks = c.locks;
        // An empty table passes a null array with a count of 0.
        _stPARTIALLOCKARY table{static_cast<DWORD>(locks.size()), locks.empty() ? nullptr : locks.data()};
        body->pPartialLockAry = &table;
        // Option word 0 is stored little-endian in bytes 0 and 1.
        m.m_oMemBuffer.m_pMemOption[0] = static_cast<BYTE>(c.word0);
        m.m_oMemBuffer.m_pMemOption[1] = static_cast<BYTE>(c.word0 >> 8);
        m.m_pbyTmpBLBuffer = Pattern(c.bootloader, 77);
        view.checks[mainui::IDC_CHK_BOOTLOADER] = c.boxChecked ? 1 : 0;
        m.RefreshFileBufViews();

        const Bytes& code = m.m_oMemBuffer.m_pMemCode;
        // The expected chip view: with the box checked the bootloader fills the front and the code
        // follows, shifted by its length, with its last `bootloader` bytes dropped so the size
        // stays the same. With 700 bytes, chip[700] is code[0].
        Bytes chip = code;
        if (c.boxChecked) {
            std::copy(m.m_pbyTmpBLBuffer.begin(), m.m_pbyTmpBLBuffer.end(), chip.begin());
            std::copy(code.begin(), code.end() - static_cast<std::ptrdiff_t>(c.bootloader),
                      chip.begin() + static_cast<std::ptrdiff_t>(c.bootloader));
        }
        // Zero ranges are clipped to the image, so "beyond the end" zeroes from page 7 to the last
        // byte.
        for (const auto& [from, to] : c.zeros) {
            std::fill(chip.begin() + static_cast<std::ptrdiff_t>(from),
                      chip.begin() + static_cast<std::ptrdiff_t>(std::min(to, chip.size())), BYTE{0});
        }
        // The checksum is the byte sum cut to 16 bits, and the verify code is CRC16 seeded with 0.
        EXPECT_EQ(m.GetCheckSum(1, RANGE_ALL), static_cast<WORD>(bytesum::Sum(chip))) << c.name;
        EXPECT_EQ(m.GetVerifyCode(1, RANGE_ALL), CRC16(chip.data(), static_cast<DWORD>(chip.size()), 0))
            << c.name;
        // crc is both seed and result: it goes in as 0x1234 and comes back as the CRC continued
        // from it, while the full DWORD sum is returned.
        DWORD crc = 0x1234;
        EXPECT_EQ(m.CalPROMCheckSum(1, crc, 1), bytesum::Sum(chip)) << c.name;
        EXPECT_EQ(crc, CRC16(chip.data(), static_cast<DWORD>(chip.size()), 0x1234)) << c.name;
    }
    body->pPartialLockAry = shipped;
}

TEST_F(FileIoTest, TheWidestRangeUsesVoiceOnlyWithoutData) {
    CMainUI& m = Console();
    struct Row {
        DWORD data, voice;
        WORD sum;
    };
    // AllocData and AllocVoice take a length and a fill. Voice alone, 3 x 7 = 21, is summed; with
    // data present only the data counts, 2 x 5 = 10.
    for (const Row& r : {Row{0, 3, 3 * 7}, Row{2, 3, 2 * 5}, Row{0, 0, 0}}) {
        m.m_oMemBuffer.ReleaseAllMemory();
        m.m_oMemBuffer.AllocData(r.data, 5);
        m.m_oMemBuffer.AllocVoice(r.voice, 7);
        m.RefreshFileBufViews();
        EXPECT_EQ(m.GetCheckSum(0, RANGE_ALL), r.sum) << r.data << "/" << r.voice;
    }
}

TEST_F(FileIoTest, TheVerifyCodeAddsTheRunningCrcToTheLastAreasCrc) {
    CMainUI& m = Console();
    info.pBody = nullptr;
    m.m_oMemBuffer.ReleaseAllMemory();
    m.m_oMemBuffer.m_pMemCode = Pattern(32, 6);
    m.m_oMemBuffer.m_nLenCode = 32;
    m.m_oMemBuffer.AllocData(1, 0);
    m.RefreshFileBufViews();
    // The code's CRC; the one zero data byte's CRC continues from it.
    const WORD before = CRC16(m.m_oMemBuffer.m_pMemCode.data(), 32, 0);
    const BYTE zero = 0;
    const WORD after = CRC16(&zero, 1, before);
    // RANGE_ALL gives the last area's running CRC plus the code's CRC, cut to 16 bits; RANGE_CODE
    // gives the code's CRC alone.
    EXPECT_EQ(m.GetVerifyCode(0, RANGE_ALL), static_cast<WORD>(after + before));
    EXPECT_EQ(m.GetVerifyCode(0, RANGE_CODE), before);
}

// ---- the file-information block -----------------------------------------------------------

TEST_F(FileIoTest, TheFileInformationBlockCarriesItsSumsAndTexts) {
    CMainUI& m = Console();
    Load(m, "QZ20M8", Patterned);
    // The digits in the driver's file name become the twelve-character text at byte 104.
    app().m_strDriverPathName = (Dir() / "DriverMCU_20241212_1200.DRV").string();
    // The first byte depends on the file's type and on whether its title is longer than 15
    // characters: 0, 8 and 2 for the three rows.
    for (const auto& [name, kind] : {std::pair{"short.OTP", 0}, std::pair{"a-title-longer-than-15.OTP", 8},
                                     std::pair{"a-title-longer-than-15.BTP", 2}}) {
        app().m_strFileName = (Dir() / name).string();
        m.MakeFileInfo(0);
        const DWORD length = info.dwFileInfoLen; // the record is packed: read by value
        ASSERT_EQ(length, FILE_INFO_LEN);
        const BYTE* b = info.pbyFileInfo;
        EXPECT_EQ(b[0], kind) << name;
        // Each 16-bit sum field makes the bytes before it sum to 0 mod 0x10000: if those bytes sum
        // to 0x0123, the field holds 0xFEDD.
        for (const DWORD at : {24u, 96u, 99u, 116u, 148u}) {
            EXPECT_EQ(static_cast<WORD>(bytesum::Sum(std::span<const BYTE>(b, at + 2)) - b[at] - b[at + 1] +
                                        Le16(b + at)),
                      0)
                << "sum field at " << at;
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 101), 3), "332");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 104), 12), "202412121200");
        // The IC's OID is at byte 16, the whole checksum at 18 and the verify code at 80, all
        // little-endian.
        EXPECT_EQ(Le16(b + 16), 0x0208);
        EXPECT_EQ(Le16(b + 18), m.GetCheckSum(0, RANGE_ALL));
        EXPECT_EQ(Le16(b + 80), m.GetVerifyCode(0, RANGE_ALL));
    }
}

// ---- file types through the seam ----------------------------------------------------------------

TEST_F(FileIoTest, ParseFileNameTakesThePackageFromTheFileName) {
    CMainUI& m = Console();
    // The word after "PACKAGE" in the file name becomes the default package.
    m.ParseFileName("/d/X PACKAGE 24SSOP.OTP");
    EXPECT_EQ(m.m_strDefaultPackage, "24SSOP");
    // "packages" in a folder name is not a package, and the default is cleared.
    m.ParseFileName("/d/packages/x.otp");
    EXPECT_EQ(m.m_strDefaultPackage, "");
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// ---- the shipped sample files ----------------------------------------------------------------------

// The images the samples hold: a short program at the start of the code, a
// counting data area, everything else blank.
Bytes SampleArea(int area, DWORD n) {
    // Code gets a formula in its first 0x200 bytes, data counts up modulo 256, and every other
    // area stays zero.
    Bytes b(n, 0);
    if (area == 0) {
        for (DWORD i = 0; i < std::min<DWORD>(n, 0x200); ++i) {
            b[i] = static_cast<BYTE>((i * 0x1D + 0x40) ^ (i >> 3));
        }
    } else if (area == 2) {
        for (DWORD i = 0; i < n; ++i) {
            b[i] = static_cast<BYTE>(i);
        }
    }
    return b;
}

struct SampleCase {
    const char* ic;
    const char* file; // below data/
};

class ShippedSampleTest : public FileIoTest, public ::testing::WithParamInterface<SampleCase> {};

// The shipped files are what the saving code writes; after a deliberate change
// `make references` puts the files made here in their place.
TEST_P(ShippedSampleTest, IsWhatTheSavingCodeWritesAndReadsBackToItsImages) {
    CMainUI& m = Console();
    const _stBODYINFO* body = Load(m, GetParam().ic, SampleArea);
    // A copy taken before saving and reading back overwrite the object's own buffer.
    const CMemBuffer loaded = m.m_oMemBuffer;
    const WORD pid = static_cast<WORD>(body->nPID);
    const WORD oid = static_cast<WORD>(body->nOID);
    const auto made = Dir() / std::filesystem::path(GetParam().file).filename();
    ASSERT_EQ(m.SaveToFile(made.string(), 0), 1);
    const auto shipped = std::filesystem::path(QUILLON_SOURCE_DIR) / "data" / GetParam().file;
    quillon_test::KeepMadeFile(shipped, made);
    // The saved file must match the shipped one byte for byte.
    ASSERT_EQ(ReadBytes(made), ReadBytes(shipped)) << shipped;

    // The head record names the IC by its PID and OID.
    std::FILE* f = std::fopen(shipped.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    CHeadRecord head;
    {
        // Only the first record, the head, is read; the archive ends before fclose.
        platform::CArchive ar(f, platform::CArchive::load);
        ASSERT_TRUE(head.Serialize(ar));
    }
    std::fclose(f);
    Bytes chipInfo;
    ASSERT_TRUE(head.GetChipInfo(chipInfo));
    EXPECT_EQ(head.m_wPID, pid);
    EXPECT_EQ(head.m_wOID, oid);

    _stBODYINFO* read = nullptr;
    // Reading writes the identification fields into the option image and saving
    // clears them again: compared here is what the file itself holds.
    m.m_pApp->m_stHideParam.m_nWriteIdentify = 0;
    ASSERT_EQ(m.ReadRecFile(shipped.string(), read, m.m_oMemBuffer, 1), READ_OK);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode, loaded.m_pMemCode);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemData, loaded.m_pMemData);
    // Only the loaded option length is compared.
    EXPECT_TRUE(std::equal(loaded.m_pMemOption.begin(), loaded.m_pMemOption.end(),
                           m.m_oMemBuffer.m_pMemOption.begin()));
}

// The test names are the IC names.
INSTANTIATE_TEST_SUITE_P(Samples, ShippedSampleTest,
                         ::testing::Values(SampleCase{"QZ20M8", "samples/QZ20M8.MTP"},
                                           SampleCase{"QZ12S5", "samples/QZ12S5.OTP"},
                                           SampleCase{"QZ88S1", "samples/QZ88S1.MTP"},
                                           SampleCase{"QZ88S1S", "SIP/QZ88S1S.MTP"}),
                         [](const auto& p) { return std::string(p.param.ic); });

// Every record file that ships beside the programs (samples, the slave chip's file,
// the writer's display programs) reads whole: each ends where its last record ends.
TEST_F(FileIoTest, EveryShippedRecordFileReadsWhole) {
    CMainUI& m = Console();
    const std::set<std::string> recordTypes{".MTP", ".OTP", ".BTP", ".PND"};
    int files = 0;
    // Walks the whole program folder, subfolders included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::ProgramFolder())) {
        std::string ext = entry.path().extension().string();
        // Upper-cased through unsigned char, so ".mtp" counts as ".MTP".
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!entry.is_regular_file() || recordTypes.count(ext) == 0) {
            continue;
        }
        _stBODYINFO* body = nullptr;
        CMemBuffer image;
        // Each file is read with flag 0 into a fresh buffer, so no file's settings reach the next
        // one.
        EXPECT_EQ(m.ReadRecFile(entry.path().string(), body, image, 0), READ_OK) << entry.path();
        if (body != nullptr) {
            CBodyInfo::ReleaseBodyInfo(body);
        }
        ++files;
    }
    // At least seven record files are expected in the program folder.
    EXPECT_GE(files, 7) << "the samples, the slave chip's file and the display programs";
}

TEST_F(FileIoTest, TheSlaveChipOfTheSipIcHasADescription) {
    CMainUI& m = Console();
    // The SIP IC's slave chip name has its own area description.
    EXPECT_EQ(m.InitialAreaInfo("QZ88S1S", 0, 0, 0, ""), 1);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// ---- the save-changes prompt and the serial-number file ------------------------------------------------

struct ModifyCase {
    const char* name;
    int answer;                        // the user's answer to every box
    std::optional<std::string> chosen; // the save dialog's answer (a name in the test folder)
    bool result;
    // The captions of every box shown, in order.
    std::vector<std::string> captions;
};

class TestFileModifyTest : public FileIoTest, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(TestFileModifyTest, OffersToSaveAChangedFile) {
    CMainUI& m = Window();
    Load(m, "QZ12S5", Patterned);
    m.m_bHasFileOpened = 1;
    app().m_strFileName = (Dir() / "a.OTP").string();
    // Set so that the first box reports a.OTP as modified.
    m.m_strMonitorFile = app().m_strFileName + "*";
    m_nextAnswer = GetParam().answer;
    // nullopt cancels the save dialog; otherwise a name in the sandbox is chosen.
    const auto previous = SetSaveFileDialogHandler([&](const SaveFileRequest&) -> std::optional<std::string> {
        if (!GetParam().chosen) {
            return std::nullopt;
        }
        return (Dir() / *GetParam().chosen).string();
    });
    EXPECT_EQ(m.TestFileModify((Dir() / "other.OTP").string(), true, true), GetParam().result);
    SetSaveFileDialogHandler(previous);
    std::vector<std::string> captions;
    for (const BoxCall& box : m_boxes) {
        captions.push_back(box.caption);
    }
    EXPECT_EQ(captions, GetParam().captions);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(m_boxes.front().text.find("a.OTP has been modified"), std::string::npos)
        << m_boxes.front().text;
    // After a save under the chosen name, that file exists and becomes the monitored file.
    if (GetParam().result && GetParam().chosen) {
        EXPECT_EQ(m.m_strMonitorFile, (Dir() / *GetParam().chosen).string());
        EXPECT_TRUE(std::filesystem::exists(Dir() / *GetParam().chosen));
    }
    // A cancelled save ends with a "Save failed" box, captioned Warning.
    if (!GetParam().result) {
        EXPECT_EQ(m_boxes.back().text, "Save failed"); // an English key, translated like every text
    }
}

// No keeps the file and goes on; Yes with a name saves it; Yes with a cancelled dialog returns
// false after a second box.
INSTANTIATE_TEST_SUITE_P(
    Answers, TestFileModifyTest,
    ::testing::Values(ModifyCase{"No", IDNO, std::nullopt, true, {"Confirm"}},
                      ModifyCase{"YesSaved", IDYES, "b.OTP", true, {"Confirm"}},
                      ModifyCase{"YesCancelled", IDYES, std::nullopt, false, {"Confirm", "Warning"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileIoTest, OpeningTheOpenFileAgainAsksFirst) {
    CMainUI& m = Window();
    app().m_strFileName = (Dir() / "a.OTP").string();
    for (const auto& [answer, result] : {std::pair{IDCANCEL, false}, std::pair{IDOK, true}}) {
        m_boxes.clear();
        m_nextAnswer = answer;
        // "A.otp" differs from the open "a.OTP" only in case, yet it is asked about with one
        // Warning box: Cancel gives false and OK gives true.
        EXPECT_EQ(m.TestFileModify((Dir() / "A.otp").string(), true, true), result);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].caption, "Warning");
    }
    m_boxes.clear();
    // With the second argument false, nothing is asked and the result is true.
    EXPECT_TRUE(m.TestFileModify((Dir() / "A.otp").string(), false, true));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FileIoTest, SerialNumberInformationIsWrittenOnlyToAChosenFolderOfAKnownWriter) {
    CMainUI& m = Window();
    app().m_strFileName = (Dir() / "prog.OTP").string();
    m.m_strDefaultPackage = "20SOP";
    const auto sn = Dir() / "sn";
    std::filesystem::create_directories(sn);
    struct Row {
        std::optional<std::string> folder;
        BYTE id[4];
        bool written;
    };
    // Only the row with both a chosen folder and writer ID bytes 1, 2, 3, 4 writes the file; the
    // dialog is asked once in every row.
    for (const Row& r : {Row{std::nullopt, {1, 2, 3, 4}, false}, Row{sn.string(), {0, 0, 0, 0}, false},
                         Row{sn.string(), {1, 2, 3, 4}, true}}) {
        // The writer ID is read from bytes 16 to 19 of m_byWriterID.
        std::copy(std::begin(r.id), std::end(r.id), m.m_byWriterID + 16);
        int asked = 0;
        const auto previous = SetFolderDialogHandler([&](HWND, const std::string& title) {
            ++asked;
            EXPECT_EQ(title, "Select InformationForSN.dat path way.");
            return r.folder;
        });
        m.SaveSnInfo("lot", "line", 7, "note");
        SetFolderDialogHandler(previous);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(std::filesystem::exists(sn / "InformationForSN.dat"), r.written);
    }
    // The key is the ID bytes as digits; the value holds lot, line, the file name without its
    // folder, the package, the count and the note.
    EXPECT_EQ(GetPrivateProfileString("SN_INFO", "1234", "", (sn / "InformationForSN.dat").string()),
              "lot, line, prog.OTP, 20SOP, 7, note");

    // The package chosen in the package dialog, not the one it proposed.
    CSelectPackDlg::s_bSelPack = 1;
    CSelectPackDlg::s_strPackage = "28SKDIP-A";
    m.SaveSnInfoIn(sn.string(), "lot", "line", 7, "note");
    CSelectPackDlg::ResetPackageMemory();
    EXPECT_EQ(GetPrivateProfileString("SN_INFO", "1234", "", (sn / "InformationForSN.dat").string()),
              "lot, line, prog.OTP, 28SKDIP-A, 7, note");
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(FileIoTest, SavingClearsLockAndIdentificationFieldsInTheSavedCopyOnly) {
    CMainUI& m = Console();
    const _stBODYINFO* body =
        Load(m, "QZ20M8", [](int area, DWORD n) { return Bytes(n, area == 1 ? 0xFF : 0); });
    // Word 16 is cleared only for an IC with an MTP check ID.
    const bool idCheck = body->byMTPCheckID != 0;
    for (const auto& [name, lockBitsCleared] : {std::pair{"c.OTP", true}, std::pair{"c.MTP", false}}) {
        const auto p = Dir() / name;
        ASSERT_EQ(m.SaveToFile(p.string(), 0), 1);
        Bytes option;
        for (const SavedRecord& r : ParseRecords(p)) {
            // The option area is the bin record at the IC's option address.
            if (r.type == REC_BIN && r.key == body->nAddrOfOpt) {
                option = r.data;
            }
        }
        ASSERT_EQ(option.size(), 2u * body->nSizeOfOpt) << name;
        // Word 0 holds the partial-lock bits 3 to 6 of this IC.
        EXPECT_EQ(Le16(&option[0]), lockBitsCleared ? 0xFF87 : 0xFFFF) << name;
        for (DWORD w = 20; w <= 29; ++w) {
            // Words 20 to 29 hold 0xC0FF in both file types.
            EXPECT_EQ(Le16(&option[2 * w]), 0xC0FF) << name << " word " << w;
        }
        EXPECT_EQ(Le16(&option[2 * 16]), idCheck ? 0 : 0xFFFF) << name;
        // The loaded image keeps what the writer holds.
        EXPECT_TRUE(std::all_of(m.m_oMemBuffer.m_pMemOption.begin(), m.m_oMemBuffer.m_pMemOption.end(),
                                [](BYTE x) { return x == 0xFF; }));
    }
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(FileIoTest, TheOpenDialogRemembersTheTypeOfTheChosenFile) {
    // The application reads the type from the name itself, with or without a main object.
    const MainObjectFactories previous = SetMainObjectFactories({});
    const auto file = m_sandbox->Write("chosen.pnd", "x");
    const auto dialog = SetOpenFileDialogHandler([&](const OpenFileRequest&) { return file.string(); });
    std::string path;
    EXPECT_EQ(app().UserOpenFileDlg(path, 0), 1);
    SetOpenFileDialogHandler(dialog);
    SetMainObjectFactories(previous);
    // The lower-case ".pnd" is still recorded as the PND type.
    EXPECT_EQ(app().m_byPrevFileType, FILE_TYPE_PND);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(FileIoTest, ADspImageIsTheIcsVoiceAreaAsRawBytes) {
    CMainUI& m = Window();
    const auto p = Dir() / "dsp.bin";
    // With no IC set, nothing is saved and no file is created.
    info.pBody = nullptr;
    EXPECT_EQ(m.SaveDSPHexFile(p.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(p));
    const _stBODYINFO* body = Load(m, "QZ64V1", Patterned);
    ASSERT_EQ(m.SaveDSPHexFile(p.string()), 1);
    // The voice area as raw bytes, exactly the IC's voice size long.
    EXPECT_EQ(ReadBytes(p), m.m_oMemBuffer.m_pMemVoice);
    EXPECT_EQ(ReadBytes(p).size(), body->nSizeOfVoice);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Save as \"" + p.string() + "\" OK !");
}

TEST_F(FileIoTest, ARangeButtonShowsBothNumbersOnlyWhenChecked) {
    CMainUI& m = Window();
    Load(m, "QZ12S5", Patterned);
    view.checks[RANGE_CODE] = 1;
    // A button that is not the checked range changes neither field.
    m.OnFileCheckSumSel(RANGE_ALL); // not the checked one: nothing happens
    EXPECT_EQ(view.texts.count(IDC_CHECKSUM), 0u);
    m.OnFileCheckSumSel(RANGE_CODE);
    char expected[16];
    // Both numbers are shown as four hex digits followed by H.
    std::snprintf(expected, sizeof expected, "%04XH", m.GetCheckSum(1, RANGE_CODE));
    EXPECT_EQ(view.texts[IDC_CHECKSUM], expected);
    std::snprintf(expected, sizeof expected, "%04XH", m.GetVerifyCode(1, RANGE_CODE));
    EXPECT_EQ(view.texts[IDC_VERIFY_CODE], expected);
    // Showing the verify code also enables its field.
    EXPECT_TRUE(view.enabled[IDC_VERIFY_CODE]);
}

} // namespace
} // namespace tessaro::test
