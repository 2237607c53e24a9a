// Identification code and checksum bit fields of the option area, the converter
// texts of 3 V programming and bootloader ICs, and the encrypted-area block,
// against hand-written expected bytes.
#include "tessaro/mainwindow/EncryptedApfHeader.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Bytes `first`.. of a buffer, for comparing a few option words at once.
std::vector<BYTE> Slice(const std::vector<BYTE>& b, size_t first, size_t count) {
    // Precondition: first + count must not exceed b.size(), because the range is built straight
    // from iterators with no check. The casts to ptrdiff_t match the iterator's signed difference
    // type.
    return {b.begin() + static_cast<std::ptrdiff_t>(first),
            b.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

// Firmware 0x109 gives the code bytes 1, 0, 9: the 24-bit value 0x010009 in
// six-bit groups 0, 16, 0, 9 in bits 8-13 of words 26-29; bits 14-15 and the low
// bytes stay as they were (0xFF).
TEST(IdentifyCodeGeneral, FirmwareNumberAsDefaultCode) {
    // Firmware 0xF109 yields only three bytes, 1, 0, 9, taken from its three lower nibbles; the
    // top nibble F appears nowhere in the code.
    const auto code = CMainUI::FwVerToIdentifyCode(0xF109);
    EXPECT_EQ(code, (std::vector<BYTE>{0x01, 0x00, 0x09}));
    // Filling with 0xFF makes any bit the writer leaves alone show as 1. Word n sits at bytes 2n
    // (low) and 2n+1 (high), so words 26-29 are bytes 52-59.
    std::vector<BYTE> opt(64, 0xFF);
    CMainUI::SetIdentifyCode(opt, code);
    // Each high byte keeps bits 14-15 (0xC0) and takes one group in its low six bits: group 0
    // gives 0xC0, 16 (0x10) gives 0xD0, and 9 gives 0xC9.
    EXPECT_EQ(Slice(opt, 52, 8), (std::vector<BYTE>{0xFF, 0xC0, 0xFF, 0xD0, 0xFF, 0xC0, 0xFF, 0xC9}));
    // Bytes 0-51 must be untouched; bytes 60-63 are not checked here.
    EXPECT_EQ(Slice(opt, 0, 52), std::vector<BYTE>(52, 0xFF));
}

// Checksum and verify code share the high bytes of words 20-25. Writing both into one area checks
// that neither disturbs the other's bits.
TEST(IdentifyCodeGeneral, ChecksumAndVerifyCodeFields) {
    const struct {
        const char* name;
        WORD checksum;
        WORD verify;
        std::vector<BYTE> words20to25; // high bytes of words 20..25
    } cases[] = {
        // 0x911B: bits 15-14 = 2, 13-8 = 0x11, 7-2 = 0x06, 1-0 = 3 (in bits 12-13 of word 23).
        {"Checksum911B", 0x911B, 0x0000, {0x02, 0x11, 0x06, 0x30, 0x00, 0x00}},
        // 0xABCD: bits 15-12 = 0xA, 11-6 = 0x2F, 5-0 = 0x0D.
        {"VerifyABCD", 0x0000, 0xABCD, {0x00, 0x00, 0x00, 0x0A, 0x2F, 0x0D}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> opt(64, 0x00);
        CMainUI::WriteChecksumToOpt(opt, c.checksum);
        CMainUI::WriteVerifyCodeToOpt(opt, c.verify);
        // For word 20+i, the low byte at 40+2i must stay zero and the high byte at 41+2i must
        // match.
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(opt[40 + 2 * i], 0x00) << c.name << " word " << 20 + i;
            EXPECT_EQ(opt[41 + 2 * i], c.words20to25[i]) << c.name << " word " << 20 + i;
        }
    }
}

// A 62-byte area is left unchanged even though words 26-29 fit in it, so SetIdentifyCode wants
// more than 62 bytes; the 64 bytes above are enough. Forty bytes end before word 20, so the
// checksum and verify writers skip them.
TEST(IdentifyCodeGeneral, ShortOptionAreasAreLeftAlone) {
    std::vector<BYTE> opt(62, 0xFF);
    CMainUI::SetIdentifyCode(opt, std::vector<BYTE>{1, 2, 3});
    EXPECT_EQ(opt, std::vector<BYTE>(62, 0xFF));
    std::vector<BYTE> tiny(40, 0xFF);
    CMainUI::WriteChecksumToOpt(tiny, 0);
    CMainUI::WriteVerifyCodeToOpt(tiny, 0);
    EXPECT_EQ(tiny, std::vector<BYTE>(40, 0xFF));
}

// Enabled kinds 0 and 1 map to bits 01 and 10. Kind 2 and any disabled code give 00, which reads
// back as disabled, type 0, so kind 2 does not survive a round trip.
TEST(IdentifyCodeKind, TwoBitFieldOfTypes26And31) {
    const struct {
        int enable, type;
        BYTE bits;
        int readEnable, readType;
    } cases[] = {{1, 0, 1, 1, 0}, {1, 1, 2, 1, 1}, {1, 2, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainUI::IdentifyKindBits(c.enable, c.type), c.bits) << c.enable << "/" << c.type;
        // Through the type-26 field, word 8 bits 4-5, and back.
        std::vector<BYTE> opt(128, 0xFF);
        // Word 8's low byte is byte 16, and bits 4-5 are the mask 0x30. With 0xFF there, bits 10
        // give 0xCF | 0x20 = 0xEF.
        CMainUI::SetOptBit(opt, 8, 4, 2, CMainUI::IdentifyKindBits(c.enable, c.type), 0);
        EXPECT_EQ(opt[16], static_cast<BYTE>(0xCF | (c.bits << 4)));
        int enable = -1, type = -1;
        CMainUI::KindFromBits(static_cast<BYTE>(CMainUI::GetOptBits(opt, 8, 4, 2)), enable, type);
        EXPECT_EQ(enable, c.readEnable);
        EXPECT_EQ(type, c.readType);
    }
}

// The length must be checked before it is stored as a BYTE. As bytes, 256, 257 and 259 would wrap
// to 0, 1 and 3, which would pass a three-character limit, yet all three must be refused.
TEST(IdentifyCodeLength, AtMostThreeCharactersBeforeAnyNarrowing) {
    const struct {
        std::string text;
        bool ok;
    } cases[] = {{"", true},
                 {"abc", true},
                 {"abcd", false},
                 {std::string(256, 'x'), false},
                 {std::string(257, 'x'), false},
                 {std::string(259, 'x'), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainUI::AcceptIdentifyCode(c.text), c.ok) << c.text.size();
    }
}

// In each case the program and verify texts carry the same number. A program set of zero yields no
// texts at all.
TEST(IdentifyCodeConverter, ICP3VTextsFromTheProgramSetNibble) {
    const struct {
        BYTE programSet;
        std::vector<std::string> texts;
    } cases[] = {
        {0x04, {"ProgramVDD=0771", "VerifyVDD=0771"}},
        {0x13, {"ProgramVDD=0770", "VerifyVDD=0770"}},
        {0x00, {}},
        {0x01, {"ProgramVDD=0768", "VerifyVDD=0768"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMainUI::ICP3VTexts(c.programSet), c.texts) << int(c.programSet);
    }
}

// Each family keeps the 3 V bit at its own place: byte 6 bit 3 for type-2X (index 15), byte 61 bit
// 0 for general (index 0), and byte 16 bit 1 for type-26 (index 22). A 32-byte general area, or a
// 64-byte area for index 19, is too short, so nothing is written.
TEST(IdentifyCodeConverter, ICP3VBitOnlyInsideTheOptionBuffer) {
    const struct {
        const char* name;
        BYTE programIdx;
        size_t optBytes;
        size_t byteIndex; // SIZE_MAX: nothing may change
        BYTE value;
    } cases[] = {
        {"Type2X", 15, 64, 6, 0x08},          {"General", 0, 64, 61, 0x01},
        {"GeneralShort", 0, 32, SIZE_MAX, 0}, {"Type31Short", 19, 64, SIZE_MAX, 0},
        {"Type26", 22, 64, 16, 0x02},
    };
    for (const auto& c : cases) {
        _stBODYINFO body{};
        body.byProgramIdx = c.programIdx;
        std::vector<BYTE> opt(c.optBytes, 0x00);
        CMainUI::SetICP3VBit(body, opt, 1);
        std::vector<BYTE> expected(c.optBytes, 0x00);
        // SIZE_MAX marks the cases where the whole buffer must stay zero.
        if (c.byteIndex != SIZE_MAX) {
            expected[c.byteIndex] = c.value;
        }
        EXPECT_EQ(opt, expected) << c.name;
    }
}

// From these cases: ISP data with a 0x800 size gives ISPBLSize=8, and a zero size gives 0. A
// body-property flag of 0x10 gives BodyPropertyFlag=20 (0x14), while flag 0 gives 4. With no flag
// at all, the plan still succeeds but sends no texts.
TEST(IdentifyCodeConverter, BootloaderSettingsPlan) {
    _stISPDATA isp2k{};
    isp2k.bISP = 1;
    isp2k.nType = 2;
    isp2k.wBLSize = 0x800;
    _stISPDATA none{};
    _stISPDATA ispNoSize{};
    ispNoSize.bISP = 1;
    const CMainUI::BootloaderFile noFile{};
    const CMainUI::BootloaderFile file113{1, 113, 7, 0x30};
    // The firmware message is compared verbatim, #n marker included.
    const std::string firmware =
        "Not support this IC for this F/W version. #nPlease update F/W and try later";
    const struct {
        const char* name;
        _stISPDATA isp;
        CMainUI::BootloaderFile btp;
        bool image;
        DWORD writer;
        std::optional<ULONG> flag;
        int result;
        std::string error;
        std::vector<std::string> texts;
    } cases[] = {
        {"Isp2With2K",
         isp2k,
         noFile,
         true,
         writer::WRITER_KESTRANE,
         0x10,
         1,
         "",
         {"BodyPropertyFlag=20", "ISPBLSize=8", "BLLockAddr=5", "BLLockMask=6", "InitialBlockValue=114",
          "InitialBlockValueH=90"}},
        {"FileType113",
         none,
         file113,
         true,
         writer::WRITER_BROLT,
         0,
         1,
         "",
         {"BodyPropertyFlag=4", "ISPBLSize=8", "BLLockAddr=7", "BLLockMask=48", "InitialBlockValue=113",
          "InitialBlockValueH=90"}},
        {"Class1",
         ispNoSize,
         noFile,
         false,
         writer::WRITER_KESTRANE,
         0,
         1,
         "",
         {"BodyPropertyFlag=4", "ISPBLSize=0"}},
        {"Class2WithoutImage",
         none,
         file113,
         false,
         writer::WRITER_KESTRANE,
         0,
         0,
         "Lack of bootloader file!",
         {}},
        {"OtherWriterFirst", none, file113, false, writer::WRITER_OSTREL_PLUS, 0, 0, firmware, {}},
        {"NoBootloader", none, noFile, false, writer::WRITER_OSTREL_PLUS, 0, 1, "", {}},
        {"NoBodyPropertyFlag", isp2k, noFile, true, writer::WRITER_KESTRANE, std::nullopt, 1, "", {}},
    };
    for (const auto& c : cases) {
        // The trailing 5 and 6 show up as BLLockAddr and BLLockMask only when the ISP data
        // supplies the bootloader. A bootloader file brings its own 7 and 0x30 (48). A file with
        // no image fails on the Kestrane writer, and a file on the Ostrel Plus fails with the
        // firmware message.
        const auto plan = CMainUI::PlanSupportType7(c.isp, c.btp, c.image, c.writer, c.flag, 5, 6);
        EXPECT_EQ(plan.nResult, c.result) << c.name;
        EXPECT_EQ(plan.strError, c.error) << c.name;
        EXPECT_EQ(plan.texts, c.texts) << c.name;
    }
}

// 0x22 + (1..10 = 55) + (0x11..0x18 = 164) + (4+3+2+1) + 8 * 0xFF = 0x8FF; negated 0xF701.
TEST(IdentifyCodeConverter, EncryptedAreaBlock) {
    const std::array<BYTE, 10> reorg{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::array<BYTE, 8> decrypt{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    const std::vector<DWORD> counts{0xDEADBEEF, 0x01020304};
    // Byte 0 is the block length 0x22 (34) and byte 1 is zero. Bytes 2-3 hold the checksum 0xF701,
    // low byte first. Then come the 10 reorganisation bytes, the 8 decrypt bytes, the current
    // entry's count low byte first, and eight 0xFF.
    const std::vector<BYTE> expected{0x22, 0x00, 0x01, 0xF7, 1,    2,    3,    4,    5,    6,    7,    8,
                                     9,    10,   0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x04, 0x03,
                                     0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // With two entries and current entry 1, the second count, 0x01020304, is the one written, so
    // entries count from zero.
    EXPECT_EQ(CMainUI::BuildEncryptBlock(reorg, decrypt, counts, 2, 1), expected);
    // The current entry must be one of the entries.
    EXPECT_TRUE(CMainUI::BuildEncryptBlock(reorg, decrypt, counts, 2, 2).empty());
    // Claiming five entries when only two counts are given also yields an empty block.
    EXPECT_TRUE(CMainUI::BuildEncryptBlock(reorg, decrypt, counts, 5, 3).empty());
    // The cleared block has the same 34-byte length as a built one, all 0xFF.
    EXPECT_EQ(CMainUI::ClearedEncryptBlock(), std::vector<BYTE>(34, 0xFF));
}

TEST(IdentifyCodeFamilies, CodeBytesOfTypes26And31) {
    const std::vector<BYTE> abc{'A', 'B', 'C'};
    const std::vector<BYTE> ab{'A', 'B'};
    std::vector<BYTE> t26(128, 0xFF);
    // Type-26 puts one code byte in each low byte of words 9-11 (bytes 18, 20, 22); the missing
    // third character of "AB" becomes 0x00, and the high bytes keep 0xFF.
    CMainUI::SetIdentifyCodeType26(t26, ab);
    EXPECT_EQ(Slice(t26, 18, 6), (std::vector<BYTE>{0x41, 0xFF, 0x42, 0xFF, 0x00, 0xFF}));
    std::vector<BYTE> t31(128, 0xFF);
    // Type-31 packs its code into consecutive bytes 118-120; byte 121 is outside it.
    CMainUI::SetIdentifyCodeType31(t31, abc);
    EXPECT_EQ(Slice(t31, 118, 4), (std::vector<BYTE>{0x41, 0x42, 0x43, 0xFF}));
    std::vector<BYTE> t31short(2, 0x00);
    CMainUI::SetIdentifyCodeType31(t31, t31short); // two bytes: the third place is cleared
    EXPECT_EQ(Slice(t31, 118, 4), (std::vector<BYTE>{0x00, 0x00, 0x00, 0xFF}));
    std::vector<BYTE> shortArea(126, 0xFF);
    // Both writers refuse a 126-byte area even though their bytes lie inside it, so each wants
    // more; the 128-byte areas above are enough.
    CMainUI::SetIdentifyCodeType26(shortArea, abc);
    CMainUI::SetIdentifyCodeType31(shortArea, abc);
    EXPECT_EQ(shortArea, std::vector<BYTE>(126, 0xFF));
}

TEST(IdentifyCodeFamilies, GeneralBlockOfWord20AndTheCode) {
    const struct {
        const char* name;
        BYTE fill;
        int enable;
        int range;
        int old;
        BYTE word20High;
        std::vector<BYTE> codeHighs; // high bytes of words 26..29
    } cases[] = {
        {"EnabledRange2Old", 0x00, 1, 2, 1, 0x38, {0x00, 0x10, 0x00, 0x09}},
        {"DisabledNoRangeClears", 0xFF, 0, 0, 0, 0xC3, {0xC0, 0xC0, 0xC0, 0xC0}},
        {"EnabledRange3", 0x00, 1, 3, 0, 0x2C, {0x00, 0x10, 0x00, 0x09}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> opt(64, c.fill);
        // Word 20's high byte takes enable as 0x20, the old algorithm as 0x10, and the range in
        // bits 2-3. So 0x20|0x10|0x08 = 0x38 and 0x20|0x0C = 0x2C. When disabled over 0xFF, bits
        // 2-5 clear to 0xC3 and the code groups clear to 0xC0 even though a code is given.
        CMainUI::WriteIdentifyGeneral(opt, c.enable, std::vector<BYTE>{0x01, 0x00, 0x09}, 1, c.range, c.old);
        EXPECT_EQ(opt[41], c.word20High) << c.name;
        EXPECT_EQ((std::vector<BYTE>{opt[53], opt[55], opt[57], opt[59]}), c.codeHighs) << c.name;
        // Word 20's low byte keeps the fill value.
        EXPECT_EQ(opt[40], c.fill) << c.name;
    }
}

// Each family's fields from a 128-byte option area of zeros: the bytes that
// change, by offset.
TEST(IdentifyCodeFamilies, LayoutPerFamily) {
    const std::vector<BYTE> code{'A', 'B', 'C'};
    const struct {
        const char* name;
        BYTE programIdx;
        int enable, type, range, old;
        std::vector<std::pair<size_t, BYTE>> changed;
    } cases[] = {
        // Word 3: range 2 in bits 0-1, old algorithm in bit 2; checksum 0x911B in words 1 and 2.
        {"Type2X", 15, 1, 0, 2, 1, {{2, 0x1B}, {4, 0x91}, {6, 0x06}}},
        // Word 8: range 3 << 2 | kind 10 << 4; code in words 9-11; checksum 12/13; verify 14/15.
        {"Type26Kind1",
         22,
         1,
         1,
         3,
         0,
         {{16, 0x2C}, {18, 'A'}, {20, 'B'}, {22, 'C'}, {24, 0x1B}, {26, 0x91}, {28, 0xCD}, {30, 0xAB}}},
        // Kind 2 writes 00 into the kind field.
        {"Type26Kind2",
         22,
         1,
         2,
         1,
         0,
         {{16, 0x04}, {18, 'A'}, {20, 'B'}, {22, 'C'}, {24, 0x1B}, {26, 0x91}, {28, 0xCD}, {30, 0xAB}}},
        // Word 56: range 1 << 2 | kind 01 << 4; code in words 59-60; checksum word 57, verify word 58.
        {"Type31Kind0",
         19,
         1,
         0,
         1,
         0,
         {{112, 0x14},
          {114, 0x1B},
          {115, 0x91},
          {116, 0xCD},
          {117, 0xAB},
          {118, 'A'},
          {119, 'B'},
          {120, 'C'}}},
        // Checksum only, in the low bytes of words 27 and 28.
        {"Type8", 21, 1, 0, 2, 1, {{54, 0x1B}, {56, 0x91}}},
    };
    for (const auto& c : cases) {
        _stBODYINFO body{};
        body.byProgramIdx = c.programIdx;
        std::vector<BYTE> opt(128, 0x00);
        CMainUI::IdentifyWrite w;
        w.bEnable = c.enable;
        w.nType = c.type;
        w.code = code;
        w.bWriteCode = 1;
        w.bWriteChecksum = 1;
        w.bWriteVerify = 1;
        w.nRange = c.range;
        w.bOldAlgorithm = c.old;
        w.wChecksum = 0x911B;
        w.wVerifyCode = 0xABCD;
        // The program index picks the family: 15 is type-2X, 22 type-26, 19 type-31, 21 type-8.
        // All three write flags are set, so a byte stays zero only where the family has no such
        // field.
        CMainUI::WriteIdentifyToOptFor(body, opt, w);
        std::vector<BYTE> expected(128, 0x00);
        for (const auto& [offset, value] : c.changed) {
            expected[offset] = value;
        }
        EXPECT_EQ(opt, expected) << c.name;
    }
}

// A header of two burn entries: version 3, flags 0b101, name "QZ", decrypt
// info 0x11.., reorganisation code 1..10, current entry 1.
std::vector<BYTE> ApfHeaderBytes() {
    // 54 header bytes are followed by 24 bytes per burn entry: version at 0, flag at 1, name from
    // 2, decrypt info at 34-41, reorganisation code at 42-51, entry count at 52 and current entry
    // at 53. Entry n starts at 54+24n with its 4-byte count, low byte first, then the writer ID.
    std::vector<BYTE> h(54 + 2 * 24, 0x00);
    h[0] = 3;
    h[1] = 0x05;
    h[2] = 'Q';
    h[3] = 'Z';
    for (BYTE i = 0; i < 8; ++i) {
        h[34 + i] = static_cast<BYTE>(0x11 + i);
    }
    for (BYTE i = 0; i < 10; ++i) {
        h[42 + i] = static_cast<BYTE>(1 + i);
    }
    h[52] = 2;
    h[53] = 1;
    const BYTE first[] = {0xEF, 0xBE, 0xAD, 0xDE};
    const BYTE second[] = {0x04, 0x03, 0x02, 0x01};
    std::copy(std::begin(first), std::end(first), h.begin() + 54);
    h[54 + 4] = 'W';
    // Offset 78 is 54 + 24, the start of the second entry.
    std::copy(std::begin(second), std::end(second), h.begin() + 78);
    return h;
}

TEST(IdentifyCodeConverter, EncryptedFileHeaderFields) {
    const auto header = mainui::ParseEncryptedApfHeader(ApfHeaderBytes());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->byVersion, 3);
    EXPECT_EQ(header->byFlag, 0x05);
    EXPECT_EQ(header->byMCUName[1], 'Z');
    EXPECT_EQ(header->byDecryptInfo, (std::array<BYTE, 8>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}));
    EXPECT_EQ(header->byReorganizationCode, (std::array<BYTE, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(header->byBurnCnt, 2);
    EXPECT_EQ(header->byCurBurn, 1);
    ASSERT_EQ(header->pstBurn.size(), 2u);
    EXPECT_EQ(header->pstBurn[0].dwMaxCnt, 0xDEADBEEFu);
    EXPECT_EQ(header->pstBurn[0].byWriterID[0], 'W');
    EXPECT_EQ(header->pstBurn[1].dwMaxCnt, 0x01020304u);
    // Headers that end early are refused, never read past.
    const struct {
        const char* name;
        size_t keep;
    } cut[] = {{"Empty", 0}, {"BeforeTheCounts", 53}, {"InsideTheSecondEntry", 54 + 24 + 23}};
    for (const auto& c : cut) {
        std::vector<BYTE> bytes = ApfHeaderBytes();
        bytes.resize(c.keep);
        EXPECT_FALSE(mainui::ParseEncryptedApfHeader(bytes).has_value()) << c.name;
    }
}

// Each family's fields written and read back from a 128-byte option area.
TEST(IdentifyCodeRestore, UploadedOptionAreaGivesTheCodeAndRange) {
    const struct {
        const char* name;
        BYTE programIdx;
        int enable, type, range, old;
        std::vector<BYTE> code;
        int readEnable, readType, readRange, readOld;
        std::optional<std::vector<BYTE>> readCode;
    } cases[] = {
        {"Type2XDisablesTheCode", 15, 1, 0, 2, 1, {'A'}, 0, 0, 2, 1, std::vector<BYTE>{}},
        {"Type26Kind1", 22, 1, 1, 3, 1, {'A', 'B'}, 1, 1, 3, 0, std::vector<BYTE>{'A', 'B'}},
        {"Type26Kind2ReadsDisabled", 22, 1, 2, 1, 0, {'A', 'B'}, 0, 0, 1, 0, std::nullopt},
        {"Type31Kind0", 19, 1, 0, 2, 0, {'X', 'Y', 'Z'}, 1, 0, 2, 0, std::vector<BYTE>{'X', 'Y', 'Z'}},
        // The firmware code 1, 0, 9 ends at its zero byte.
        {"GeneralFirmwareCode", 0, 1, 0, 3, 1, {0x01, 0x00, 0x09}, 1, 0, 3, 1, std::vector<BYTE>{0x01}},
        {"GeneralDisabledNoRange", 0, 0, 0, 0, 0, {'A'}, 0, 0, 0, 0, std::vector<BYTE>{}},
    };
    for (const auto& c : cases) {
        _stBODYINFO body{};
        body.byProgramIdx = c.programIdx;
        std::vector<BYTE> opt(128, 0x00);
        CMainUI::IdentifyWrite w;
        w.bEnable = c.enable;
        w.nType = c.type;
        w.code = c.code;
        w.bWriteCode = 1;
        w.nRange = c.range;
        w.bOldAlgorithm = c.old;
        CMainUI::WriteIdentifyToOptFor(body, opt, w);
        // The restored code is optional. It is nullopt when the family reads no code (type-26 with
        // kind bits 00) and an empty vector when type-2X or a disabled general code is read. The
        // old-algorithm flag comes back for type-2X and general, but as 0 for type-26.
        const CMainUI::IdentifyRestore r = CMainUI::ReadIdentifyFromOpt(body, opt);
        EXPECT_EQ(r.bEnable, c.readEnable) << c.name;
        EXPECT_EQ(r.nType, c.readType) << c.name;
        EXPECT_EQ(r.nRange, c.readRange) << c.name;
        EXPECT_EQ(r.bOldAlgorithm, c.readOld) << c.name;
        EXPECT_EQ(r.code, c.readCode) << c.name;
    }
    // A short option area reads as zeros.
    _stBODYINFO type31{};
    type31.byProgramIdx = 19;
    // An 8-byte type-31 area filled with 0xFF reads as all zeros rather than taking any of its
    // 0xFF bits.
    const CMainUI::IdentifyRestore r = CMainUI::ReadIdentifyFromOpt(type31, std::vector<BYTE>(8, 0xFF));
    EXPECT_EQ(r.bEnable, 0);
    EXPECT_EQ(r.nRange, 0);
}

} // namespace
