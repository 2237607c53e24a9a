// The FTDI cable's own functions, whatever the port type.
#include "LegacyFixture.h"
#include "caddis/legacy/EmulatorProtocol.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace legacytest {
namespace {

TEST_P(BothPorts, CableVersionAndEepromGoOverTheCable) {
    Device().Config().cableVersion = {0x07, 0x42};
    BYTE version = 0xEE;
    EXPECT_EQ(CADDIS(ReadUSBICECableVersion)(&version), 1);
    // The reply carries the second configured byte, 0x42; the first, 0x07, is not returned.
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
    // 0xA0 is the byte sum of the written data: 0x10 + 0x20 + 0x30 + 0x40.
    EXPECT_EQ(last, 0xA0) << "the emulator's checksum closes the reply";
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"08 00 46 20 00 04 00 5A"});

    const BYTE init[] = {0xAA, 0x55, 1, 2, 3};
    EXPECT_EQ(CADDIS(USBICECB_EEDInit)(init, 5), 1);
    EXPECT_EQ(TakePackets(), std::vector<std::string>{"08 00 44 AA 55 01 02 03"});
    // Init bytes are stored from EEPROM offset 0, so index 4 holds the fifth byte, 3.
    EXPECT_EQ(Device().Eeprom()[4], 3);

    Arm(sim::EmulatorFaultKind::WrongCode, emulator::cmd::kCableVersion);
    EXPECT_EQ(CADDIS(ReadUSBICECableVersion)(&version), 0);
    // A reply with the wrong code fails the call and also zeroes the caller's byte.
    EXPECT_EQ(version, 0);
}

TEST_P(BothPorts, SerialDataGoesToOnePortAddress) {
    const BYTE data[] = {1, 2, 3};
    CADDIS(Write_serial_data)(0x40, 3, data);
    // All three bytes go to 0x40, so only the last, 3, stays there.
    EXPECT_EQ(Device().DataSpace()[0x40], 3) << "every byte to the same address";
    EXPECT_EQ(Device().DataSpace()[0x41], 0);
    BYTE back[3] = {};
    CADDIS(Read_serial_data)(0x40, 3, back);
    // Reading also repeats one address, so each byte returns the same value, 3.
    EXPECT_EQ(std::vector<BYTE>(back, back + 3), (std::vector<BYTE>{3, 3, 3}));
}

// The udev rule that ships lets the user at the seat open the cable: without it
// libftdi1 finds the cable but cannot open it.
TEST(CableAccess, TheUdevRuleCoversTheCable) {
    std::ifstream rules(QUILLON_UDEV_RULES);
    ASSERT_TRUE(rules) << QUILLON_UDEV_RULES;
    // "%04x" writes four hex digits plus the NUL, which fits in eight bytes.
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04x", emulator::kCableVendorId);
    const std::vector<std::string> needed = {
        R"(SUBSYSTEM=="usb")", R"(ENV{DEVTYPE}=="usb_device")",
        std::string(R"(ATTR{idVendor}==")") + vendor + '"',
        std::string(R"(ATTR{product}==")") + emulator::kCableDescription + '"', R"(TAG+="uaccess")"};
    int covering = 0;
    for (std::string line; std::getline(rules, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Comment lines and blank lines are skipped; a line counts only when it holds every needed
        // key, and exactly one such line is required.
        covering += std::all_of(needed.begin(), needed.end(),
                                [&](const std::string& key) { return line.find(key) != std::string::npos; });
    }
    EXPECT_EQ(covering, 1);
}

} // namespace
} // namespace legacytest
