// The main object's ROM image and security transfer over the loaded file's
// images: the file is never changed and FileBuf's views are given back.
#include "mainwin_fixture.h"

#include "platform/registry.h"
#include "tessaro/core/FileIo.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {
namespace {

// Fixture for the ROM-image tests. `LoadImages` fills the window's memory buffer. `body` is the IC
// description that the tests point `info.pBody` at. The two statics let a capture-free callback
// reach the record. Every test sets `info.pBody` back to null before it ends, because `body`
// belongs to this fixture instance and dies with it.
class RomImageMainTest : public MainWindowTest {
protected:
    // Fills three areas. Code is 64 bytes with each even byte 0x01, which the first test reads as
    // 32 words of 0x0001. Options are 4 zero bytes. Voice is the three bytes 7, 8 and 9, whose sum
    // 0x18 the image tests negate. The views are refreshed only after all three areas hold their
    // final contents.
    void LoadImages(CMainUI& m) {
        m.m_oMemBuffer.AllocCode(64, 0x00);
        for (size_t i = 0; i < 64; i += 2) {
            m.m_oMemBuffer.m_pMemCode[i] = 0x01;
        }
        m.m_oMemBuffer.AllocOption(4, 0x00);
        m.m_oMemBuffer.AllocVoice(3, 0x00);
        m.m_oMemBuffer.m_pMemVoice = {7, 8, 9};
        m.RefreshFileBufViews();
    }

    _stBODYINFO body{};
    // `FunOperate` takes a plain function pointer, so `RecordTransfer` cannot capture anything.
    // The test sets `s_info` before the transfer, and the recorded bytes land in `s_sent`.
    static inline std::vector<BYTE> s_sent;
    static inline _GLOBAL_INFO* s_info = nullptr;
    // Copies whatever the voice view holds while the writer call runs. In the security test those
    // 66 bytes are the scrambled code and its checksum rather than the file's voice, so the view
    // is lent to the transfer and then given back. Returning 0 stands for the writer's answer.
    static int RecordTransfer(unsigned, int, int, int, int, int) {
        s_sent.assign(s_info->FileBuf.pBufOfVoc, s_info->FileBuf.pBufOfVoc + s_info->FileBuf.nSizeOfVoc);
        return 0;
    }
};

// 32 code words of 0x0001, PROM width 10: every word becomes 0x000B; one page,
// so the rotation keeps it; 32 × 0x0B = 0x160, negated 0xFEA0.
TEST_F(RomImageMainTest, SecurityTransferLeavesTheFileAndItsViewsAsTheyWere) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfCode = 32;
    body.nSizeOfOpt = 2;
    body.byPROMWidth = 10;
    info.pBody = &body;
    info.bSecurityMode = 1;
    LoadImages(m);
    // Snapshots taken before the transfer. They let the checks below prove that the view pointer,
    // the voice size and the code image all come back unchanged.
    const _FILE_BUF before = info.FileBuf;
    const CMemBuffer images = m.m_oMemBuffer;
    s_info = &info;
    s_sent.clear();
    m.FunOperate = &RecordTransfer;
    EXPECT_EQ(m.DownloadScrambledCode(), 0);
    // 66 bytes are the 32 scrambled words (64 bytes) followed by a 2-byte checksum word.
    ASSERT_EQ(s_sent.size(), 66u);
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(s_sent[i], i % 2 == 0 ? 0x0B : 0x00) << i;
    }
    // The checksum word is sent low byte first: 0xFEA0 arrives as 0xA0 then 0xFE.
    EXPECT_EQ(s_sent[64], 0xA0);
    EXPECT_EQ(s_sent[65], 0xFE);
    EXPECT_EQ(static_cast<BYTE*>(info.FileBuf.pBufOfVoc), static_cast<BYTE*>(before.pBufOfVoc));
    EXPECT_EQ(DWORD{info.FileBuf.nSizeOfVoc}, 3u);
    EXPECT_EQ(m.m_oMemBuffer.m_pMemVoice, (std::vector<BYTE>{7, 8, 9}));
    EXPECT_EQ(m.m_oMemBuffer.m_pMemCode, images.m_pMemCode);
    info.pBody = nullptr;
}

// The file's extension decides what the image holds, not a folder on its path. With 32 code words
// and 2 option words, the .OTP case is 0x100 + 64 + 2 = 0x142 bytes. The .VOC case is the 2-byte
// word alone.
TEST_F(RomImageMainTest, FolderNamedLikeADataFileStillBuildsTheWholeImage) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfCode = 32;
    body.nSizeOfOpt = 2;
    info.pBody = &body;
    info.dwWriterType = writer::WRITER_KESTRANE;
    LoadImages(m);
    const struct {
        const char* file;
        DWORD length;
    } cases[] = {{"/tmp/X.DATA/prog.OTP", 0x100 + 64 + 2}, {"/tmp/x/song.VOC", 2}};
    for (const auto& c : cases) {
        app().m_strFileName = c.file;
        int truncated = -1;
        EXPECT_EQ(m.MakeROMData(truncated), 1);
        EXPECT_EQ(DWORD{info.dwROMDataLen}, c.length) << c.file;
        ASSERT_NE(static_cast<BYTE*>(info.pbyROMData), nullptr);
        // For the .OTP case, byte 0 is the first code byte, 0x01 from `LoadImages`. For the .VOC
        // case, byte 0 is the low byte of the negated voice sum: 0x100 - 0x18 = 0xE8.
        EXPECT_EQ(info.pbyROMData[0], c.length == 2 ? 0xE8 : 0x01) << c.file; // 7+8+9 = 0x18 negated
    }
    info.pBody = nullptr;
}

// 0x11100 cut bytes are 69888 = 68.25 × 1024, so "68.25K". The kept range ends at 0x200000 -
// 0x11100 - 1 = 0x1EEEFF.
TEST_F(RomImageMainTest, VoiceWarningAndTheShippedThreeVoltIc) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfVoice = 0x200000;
    m.ShowVoiceRomTruncatedWarning(0x11100, &body);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Warning");
    EXPECT_NE(m_boxes[0].text.find("Because of the writer H/W restriction, the last 68.25K"),
              std::string::npos);
    EXPECT_NE(m_boxes[0].text.find("000000H ~ 1EEEFFH (=2M - 68.25K Bytes)"), std::string::npos);
    // The shipped IC's program set 0x13 yields the 0770 pair. For comparison, `SetICP3V` writes
    // 0771 for the general IC in the converter test below.
    const _stBODYINFO* shipped = SelectIc("QZ45L2");
    ASSERT_NE(shipped, nullptr);
    EXPECT_EQ(shipped->byProgramSet, 0x13);
    EXPECT_EQ(CMainUI::ICP3VTexts(shipped->byProgramSet),
              (std::vector<std::string>{"ProgramVDD=0770", "VerifyVDD=0770"}));
    info.pBody = nullptr;
}

// A cleared encrypted-area block is one download of `DATA_TYPE_ENCRYPT_DATA` holding 34 bytes of
// 0xFF. A writer answer of 0 makes the call return 1. Any other answer (5 here) makes it return 0
// with an error box.
TEST_F(RomImageMainTest, ClearedEncryptedAreaBlockGoesToTheWriter) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    // Function-local statics, because the lambda assigned to `FunOperate` must not capture in
    // order to convert to a function pointer.
    static int s_result = 0;
    static std::vector<int> s_call;
    static _GLOBAL_INFO* s_record = nullptr;
    static std::vector<BYTE> s_block;
    s_record = &info;
    m.FunOperate = [](unsigned op, int p1, int p2, int p3, int p4, int p5) {
        s_call = {static_cast<int>(op), p1, p2, p3, p4, p5};
        s_block.assign(s_record->pbyTempBuf, s_record->pbyTempBuf + s_record->dwTempBufLen);
        return s_result;
    };
    const struct {
        int writerResult;
        int result;
        size_t boxes;
    } cases[] = {{0, 1, 0}, {5, 0, 1}};
    for (const auto& c : cases) {
        m_boxes.clear();
        s_result = c.writerResult;
        EXPECT_EQ(m.DownloadEncryptArea(0), c.result);
        EXPECT_EQ(s_call,
                  (std::vector<int>{static_cast<int>(FUN_DOWNLOAD), DATA_TYPE_ENCRYPT_DATA, 0, 0, 0, 0}));
        // 34 bytes, the same length as the block built from an encrypted header further down,
        // whose first byte is 0x22 = 34.
        EXPECT_EQ(s_block, std::vector<BYTE>(34, 0xFF));
        ASSERT_EQ(m_boxes.size(), c.boxes);
        if (c.boxes != 0) {
            EXPECT_EQ(m_boxes[0].text, "Download encrypt information failed!");
            EXPECT_EQ(m_boxes[0].caption, "Error");
        }
    }
    // Without an encrypted file there is nothing to send.
    s_call.clear();
    // With argument 1 the block would come from `m_pEncryAPF`. Since none is loaded, the call
    // returns 1 without reaching the writer.
    EXPECT_EQ(m.DownloadEncryptArea(1), 1);
    EXPECT_TRUE(s_call.empty());
}

// The converter double: named parameters, the texts written and the name
// buffer's size of every read.
struct ConverterDouble {
    // State shared by every test that calls `Bind`. The members are static, so `Bind` must run
    // before each use to drop what an earlier test left behind.
    static inline std::vector<std::pair<std::string, ULONG>> params;
    static inline std::vector<std::pair<std::string, int>> written;
    static inline std::vector<ULONG> nameSizes;
    static inline ULONG hasrc = 0;
    static inline bool hasHasrc = false;
    // Two modes. Mode 0 is a lookup by index: only index 4 answers, with `hasrc`, and only when
    // `hasHasrc` is set; anything else returns 0. Other modes enumerate `params` from the entry
    // after `*index`, so an `*index` of -1 yields `params[0]`, and they return 0 past the last
    // entry. Every call records `size` so tests can check the caller's real name-buffer size.
    static int GetParamInfo(char* name, ULONG size, ULONG* value, int* index, int mode) {
        nameSizes.push_back(size);
        if (mode == 0) {
            if (*index == 4 && hasHasrc) {
                *value = hasrc;
                return 1;
            }
            return 0;
        }
        const size_t next = static_cast<size_t>(*index + 1);
        if (next >= params.size()) {
            return 0;
        }
        // The copy is bounded by `size`, so a caller passing a smaller size would receive a cut
        // name rather than an overrun.
        std::snprintf(name, size, "%s", params[next].first.c_str());
        *value = params[next].second;
        *index = static_cast<int>(next);
        return 1;
    }
    static int ModifyInfo(std::string text, int area) {
        written.emplace_back(std::move(text), area);
        return 1;
    }
    // Resets the recorded calls and the HASRC switch, then installs both doubles on `m`. `hasrc`
    // itself stays as it was, but it cannot be read while `hasHasrc` is false.
    static void Bind(CMainUI& m) {
        params.clear();
        written.clear();
        nameSizes.clear();
        hasHasrc = false;
        m.GetParamInfo = &GetParamInfo;
        m.ModifyInfo = static_cast<CMainUI::ModifyInfoFn>(&ModifyInfo);
    }
};

// Program set 0x04 is the general IC. Its 3 V bit is mask 0x0100 of option word 30.
TEST_F(RomImageMainTest, ConverterSettingsThroughTheBoundConverter) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    ConverterDouble::Bind(m);
    body.byProgramSet = 0x04;
    body.wProgramVDDAddr = 30;
    body.wProgramVDDMask = 0x0100;
    info.pBody = &body;
    m.m_oMemBuffer.AllocOption(64, 0x00);
    m.RefreshFileBufViews();

    // 3 V selected: the general IC's bit in word 30, then both voltages.
    EXPECT_EQ(m.SetICP3V(1), 1);
    // Word 30 occupies bytes 60 and 61, low byte first. Mask 0x0100 is bit 0 of the high byte, so
    // byte 61 becomes 0x01.
    EXPECT_EQ(m.m_oMemBuffer.m_pMemOption[61], 0x01);
    using Written = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(ConverterDouble::written, (Written{{"ProgramVDD=0771", 1}, {"VerifyVDD=0771", 1}}));

    // HASRC read by code with the name buffer's real size; the 3 V bit is set now.
    ConverterDouble::hasHasrc = true;
    ConverterDouble::hasrc = 2;
    EXPECT_EQ(m.TrimVDD3V(), 1);
    EXPECT_EQ(ConverterDouble::nameSizes.back(), 100u);
    ConverterDouble::written.clear();
    m.m_bSwitchTrimIC = 1;
    ULONG old = 0;
    EXPECT_EQ(m.TrimICFunction(old), 1);
    EXPECT_EQ(ConverterDouble::nameSizes.back(), 100u);
    EXPECT_EQ(old, 2u);
    EXPECT_EQ(ConverterDouble::written, (Written{{"HASRC=1", 0}, {"HASRCDATA=0", 0}}));

    // A 3 V bit outside the option buffer reads as clear.
    body.wProgramVDDAddr = 500;
    // Word 500 would sit at byte 1000 or beyond, outside the 64-byte option buffer, so the bit
    // counts as clear and the result is 0.
    EXPECT_EQ(m.TrimVDD3V(), 0);

    // Voltages: read by name without case, and put back.
    ConverterDouble::params = {{"clockwidth", 40}, {"PROGRAMVDD", 0x0502}, {"VerifyVdd", 0x0500}};
    EXPECT_EQ(m.ProgramVDD5V(), 1);
    EXPECT_EQ(m.m_dwProgramVDD, 0x0502u);
    ConverterDouble::written.clear();
    m.ResetProgramVdd();
    EXPECT_EQ(ConverterDouble::written, (Written{{"ProgramVDD=1282", 1}, {"VerifyVDD=1280", 1}}));

    // Speed: only an entry of parameter type 1 moves ClockWidth.
    app().m_aryProgSpeed.clear();
    app().m_aryProgSpeed.push_back(std::make_unique<_PROG_SPEED>(_PROG_SPEED{"Slow", 2, 5}));
    app().m_aryProgSpeed.push_back(std::make_unique<_PROG_SPEED>(_PROG_SPEED{"Fast", 1, 5}));
    app().m_nCurSpeedIdx = 0;
    ConverterDouble::written.clear();
    EXPECT_EQ(m.ModifyProgSpeed(old, 1), 0);
    EXPECT_TRUE(ConverterDouble::written.empty());
    app().m_nCurSpeedIdx = 1;
    EXPECT_EQ(m.ModifyProgSpeed(old, 0), 1);
    EXPECT_EQ(old, 40u);
    EXPECT_EQ(ConverterDouble::written, (Written{{"ClockWidth=35", 1}}));
    // The doubles are unbound again so later calls on this object reach no test function.
    m.GetParamInfo = nullptr;
    m.ModifyInfo = nullptr;
    info.pBody = nullptr;
}

// With no IC the check fails at once. The cases mix code words, option words and voice bytes per
// writer type. Code counts in words: 0xF7F00 words are 0x1EFE00 bytes. The option area counts as
// 64 bytes, whatever its word count.
TEST_F(RomImageMainTest, WriterMemoryLimits) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    EXPECT_EQ(m.CheckIfWriterROMLargeEnough(), 0); // no IC
    const struct {
        const char* name;
        DWORD writer, code, opt, voice;
        int fits;
    } cases[] = {
        // 0x1EFE00 code bytes + 64 option bytes + 2 = 0x1EFE42.
        {"JustFits", 0, 0xF7F00, 16, 0x300000, 1},
        // 0x1F0000 code bytes + 2.
        {"CodeFillsTheMemory", 0, 0xF8000, 0, 0, 0},
        {"VoiceAtTheLimit", 3, 0x800, 16, 0x200000, 1},
        {"VoiceBeyondTheLimit", 3, 0x800, 16, 0x200001, 0},
    };
    for (const auto& c : cases) {
        // The description is rebuilt for each case so that sizes from an earlier case never carry
        // over.
        body = _stBODYINFO{};
        body.nSizeOfCode = c.code;
        body.nSizeOfOpt = c.opt;
        body.nSizeOfVoice = c.voice;
        info.pBody = &body;
        info.dwWriterType = c.writer;
        EXPECT_EQ(m.CheckIfWriterROMLargeEnough(), c.fits) << c.name;
    }
    info.pBody = nullptr;
}

// The header of an encrypted file with two burn entries, the second current
// (its layout is the one EncryptedApfHeader.h describes).
std::vector<BYTE> EncryptedHeader(BYTE curBurn) {
    std::vector<BYTE> h(54 + 2 * 24, 0x00);
    h[1] = 0x05; // flags: IC name hidden, encrypted-area block
    for (BYTE i = 0; i < 8; ++i) {
        h[34 + i] = static_cast<BYTE>(0x11 + i);
    }
    for (BYTE i = 0; i < 10; ++i) {
        h[42 + i] = static_cast<BYTE>(1 + i);
    }
    h[52] = 2;
    h[53] = curBurn;
    // The second entry's first four bytes are the maximum count 0x01020304, stored low byte first.
    const BYTE second[] = {0x04, 0x03, 0x02, 0x01};
    std::copy(std::begin(second), std::end(second), h.begin() + 78);
    return h;
}

// Takes the vector by value, so the caller's header is left whole. Cutting to 60 bytes loses the
// second entry's count, which starts at byte 78.
std::vector<BYTE> Cut(std::vector<BYTE> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// The block of the header above: reorganisation code 1..10, decrypt info
// 0x11..0x18, maximum count 0x01020304; its byte sum with the check is 0.
TEST_F(RomImageMainTest, EncryptedFileBlockIsBuiltFromItsHeaderOrRefused) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    static std::vector<BYTE> s_block;
    static int s_calls = 0;
    static _GLOBAL_INFO* s_record = nullptr;
    s_record = &info;
    m.FunOperate = [](unsigned, int, int, int, int, int) {
        ++s_calls;
        s_block.assign(s_record->pbyTempBuf, s_record->pbyTempBuf + s_record->dwTempBufLen);
        return 0;
    };
    // Bytes 0-1 are the length 0x0022. Bytes 2-3 hold the check word 0xF701. The rest is the code,
    // the decrypt info, the count and eight 0xFF bytes. Those other bytes sum to 0x08FF, and
    // 0x08FF + 0xF701 = 0x10000.
    const std::vector<BYTE> expected{0x22, 0x00, 0x01, 0xF7, 1,    2,    3,    4,    5,    6,    7,    8,
                                     9,    10,   0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x04, 0x03,
                                     0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        std::vector<BYTE> header;
        int result;
        int calls;
    } cases[] = {
        {"CurrentEntry", EncryptedHeader(1), 1, 1},
        {"CurrentEntryBeyondTheEntries", EncryptedHeader(2), 0, 0},
        {"HeaderCutShort", Cut(EncryptedHeader(1), 60), 0, 0},
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        s_block.clear();
        s_calls = 0;
        // A fresh encrypted file for each case, so no header from a previous case is left in
        // place.
        m.m_pEncryAPF = std::make_unique<CMainUI::EncryptedApf>();
        m.m_pEncryAPF->data = c.header;
        EXPECT_EQ(m.DownloadEncryptArea(1), c.result) << c.name;
        EXPECT_EQ(s_calls, c.calls) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(s_block, expected) << c.name;
            EXPECT_TRUE(m_boxes.empty()) << c.name;
        } else {
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            EXPECT_EQ(m_boxes[0].text, "Download encrypt information failed!");
        }
    }
    // The header's flag bits 0 to 2; any other bit, or no encrypted file, reads 0.
    const struct {
        int n;
        int flag;
    } flags[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}};
    for (const auto& f : flags) {
        EXPECT_EQ(m.GetEncodeFlag(f.n), f.flag) << f.n;
    }
    m.m_pEncryAPF.reset();
    EXPECT_EQ(m.GetEncodeFlag(0), 0);
}

// The RCOUNTDIVIDER=1 line goes to area 0, with a result of 1, only for the Kestrane case and the
// Brolt firmware that the option test below names class 1 (0x1234). The other Brolt classes and
// both Ostrel types write nothing and return 0.
TEST_F(RomImageMainTest, RcCountDividerOnlyForTheWritersThatUseIt) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    ConverterDouble::Bind(m);
    const struct {
        DWORD writer, fw;
        int result;
    } cases[] = {{writer::WRITER_KESTRANE, 0x10F, 1}, {writer::WRITER_BROLT, 0x1234, 1},
                 {writer::WRITER_BROLT, 0xE123, 0},   {writer::WRITER_BROLT, 0xF000, 0},
                 {writer::WRITER_OSTREL, 0xA07, 0},   {writer::WRITER_OSTREL_PLUS, 0x20, 0}};
    using Written = std::vector<std::pair<std::string, int>>;
    for (const auto& c : cases) {
        ConverterDouble::written.clear();
        info.dwWriterType = c.writer;
        info.dwFwVer = c.fw;
        EXPECT_EQ(m.JustRCount(), c.result) << c.writer << "/" << std::hex << c.fw;
        const Written expected = c.result != 0 ? Written{{"RCOUNTDIVIDER=1", 0}} : Written{};
        EXPECT_EQ(ConverterDouble::written, expected);
    }
    m.GetParamInfo = nullptr;
    m.ModifyInfo = nullptr;
}

// With no IC the call returns 0. Each case gives the result and the last IC name read back; the
// names differ only in case between the first two. After the three calls, the registry key holds
// the hidden switches and the last IC passed.
TEST_F(RomImageMainTest, HiddenSwitchesAreKeptPerIcInTheRegistry) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    EXPECT_EQ(m.UpdateHideFunctionParam("QZ20M8", 1), 0); // no IC
    body.byNoDetectIC = 1;
    body.byPowerOnReset = 2;
    info.pBody = &body;
    app().m_stHideParam.m_nSWMode = 1;
    app().m_stHideParam.m_nICProtection = 3;
    const struct {
        const char* ic;
        int result;
        const char* lastRead;
    } cases[] = {{"QZ20M8", 0, ""}, {"qz20m8", 1, "QZ20M8"}, {"QZ12S5", 0, "QZ20M8"}};
    for (const auto& c : cases) {
        EXPECT_EQ(m.UpdateHideFunctionParam(c.ic, 1), c.result) << c.ic;
        EXPECT_EQ(app().m_strLastMcuName, c.lastRead) << c.ic;
    }
    const std::pair<const char*, const char*> stored[] = {{"SWMode", "1"},
                                                          {"DetectIC", "1"},
                                                          {"PowerOnReset", "2"},
                                                          {"ICProtection", "3"},
                                                          {"LastIC", "QZ12S5"}};
    for (const auto& [name, value] : stored) {
        EXPECT_EQ(platform::registry::GetString("Tessaro\\Parameter", name).value_or("?"), value) << name;
    }
    info.pBody = nullptr;
}

// Bootloader type 113 with converter flag 0x10. A refusal shows one Error box and writes nothing
// to the converter. The accepted case, a Brolt with a 0x800-byte image, writes six lines and shows
// no box.
TEST_F(RomImageMainTest, BootloaderRefusalsAreShownAndNothingIsWritten) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    ConverterDouble::Bind(m);
    ConverterDouble::params = {{"BodyPropertyFlag", 0x10}};
    m.m_stBtp.bEnable = 1;
    m.m_stBtp.byType = 113;
    const struct {
        const char* name;
        DWORD writer;
        bool image;
        int result;
        const char* box;
    } cases[] = {
        {"NoImageOnAKestrane", 3, false, 0, "Lack of bootloader file!"},
        {"OlderWriterFirst", 1, false, 0,
         "Not support this IC for this F/W version. \nPlease update F/W and try later"},
        {"ImageOnABrolt", 5, true, 1, nullptr},
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        ConverterDouble::written.clear();
        info.dwWriterType = c.writer;
        m.m_pbyTmpBLBuffer = c.image ? std::vector<BYTE>(0x800, 0x5A) : std::vector<BYTE>{};
        EXPECT_EQ(m.SupportType7(), c.result) << c.name;
        if (c.box != nullptr) {
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            EXPECT_EQ(m_boxes[0].text, c.box) << c.name;
            EXPECT_EQ(m_boxes[0].caption, "Error") << c.name;
            EXPECT_TRUE(ConverterDouble::written.empty()) << c.name;
        } else {
            EXPECT_TRUE(m_boxes.empty()) << c.name;
            EXPECT_EQ(ConverterDouble::written.size(), 6u) << c.name;
        }
    }
    m.GetParamInfo = nullptr;
    m.ModifyInfo = nullptr;
}

// Eight code words of an ISP IC with a 4-byte bootloader: the file's code moves
// up by 4 bytes and the bootloader takes the start; after an upload it goes back.
TEST_F(RomImageMainTest, BootloaderJoinsTheImageAndLeavesItAfterAnUpload) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfCode = 8;
    info.pBody = &body;
    info.dwWriterType = writer::WRITER_KESTRANE;
    app().m_strFileName = "/tmp/x/p.OTP";
    m.m_stISP.bISP = 1;
    m.m_stISP.nType = 2;
    m.m_stISP.wBLSize = 4;
    m.m_pbyTmpBLBuffer = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    m.m_oMemBuffer.AllocCode(16, 0x00);
    for (BYTE i = 0; i < 16; ++i) {
        m.m_oMemBuffer.m_pMemCode[i] = static_cast<BYTE>(i + 1);
    }
    m.m_bSwitchTrimIC = 0;
    m.RefreshFileBufViews();
    int truncated = -1;
    ASSERT_EQ(m.MakeROMData(truncated), 1);
    const std::vector<BYTE> joined{0xB0, 0xB1, 0xB2, 0xB3, 0x01, 0x02, 0x03, 0x04,
                                   0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    // 18 = 16 code bytes + the 2-byte word.
    ASSERT_EQ(DWORD{info.dwROMDataLen}, 18u);
    EXPECT_EQ(std::vector<BYTE>(info.pbyROMData, info.pbyROMData + 16), joined);
    int excess = -1;
    // Joining again leaves the image as it is. The buffer holds 6 bytes against `wBLSize` 4, and
    // `excess` comes out 2.
    m.AddBLToRom(excess);
    EXPECT_EQ(excess, 2);
    EXPECT_EQ(std::vector<BYTE>(info.pbyROMData, info.pbyROMData + 16), joined);

    // Taken off again: the bootloader's bytes and the code back at the start.
    CMainUI::RomLayout layout;
    // The layout is computed for the same IC so the removal knows where the code area lies.
    CMainUI::CountROMDataSpace(body, 0, 0, layout);
    m.m_pbyTmpBLBuffer.clear();
    // Moves the first 4 bytes back into the bootloader buffer and slides the code down by 4. The
    // freed last 4 bytes read 0.
    m.RemoveBLFromRomData(layout);
    EXPECT_EQ(m.m_pbyTmpBLBuffer, (std::vector<BYTE>{0xB0, 0xB1, 0xB2, 0xB3}));
    EXPECT_EQ(m.m_dwTmpBLSize, 4u);
    EXPECT_EQ(std::vector<BYTE>(info.pbyROMData, info.pbyROMData + 16),
              (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0}));

    // A short image is written only up to its checksum word; in security mode the
    // image has no code area and nothing is joined.
    m.m_pbyTmpBLBuffer = {0xB0, 0xB1, 0xB2, 0xB3};
    // A fresh 3-byte image. Its last 2 bytes are the checksum word, so only byte 0 belongs to the
    // area that receives the bootloader.
    mainui::FreeRecordBuffer(info.pbyROMData);
    info.pbyROMData = mainui::NewRecordBuffer(3);
    info.dwROMDataLen = 3;
    m.AddBLToRom(excess);
    EXPECT_EQ(std::vector<BYTE>(info.pbyROMData, info.pbyROMData + 3), (std::vector<BYTE>{0xB0, 0, 0}));
    // The application's security flag is the one that decides here. The image then has no code
    // area, so byte 0 keeps its 0.
    app().m_bSecurityMode = 1;
    info.pbyROMData[0] = 0;
    m.AddBLToRom(excess);
    EXPECT_EQ(info.pbyROMData[0], 0);
    app().m_bSecurityMode = 0;
    info.pBody = nullptr;
}

// `nCode`, `nData` and `nOpt` are byte offsets into the image, with -1 for an area left out. The
// image is filled with 0xFF. In the whole image: 0x800 code words are 0x1000 bytes, then 0x100
// data bytes start at 0x1000, then 64 option bytes start at 0x1100, then the 2-byte word, for a
// total of 0x1142.
TEST_F(RomImageMainTest, ImageSpaceForTheCurrentIcOrTheCallersBuffer) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfCode = 0x800;
    body.nSizeOfData = 0x100;
    body.nSizeOfOpt = 16;
    info.pBody = &body;
    const struct {
        const char* name;
        const char* file;
        int security;
        DWORD size;
        int nCode, nData, nOpt;
    } cases[] = {
        {"WholeImage", "/tmp/X.DATA/p.OTP", 0, 0x1142, 0, 0x1000, 0x1100},
        {"SecurityModeLeavesOutTheCode", "/tmp/x/p.OTP", 1, 0x142, -1, 0, 0x100},
        {"VoiceFileIsTheWordAlone", "/tmp/x/s.voc", 0, 2, -1, -1, -1},
    };
    for (const auto& c : cases) {
        app().m_strFileName = c.file;
        app().m_bSecurityMode = c.security;
        // Only the application's flag is set for each case. The record's flag stays 0, so the
        // cases show that the space follows `app().m_bSecurityMode`.
        info.bSecurityMode = 0; // the record's copy is set later in a download
        CMainUI::RomLayout layout;
        EXPECT_EQ(m.CreateROMDataSpace(layout, 0), c.size) << c.name;
        EXPECT_EQ(DWORD{info.dwROMDataLen}, c.size) << c.name;
        EXPECT_EQ((std::vector<int>{layout.nCode, layout.nData, layout.nOpt}),
                  (std::vector<int>{c.nCode, c.nData, c.nOpt}))
            << c.name;
        EXPECT_EQ(std::vector<BYTE>(info.pbyROMData, info.pbyROMData + c.size),
                  std::vector<BYTE>(c.size, 0xFF))
            << c.name;
        // Building the image over that space must not change its length.
        int truncated = 0;
        m.m_bSwitchTrimIC = 0;
        m.MakeROMData(truncated);
        EXPECT_EQ(DWORD{info.dwROMDataLen}, c.size) << c.name;
    }
    app().m_bSecurityMode = 0;
    BYTE* buffer = nullptr;
    DWORD length = 0;
    CMainUI::RomLayout layout;
    // This overload builds the space for the given description into the caller's buffer and
    // length, not the record's. The caller then frees it with `FreeRecordBuffer`.
    EXPECT_EQ(m.CreateROMDataSpace(layout, 0, body, buffer, length), 0x1142u);
    EXPECT_EQ(length, 0x1142u);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0x1141], 0xFF);
    mainui::FreeRecordBuffer(buffer);
    info.pBody = nullptr;
}

// The identification block of option words 20-29 (bits 8-13) is cleared for the
// writers that cannot program it; a too large voice area is cut on writer type 0.
TEST_F(RomImageMainTest, OptionFixUpsFollowTheWriterAndItsFirmwareClass) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    body.nSizeOfOpt = 32;
    info.pBody = &body;
    app().m_strFileName = "/tmp/x/p.OTP";
    app().m_dwSWState = 0;
    m.m_oMemBuffer.AllocOption(64, 0xFF);
    m.RefreshFileBufViews();
    m.m_bSwitchTrimIC = 0;
    const struct {
        const char* name;
        DWORD writer, fw;
        BYTE word20High;
    } cases[] = {
        {"Kestrane", writer::WRITER_KESTRANE, 0x10F, 0xFF},
        {"BroltClass1", writer::WRITER_BROLT, 0x1234, 0xFF},
        {"BroltClass2", writer::WRITER_BROLT, 0xE123, 0xC0},
        {"BroltClass0", writer::WRITER_BROLT, 0xF000, 0xC0},
        {"OstrelPlus", writer::WRITER_OSTREL_PLUS, 0x20, 0xC0},
    };
    for (const auto& c : cases) {
        info.dwWriterType = c.writer;
        info.dwFwVer = c.fw;
        int truncated = 0;
        m.MakeROMData(truncated);
        ASSERT_EQ(DWORD{info.dwROMDataLen}, 66u) << c.name;
        EXPECT_EQ(info.pbyROMData[41], c.word20High) << c.name;
        EXPECT_EQ(info.pbyROMData[59], c.word20High) << c.name; // word 29
        EXPECT_EQ(info.pbyROMData[61], 0xFF) << c.name;         // word 30 is not in the block
    }
    // Writer type 0, set directly: 0x11100 voice bytes do not fit.
    body = _stBODYINFO{};
    body.nSizeOfCode = 0x800;
    body.nSizeOfOpt = 16;
    body.nSizeOfVoice = 0x200000;
    info.dwWriterType = writer::WRITER_OSTREL;
    int truncated = 0;
    m.MakeROMData(truncated);
    EXPECT_EQ(truncated, 0x11100);
    EXPECT_EQ(DWORD{info.dwROMDataLen}, 0x1EFF00u + 64 + 2);
    info.pBody = nullptr;
}

// Plain fixture for the identification-code tests.
class IdentifyCodeMainTest : public MainWindowTest {};

// Texts of 2 and 3 characters are kept, with `byLen` set to their length. Texts of 4 and 257 are
// refused: the code is disabled, its buffer emptied and a Warning box shown.
TEST_F(IdentifyCodeMainTest, TooLongCodesAreRefusedAndDisableTheCode) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    const struct {
        std::string text;
        int kept;
    } cases[] = {{"ab", 1}, {"abcd", 0}, {std::string(257, 'x'), 0}, {"xyz", 1}};
    for (const auto& c : cases) {
        m_boxes.clear();
        m.m_stIdentifyCode.bEnable = 1;
        m.m_stIdentifyCode.byLen = 2;
        m.m_stIdentifyCode.pbyBuf = {'q', 'q', 0};
        EXPECT_EQ(m.TakeIdentifyCodeText(c.text, 1, 0), c.kept) << c.text.size();
        if (c.kept != 0) {
            EXPECT_EQ(m.m_stIdentifyCode.byLen, c.text.size());
            EXPECT_EQ(m.m_stIdentifyCode.bEnable, 1);
            EXPECT_TRUE(m_boxes.empty());
        } else {
            EXPECT_EQ(m.m_stIdentifyCode.byLen, 0);
            EXPECT_EQ(m.m_stIdentifyCode.bEnable, 0);
            EXPECT_TRUE(m.m_stIdentifyCode.pbyBuf.empty());
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, "Error Identification Code!");
            EXPECT_EQ(m_boxes[0].caption, "Warning");
        }
    }
}

// The expected bytes are the last three hex digits of 0x3109, one per byte, followed by a 0.
TEST_F(IdentifyCodeMainTest, FirmwareNumberBecomesTheDefaultCode) {
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    info.dwFwVer = 0x3109;
    m.PutFwVerToIdentifyCode();
    EXPECT_EQ(m.m_stIdentifyCode.byLen, 3);
    EXPECT_EQ(m.m_stIdentifyCode.pbyBuf, (std::vector<BYTE>{0x01, 0x00, 0x09, 0x00}));
}

// The window's range, algorithm box and checksum text reach a general IC's word
// 20 and the checksum fields: range 2, old algorithm, enabled, checksum bits
// 15-14: 0x2000 | 0x0800 | 0x1000 | 0x0200 = 0x3A00.
TEST_F(IdentifyCodeMainTest, WindowChoicesGoIntoTheOptionBuffer) {
    CMainUI& m = Window();
    _stBODYINFO body{};
    body.nSizeOfOpt = 32;
    info.pBody = &body;
    m.m_oMemBuffer.AllocOption(64, 0x00);
    m.RefreshFileBufViews();
    view.checks[mainui::IDC_RANGE_CODE_OPT] = 1;
    view.checks[mainui::IDC_CHK_PREV104] = 1;
    view.texts[fileio::IDC_CHECKSUM] = "0x911B";
    view.texts[fileio::IDC_VERIFY_CODE] = "0";
    m.m_stIdentifyCode.bEnable = 1;
    m.m_stIdentifyCode.byLen = 3;
    m.m_stIdentifyCode.pbyBuf = {0x01, 0x00, 0x09, 0x00};
    EXPECT_EQ(m.WriteIdentifyToOpt(1, 1, 1, 0, 1), 1);
    const std::vector<BYTE>& opt = m.m_oMemBuffer.m_pMemOption;
    EXPECT_EQ((std::vector<BYTE>{opt[41], opt[43], opt[45], opt[47], opt[53], opt[55], opt[57], opt[59]}),
              (std::vector<BYTE>{0x3A, 0x11, 0x06, 0x30, 0x00, 0x10, 0x00, 0x09}));
    // A code grown past three bytes is refused and disabled.
    m.m_stIdentifyCode.byLen = 4;
    m.m_stIdentifyCode.pbyBuf = {'a', 'b', 'c', 'd', 0};
    m_boxes.clear();
    EXPECT_EQ(m.WriteIdentifyToOpt(1, 0, 0, 0, 1), 0);
    EXPECT_EQ(m.m_stIdentifyCode.bEnable, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Error Identification Code!");
    info.pBody = nullptr;
}

} // namespace
} // namespace tessaro::test
