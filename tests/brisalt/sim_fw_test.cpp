// The writer firmware update as the update dialog drives it, through Brisalt,
// Pranvel and the transport to the simulated writer: the steps' results, the
// writer the host finds after each reset, and what the new firmware reports.
#include "SimFixture.h"

#include "writer/protocol/WriterProtocol.h"

#include <algorithm>

namespace {

namespace fw = writer::firmware;

// A fictional image of the update's full size naming firmware 0x012D, minor 0.
std::vector<BYTE> Image() {
    std::vector<BYTE> image(fw::kImageSize, 0xFF);
    for (std::size_t i = 0; i < 0x3000; ++i)
        image[i] = static_cast<BYTE>(i * 3 + 1);
    writer::PutLe16(&image[fw::kImageIdAddress - fw::kImageStart], 0x012D);
    image[fw::kImageMinorAddress - fw::kImageStart] = 0;
    return image;
}

struct UpdateCase {
    const char* name;
    const char* writer; // writer keys
    const char* fault;  // "" for none
    int failingStep;    // 0: none; else the dialog's step number that fails
    DWORD firstType;    // the writer type after the signature erase's restart
    DWORD finalType;    // after the final reset; 9: none within 400 tries
};

class SimFirmwareUpdate : public SimFixture, public ::testing::WithParamInterface<UpdateCase> {
protected:
    // The dialog's reconnect loop: up to 400 tries until a writer answers.
    DWORD Reconnect() {
        for (int i = 0; i < 400; ++i) {
            Run(FUN_DISCONNECT_WRITER, 0xFF);
            const int type = Run(FUN_CONNECT_WRITER, 0xFF);
            if (type != 9)
                return static_cast<DWORD>(type);
        }
        return 9;
    }
    // The steps of the update; the number of the first that fails, 0 for none.
    int Update() {
        if (Run(FUN_ERASE_SIGNATURE, 0xFF) != 0)
            return 1;
        if (Reconnect() != GetParam().firstType)
            return 2;
        if (Run(FUN_ERASE_FW, 0xFF) != 0)
            return 3;
        std::vector<BYTE> image = Image();
        info.pbyTempBuf = image.data(), info.dwTempBufLen = static_cast<DWORD>(image.size());
        const int written = Run(FUN_WRITE_FW, 0xFF);
        std::vector<BYTE> back(image.size(), 0xFF);
        info.pbyTempBuf = back.data();
        const int read = written == 0 ? Run(FUN_READ_FW, 0xFF) : -1;
        info.pbyTempBuf = nullptr, info.dwTempBufLen = 0;
        if (written != 0)
            return 5;
        if (read != 0)
            return 6;
        if (back != image)
            return 7;
        if (Run(FUN_WRITE_SIGNATURE, 0xFF) != 0)
            return 8;
        return Reconnect() == GetParam().finalType && GetParam().finalType != 9 ? 0 : 9;
    }
};

TEST_P(SimFirmwareUpdate, EndsAsTheWriterAnswers) {
    const UpdateCase& c = GetParam();
    sim::WriterConfig config;
    config.restart = true;
    std::vector<std::string> errors;
    sim::ApplyWriterKeys(config, sim::common::SplitKeys(c.writer), errors);
    ASSERT_TRUE(errors.empty());
    Connected(config);
    if (*c.fault)
        Control(std::string("fault writer=1 ") + c.fault);
    EXPECT_EQ(Update(), c.failingStep);
    sim::VirtualWriter& w = *bus.Writer(1);
    if (c.failingStep == 1) {
        // Nothing erased: the old firmware still runs, validated.
        EXPECT_TRUE(w.SignatureValid());
        EXPECT_FALSE(w.Bootloader());
        EXPECT_EQ(w.Config().fwId, 0x0127);
    }
    if (c.failingStep == 7) {
        EXPECT_FALSE(w.SignatureValid()); // never validated
        EXPECT_TRUE(w.Bootloader());
    }
    if (c.failingStep != 0)
        return;
    std::vector<BYTE> device(8, 0);
    info.pbyTempBuf = device.data(), info.dwTempBufLen = 8;
    EXPECT_EQ(Run(FUN_GET_DEVICE_INFO, 0xFF), 0);
    info.pbyTempBuf = nullptr, info.dwTempBufLen = 0;
    EXPECT_EQ(writer::Le16(&device[2]), 0x012D);
    EXPECT_EQ(device[4], fw::kSignature0);
    EXPECT_EQ(device[5], fw::kSignature1);
    EXPECT_EQ(Run(FUN_GET_WRITER_VERSION_EX, 0xFF), 0);
    EXPECT_EQ(DWORD{info.dwFwVer}, 0x012Du);
    EXPECT_EQ(static_cast<int>(info.byMinVer), 0);
    EXPECT_TRUE(bus.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SimFirmwareUpdate,
    ::testing::Values(
        UpdateCase{"Type3DueForAnUpdate", "pid=0x8009 fw=0x0127 fwid=0x0127", "", 0, 3, 3},
        UpdateCase{"Type4ComesBackAsType3", "pid=0x8023 resetpid=0x8009 fw=0x0127 fwid=0x0127", "", 0, 4, 3},
        // No application to restart from: the signature erase leaves it where it is.
        UpdateCase{"BootLoaderOnly", "bootloader=1 fw=0x0127 fwid=0x0127", "", 0, 3, 3},
        UpdateCase{"SignatureEraseFails", "fw=0x0127 fwid=0x0127", "kind=erase-fail page=124", 1, 3, 3},
        UpdateCase{"OneReadBackByteDiffers", "fw=0x0127 fwid=0x0127", "kind=readback addr=0x2345", 7, 3, 3},
        UpdateCase{"AbsentAfterTheFinalReset", "fw=0x0127 fwid=0x0127", "kind=reset-absent at=2", 9, 3, 9}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
