// Every exported command, called through libpranvel.so: the command block it puts
// on the wire (as the simulator's trace shows it), its result, and that the whole
// exchange was in the order the writer expects.
#include "PranvelFixture.h"

#include <ostream>

#include "tests/support/named_case.h"
#include "writer/pranvel/Pranvel.h"

#include <functional>

using namespace pranvel::test;
using pindle::frame::Op;

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

// One exported command per case: name also becomes the test's suffix, call runs the export and
// returns an int so that void and unsigned exports fit, and result is what that int must equal.
struct LayoutCase {
    const char* name;
    std::function<int()> call;
    Bytes block; // the first command block that is not a poll
    int result;
};

// Shared output buffer for every reading case; 64 bytes covers the largest reply asked for here,
// the 64-byte Upload and ReadFW.
BYTE g_buf[64];
const BYTE g_ram[4] = {0xDE, 0xAD, 0xBE, 0xEF};
// 130 bytes of 0x3C, the length the Download, WriteIC and WriteFW cases send; 130 shows up in
// their blocks as 0x82.
Bytes g_data = Bytes(130, 0x3C);

class Layouts : public PranvelTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // One writer with an image loaded, connected and then stripped of trace, so each case starts
    // with writer 1 current and an empty trace.
    void SetUp() override {
        PranvelTest::SetUp();
        AddWriter();
        Control("load writer=1 kind=0 hex=FFFF"); // an image the chip commands act on
        ASSERT_EQ(ConnectToWriter(), 98);
        // Without this the connect's own blocks would be the first that SentBlocks returns.
        bus.ClearTrace();
    }
    // Keeps the Cmd blocks of the trace except those starting 0,1 or 0,2, the operation and
    // checksum polls; 0,3 through 0,6 are real commands (status, version, ROM flag, reset) and
    // stay.
    std::vector<Bytes> SentBlocks() const {
        std::vector<Bytes> out;
        for (const auto& b : TraceOut(Op::Cmd))
            if (!(b[0] == 0 && (b[1] == 1 || b[1] == 2)))
                out.push_back(b);
        return out;
    }
};

// Each export must send exactly one non-poll block, and the simulator must find no breach of the
// writer's expected order in the whole exchange.
TEST_P(Layouts, BlockOnTheWire) {
    EXPECT_EQ(GetParam().call(), GetParam().result);
    const auto blocks = SentBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), GetParam().block);
    EXPECT_EQ(blocks.size(), 1u);
    // The streamed message is evaluated only when the check fails, so front() is read only when
    // there is at least one violation.
    EXPECT_TRUE(bus.Violations().empty()) << bus.Violations().front();
}

// With no current writer nothing at all goes on the wire.
TEST_P(Layouts, NothingWithoutACurrentWriter) {
    // After a disconnect every export must fail before any traffic; Trace() is checked unfiltered,
    // so even a poll would fail the test.
    ASSERT_EQ(DisConnectWriter(), 0);
    bus.ClearTrace();
    const int r = GetParam().call();
    const std::string name = GetParam().name;
    // These two lambdas cannot return WRITER_NO_ANSWER: ResetWriter's always yields 0 and
    // CheckDevice's turns any failure into -1.
    if (name != "ResetWriter" && name != "CheckDevice") {
        EXPECT_EQ(r, writer::WRITER_NO_ANSWER);
    }
    EXPECT_TRUE(bus.Trace().empty());
}

// Worked fields: Write(1, 0x123456, 0x10) puts size 0x10 as 10 00 00 and offset as 56 34 12; in
// Write24BitFields 0xAB000010 loses its top byte to 10 00 00. SetRAM(1, 0x1AB, 2) sends AB then
// 0x82, the count with 0x80 for address bit 8, while 0x0AB, 1 sends 01. WriteFW(0x31200, 0x10000)
// keeps only 16 bits of each: 00 12 then 00 00. SetPower's first argument never reaches the wire.
INSTANTIATE_TEST_SUITE_P(
    Commands, Layouts,
    ::testing::Values(
        // Range commands: area, 24-bit size, then 24-bit offset.
        LayoutCase{"Write", [] { return Write(1, 0x123456, 0x10); }, {0x04, 1, 0x10, 0, 0, 0x56, 0x34, 0x12}, 0},
        LayoutCase{"Verify", [] { return Verify(0, 0x10, 0x20); }, {0x06, 0, 0x20, 0, 0, 0x10, 0, 0}, 0},
        LayoutCase{"Read", [] { return Read(0, 0x100, 0x200); }, {0x08, 0, 0, 2, 0, 0, 1, 0}, 0},
        LayoutCase{"BlankCheck", [] { return BlankCheck(0, 0, 0x1000); }, {0x0A, 0, 0, 0x10, 0, 0, 0, 0}, 0},
        LayoutCase{"Write24BitFields", [] { return Write(0, 0xAB000010, 0xCD000020); },
                   {0x04, 0, 0x20, 0, 0, 0x10, 0, 0}, 0},
        // Erase: 16-bit offset first, then 16-bit size.
        LayoutCase{"Erase", [] { return Erase(0, 0x1234, 0x5678); }, {0x0C, 0, 0x34, 0x12, 0x78, 0x56, 0, 0}, 0},
        LayoutCase{"Erase16BitFields", [] { return Erase(0, 0x10010, 0x20020); }, {0x0C, 0, 0x10, 0, 0x20, 0, 0, 0},
                   0},
        LayoutCase{"WriteAll", [] { return WriteAll(); }, {0x05, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"VerifyAll", [] { return VerifyAll(); }, {0x07, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"ReadAll", [] { return ReadAll(); }, {0x09, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"BlankCheckAll", [] { return BlankCheckAll(); }, {0x0B, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"EraseAll", [] { return EraseAll(); }, {0x0D, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"Auto", [] { return Auto(); }, {0x0E, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"LockAll", [] { return LockAll(); }, {0x0F, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"RubAway", [] { return RubAway(); }, {0x10, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"LDO_Calibration", [] { return LDO_Calibration(); }, {0x16, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"RC_Calibration", [] { return RC_Calibration(); }, {0x17, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"Temp_Calibration", [] { return Temp_Calibration(); }, {0x18, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"EasyPlayReset", [] { return EasyPlayReset(1, 2, 3); }, {0x11, 1, 2, 3, 0, 0, 0, 0}, 0},
        LayoutCase{"TestMachine", [] { return TestMachine(1, 1); }, {0x13, 1, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"WriteIC", [] { return WriteIC(0, 0x000102, 2, 1, g_data.data()); },
                   {0x14, 0, 0x02, 0x01, 0x00, 0x02, 0x00, 0x01}, 0},
        LayoutCase{"SetPower", [] { return SetPower(1, 2, 3); }, {0x15, 0, 2, 3, 0, 0, 0, 0}, 0},
        LayoutCase{"SetIO", [] { return SetIO(1, 5); }, {0x15, 1, 5, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"SetRAM", [] { return SetRAM(1, 0x1AB, 2, g_ram); }, {0x15, 2, 0xAB, 0x82, 0xDE, 0xAD, 0, 0}, 0},
        LayoutCase{"SetRAMLowAddress", [] { return SetRAM(1, 0x0AB, 1, g_ram); }, {0x15, 2, 0xAB, 0x01, 0xDE, 0, 0, 0},
                   0},
        LayoutCase{"SetI2C", [] { return SetI2C(1, 7); }, {0x15, 3, 7, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetPower", [] { return GetPower(1, 2, g_buf); }, {0x96, 0, 2, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetIO", [] { return GetIO(1, g_buf); }, {0x96, 1, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetRAM", [] { return GetRAM(1, 0x1AB, 3, g_buf); }, {0x96, 2, 0xAB, 0x83, 0, 0, 0, 0}, 0},
        LayoutCase{"GetCheckIC", [] { return GetCheckIC(1, g_buf); }, {0x96, 3, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetI2C", [] { return GetI2C(1, g_buf); }, {0x96, 4, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetSpi", [] { return GetSpi(1, g_buf); }, {0x96, 5, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetFlashID", [] { return GetFlashID(1, g_buf); }, {0x96, 6, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"Download", [] { return DownloadToFlash(5, 130, g_data.data(), 7); },
                   {0x01, 5, 0x82, 0, 0, 7, 0, 0}, 0},
        LayoutCase{"Upload", [] { return UploadToPC(15, 64, g_buf, 0); }, {0x82, 15, 0x40, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"CheckDevice",
                   [] {
                       // The case passes only if the call succeeds and the reported type is
                       // 0x1234, so a wrong decode of the reply fails it like a wrong block would.
                       WORD type = 0;
                       const int r = CheckDevice(&type);
                       return r == 0 && type == 0x1234 ? 0 : -1;
                   },
                   {0x83, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetWriterStatus", [] { return GetWriterStatus(g_buf); }, {0, 3, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetWriterVersion",
                   [] {
                       // A null last output must be accepted; the call still sends version block
                       // 0,4.
                       WORD v = 0, p = 0;
                       BYTE type = 9;
                       return GetWriterVersion(&v, &p, &type, nullptr);
                   },
                   {0, 4, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetRomFlag", [] { return GetRomFlag(g_buf); }, {0, 5, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"GetDeviceInfo", [] { return static_cast<int>(GetDeviceInfo(g_buf)); },
                   {0x31, 0, 0, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"WriteFW", [] { return static_cast<int>(WriteFW(0x1200, 130, g_data.data())); },
                   {0x33, 0x00, 0x12, 0x82, 0x00, 0, 0, 0}, 0},
        LayoutCase{"ReadFW", [] { return static_cast<int>(ReadFW(0xF800, 64, g_buf)); },
                   {0x34, 0x00, 0xF8, 0x40, 0x00, 0, 0, 0}, 0},
        LayoutCase{"WriteFW16BitFields", [] { return static_cast<int>(WriteFW(0x31200, 0x10000, g_data.data())); },
                   {0x33, 0x00, 0x12, 0x00, 0x00, 0, 0, 0}, 0},
        LayoutCase{"WriteSignature", [] { return static_cast<int>(WriteSignature(0x1A5, 0x23C)); },
                   {0x35, 0xA5, 0x3C, 0, 0, 0, 0, 0}, 0},
        LayoutCase{"ResetWriter",
                   [] {
                       // ResetWriter's result is not inspected, so only its block 0,6 and the
                       // order are tested.
                       ResetWriter();
                       return 0;
                   },
                   {0, 6, 0, 0, 0, 0, 0, 0}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Two writers, so numbering has a second to select; the first's settings are the values
// VersionRecord reads back, and it is current after the connect.
class Exports : public PranvelTest {
protected:
    void SetUp() override {
        PranvelTest::SetUp();
        AddWriter("fw=0x0131 type=2 purpose=0x0203 flashid=0x44 minor=5");
        AddWriter();
        ASSERT_EQ(ConnectToWriter(), 98);
        bus.ClearTrace();
    }
};

// Page erase goes out as a 9-byte feature report rather than a command block: 0x00, 0x32, then
// page 124 as 0x7C.
TEST_F(Exports, PageEraseFeatureReport) {
    EXPECT_EQ(EraseFWPage(124), 0u);
    const auto reports = TraceOut(Op::SetFeature);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (Bytes{0x00, 0x32, 0x7C, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(bus.Violations().empty());
}

// Each output must match the corresponding AddWriter setting, so swapped fields in the version
// record would show.
TEST_F(Exports, VersionRecord) {
    WORD version = 0, purpose = 0;
    BYTE type = 0, flash = 0, minor = 0;
    EXPECT_EQ(GetWriterVersionEX(&version, &purpose, &type, &flash, &minor), 0);
    EXPECT_EQ(version, 0x0131);
    EXPECT_EQ(purpose, 0x0203);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(flash, 0x44);
    EXPECT_EQ(minor, 5);
    // A missing minor-version (or flash-ROM id) output is skipped, not written through.
    version = 0;
    EXPECT_EQ(GetWriterVersionEX(&version, &purpose, &type, nullptr, nullptr), 0);
    EXPECT_EQ(version, 0x0131);
    // The shorter export with a null fourth output must also succeed.
    EXPECT_EQ(GetWriterVersion(&version, &purpose, &type, nullptr), 0);
}

TEST_F(Exports, DeviceInfoCopiesBytesOneToSeven) {
    // Filling with 0xEE shows which bytes the export wrote; info[7] ending as 0 proves it is
    // cleared, not left alone.
    BYTE info[8];
    std::fill(std::begin(info), std::end(info), 0xEE);
    EXPECT_EQ(GetDeviceInfo(info), 0u);
    // The last exchange's input is GetDeviceInfo's acknowledgement; its byte 0, 0xCE, is not
    // copied, and bytes 1 to 7 land in info[0] to info[6].
    const auto acks = bus.Trace().back().in; // the acknowledgement
    ASSERT_GE(acks.size(), 8u);
    EXPECT_EQ(acks[0], 0xCE);
    EXPECT_TRUE(std::equal(info, info + 7, acks.begin() + 1));
    EXPECT_EQ(info[7], 0);
}

TEST_F(Exports, GetIOWritesOneByteOnly) {
    ASSERT_EQ(SetIO(1, 0x5A), 0);
    // io[1] holds 0x77 as a sentinel: a second byte written would overwrite it.
    BYTE io[2] = {0, 0x77};
    EXPECT_EQ(GetIO(1, io), 0);
    EXPECT_EQ(io[0], 0x5A);
    EXPECT_EQ(io[1], 0x77);
}

TEST_F(Exports, GetRAMReadsBackWhatSetRAMStored) {
    // Round trip through the simulator's RAM at 0x1AB, which needs the 0x80 high-address bit to be
    // kept on both the set and the get.
    ASSERT_EQ(SetRAM(1, 0x1AB, 4, g_ram), 0);
    BYTE reply[64] = {};
    EXPECT_EQ(GetRAM(1, 0x1AB, 4, reply), 0);
    EXPECT_TRUE(std::equal(g_ram, g_ram + 4, reply));
}

// Writers are numbered from 1; asking for 3 of 2 fails and leaves 2 current, and a disconnect
// keeps that number while commands then get no answer.
TEST_F(Exports, NumberingExports) {
    EXPECT_EQ(GetNumberOfWriter(), 2);
    EXPECT_EQ(GetCurrentWriter(), 1);
    EXPECT_EQ(SelectWriter(2), 0);
    EXPECT_EQ(GetCurrentWriter(), 2);
    EXPECT_EQ(SelectWriter(3), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(DisConnectWriter(), 0);
    EXPECT_EQ(GetCurrentWriter(), 2);
    EXPECT_EQ(Write(0, 0, 16), writer::WRITER_NO_ANSWER);
}

} // namespace
