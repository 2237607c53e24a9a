// From the IC's description to the chip: the converter builds the device data of
// the shipped demo IC, the operation layer downloads it with a ROM image and
// programs and verifies the chip of a simulated writer served by its own daemon.
// What reached the writer is then read back over the simulator's control socket
// and checked against the converter's layout table.
#include "WriterChain.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

TEST_F(WriterChain, DemoIcFromDescriptionToChip) {
    ASSERT_NO_FATAL_FAILURE(ConnectOperationLayer());
    ASSERT_NO_FATAL_FAILURE(PrepareDemoIc());
    const auto funOperate = m_funOperate;
    _GLOBAL_INFO& info = m_info;
    const std::vector<BYTE>& description = m_description;
    const std::vector<BYTE>& package = m_package;
    const std::vector<BYTE>& rom = m_rom;
    const DWORD romLength = static_cast<DWORD>(rom.size());
    EXPECT_EQ(funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunVerify, 0xFF, 0, 0, 0, 0), 0);
    funOperate(kFunDisconnect, 0, 0, 0, 0, 0);
    info = {}; // its buffers are this test's locals

    // The description that reached the writer is the converter's, byte for byte,
    // and still one well-formed chip area whose check sum holds.
    const auto received = ParseHexText(Control("store writer=1 kind=" + std::to_string(kKindDdf)));
    EXPECT_EQ(received, description);
    const auto spans = ly::LocateDdfFields(received);
    ASSERT_TRUE(spans.has_value());
    EXPECT_EQ(spans->total, received.size());
    EXPECT_TRUE(ly::CheckSumHolds(received));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(received.data()) + ly::DdfFixedOffset(ly::kDeviceName)),
        kIc);
    EXPECT_EQ(ParseHexText(Control("store writer=1 kind=" + std::to_string(kAsicData))), package);

    // The simulator understood the same images and sized the chip by them; the data
    // image carries the blank value the IC's driver line gives its data EEPROM (0).
    const Record code = RecordOf(received, 1), data = RecordOf(received, 2), opt = RecordOf(received, 3);
    ASSERT_EQ(code.type, 1);
    ASSERT_EQ(opt.type, 0x80);
    ASSERT_GT(data.size, 0u);
    char line[160];
    std::snprintf(line, sizeof line,
                  "ddf ic=%s chips=1 code=0x%X@0x%X option=0x%X@0x%X data=0x%X@0x%X{0x00} datasize=0x%X\n",
                  kIc, code.size, code.flash, opt.size, opt.flash, data.size, data.flash, romLength);
    const std::string state = Control("state");
    EXPECT_NE(state.find(line), std::string::npos) << state;
    EXPECT_EQ(Control("violations"), "");

    // Each image of the ROM went into its area of the chip.
    const struct {
        int area;
        Record record;
    } areas[] = {{0, code}, {1, opt}, {2, data}};
    for (const auto& a : areas) {
        const auto chip = ParseHexText(Control("chip writer=1 area=" + std::to_string(a.area)));
        const auto from = rom.begin() + (a.record.flash - 0x10000);
        EXPECT_EQ(chip, std::vector<BYTE>(from, from + a.record.size)) << "area " << a.area;
    }
}

} // namespace
