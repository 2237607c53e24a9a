// The FTDI cable's own functions, whatever the port type.
#include "LegacyFixture.h"

namespace legacytest {
namespace {

TEST_P(BothPorts, CableVersionAndEepromGoOverTheCable) {
    Device().Config().cableVersion = {0x07, 0x42};
    BYTE version = 0xEE;
    EXPECT_EQ(CADDIS(ReadUSBICECableVersion)(&version), 1);
    EXPECT_EQ(version, 0x42);
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"03 00 50"});

    const BYTE data[] = {0x10, 0x20, 0x30, 0x40};
    BYTE reply = 0;
    EXPECT_EQ(CADDIS(USBICECB_EEDWrite)(0x20, 0x5A, data, 4, &reply), 1);
    EXPECT_EQ(reply, 4);
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"0A 00 45 20 00 5A 10 20 30 40"});
    BYTE back[4] = {}, last = 0;
    EXPECT_EQ(CADDIS(USBICECB_EEDRead)(0x20, 0x5A, back, 4, &last), 1);
    EXPECT_EQ(std::vector<BYTE>(back, back + 4), std::vector<BYTE>(data, data + 4));
    EXPECT_EQ(last, 0xA0) << "the emulator's checksum closes the reply";
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"08 00 46 20 00 04 00 5A"});

    const BYTE init[] = {0xAA, 0x55, 1, 2, 3};
    EXPECT_EQ(CADDIS(USBICECB_EEDInit)(init, 5), 1);
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"08 00 44 AA 55 01 02 03"});
    EXPECT_EQ(Device().Eeprom()[4], 3);

    Arm(sim::EmulatorFaultKind::WrongCode, emulator::cmd::kCableVersion);
    EXPECT_EQ(CADDIS(ReadUSBICECableVersion)(&version), 0);
    EXPECT_EQ(version, 0);
}

TEST_P(BothPorts, SerialDataGoesToOnePortAddress) {
    const BYTE data[] = {1, 2, 3};
    CADDIS(Write_serial_data)(0x40, 3, data);
    EXPECT_EQ(Device().DataSpace()[0x40], 3) << "every byte to the same address";
    EXPECT_EQ(Device().DataSpace()[0x41], 0);
    BYTE back[3] = {};
    CADDIS(Read_serial_data)(0x40, 3, back);
    EXPECT_EQ(std::vector<BYTE>(back, back + 3), (std::vector<BYTE>{3, 3, 3}));
}

} // namespace
} // namespace legacytest
