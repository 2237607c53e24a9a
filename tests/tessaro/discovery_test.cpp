// The newest driver, firmware and LCD data files of the program folder, and the
// IC families of the driver.
#include "app_fixture.h"

namespace tessaro::test {
namespace {

using DiscoveryTest = AppTest;

// The version a sequence of found files ends with (0: none chosen).
DWORD Choose(std::string_view prefix, std::initializer_list<DWORD> found) {
    DWORD best = 0;
    // Versions are offered in the listed order, each judged against the best so far, which starts
    // at 0.
    for (DWORD v : found) {
        if (IsNewerFirmwareVersion(prefix, v, best)) {
            best = v;
        }
    }
    return best;
}

TEST(FirmwareVersionRule, KestraneVariantsAndOtherFamilies) {
    const struct {
        std::string_view prefix;
        std::initializer_list<DWORD> found;
        DWORD chosen;
    } cases[] = {
        {"Kestrane_", {0x126, 0x127}, 0x127},
        {"Kestrane_", {0x127, 0x126}, 0x127},
        {"Kestrane_", {0x127, 0xA128}, 0x127},   // variant 0xA is never taken over a lower number
        {"Kestrane_", {0x127, 0x1127}, 0x127},   // a variant after the plain build is skipped
        {"Kestrane_", {0x1127, 0x127}, 0x127},   // the plain build replaces the variant
        {"Kestrane_", {0x1127, 0x2127}, 0x2127}, // among variants of one number the larger wins
        {"Kestrane_", {0x1127}, 0x1127},
        {"kestrane_", {0x127, 0x1127}, 0x127}, // the prefix is compared without case
        {"OstrelPlus_", {0x127, 0xA128, 0x1127}, 0xA128},
        {"OstrelPlus_", {0}, 0},
    };
    for (const auto& c : cases) {
        // The prefix and the first version identify a failing row.
        EXPECT_EQ(Choose(c.prefix, c.found), c.chosen) << c.prefix << " " << std::hex << *c.found.begin();
    }
}

// Kestrane_0127.hex beats 0126 and A128 and is found despite its lowercase extension.
// KestraneTrimLDO files are kept apart from plain Kestrane ones. OstrelPlus_0301 is a .BIN, so
// 0300 is chosen. Brolt slave 0011 beats 0009.
TEST_F(DiscoveryTest, FirmwareFilesAreFoundByPrefixAndVersion) {
    for (const char* name :
         {"WriterFW/Kestrane_0126.HEX", "WriterFW/Kestrane_0127.hex", "WriterFW/Kestrane_A128.HEX",
          "WriterFW/KestraneTrimLDO_0201.HEX", "WriterFW/OstrelPlus_0300.HEX", "WriterFW/OstrelPlus_0301.BIN",
          "FW/Brolt_Master_FW_0010.HEX", "FW/Brolt_Slave_FW_0011.HEX", "FW/Brolt_Slave_FW_0009.HEX"}) {
        m_sandbox->Write(std::filesystem::path("prog") / name, "x");
    }
    UseProgramFolder();
    EXPECT_EQ(app().GetFWInfo(), 1);
    const std::string prog = m_sandbox->Program().string();
    EXPECT_EQ(app().m_strProFWPathName, prog + "/WriterFW/Kestrane_0127.hex");
    EXPECT_EQ(app().m_dwProFWVer, 0x127u);
    EXPECT_EQ(app().m_strProTrimLDOFWPathName, prog + "/WriterFW/KestraneTrimLDO_0201.HEX");
    EXPECT_EQ(app().m_dwProTrimLDOFWVer, 0x201u);
    EXPECT_EQ(app().m_strPlusFWPathName, prog + "/WriterFW/OstrelPlus_0300.HEX");
    EXPECT_EQ(app().m_dwPlusFWVer, 0x300u);
    EXPECT_EQ(app().m_strGangMasterPathName, prog + "/FW/Brolt_Master_FW_0010.HEX");
    EXPECT_EQ(app().m_dwGangFWVer, 0x10u);
    EXPECT_EQ(app().m_strGangSlavePathName, prog + "/FW/Brolt_Slave_FW_0011.HEX");

    std::string name;
    DWORD version = 77;
    // When nothing matches, the call returns 0 and leaves the version at 77.
    EXPECT_EQ(app().GetFileNewestVersion(prog + "/WriterFW/Nothing_*.HEX", "Nothing_", name, version), 0);
    EXPECT_EQ(version, 77u); // untouched when nothing was chosen
}

// With an empty program folder every path stays empty and every version stays 0.
TEST_F(DiscoveryTest, NoFirmwareLeavesPathsEmpty) {
    UseProgramFolder();
    EXPECT_EQ(app().GetFWInfo(), 1);
    EXPECT_EQ(app().m_strProFWPathName, "");
    EXPECT_EQ(app().m_dwProFWVer, 0u);
    app().GetLCDInfo();
    EXPECT_EQ(app().m_strPlusLCDPathName, "");
    EXPECT_EQ(app().m_dwPlusLCDDataVer, 0u);
}

// Appends the 16-bit byte sum, low byte first. For example, {1,2,3,4} sums to 10 and gains 0x0A,
// 0x00.
std::vector<unsigned char> WithSum(std::vector<unsigned char> bytes) {
    unsigned sum = 0;
    for (unsigned char b : bytes) {
        sum += b;
    }
    bytes.push_back(static_cast<unsigned char>(sum & 0xFF));
    bytes.push_back(static_cast<unsigned char>((sum >> 8) & 0xFF));
    return bytes;
}

TEST_F(DiscoveryTest, LcdFlashDataVersionNeedsAGoodSum) {
    std::vector<unsigned char> body(300, 0xEE);
    // The version is read little-endian from bytes 5 and 6: 0x34, 0x12 gives 0x1234.
    body[5] = 0x34;
    body[6] = 0x12;
    std::vector<unsigned char> bad = WithSum(body);
    // Flipping the low bit of the stored sum breaks the check.
    bad.back() ^= 1;
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        DWORD version;
    } cases[] = {
        {"good", WithSum(body), 0x1234},
        {"bad sum", bad, 0},
        {"three bytes", {0x01, 0x01, 0x00}, 0}, // the sum would match, but there is no version
        {"six bytes", WithSum({1, 2, 3, 4}), 0},
        {"seven bytes", WithSum({0, 0, 0, 0, 0}), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        const auto file = m_sandbox->WriteBytes(std::string("lcd/") + c.name + ".bin", c.bytes);
        // Each bad or short file gives version 0 rather than failing.
        EXPECT_EQ(LcdFlashDataVersion(file), c.version) << c.name;
    }
    // A missing file also gives 0.
    EXPECT_EQ(LcdFlashDataVersion(m_sandbox->Root() / "lcd" / "missing.bin"), 0u);
}

TEST_F(DiscoveryTest, LcdDataFilesAreFound) {
    std::vector<unsigned char> body(16, 0);
    body[5] = 0x07;
    // Sixteen zero bytes with byte 5 set to 7, plus a good sum, give version 7.
    m_sandbox->WriteBytes("prog/LCDData/LCDDataFlash.bin", WithSum(body));
    m_sandbox->Write("prog/LCDData/KestraneLCD_0105.MTP", "x");
    m_sandbox->Write("prog/LCDData/KestraneLCD_0104.MTP", "x");
    // The "SClcd" prefix is matched despite its lowercase letters, and TrimLDOLCD files are kept
    // apart from plain LCD ones.
    m_sandbox->Write("prog/LCDData/KestraneSClcd_0002.MTP", "x");
    m_sandbox->Write("prog/LCDData/KestraneTrimLDOLCD_0003.MTP", "x");
    UseProgramFolder();
    app().GetLCDInfo();
    const std::string folder = m_sandbox->Program().string() + "/LCDData/";
    EXPECT_EQ(app().m_strPlusLCDPathName, folder + "LCDDataFlash.bin");
    EXPECT_EQ(app().m_dwPlusLCDDataVer, 7u);
    EXPECT_EQ(app().m_strProLCDPathName, folder + "KestraneLCD_0105.MTP");
    EXPECT_EQ(app().m_dwProLCDDataVer, 0x105u);
    EXPECT_EQ(app().m_strProScLCDPathName, folder + "KestraneSClcd_0002.MTP");
    EXPECT_EQ(app().m_dwProScLCDDataVer, 2u);
    EXPECT_EQ(app().m_strProTrimLDOLCDPathName, folder + "KestraneTrimLDOLCD_0003.MTP");
    EXPECT_EQ(app().m_dwProTrimLDOLCDDataVer, 3u);
}

TEST_F(DiscoveryTest, FamilyFlagsFollowTheIcMap) {
    const IcFamilyEntry entries[] = {{"QZ10", 1}, {"MEM1", 5}, {"VOICE", 1}, {"RF1", 6}};
    // QZ10 and VOICE both carry 1, yet only VOICE sets the voice flag, so that flag follows the
    // name. In this table 5 sets memory, 6 sets RFID and 7 sets the timer.
    app().GetSupportSpecialIC(entries);
    EXPECT_EQ(app().m_bHasMemory, 1);
    EXPECT_EQ(app().m_bHasRFID, 1);
    EXPECT_EQ(app().m_bHasPTimer, 0);
    EXPECT_EQ(app().m_bHasVoice, 1);
    const IcFamilyEntry timers[] = {{"PT1", 7}, {"MEM2", 4}};
    // A second call resets the flags: RFID and voice drop to 0, and 4 also sets memory.
    app().GetSupportSpecialIC(timers);
    EXPECT_EQ(app().m_bHasPTimer, 1);
    EXPECT_EQ(app().m_bHasMemory, 1);
    EXPECT_EQ(app().m_bHasRFID, 0);
    EXPECT_EQ(app().m_bHasVoice, 0);
}

} // namespace
} // namespace tessaro::test
