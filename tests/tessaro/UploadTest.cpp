// The upload's reading of the writer's blocks: every length the writer sends is
// checked before it is used, every block's own check is verified, and each
// failure ends with its text.
#include "DownloadFixture.h"

#include "../support/named_case.h"
#include "cfgcodec/CfgCodec.h"
#include "common/ByteSum.h"
#include "sim/common/Keys.h"

#include "tests/support/named_case.h"
#include "writer/protocol/WriterModels.h"
#include <cstdio>
#include <filesystem>
#include <functional>

namespace tessaro::test {
namespace {

using quillon_test::kByName;
using quillon_test::PrintTo;

// The text every rejected block ends with; the tests count it in the view, so each failing upload
// must show it exactly once and each successful one never.
constexpr const char* kInvalid = "ERR_0027: The data in the writer is invalid ! Please re-download file.";
// The value the upload methods return on failure, as the cases below compare it, while 0 is their
// success.
constexpr unsigned kFailed = 0xFFFF;

using Bytes = std::vector<BYTE>;

// A block of `length` bytes with its length at `lengthAt` and, when `sound`, the
// two's complement of its byte sum in its last two bytes.
Bytes Block(DWORD length, DWORD lengthAt = 0, bool sound = true, DWORD announced = 0) {
    // Every byte gets the filler i*7+3 (3, 10, 17, ...) so the sum is never trivially zero; the
    // length and check words are written over it afterwards.
    Bytes b(length, 0);
    for (DWORD i = 0; i < length; ++i) {
        b[i] = static_cast<BYTE>(i * 7 + 3);
    }
    // Zero means the real length, so a case cannot announce a length of zero; Block(16, 8, true,
    // 0x4001) writes 0x01 at byte 8 and 0x40 at byte 9 while the buffer stays 16 bytes.
    const DWORD value = announced != 0 ? announced : length;
    b[lengthAt] = static_cast<BYTE>(value);
    b[lengthAt + 1] = static_cast<BYTE>(value >> 8);
    // The length word is written first, so the check covers it; adding 1 for an unsound block
    // makes the sum plus the check word come out one off instead of zero.
    const DWORD sum = bytesum::Complement(std::span<const BYTE>(b.data(), length - 2)) + (sound ? 0 : 1);
    // Only the low 16 bits of the sum are stored, low byte first.
    b[length - 2] = static_cast<BYTE>(sum);
    b[length - 1] = static_cast<BYTE>(sum >> 8);
    return b;
}

// Ready adds a simulated writer, opens the window and connects it; Store then loads blocks into
// writer 1 that the upload methods read back.
class UploadTest : public DownloadTest {
protected:
    CMainUI& Ready() {
        AddWriter();
        CMainUI& ui = Window();
        Connect(ui);
        return ui;
    }
    // The bytes go to writer 1 as one hex string without separators, under the given block kind.
    void Store(int kind, const Bytes& bytes) {
        Control("load writer=1 kind=" + std::to_string(kind) + " hex=" + sim::common::ToHex(bytes, 0, ""));
    }
    // Counts the trace's transfers of one kind under 0x82, reading the trace while the binding's
    // lock is held.
    int Uploads(int kind) {
        auto lock = binding.Lock();
        const auto kinds = simtrace::TransferKinds(bus, 0x82);
        return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
    }
};

// The cases show a block passes only when its sum plus its last two bytes is zero: two zero bytes
// pass, while one byte or a null pointer fails.
TEST(UploadChecksum, BlockCheckTakesTheLastTwoBytes) {
    const Bytes sound = Block(10);
    EXPECT_EQ(CMainUI::CheckROMChecksum(sound.data(), 10), 1);
    const Bytes broken = Block(10, 0, false);
    EXPECT_EQ(CMainUI::CheckROMChecksum(broken.data(), 10), 0);
    const Bytes zeros(2, 0);
    EXPECT_EQ(CMainUI::CheckROMChecksum(zeros.data(), 2), 1);
    EXPECT_EQ(CMainUI::CheckROMChecksum(zeros.data(), 1), 0);
    EXPECT_EQ(CMainUI::CheckROMChecksum(nullptr, 0), 0);
}

// One stored block of the auto command (kind 5) or user data (kind 6) and what the upload must
// make of it.
struct BlockCase {
    const char* name;
    int kind; // 5 auto command, 6 user data
    Bytes stored;
    // 0 when the block is taken or absent, kFailed when it is refused.
    unsigned expected;
    DWORD keptLength; // the block's length in the record afterwards
};

class UploadBlocks : public UploadTest, public testing::WithParamInterface<BlockCase> {};

// The kept length is compared only on success, since a refused block leaves the record's length
// untouched.
TEST_P(UploadBlocks, LengthAndCheckOfTheBlock) {
    const BlockCase& c = GetParam();
    CMainUI& ui = Ready();
    Store(c.kind, c.stored);
    const unsigned r = c.kind == 5 ? ui.UploadAutocommand() : ui.UploadSpecialData();
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(view.Count(kInvalid), c.expected == kFailed ? 1 : 0);
    if (c.expected == 0) {
        const DWORD length = c.kind == 5 ? info.dwAutocommandLen : info.dwSpecialDataLen;
        EXPECT_EQ(length, c.keptLength);
    }
}

// For the auto command 97 bytes are refused and 98 taken; {0x01, 0x10, 0, 0} announces 0x1001
// bytes and is refused; two zero bytes mean no block. User data keeps its length at byte 8: 16
// zero bytes mean none, 0x4001 is too long and 5 is shorter than the block's own fields.
INSTANTIATE_TEST_SUITE_P(
    Blocks, UploadBlocks,
    testing::Values(BlockCase{"AutoCommandNone", 5, Bytes{0, 0}, 0, 0},
                    BlockCase{"AutoCommand97", 5, Block(97), kFailed, 0},
                    BlockCase{"AutoCommand98", 5, Block(98), 0, 98},
                    BlockCase{"AutoCommandBadSum", 5, Block(98, 0, false), kFailed, 0},
                    BlockCase{"AutoCommandTooLong", 5, Bytes{0x01, 0x10, 0, 0}, kFailed, 0},
                    BlockCase{"UserDataNone", 6, Bytes(16, 0), 0, 0},
                    BlockCase{"UserData64", 6, Block(64, 8), 0, 64},
                    BlockCase{"UserDataBadSum", 6, Block(64, 8, false), kFailed, 0},
                    BlockCase{"UserDataTooLong", 6, Block(16, 8, true, 0x4001), kFailed, 0},
                    BlockCase{"UserDataShorterThanItsFields", 6, Block(16, 8, true, 5), kFailed, 0}),
    kByName);

// The block announces 20 bytes though 106 are stored; the upload must stop after the single probe
// of kind 4 instead of reading a description that short.
TEST_F(UploadTest, ShortDeviceDescriptionIsRejectedNotRead) {
    CMainUI& ui = Ready();
    Store(4, Block(106, 0, true, 20));
    EXPECT_EQ(ui.UploadFileType(), kFailed);
    EXPECT_EQ(Uploads(4), 1) << "only the probe";
    EXPECT_EQ(view.Count(kInvalid), 1);
}

// The announced length matches the 120 bytes, so only the broken check word causes the refusal.
TEST_F(UploadTest, DeviceDescriptionFailingItsCheckIsRejected) {
    CMainUI& ui = Ready();
    Store(4, Block(120, 0, false));
    EXPECT_EQ(ui.UploadFileType(), kFailed);
    EXPECT_EQ(view.Count(kInvalid), 1);
}

// A hand-built 120-byte description whose name field holds NOSUCHIC, checked over its first 118
// bytes; the refusal text must quote that name in parentheses.
TEST_F(UploadTest, UnknownProductIsNamedInTheText) {
    CMainUI& ui = Ready();
    Bytes ddf(120, 0);
    ddf[0] = 120;
    std::memcpy(&ddf[2], "NOSUCHIC", 8);
    ddf[15] = 0xFE;
    const DWORD sum = bytesum::Complement(std::span<const BYTE>(ddf.data(), 118));
    ddf[118] = static_cast<BYTE>(sum);
    ddf[119] = static_cast<BYTE>(sum >> 8);
    Store(4, ddf);
    // File information (kind 8) is stored too, so the failure comes from the unknown name and not
    // from a missing block.
    Store(8, Bytes(150, 0x77));
    EXPECT_EQ(ui.UploadFileType(), kFailed);
    EXPECT_EQ(view.Count("ERR_0029: The driver type in the writer is not supported ! (NOSUCHIC)"), 1);
}

// OnMenuUploadEx returns 1 on start and WaitIdle waits for the work to end; an empty writer must
// clear the window's file name and leave it no longer busy.
TEST_F(UploadTest, EmptyWriterEndsWithTheNotStoredTextAndAnEmptyWindow) {
    CMainUI& ui = Ready();
    app().m_strFileName = "/tmp/some.MTP";
    EXPECT_EQ(ui.OnMenuUploadEx(), 1);
    WaitIdle();
    EXPECT_EQ(view.Count("ERR_0005: Failed to load the data in the writer ! Please re-download file."), 1);
    EXPECT_EQ(app().m_strFileName, "");
    EXPECT_FALSE(ui.Busy());
}

// ReadyWithDescription stores a sound QZ20M8 description and 150 bytes of file information, and
// makes the device-data lookup find only QZ20M8.
class UploadFileTypeTest : public UploadTest {
protected:
    CMainUI& ReadyWithDescription() {
        CMainUI& ui = Ready();
        SelectIc("QZ20M8");
        Bytes ddf = Block(120);
        // The name is copied as 12 bytes with its zero padding, clearing the filler Block left
        // there.
        std::memcpy(&ddf[2], "QZ20M8\0\0\0\0\0\0", 12);
        ddf[15] = 0x28;
        ddf[85] = 0x04; // IC protection on
        // The check word is computed again because bytes 2 to 15 and 85 changed after Block wrote
        // its own.
        const DWORD sum = bytesum::Complement(std::span<const BYTE>(ddf.data(), 118));
        ddf[118] = static_cast<BYTE>(sum);
        ddf[119] = static_cast<BYTE>(sum >> 8);
        Store(4, ddf);
        Bytes fileInfo(150, 0);
        fileInfo[16] = 0x08;
        fileInfo[17] = 0x02;
        Store(8, fileInfo);
        ui.m_deviceData.getDeviceInfo = [](const std::string& ic, ULONG, const std::string&) {
            return ic == "QZ20M8" ? 1 : 0;
        };
        return ui;
    }
};

// A 52-byte group of zeros has length byte 0, which the upload reads as no calibration: no RC area
// is kept and the trim switch set to 1 here drops to 0.
TEST_F(UploadFileTypeTest, WriterWithoutCalibrationLeavesNoRcArea) {
    CMainUI& ui = ReadyWithDescription();
    Store(16, Bytes(52, 0));
    ui.m_bSwitchTrimIC = 1;
    EXPECT_EQ(ui.UploadFileType(), 0u);
    EXPECT_EQ(ui.m_strMCUAlias, "QZ20M8");
    // Byte 85 holds 0x04 in ReadyWithDescription, which the upload turns into the IC protection
    // setting 1.
    EXPECT_EQ(app().m_stHideParam.m_nICProtection, 1);
    ASSERT_NE(static_cast<const void*>(info.pBody), nullptr);
    EXPECT_STREQ(info.pBody->szBody, "QZ20M8");
    EXPECT_EQ(static_cast<const void*>(info.pbyRCDataArea), nullptr);
    EXPECT_EQ(DWORD{info.dwRCDataAreaLen}, 0u);
    EXPECT_EQ(ui.m_bSwitchTrimIC, 0);
}

// The quiet probe gives the caller's message switch back: a silent console
// command stays silent, the main window keeps its texts.
TEST_F(UploadFileTypeTest, ProbeRestoresTheCallersMessageSwitch) {
    // Each pass sets the caller's switch and checks it comes back unchanged, for both 0 and 1.
    CMainUI& ui = ReadyWithDescription();
    Store(16, Bytes(52, 0));
    for (const int shown : {0, 1}) {
        info.bIsShowMsg = shown;
        EXPECT_EQ(ui.UploadFileType(), 0u);
        EXPECT_EQ(int{info.bIsShowMsg}, shown);
    }
    // A zero length word makes the description fail, and the switch must come back even on that
    // failure path.
    Store(4, Bytes(120, 0)); // a description too short for its own fields
    info.bIsShowMsg = 0;
    EXPECT_EQ(ui.UploadFileType(), kFailed);
    EXPECT_EQ(int{info.bIsShowMsg}, 0);
}

// The description's length probe before an IC change runs quiet: only the read of
// the whole description says so, and the caller's switch comes back.
TEST_F(UploadFileTypeTest, TheDescriptionProbeBeforeAnIcChangeIsQuiet) {
    // The before count lets earlier texts of the same wording be ignored; only one new Uploading
    // text may appear.
    CMainUI& ui = ReadyWithDescription();
    const std::string uploading = "Uploading Driver and File ......";
    const int before = view.Count(uploading);
    info.bIsShowMsg = 1;
    EXPECT_EQ(ui.UploadDDFAndRC(), 0u);
    EXPECT_EQ(view.Count(uploading) - before, 1) << ::testing::PrintToString(view.lines);
    EXPECT_EQ(int{info.bIsShowMsg}, 1);
}

// The announced 0x0134 puts 0x34 (52) in byte 0 and 0x01 in byte 1; a broken check or a 10-byte
// group is refused, so two of the three passes show kInvalid.
TEST_F(UploadFileTypeTest, RcBlockIsTakenOnlyWhenItsLengthAndCheckHold) {
    CMainUI& ui = ReadyWithDescription();
    // The first byte is the group's length (52), the second its calibration flag.
    for (const auto& [stored, expected] :
         {std::pair{Block(52, 0, true, 0x0134), 0u}, std::pair{Block(52, 0, false, 0x0134), kFailed},
          std::pair{Block(10), kFailed}}) {
        Store(16, stored);
        // -1 is never written by the upload, so it shows whether a pass set the switch: 1 after a
        // taken group, untouched after a refusal.
        ui.m_bSwitchTrimIC = -1;
        EXPECT_EQ(ui.UploadFileType(), expected);
        EXPECT_EQ(ui.m_bSwitchTrimIC, expected == 0 ? 1 : -1);
    }
    EXPECT_EQ(view.Count(kInvalid), 2);
}

// The name of the body's second package is sent back in an ASIC block; taking it must make index 1
// the default package and free the temporary block.
TEST_F(UploadFileTypeTest, PackageNameFromTheWriterSelectsThePackage) {
    CMainUI& ui = ReadyWithDescription();
    Store(16, Bytes(52, 0));
    ASSERT_EQ(ui.UploadFileType(), 0u);
    _stBODYINFO* body = info.pBody;
    ASSERT_GE(DWORD{body->stPackList.dwCount}, 2u);
    const std::string name = app().m_oBodyInfo.GetPackNameFromPackIdx(body->stPackList.pdwPackList[1], 0);
    ASSERT_FALSE(name.empty());
    // A 300-byte ASIC block: its length 300 little-endian in bytes 0 and 1, offset 20 in byte 3,
    // the check word over the first 298 bytes.
    auto asic = [](const std::string& package) {
        Bytes b(300, 0);
        b[0] = static_cast<BYTE>(300 & 0xFF);
        b[1] = static_cast<BYTE>(300 >> 8);
        b[3] = 20; // the name lies at 20 + 7
        // At most 16 bytes of the name are copied; shorter names stay zero-terminated by the
        // cleared buffer.
        std::memcpy(&b[27], package.data(), std::min<std::size_t>(package.size(), 16));
        const DWORD sum = bytesum::Complement(std::span<const BYTE>(b.data(), 298));
        b[298] = static_cast<BYTE>(sum);
        b[299] = static_cast<BYTE>(sum >> 8);
        return b;
    };
    Store(32, asic(name));
    EXPECT_EQ(ui.UploadASICData(), 0u);
    EXPECT_EQ(DWORD{body->stPackList.dwDefault}, 1u);
    EXPECT_EQ(static_cast<const void*>(info.pbyTempBuf), nullptr) << "the block is freed";
    // NOPACK matches none of the body's packages, so the upload fails with ERR_0040.
    Store(32, asic("NOPACK"));
    EXPECT_EQ(ui.UploadASICData(), kFailed);
    EXPECT_EQ(view.Count("ERR_0040: The selected IC package on writer is not supported !"), 1);
}

// The converter's protection flag follows the one the writer holds, where the
// writer can change an IC's protection at all.
std::vector<std::string> g_modified;

// Enumerates one field: the call with *index -1 sets index 0 and reports FunMap1 with value 0x11,
// and every later call returns 0, ending the enumeration.
int FunMap1Only(char* field, ULONG size, ULONG* value, int* index, int) {
    if (*index != -1) {
        return 0;
    }
    *index = 0;
    std::snprintf(field, size, "%s", "FunMap1");
    *value = 0x11;
    return 1;
}

// Records each write as text@area so a case can compare all writes in order.
int RecordModify(std::string text, int area) {
    g_modified.push_back(text + "@" + std::to_string(area));
    return 1;
}

// With 0x11 read from the converter, protection on writes 0x11 | 0x04 = 0x15 (21) and off keeps
// 0x11 (17), both to area 1; firmware 0x105 gets no write while 0x200 does.
TEST_F(UploadFileTypeTest, ProtectionFlagIsWrittenBackToTheConverter) {
    const struct {
        const char* name;
        BYTE funMap1; // the description's byte 85
        DWORD fwVer;
        std::vector<std::string> written;
    } cases[] = {
        {"ProtectionOn", 0x04, 0x200, {"FunMap1=21@1"}},
        {"ProtectionOff", 0x00, 0x200, {"FunMap1=17@1"}},
        {"FirmwareTooOld", 0x04, 0x105, {}},
    };
    for (const auto& c : cases) {
        CMainUI& ui = ReadyWithDescription();
        ASSERT_EQ(DWORD{info.dwWriterType}, 3u); // by value: the packed field is misaligned
        Bytes ddf = Block(120);
        std::memcpy(&ddf[2], "QZ20M8\0\0\0\0\0\0", 12);
        ddf[15] = 0x28;
        ddf[85] = c.funMap1;
        const DWORD sum = bytesum::Complement(std::span<const BYTE>(ddf.data(), 118));
        ddf[118] = static_cast<BYTE>(sum);
        ddf[119] = static_cast<BYTE>(sum >> 8);
        Store(4, ddf);
        Store(16, Bytes(52, 0));
        info.dwFwVer = c.fwVer;
        ui.GetParamInfo = &FunMap1Only;
        ui.ModifyInfo = &RecordModify;
        g_modified.clear();
        EXPECT_EQ(ui.UploadFileType(), 0u) << c.name;
        EXPECT_EQ(g_modified, c.written) << c.name;
        // The hooks are cleared so the next case and later tests start without them.
        ui.GetParamInfo = nullptr;
        ui.ModifyInfo = nullptr;
    }
}

// The ROM image as the writer sends it back: the IC's areas, erased, with the
// sound checksum word; `fill` sets the bytes of each area.
class UploadRomTest : public UploadFileTypeTest {
protected:
    // Running UploadFileType first sets info.pBody to the QZ20M8 body that Image and the ROM load
    // need.
    CMainUI& ReadyWithIc() {
        CMainUI& ui = ReadyWithDescription();
        Store(16, Bytes(52, 0));
        EXPECT_EQ(ui.UploadFileType(), 0u);
        return ui;
    }
    // The size comes from CountROMDataSpace with the writer's voice-in-ROM flag; every byte starts
    // erased at 0xFF, and the check word is written after fill so it covers fill's changes.
    Bytes Image(const std::function<void(Bytes&, const CMainUI::RomLayout&)>& fill) {
        CMainUI::RomLayout layout;
        const DWORD size =
            CMainUI::CountROMDataSpace(*info.pBody, writer::VoiceInRomFlag(info.dwWriterType), 0, layout);
        Bytes image(size, 0xFF);
        fill(image, layout);
        const DWORD sum = bytesum::Complement(std::span<const BYTE>(image.data(), size - 2));
        image[size - 2] = static_cast<BYTE>(sum);
        image[size - 1] = static_cast<BYTE>(sum >> 8);
        return image;
    }
    // The pattern repeats every 251 bytes, so byte 0x400 reads 0x400 % 251 = 20.
    static void CodePattern(Bytes& image, const CMainUI::RomLayout& layout, DWORD codeLength) {
        for (DWORD i = 0; i < codeLength; ++i) {
            image[layout.nCode + i] = static_cast<BYTE>(i % 251);
        }
    }
};

// bEnable starts at 0, so only the load can set it; the option's bytes 41, 53 and 55 must give the
// enabled code "A" and the range check box.
TEST_F(UploadRomTest, IdentificationCodeAndRangeComeBackFromTheOption) {
    CMainUI& ui = ReadyWithIc();
    ui.m_stIdentifyCode.bEnable = 0;
    Store(0, Image([](Bytes& image, const CMainUI::RomLayout& layout) {
              ASSERT_GE(layout.nOpt, 0);
              // The zeroed run stays inside the image, ahead of the check word.
              const std::size_t optEnd = std::min<std::size_t>(layout.nOpt + 64, image.size() - 2);
              std::fill(image.begin() + layout.nOpt, image.begin() + static_cast<std::ptrdiff_t>(optEnd),
                        0x00);
              image[layout.nOpt + 41] = 0x38; // enabled, old algorithm, range 2
              image[layout.nOpt + 53] = 0x10; // the code "A"
              image[layout.nOpt + 55] = 0x10;
          }));
    int truncated = 0;
    ASSERT_EQ(ui.LoadROMData(truncated), 1);
    EXPECT_EQ(ui.m_stIdentifyCode.bEnable, 1);
    EXPECT_EQ(ui.m_stIdentifyCode.pbyBuf, (Bytes{'A', 0}));
    EXPECT_EQ(view.checks[mainui::IDC_CHK_PREV104], 1);
}

// On the writer that keeps voice in the image, the voice buffer takes the IC's
// voice length, or the length of a voice-only file loaded before; only the image's
// voice area is copied, the rest stays erased.
TEST_F(UploadRomTest, VoiceBufferLengthFollowsAVoiceOnlyFileLoadedBefore) {
    // After code was loaded (codeBefore 0x10) the buffer takes the IC's 0x40; a voice-only file
    // keeps its 0x20 or 0x60. For 0x60 the first 0x40 bytes read 1 to 64 and the last 0x20 stay
    // 0xFF; for 0x20 only 1 to 32 are copied.
    const struct {
        const char* name;
        DWORD codeBefore;
        DWORD voiceBefore;
        DWORD expected;
    } cases[] = {
        {"IcLength", 0x10, 0x20, 0x40},
        {"VoiceOnlyFileShorter", 0, 0x20, 0x20},
        {"VoiceOnlyFileLonger", 0, 0x60, 0x60},
    };
    for (const auto& c : cases) {
        CMainUI& ui = ReadyWithIc();
        info.dwWriterType = writer::WRITER_OSTREL;
        // A voice size of 0x40 makes the layout's voice area 0x40 bytes, which the fill asserts.
        info.pBody->nSizeOfVoice = 0x40;
        ui.m_oMemBuffer.m_pMemCode.assign(c.codeBefore, 0);
        ui.m_oMemBuffer.m_nLenCode = c.codeBefore;
        ui.m_oMemBuffer.m_pMemVoice.assign(c.voiceBefore, 0);
        ui.m_oMemBuffer.m_nLenVoice = c.voiceBefore;
        Store(0, Image([](Bytes& image, const CMainUI::RomLayout& layout) {
                  ASSERT_EQ(layout.nVoiceLen, 0x40);
                  for (int i = 0; i < layout.nVoiceLen; ++i) {
                      image[layout.nVoice + i] = static_cast<BYTE>(i + 1);
                  }
              }));
        int truncated = 0;
        ASSERT_EQ(ui.LoadROMData(truncated), 1) << c.name;
        Bytes expected(c.expected, 0xFF);
        for (DWORD i = 0; i < std::min<DWORD>(c.expected, 0x40); ++i) {
            expected[i] = static_cast<BYTE>(i + 1);
        }
        EXPECT_EQ(ui.m_oMemBuffer.m_pMemVoice, expected) << c.name;
        EXPECT_EQ(ui.m_oMemBuffer.m_nLenVoice, c.expected) << c.name;
    }
}

// Both cases end with the first 0x400 uploaded code bytes held as the bootloader and the code
// moved down by 0x400; only the ISP case shows the box for its missing file.
TEST_F(UploadRomTest, BootloaderLeavesTheCodeArea) {
    const struct {
        const char* name;
        int isp;
        std::vector<std::string> boxes;
    } cases[] = {
        // A bootloader file's image is taken from the uploaded code.
        {"BootloaderFile", 0, {}},
        // An ISP bootloader is reloaded from its own file, which is looked for.
        {"IspBootloader", 1, {"Not find QZISP0151.bcl"}},
    };
    for (const auto& c : cases) {
        CMainUI& ui = ReadyWithIc();
        const DWORD codeLength = info.pBody->nSizeOfCode * 2;
        ASSERT_GT(codeLength, 0x400u);
        ui.m_stISP.bISP = c.isp;
        ui.m_stISP.nType = 1;
        ui.m_stISP.wBLSize = c.isp ? 0x400 : 0;
        std::snprintf(ui.m_stISP.cISIPName, sizeof ui.m_stISP.cISIPName, "%s", "QZISP");
        ui.m_stBtp.bEnable = c.isp ? 0 : 1;
        ui.m_stBtp.byType = 101;
        ui.m_stBtp.wVersion = 0x151;
        // Cleared so the buffer's size afterwards comes only from this load.
        ui.m_pbyTmpBLBuffer.clear();
        const Bytes image = Image(
            [&](Bytes& bytes, const CMainUI::RomLayout& layout) { CodePattern(bytes, layout, codeLength); });
        Store(0, image);
        // Only the boxes shown during this load are compared.
        const auto boxesBefore = BoxTexts().size();
        int truncated = 0;
        ASSERT_EQ(ui.LoadROMData(truncated), 1) << c.name;
        const auto boxes = BoxTexts();
        EXPECT_EQ(
            std::vector<std::string>(boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore), boxes.end()),
            c.boxes)
            << c.name;
        ASSERT_EQ(ui.m_pbyTmpBLBuffer.size(), 0x400u) << c.name;
        EXPECT_EQ(ui.m_dwTmpBLSize, 0x400u) << c.name;
        // The held bootloader is the code's first 0x400 bytes, so its last byte is 0x3FF % 251 =
        // 19.
        EXPECT_EQ(ui.m_pbyTmpBLBuffer[0x3FF], 0x3FF % 251) << c.name;
        const std::vector<BYTE>& code = ui.m_oMemBuffer.m_pMemCode;
        ASSERT_EQ(code.size(), codeLength) << c.name;
        EXPECT_EQ(code[0], 0x400 % 251) << "the code moved up: " << c.name;
        // Image byte codeLength - 1 lands at codeLength - 0x401 after the move, reading
        // (codeLength - 1) % 251.
        EXPECT_EQ(code[codeLength - 0x401], (codeLength - 1) % 251) << c.name;
        EXPECT_EQ(std::count(code.end() - 0x400, code.end(), 0x00), 0x400) << "the freed tail: " << c.name;
    }
}

// Flipping one bit of the check word makes the sum miss zero, so LoadROMData returns 0.
TEST_F(UploadRomTest, ImageFailingItsChecksumIsRefused) {
    CMainUI& ui = ReadyWithIc();
    Bytes image = Image([](Bytes&, const CMainUI::RomLayout&) {});
    image.back() ^= 0x01;
    Store(0, image);
    int truncated = 0;
    EXPECT_EQ(ui.LoadROMData(truncated), 0);
}

// ---- the voice ROM of a DSP IC ---------------------------------------------------------------

using Blanks = std::vector<std::pair<DWORD, DWORD>>;

// One DSP entry as the text after the IC's name: the ROM start, size and lock bit (the sixth
// field) it must give, its blank ranges and the big-endian flag after the list.
struct DspCase {
    const char* name;
    const char* value;
    int result;
    DWORD romStart, romSize, lockBit;
    Blanks blanks;
    int bigEndian;
};

class DspInfoParse : public testing::TestWithParam<DspCase> {};

TEST_P(DspInfoParse, ValueGivesTheRomAndItsBlankRanges) {
    const DspCase& c = GetParam();
    CMainUI::DSPINFO info;
    // A range left from before must be gone after every parse, failed ones included, since
    // failures expect no ranges.
    info.blankArray.push_back({7, 8}); // a stale range never survives
    EXPECT_EQ(CMainUI::ParseDspInfo(c.value, info), c.result);
    Blanks blanks;
    for (const auto& b : info.blankArray) {
        blanks.emplace_back(b.dwBlankStartAddr, b.dwBlankEndAddr);
    }
    EXPECT_EQ(blanks, c.blanks);
    // The ROM fields are compared only for entries that are read.
    if (c.result != 0) {
        EXPECT_EQ(info.dwRomStartAddr, c.romStart);
        EXPECT_EQ(info.dwRomSize, c.romSize);
        EXPECT_EQ(info.dwLockBit, c.lockBit);
        EXPECT_EQ(info.bBigEndian, c.bigEndian);
    }
}

// Numbers take a 0x prefix or an H suffix (80000H gives 0x80000); six fields with no list are read
// without ranges; the flag is 1 only for exactly 1, so "1 1" gives 0; a list must follow a comma,
// be braced, closed and in pairs.
INSTANTIATE_TEST_SUITE_P(
    Values, DspInfoParse,
    testing::Values(
        DspCase{"Empty", "", 0, 0, 0, 0, {}, 0},
        DspCase{"NoBlanks", "0x1000, 0x20000, 0x10, 0x12, 0x14, 3", 1, 0x1000, 0x20000, 3, {}, 0},
        DspCase{"BlanksBigEndian",
                "0, 80000H, 0x10, 0x12, 0x14, 1, {0x100, 0x1FF, 0x300, 0x3FF}, 1",
                1,
                0,
                0x80000,
                1,
                {{0x100, 0x1FF}, {0x300, 0x3FF}},
                1},
        DspCase{"BlanksLittleEndian",
                "0, 0x8000, 0, 0, 0, 0, {0x10, 0x20}, 0",
                1,
                0,
                0x8000,
                0,
                {{0x10, 0x20}},
                0},
        DspCase{"FlagOtherThanOne",
                "0, 0x8000, 0, 0, 0, 0, {0x10, 0x20}, 1 1",
                1,
                0,
                0x8000,
                0,
                {{0x10, 0x20}},
                0},
        DspCase{"EmptyList", "0, 0x8000, 0, 0, 0, 7, {}, 1", 1, 0, 0x8000, 7, {}, 1},
        // Entries the reader cannot read are refused whole, never taken
        // for an IC without blank ranges or with some of them.
        DspCase{"StartWithoutEnd", "0, 0x8000, 0, 0, 0, 0, {0x10, 0x20, 0x30", 0, 0, 0, 0, {}, 0},
        DspCase{"ListNotClosed", "0, 0x8000, 0, 0, 0, 0, {0x10, 0x20", 0, 0, 0, 0, {}, 0},
        DspCase{
            "NoCommaBeforeTheList", "0x0000,0x10000,0x0010,0x1C,0x1D,0x01{0x8000,0x8FFF}", 0, 0, 0, 0, {}, 0},
        DspCase{"RangesWithoutBraces", "0, 0x8000, 0, 0, 0, 0, 0x10, 0x20", 0, 0, 0, 0, {}, 0},
        DspCase{"FieldNoNumber", "0, 0x8000, x, 0, 0, 0", 0, 0, 0, 0, {}, 0},
        DspCase{"TooFewFields", "0, 0x8000, 0", 0, 0, 0, 0, {}, 0},
        DspCase{"RangeEndNoNumber", "0, 0x8000, 0, 0, 0, 0, {0x10, 0x2G}", 0, 0, 0, 0, {}, 0},
        DspCase{"HexWithSuffix", "0, 8000H, 0, 0, 0, 0, {10H, 1FH}", 1, 0, 0x8000, 0, {{0x10, 0x1F}}, 0}),
    kByName);

// The plain entry is encoded into driver.cfg, the form LoadDspInfo reads; a missing driver file
// gives 0 before the real one gives 1.
TEST_F(UploadRomTest, DspEntryOfTheDriverFileSetsTheVoiceLength) {
    CMainUI& ui = ReadyWithIc();
    const std::filesystem::path plain =
        m_sandbox->Write("dsp/driver.ini", "[DSP]\nQZ20M8=0x40, 0x3000, 0, 0, 0, 0, {0x10, 0x1F}, 1\n");
    const std::filesystem::path driver = m_sandbox->Root() / "dsp" / "driver.cfg";
    ASSERT_EQ(EncodeCfg(plain, driver), 0);
    app().m_strDriverPathName = (m_sandbox->Root() / "dsp" / "missing.cfg").string();
    EXPECT_EQ(ui.LoadDspInfo(), 0) << "no driver file";
    app().m_strDriverPathName = driver.string();
    ASSERT_EQ(ui.LoadDspInfo(), 1);
    EXPECT_EQ(ui.m_dspInfo.dwRomStartAddr, 0x40u);
    EXPECT_EQ(ui.m_dspInfo.bBigEndian, 1);
    ASSERT_EQ(ui.m_dspInfo.blankArray.size(), 1u);

    // An uploaded voice file takes the voice length from the entry.
    ui.m_bVoiceHexAdd = 1;
    Store(0, Image([](Bytes&, const CMainUI::RomLayout&) {}));
    int truncated = 0;
    ui.LoadROMData(truncated);
    EXPECT_EQ(DWORD{info.pBody->nSizeOfVoice}, 0x3000u);
    EXPECT_EQ(ui.m_dwTmpSizeOfDat, 0x3000u);
}

// An entry the reader cannot read is refused and said by the IC's name with the
// entry as it stands, never taken for one without blank ranges.
TEST_F(UploadRomTest, AnUnreadableDspEntryIsSaidByName) {
    CMainUI& ui = ReadyWithIc();
    const std::filesystem::path plain =
        m_sandbox->Write("dsp/bad.ini", "[DSP]\nQZ20M8=0x40, 0x3000, 0, 0, 0, 0{0x10, 0x1F}\n");
    const std::filesystem::path driver = m_sandbox->Root() / "dsp" / "bad.cfg";
    ASSERT_EQ(EncodeCfg(plain, driver), 0);
    app().m_strDriverPathName = driver.string();
    // Cleared so BoxTexts holds only the message of this load.
    m_boxes.clear();
    EXPECT_EQ(ui.LoadDspInfo(), 0);
    EXPECT_TRUE(ui.m_dspInfo.blankArray.empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The driver file's DSP entry cannot be read: "
                                                   "QZ20M8=0x40, 0x3000, 0, 0, 0, 0{0x10, 0x1F}"});
}

} // namespace
} // namespace tessaro::test
