// The ROM image builders, the page scrambler and the converter settings against
// hand-made IC records and hand-written expected bytes.
#include "tessaro/mainwindow/MainUI.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds a body record with only the four area sizes set. The tests read code and option sizes as
// words and data and voice sizes as bytes: 0x800 code words fill a 0x1000-byte code area.
_stBODYINFO Body(DWORD codeWords, DWORD dataBytes, DWORD optWords, DWORD voiceBytes = 0) {
    _stBODYINFO body{};
    body.nSizeOfCode = codeWords;
    body.nSizeOfData = dataBytes;
    body.nSizeOfOpt = optWords;
    body.nSizeOfVoice = voiceBytes;
    return body;
}

// Each non-null vector is lent to the buffer record as a raw pointer and its size. The vector must
// therefore outlive the returned record. A null vector leaves that pointer and size zero from the
// value-initialised record.
_FILE_BUF Files(std::vector<BYTE>* code, std::vector<BYTE>* data, std::vector<BYTE>* opt,
                std::vector<BYTE>* voice) {
    _FILE_BUF fb{};
    if (code != nullptr) {
        fb.pBufOfCod = code->data();
        fb.nSizeOfCod = static_cast<DWORD>(code->size());
    }
    if (data != nullptr) {
        fb.pBufOfDat = data->data();
        fb.nSizeOfDat = static_cast<DWORD>(data->size());
    }
    if (opt != nullptr) {
        fb.pBufOfOpt = opt->data();
        fb.nSizeOfOpt = static_cast<DWORD>(opt->size());
    }
    if (voice != nullptr) {
        fb.pBufOfVoc = voice->data();
        fb.nSizeOfVoc = static_cast<DWORD>(voice->size());
    }
    return fb;
}

// Reads a little-endian word, with the low byte first. For example, the bytes C0 CD read as
// 0xCDC0.
WORD WordAt(const std::vector<BYTE>& b, size_t offset) {
    return static_cast<WORD>(b[offset] | (b[offset + 1] << 8));
}

// Expected start offset of each area, with -1 where the area is absent, and the total image size
// including the 2-byte checksum.
struct LayoutCase {
    const char* name;
    DWORD code, data, opt;
    int security;
    int nCode, nData, nOpt;
    DWORD size;
};

class RomImageLayout : public ::testing::TestWithParam<LayoutCase> {};

// None of these bodies has a voice size, so the voice offset must stay -1 in every case.
TEST_P(RomImageLayout, AreasStartOnPagesAndTheChecksumFollows) {
    const LayoutCase& c = GetParam();
    const _stBODYINFO body = Body(c.code, c.data, c.opt);
    CMainUI::RomLayout layout;
    EXPECT_EQ(CMainUI::CountROMDataSpace(body, 0, c.security, layout), c.size);
    EXPECT_EQ(layout.nCode, c.nCode);
    EXPECT_EQ(layout.nData, c.nData);
    EXPECT_EQ(layout.nOpt, c.nOpt);
    EXPECT_EQ(layout.nVoice, -1);
}

// Worked case for the first row: 0x800 words give 0x1000 code bytes. Data follows at 0x1000 and
// the option area at 0x1100. The 16 option words take a 64-byte area, ending at 0x1140, and the
// checksum brings the total to 0x1142. In the third row, 0x801 words are 0x1002 bytes, padded to
// the next 256-byte page at 0x1100. In the fourth row, 40 option words are 0x50 bytes kept whole:
// 0x100 + 0x50 + 2 = 0x152.
INSTANTIATE_TEST_SUITE_P(
    RomImage, RomImageLayout,
    ::testing::Values(LayoutCase{"CodeDataOption16", 0x800, 0x100, 16, 0, 0, 0x1000, 0x1100, 0x1142},
                      LayoutCase{"SecurityModeLeavesOutCode", 0x800, 0x100, 16, 1, -1, 0, 0x100, 0x142},
                      LayoutCase{"DataPaddedToAPage", 0x801, 0x10, 0, 0, 0, 0x1100, -1, 0x1112},
                      LayoutCase{"OptionAbove16WordsIsWhole", 0x80, 0, 40, 0, 0, -1, 0x100, 0x152},
                      LayoutCase{"NothingButTheChecksum", 0, 0, 0, 0, -1, -1, -1, 2}),
    [](const auto& p) { return std::string(p.param.name); });

// Pad is the number of bytes up to the next multiple of the alignment. It is 0 when already
// aligned and 0 for a zero alignment. For example, 0x1001 needs 0xFF more bytes to reach 0x1100.
TEST(RomImageDummySize, PaddingToAnAlignment) {
    const struct {
        unsigned size, align, pad;
    } cases[] = {{0, 256, 0}, {0x1001, 256, 0xFF}, {0x100, 256, 0}, {1, 256, 255}, {5, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainUI::GetDummySize(c.size, c.align), c.pad) << c.size << " " << c.align;
    }
}

// Code 0x01 bytes, data 0x02, 32 option bytes 0x03 and 32 bytes of 0xFF in the
// 64-byte option area: 4096 + 512 + 96 + 8160 = 0x3240, negated 0xCDC0.
TEST(RomImageBuild, ChecksumWordNegatesTheImageAndForOtherWritersTheVoice) {
    std::vector<BYTE> code(0x1000, 0x01), data(0x100, 0x02), opt(32, 0x03), voice{1, 2, 3, 4};
    const _stBODYINFO body = Body(0x800, 0x100, 16);
    const struct {
        DWORD writer;
        int security;
        WORD check;
    } cases[] = {{0, 0, 0xCDC0}, {1, 0, 0xCDB6}, {3, 0, 0xCDB6}};
    for (const auto& c : cases) {
        CMainUI::RomBuildOptions options;
        options.dwWriterType = c.writer;
        options.bSecurityMode = c.security;
        int truncated = -1;
        const auto image =
            CMainUI::BuildROMImage(body, Files(&code, &data, &opt, &voice), options, truncated);
        // The image size matches the layout case: voice bytes are summed for some writers but
        // never stored in the image.
        ASSERT_EQ(image.size(), 0x1142u);
        EXPECT_EQ(truncated, 0);
        // These four bytes are the last code byte, the first data byte, the first option byte, and
        // the first padding byte after the 32 option bytes.
        EXPECT_EQ(image[0xFFF], 0x01);
        EXPECT_EQ(image[0x1000], 0x02);
        EXPECT_EQ(image[0x1100], 0x03);
        EXPECT_EQ(image[0x1120], 0xFF);
        EXPECT_EQ(WordAt(image, 0x1140), c.check) << "writer " << c.writer;
    }
    // Security mode: no code area, and the voice buffer (then the scrambled code)
    // is not summed: 0x200 + 0x60 + 0x1FE0 = 0x2240, negated 0xDDC0.
    CMainUI::RomBuildOptions options;
    options.dwWriterType = writer::WRITER_KESTRANE;
    options.bSecurityMode = 1;
    int truncated = -1;
    const auto image = CMainUI::BuildROMImage(body, Files(&code, &data, &opt, &voice), options, truncated);
    ASSERT_EQ(image.size(), 0x142u);
    // With the code area dropped, data starts at offset 0, as in the security layout case.
    EXPECT_EQ(image[0], 0x02);
    EXPECT_EQ(WordAt(image, 0x140), 0xDDC0);
}

// A voice-only file yields just the checksum word. Writer 0 does not sum the voice, so the word is
// 0. Writer 1 sums 10, which negates to 0xFFF6 and is stored little-endian as F6 FF.
TEST(RomImageBuild, VoiceOnlyFileIsTheChecksumWordAlone) {
    std::vector<BYTE> voice{1, 2, 3, 4};
    const _stBODYINFO body = Body(0x800, 0, 16, 4);
    const struct {
        DWORD writer;
        std::vector<BYTE> bytes;
    } cases[] = {{0, {0x00, 0x00}}, {1, {0xF6, 0xFF}}};
    for (const auto& c : cases) {
        CMainUI::RomBuildOptions options;
        options.dwWriterType = c.writer;
        options.bVoiceOnlyFile = 1;
        int truncated = 0;
        EXPECT_EQ(CMainUI::BuildROMImage(body, Files(nullptr, nullptr, nullptr, &voice), options, truncated),
                  c.bytes);
    }
}

// Only the last path component's extension decides, and it matches regardless of case (.voc and
// .DAT). A dotted folder name, or a name with no extension, does not count.
TEST(RomImageBuild, FileTypeComesFromTheNameNotAFolder) {
    const struct {
        const char* path;
        bool voiceOnly;
    } cases[] = {{"/tmp/X.DATA/prog.OTP", false},
                 {"/tmp/a.VOC/b.MTP", false},
                 {"/tmp/x/song.voc", true},
                 {"/tmp/x/table.DAT", true},
                 {"/tmp/X.DATA/prog", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CMainUI::IsVoiceOnlyFileName(c.path), c.voiceOnly) << c.path;
    }
}

// The bootloader fills the first blSize bytes and the code is shifted up by blSize. The code is
// then cut off at the end of its 16-byte area, so bytes 0x0D to 0x10 are lost.
TEST(RomImageBuild, BootloaderMovesTheCodeUpAndTakesTheStart) {
    std::vector<BYTE> code{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                           0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    const std::vector<BYTE> bootloader{0xB0, 0xB1, 0xB2, 0xB3, 0xB4};
    const _stBODYINFO body = Body(8, 0, 0);
    const struct {
        DWORD blSize;
        std::vector<BYTE> expected;
    } cases[] = {
        {4, {0xB0, 0xB1, 0xB2, 0xB3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}},
        // A bootloader size beyond the code area must not wrap the copy length.
        {0x40, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CMainUI::RomBuildOptions options;
        options.dwBLSize = c.blSize;
        options.bootloader = bootloader;
        int truncated = 0;
        auto image =
            CMainUI::BuildROMImage(body, Files(&code, nullptr, nullptr, nullptr), options, truncated);
        // 8 code words make 16 bytes, plus the checksum word. The resize drops the checksum before
        // the comparison.
        ASSERT_EQ(image.size(), 18u);
        image.resize(16);
        EXPECT_EQ(image, c.expected) << c.blSize;
    }
}

// The body asks for 4 code words (8 bytes) but the file holds 3 bytes. The rest of the code area
// is filled with 0xFF. The code area pads to 0x100, followed by the 64-byte option area and the
// checksum.
TEST(RomImageBuild, ShortFileBuffersAreReadOnlyToTheirEnd) {
    std::vector<BYTE> code{0x01, 0x02, 0x03};
    std::vector<BYTE> opt{0x11};
    const _stBODYINFO body = Body(4, 0, 1);
    int truncated = 0;
    const auto image = CMainUI::BuildROMImage(body, Files(&code, nullptr, &opt, nullptr),
                                              CMainUI::RomBuildOptions{}, truncated);
    ASSERT_EQ(image.size(), 0x100u + 64 + 2);
    const std::vector<BYTE> head(image.begin(), image.begin() + 8);
    EXPECT_EQ(head, (std::vector<BYTE>{0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(image[0x100], 0x11);
    EXPECT_EQ(image[0x101], 0xFF);
}

// Each mask clears its bits in the word at its word address. Word 1: 0xFFFF & ~0x00F0 = 0xFF0F,
// stored as 0F FF at bytes 2 and 3. Word 2: 0xFFFF & ~0x0300 = 0xFCFF, stored as FF FC at bytes 4
// and 5.
TEST(RomImageBuild, ReadBackMasksAreClearedOnlyInsideTheOptionArea) {
    std::vector<BYTE> opt(32, 0xFF);
    _stBODYINFO body = Body(0, 0, 16);
    body.wRProgramAddr = 1;
    body.wRMask = 0x00F0;
    body.wCProgramAddr = 200; // outside the area: skipped
    body.wCMask = 0xFFFF;
    // Each entry pairs a word address with a mask. Word 0x1F is the last word of the 64-byte
    // option area, while 5000 lies outside it and must be skipped.
    _stIGNORE ignore[] = {{2, 0x0300}, {0x1F, 0xFFFF}, {5000, 0xFFFF}};
    _stIGNOREARY ignoreAry{3, ignore};
    body.pIgnoreAry = &ignoreAry;
    CMainUI::RomBuildOptions options;
    options.bAllFixups = 1;
    options.dwSWState = 3;
    int truncated = 0;
    const auto image =
        CMainUI::BuildROMImage(body, Files(nullptr, nullptr, &opt, nullptr), options, truncated);
    ASSERT_EQ(image.size(), 66u);
    const std::vector<BYTE> head(image.begin(), image.begin() + 8);
    EXPECT_EQ(head, (std::vector<BYTE>{0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFC, 0xFF, 0xFF}));
}

// 0x800 code words at 0..0xFFF, voice from 0x1000: the budget is
// 0x1EFFFE - 64 - 0x1000 - 190 = 0x1EEF00, so 0x11100 of 0x200000 bytes are cut.
TEST(RomImageVoice, TooLargeVoiceIsCutAndTheWarningNamesTheRange) {
    const _stBODYINFO body = Body(0x800, 0, 16, 0x200000);
    CMainUI::RomLayout layout;
    // Voice starts right after the code, at 0x1000. With 0x1EEF00 voice bytes kept, it ends at
    // 0x1EFF00, followed by the option area and the checksum.
    EXPECT_EQ(CMainUI::CountROMDataSpace(body, 1, 0, layout), 0x1EFF00u + 64 + 2);
    EXPECT_EQ(layout.nVoice, 0x1000);
    EXPECT_EQ(layout.nVoiceLen, 0x1EEF00);
    EXPECT_EQ(layout.nTruncated, 0x11100);
    // The callback turns the text before it is used, and the identity lambda leaves it as is.
    // 0x11100 bytes are 69888 = 68.25 × 1024. The last usable address is 0x1EEF00 - 1 = 0x1EEEFF.
    const std::string text =
        CMainUI::VoiceRomTruncatedText(0x200000, 0x11100, [](const std::string& s) { return s; });
    EXPECT_EQ(text,
              "Because of the writer H/W restriction, the last 68.25K bytes of the Voice/Data#nROM cannot be "
              "used(No upload, download, and program).#n#nAvailable ROM Range is 000000H ~ 1EEEFFH (=2M - "
              "68.25K Bytes)");
}

// The cases give this rule for each word. Width 14 XORs the word with 0x2A5C and then adds 14:
// 0x1234 ^ 0x2A5C = 0x3868, + 14 = 0x3876. Width 10 only adds 10, so 0xFFFF wraps to 0x0009. A
// page made entirely of zero words is left untouched. Zero words inside a non-zero page still
// become 0x000A. Page size and count are in words. Scrambling stops at the count or at the last
// whole word of the buffer, whichever comes first.
TEST(ScramblePage, MaskAndCodePerWordAndEmptyPagesStay) {
    const struct {
        const char* name;
        std::vector<BYTE> in;
        DWORD count;
        BYTE width;
        DWORD page;
        std::vector<BYTE> out;
    } cases[] = {
        {"AllZeroPageStaysZero", std::vector<BYTE>(64, 0), 32, 14, 32, std::vector<BYTE>(64, 0)},
        {"WidthWithoutMaskOnlyAddsTheCode",
         {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF},
         3,
         10,
         32,
         {0x0B, 0x00, 0x0A, 0x00, 0x09, 0x00}},
        {"Width14XorsThenAdds", {0x34, 0x12}, 1, 14, 32, {0x76, 0x38}},
        {"EmptyFirstPageScrambledSecond",
         {0, 0, 0, 0, 0x01, 0, 0, 0},
         4,
         10,
         2,
         {0, 0, 0, 0, 0x0B, 0, 0x0A, 0}},
        {"CountEndsInsideAPage",
         {0x01, 0, 0x01, 0, 0x01, 0, 0x01, 0},
         2,
         10,
         32,
         {0x0B, 0, 0x0B, 0, 0x01, 0, 0x01, 0}},
        {"CountBeyondTheBufferStopsAtIt", {0x01, 0, 0x02}, 100, 10, 32, {0x0B, 0, 0x02}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> bytes = c.in;
        CMainUI::EncryptRomData(bytes, c.count, c.width, c.page);
        EXPECT_EQ(bytes, c.out) << c.name;
    }
}

TEST(ScramblePROM, RotatesTheFirstPageToTheEndAndAddsTheChecksum) {
    const struct {
        const char* name;
        DWORD words;
        std::vector<BYTE> file;
        size_t scrambledAt; // where the 0x000B words land
    } cases[] = {
        // One page of 0x0001 words: rotation changes nothing.
        {"OnePage", 32, std::vector<BYTE>{}, 0},
        // An empty first page and a page of 0x0001 words: the second page comes first.
        {"TwoPages", 64, std::vector<BYTE>(64, 0), 0},
    };
    // Each case is taken by value so the appends do not touch the table. Every case gets one final
    // page of 32 words of 0x0001 after its optional empty page.
    for (auto c : cases) {
        for (int i = 0; i < 32; ++i) {
            c.file.push_back(0x01);
            c.file.push_back(0x00);
        }
        _stBODYINFO body = Body(c.words, 0, 0);
        body.byPROMWidth = 10;
        const std::vector<BYTE> before = c.file;
        const auto out = CMainUI::EncryptPROM(body, Files(&c.file, nullptr, nullptr, nullptr), {}, 0);
        // The output is a new buffer of the code words plus a checksum word. The comparison after
        // the loop checks that the input file is unchanged.
        ASSERT_EQ(out.size(), c.words * 2 + 2) << c.name;
        for (size_t i = 0; i < c.words * 2; ++i) {
            const BYTE want =
                (i >= c.scrambledAt && i < c.scrambledAt + 64) ? (i % 2 == 0 ? 0x0B : 0x00) : 0x00;
            ASSERT_EQ(out[i], want) << c.name << " byte " << i;
        }
        // 32 words of 0x000B sum to 0x160; negated 0xFEA0.
        EXPECT_EQ(WordAt(out, c.words * 2), 0xFEA0) << c.name;
        EXPECT_EQ(c.file, before) << c.name;
    }
}

// The swap points the voice pair at the transfer buffer for its lifetime. Its destructor puts the
// file's pointer and size back, also when an exception unwinds through it.
TEST(ScrambleSecurity, TransferBorrowsTheVoicePairAndGivesItBack) {
    _GLOBAL_INFO info{};
    std::vector<BYTE> fileVoice{1, 2, 3};
    info.FileBuf.pBufOfVoc = fileVoice.data();
    info.FileBuf.nSizeOfVoc = 3;
    std::vector<BYTE> transfer(10, 0xAB);
    try {
        CMainUI::ScopedVoiceSwap swap(info, transfer);
        EXPECT_EQ(static_cast<BYTE*>(info.FileBuf.pBufOfVoc), transfer.data());
        EXPECT_EQ(DWORD{info.FileBuf.nSizeOfVoc}, 10u);
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(static_cast<BYTE*>(info.FileBuf.pBufOfVoc), fileVoice.data());
    EXPECT_EQ(DWORD{info.FileBuf.nSizeOfVoc}, 3u);
    EXPECT_EQ(fileVoice, (std::vector<BYTE>{1, 2, 3}));
}

// In security mode both option words are scrambled with width 14 in the image. The caller's option
// and voice vectors stay as they were. The image is the 64-byte option area plus the checksum.
TEST(ScrambleSecurity, Type31OptionIsScrambledInTheImageOnly) {
    std::vector<BYTE> opt{0x34, 0x12, 0x00, 0x00};
    std::vector<BYTE> voice{9, 9};
    _stBODYINFO body = Body(0x10, 0, 2);
    body.byProgramIdx = 19;
    body.byPROMWidth = 14;
    CMainUI::RomBuildOptions options;
    options.dwWriterType = writer::WRITER_KESTRANE;
    options.bSecurityMode = 1;
    options.bAllFixups = 1;
    int truncated = 0;
    const auto image =
        CMainUI::BuildROMImage(body, Files(nullptr, nullptr, &opt, &voice), options, truncated);
    ASSERT_EQ(image.size(), 66u);
    const std::vector<BYTE> head(image.begin(), image.begin() + 4);
    EXPECT_EQ(head, (std::vector<BYTE>{0x76, 0x38, 0x6A, 0x2A})); // 0x0000 ^ 0x2A5C + 14 = 0x2A6A
    EXPECT_EQ(opt, (std::vector<BYTE>{0x34, 0x12, 0x00, 0x00}));
    EXPECT_EQ(voice, (std::vector<BYTE>{9, 9}));
}

// The ISP record's size wins when bISP is set. Otherwise an enabled block of type 101 gives 0x400
// and type 114 gives 0x800. Any other type, or a disabled block, falls back to wBLSize.
TEST(RomImageBootloader, SizeFromTheIspRecordOrTheFileBlockType) {
    const struct {
        const char* name;
        int bISP;
        WORD wBLSize;
        int btpEnable;
        BYTE btpType;
        DWORD size;
    } cases[] = {
        {"IspRecord", 1, 0x800, 1, 101, 0x800}, {"File101", 0, 0x123, 1, 101, 0x400},
        {"File114", 0, 0x123, 1, 114, 0x800},   {"FileOtherType", 0, 0x123, 1, 7, 0x123},
        {"NoFile", 0, 0x123, 0, 113, 0x123},
    };
    for (const auto& c : cases) {
        _stISPDATA isp{};
        isp.bISP = c.bISP;
        isp.wBLSize = c.wBLSize;
        EXPECT_EQ(CMainUI::BootloaderSizeOf(isp, c.btpEnable, c.btpType), c.size) << c.name;
    }
}

// Join overwrites at most min(blSize, area) leading bytes and never resizes the code. It returns
// how many bootloader bytes exceed blSize, here 6 - 4 = 2, whatever the area size. Take-off
// returns the first blSize bytes, clamped to the area. It moves the rest down and zero-fills the
// freed tail.
TEST(RomImageBootloader, JoinAndTakeOffStayInsideTheCodeArea) {
    const std::vector<BYTE> bootloader{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    const struct {
        const char* name;
        size_t area;
        DWORD blSize;
        int excess;
        std::vector<BYTE> joined;
    } joins[] = {
        {"LongerThanTheSize", 6, 4, 2, {0xB0, 0xB1, 0xB2, 0xB3, 0x05, 0x06}},
        {"ShorterThanTheSize", 8, 8, 0, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0x07, 0x08}},
        {"AreaShorterThanTheSize", 3, 4, 2, {0xB0, 0xB1, 0xB2}},
    };
    for (const auto& c : joins) {
        std::vector<BYTE> code{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
        code.resize(c.area);
        EXPECT_EQ(CMainUI::JoinBootloader(code, bootloader, c.blSize), c.excess) << c.name;
        EXPECT_EQ(code, c.joined) << c.name;
    }
    const struct {
        const char* name;
        DWORD blSize;
        std::vector<BYTE> taken;
        std::vector<BYTE> code;
    } takes[] = {
        {"MovesTheCodeDown", 2, {0xB0, 0xB1}, {0x01, 0x02, 0x03, 0x00, 0x00}},
        {"SizeBeyondTheArea", 9, {0xB0, 0xB1, 0x01, 0x02, 0x03}, {0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : takes) {
        std::vector<BYTE> code{0xB0, 0xB1, 0x01, 0x02, 0x03};
        EXPECT_EQ(CMainUI::TakeBootloaderOff(code, c.blSize), c.taken) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

// The expected results are 0 for 0, class 1 from 1 through 0xDFFF, class 2 from 0xE000 through
// 0xEFFF, and 0 again at 0xF000.
TEST(RomImageWriter, BroltFirmwareClassFromTheWholeNumber) {
    const struct {
        DWORD fw;
        int cls;
    } cases[] = {{0, 0},      {1, 1},      {0xCFFF, 1}, {0xD000, 1},
                 {0xDFFF, 1}, {0xE000, 2}, {0xEFFF, 2}, {0xF000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(writer::BroltFirmwareClass(c.fw), c.cls) << std::hex << c.fw;
    }
}

} // namespace
