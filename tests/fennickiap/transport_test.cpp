// FennickIap's channels: HID first, WinUSB second, attached channels that never
// close Caddis's handle, and transfers that move their whole length or fail.
#include "IapFixture.h"

#include "fennickiap/FWIAP.h"
#include "tests/support/named_case.h"

namespace iaptest {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using fennickiap::CFWIAP;
using fennickiap::CWinusbFile;

// Exercises FennickIap's channel classes against the simulated bus. CWinusbFile and CFWIAP open an
// adapter that shows only a WinUSB face. Bulk transfers that stall, run short or lose the device
// must make Download fail. A CFWIAP attached to a handle opened through Caddis must leave that
// handle writable after it is destroyed. The last test runs without the fixture and requires
// PINDLE_SIM to be unset.
class Transport : public IapTest {};

TEST_F(Transport, WinusbFaceIsOpenedWhenNoHidDeviceAnswers) {
    auto config = Type0(false);
    // With the HID face off, productMatch can only reach the adapter through WinUSB.
    config.hidFace = false;
    config.usbFace = true;
    Add(config);
    int answered = 0;
    EXPECT_EQ(api.productMatch(0x3A51, 0x800C, &answered), 1);
    EXPECT_EQ(answered, 1);
    const auto& trace = m_bus.Trace().Entries();
    // The trace must hold at least one UsbControl operation.
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(),
                            [](const auto& e) { return e.op == pindle::frame::Op::UsbControl; }));
}

TEST_F(Transport, WinusbDeviceWithAnotherProductIsPassedOver) {
    auto config = Type0(false);
    config.hidFace = false;
    config.usbFace = true;
    Add(config);
    CWinusbFile other;
    // The vendor id matches but the product does not, so Open must fail even with a device
    // present.
    EXPECT_FALSE(other.Open(0x3A51, 0x8030));
    CWinusbFile right;
    EXPECT_TRUE(right.Open(0x3A51, 0x800C));
}

struct WinusbFault {
    const char* name;
    const char* fault;
};

class WinusbTransfers : public Transport, public ::testing::WithParamInterface<WinusbFault> {};

// A bulk transfer counts only when it moved its whole length.
TEST_P(WinusbTransfers, FailWhenNotWhole) {
    auto config = Type0(true);
    config.hidFace = false;
    config.usbFace = true;
    Add(config);
    Arm(1, GetParam().fault);
    CFWIAP iap;
    ASSERT_TRUE(iap.Open(0x3A51, 0x800C));
    const std::vector<BYTE> data(0x100, 0x5A);
    // Each fault makes Download return false, though the open above succeeded.
    EXPECT_FALSE(iap.Download(0x1200, data, boot::AddressForm::Bits16, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Cases, WinusbTransfers,
                         ::testing::Values(WinusbFault{"NeverCompletes", "kind=stall call=bulk"},
                                           WinusbFault{"Short", "kind=short call=bulk"},
                                           WinusbFault{"Vanishes", "kind=vanish call=bulk at=2"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Transport, ClosingAnAttachedChannelLeavesCaddisHandleUsable) {
    Add(Type0(false));
    HMODULE caddis = LoadLibrary((PrivateFolders::Root() / "bin" / "libcaddis.so").string());
    ASSERT_NE(caddis, nullptr);
    auto open = platform::GetProc<int (*)(DWORD, DWORD, void**, DWORD)>(caddis, "OpenFennick");
    auto write = platform::GetProc<int (*)(DWORD, DWORD, const BYTE*, DWORD)>(caddis, "Fennick_WriteData");
    void* handle = nullptr;
    ASSERT_EQ(open(0x3A51, 0x800C, &handle, 0xFFFFFFFF), 1);
    {
        // The braces end this object's life before the write below uses the same handle.
        CFWIAP iap;
        iap.Attach(static_cast<QZ_HANDLE>(handle));
        boot::Info info;
        EXPECT_TRUE(iap.GetInfo(info));
        EXPECT_TRUE(info.Running());
    }
    const BYTE data[4] = {1, 2, 3, 4};
    // A write through Caddis's handle still succeeds after the attached channel is gone.
    EXPECT_EQ(write(0, 4, data, 0xFFFFFFFF), 1);
    FreeLibrary(caddis);
}

// The real backends with nothing plugged: every open fails at once.
TEST(RealBackends, OpensFailWithoutADevice) {
    // With PINDLE_SIM unset the opens below go to the real backends.
    ASSERT_EQ(std::getenv("PINDLE_SIM"), nullptr);
    CFWIAP iap;
    EXPECT_FALSE(iap.Open(0x3A51, 0x800C));
    CWinusbFile winusb;
    EXPECT_FALSE(winusb.Open(0x3A51, 0x800C));
}

} // namespace
} // namespace iaptest
