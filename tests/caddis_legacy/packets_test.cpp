// What the FTDI cable carries: the packets of each call, the reply codes it
// expects, and how a bad reply or a failed write ends a transfer.
#include "LegacyFixture.h"

#include <functional>

namespace legacytest {
namespace {

// Every test in this fixture runs on the FTDI cable, transport 2.
class Packets : public LegacyTest {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        Restart({}, 2);
    }
};

struct PacketCase {
    const char* name;
    std::function<int()> call;
    int result;
    std::vector<std::string> packets;
    std::vector<int> replies; // reply code of each exchange, -1 for none
};

// A scratch buffer shared by the cases. It is large enough for 70000 two-byte units, which is
// 140000 bytes.
std::vector<BYTE> g_buffer(200000);

TEST_F(Packets, EachCallSendsItsPackets) {
    // Each packet starts with its whole length, low byte first, so "03 00" means three bytes. The
    // third byte is the command. Read_rsc_option asks for 40 but sends 0x20, because it is capped
    // at 32. The word read of 70000 is split into pieces of 0x7FFE words at word 0, 0x7FFE and
    // 0xFFFC, and the last piece has 70000 - 2 × 32766 = 0x1174 words. The serial read stays at
    // address 0x40 and sends 0xFFFC bytes and then 0x1174 bytes, which add up to 70000.
    const std::vector<PacketCase> cases = {
        {"BEGIN_CONFIG", [] { return CADDIS(BEGIN_CONFIG)(); }, 1, {"03 00 31"}, {-1}},
        {"MODIFY_RAM", [] { return CADDIS(MODIFY_RAM)(0x20, 0x5A); }, 1, {"06 00 18 20 00 5A"}, {-1}},
        {"Read_pc", [] { return CADDIS(Read_pc)(); }, 0x1234, {"03 00 21"}, {0xC1}},
        {"Write_pc_high", [] { return CADDIS(Write_pc_high)(0x12); }, 1, {"07 00 1C 04 00 01 12"}, {-1}},
        {"Read_rsc_option",
         [] { return CADDIS(Read_rsc_option)(40, g_buffer.data()); },
         1,
         {"05 00 23 20 00"},
         {0xC3}},
        {"_hreadary",
         [] { return CADDIS(_hreadary)(0, 0, g_buffer.data(), 70000, 2); },
         1,
         {"07 00 03 00 00 FE 7F", "07 00 03 FE 7F FE 7F", "07 00 03 FC FF 74 11"},
         {0x83, 0x83, 0x83}},
        {"Read_serial_data",
         [] {
             CADDIS(Read_serial_data)(0x40, 70000, g_buffer.data());
             return 1;
         },
         1,
         {"07 00 25 40 00 FC FF", "07 00 25 40 00 74 11"},
         {0xC5, 0xC5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The PC is reset before every case so that Read_pc's expected 0x1234 holds, and
        // TakePackets drops what came before.
        Device().SetPc(0x1234);
        TakePackets();
        EXPECT_EQ(c.call(), c.result);
        std::vector<int> replies;
        EXPECT_EQ(TakePackets(&replies), c.packets);
        EXPECT_EQ(replies, c.replies);
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(Bus().Violations().empty());
}

TEST_F(Packets, ResourceOptionsAreCappedAt32) {
    for (int i = 0; i < 32; ++i)
        Device().ResourceOptions()[static_cast<std::size_t>(i)] = static_cast<BYTE>(i + 1);
    std::vector<BYTE> buffer(64, 0xEE);
    ASSERT_EQ(CADDIS(Read_rsc_option)(40, buffer.data()), 1);
    EXPECT_EQ(buffer[31], 32);
    // The 0xEE left at byte 32 shows that the 40 requested was cut to 32 options.
    EXPECT_EQ(buffer[32], 0xEE) << "nothing past the 32 options";
}

// A bad reply fails the call, and the next transaction opens as usual.
TEST_F(Packets, BadRepliesFailAndReleaseTheCable) {
    // For each fault, the call fails, no cable is left open, and the next call works as usual.
    for (auto kind : {sim::EmulatorFaultKind::WrongCode, sim::EmulatorFaultKind::ShortReply,
                      sim::EmulatorFaultKind::OpenFail}) {
        Device().SetPc(0x0304);
        Arm(kind);
        EXPECT_EQ(CADDIS(Read_pc)(), 0);
        EXPECT_EQ(Bus().OpenCables(), 0);
        EXPECT_EQ(CADDIS(Read_pc)(), 0x0304);
    }
    EXPECT_TRUE(Boxes().empty());
}

// An answer from something that is not an emulator is asked once more, then refused.
TEST_F(Packets, ConnectStatusAsksTwiceBeforeItGivesUp) {
    BYTE status[7] = {};
    // A core type of 0 makes the status reply look like something other than an emulator.
    Device().Config().coreType = 0x00;
    EXPECT_EQ(CADDIS(Read_connect_status)(status), 0);
    EXPECT_EQ(TakePackets(), (std::vector<std::string>{"03 00 20", "03 00 20"}));
    EXPECT_EQ(CADDIS(isconnect)(), 0);
    Device().Config().coreType = 0x80;
    EXPECT_EQ(CADDIS(isconnect)(), 1);
    // With a real core type, isconnect succeeds and sends three packets.
    EXPECT_EQ(TakePackets().size(), 3u);
}

// A packet that did not go out says so and fails the call.
TEST_F(Packets, FailedWriteShowsItsTextAndFails) {
    Arm(sim::EmulatorFaultKind::WriteFail);
    EXPECT_EQ(CADDIS(MODIFY_RAM)(0x20, 1), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Unable to write to USB device!");
    EXPECT_EQ(Boxes()[0].caption, "Caddis");
    // A second failed write also fails its call, but a later call goes through.
    Arm(sim::EmulatorFaultKind::WriteFail);
    EXPECT_EQ(CADDIS(Read_pc)(), 0);
    EXPECT_EQ(CADDIS(MODIFY_RAM)(0x20, 1), 1);
}

// A piece that failed ends the transfer: later pieces would land in the wrong place.
TEST_F(Packets, PieceTransfersStopAtTheFirstFailure) {
    // A wrong reply to the first piece of command 0x03 stops the read after that single packet.
    Arm(sim::EmulatorFaultKind::WrongCode, 0x03);
    EXPECT_EQ(CADDIS(_hreadary)(0, 0, g_buffer.data(), 70000, 2), 0);
    EXPECT_EQ(TakePackets().size(), 1u);
    // Here the second reply to command 0x07 is the short one, so two packets go out. The block
    // holds 20000 records of five bytes, 100000 in all, which takes more than one piece.
    Arm(sim::EmulatorFaultKind::ShortReply, 0x07, 0, 2);
    EXPECT_EQ(CADDIS(_hreadary)(2, 0, g_buffer.data(), 20000, 5), 0);
    EXPECT_EQ(TakePackets().size(), 2u);
    // A wrong reply to the first serial-data piece likewise stops the transfer after one packet.
    Arm(sim::EmulatorFaultKind::WrongCode, 0x25);
    CADDIS(Read_serial_data)(0x40, 70000, g_buffer.data());
    EXPECT_EQ(TakePackets().size(), 1u);
}

// No packet or reply outgrows its 16-bit length, whatever the unit.
TEST_F(Packets, LongTransfersAreSplitToFitTheLengthField) {
    struct Case {
        int space, count, unit;
    };
    // Each case is more than 65535 bytes: 65536, 80000 and 80000. Each must therefore be split
    // both ways.
    for (const Case c : {Case{1, 65536, 1}, Case{3, 20000, 4}, Case{0, 40000, 2}}) {
        SCOPED_TRACE(c.space);
        std::vector<BYTE> data(static_cast<std::size_t>(c.count * c.unit));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(i * 7 + i / 251);
        EXPECT_EQ(CADDIS(_hwriteary)(c.space, 0, data.data(), c.count, c.unit), 1);
        std::vector<int> replies;
        const auto writes = TakePackets(&replies);
        EXPECT_GT(writes.size(), 1u);
        std::vector<BYTE> back(data.size());
        EXPECT_EQ(CADDIS(_hreadary)(c.space, 0, back.data(), c.count, c.unit), 1);
        EXPECT_GT(TakePackets().size(), 1u);
        // Only spaces other than 3 are compared after the round trip.
        if (c.space != 3) {
            EXPECT_EQ(back, data);
        }
    }
    // No violation means no packet or reply broke its length field. The stack exchange afterwards
    // shows the cable still works.
    EXPECT_TRUE(Bus().Violations().empty());
    EXPECT_EQ(CADDIS(Write_stack)(0, 0x1234), 1);
    EXPECT_EQ(CADDIS(Read_stack)(0), 0x1234);
}

TEST_F(Packets, PortOnlyPrimitivesSayTheyAreNotForTheCable) {
    std::vector<BYTE> buffer(5000);
    // Each of these calls is meant only for the driver port. On the cable it shows an
    // internal-error box naming itself, and SetConnectionSpeed shows one too.
    EXPECT_EQ(CADDIS(VxD_Upload)(buffer.data(), 5000, 0, 0), 0);
    CADDIS(SetConnectionSpeed)(3);
    EXPECT_EQ(CADDIS(VxD_FLASH_Download)(buffer.data(), 10, 0, 0, 0), 0);
    EXPECT_EQ(CADDIS(VxD_VROM_Download)(buffer.data(), 10, 0, 0), 0);
    std::vector<std::string> texts;
    for (const auto& b : Boxes()) {
        texts.push_back(b.text);
        EXPECT_EQ(b.caption, "Caddis");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Internal Error(USB) : VxD_Upload",
                                               "Internal Error(USB) : SetConnectionSpeed",
                                               "Internal Error(USB) : VxD_FLASH_Download",
                                               "Internal Error(USB) : VxD_VROM_Download"}));
    Boxes().clear();
    BYTE record[5] = {};
    // Reading one five-byte record from space 2 works on the cable without a box, and so does
    // READ_TRACE_BUF. Together they send two packets.
    EXPECT_EQ(CADDIS(_hreadary)(2, 0, record, 1, 5), 1) << "the block read has a trace form";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CADDIS(READ_TRACE_BUF)(0, 1, record), 1);
    EXPECT_TRUE(TakePackets().size() == 2u);
}

// The emulator takes a packet whole or not at all: one whose data breaks its
// command's rule changes nothing and gets no reply, and names its fault where the
// rule has words for it. The same packet made whole is taken.
TEST_F(Packets, TheEmulatorRefusesAPacketWhoseDataBreaksItsCommandsRule) {
    using pindle::frame::Op;
    using pindle::frame::Request;
    // Opens the cable directly on the bus by its description, so that raw packets can be sent
    // outside the library.
    Request open{.op = static_cast<Op>(emulator::op::kFtdiOpen)};
    open.payload = pindle::frame::TextPayload(emulator::kCableDescription);
    const auto opened = Bus().Handle(open);
    ASSERT_TRUE(opened && opened->ok);
    const DWORD cable = opened->value;
    // Sends one packet; whether the emulator took it, and the reply it left.
    const auto send = [&](const std::vector<BYTE>& packet, std::vector<BYTE>& reply) {
        Bus().ClearTrace();
        const auto written = Bus().Handle(
            {.op = static_cast<Op>(emulator::op::kFtdiWrite), .handle = cable, .payload = packet});
        EXPECT_TRUE(written && written->ok);
        const auto read =
            Bus().Handle({.op = static_cast<Op>(emulator::op::kFtdiRead), .handle = cable, .a = 64});
        reply = read ? read->payload : std::vector<BYTE>{};
        return Bus().Trace().Entries().size() == 1 && Bus().Trace().Entries()[0].ok;
    };
    // What the refused packets would have changed: the system bytes at 0x10 and
    // 0x11, the break control and enable bits, break point 2's block, the LCD's reads.
    const auto state = [&] {
        std::vector<int> s;
        // Both positions of system bytes 0x10 and 0x11 are read, so that a change to either one
        // shows.
        for (int at : {0x10, 0x11})
            for (int position = 0; position < 2; ++position)
                s.push_back(Device().Read(emulator::kSystem, static_cast<WORD>(at), position));
        for (WORD at = 352; at <= 353; ++at)
            s.push_back(Device().Read(emulator::kSystem, at, 0));
        for (WORD at = 0x120; at < 0x12A; ++at)
            s.push_back(Device().Read(emulator::kSystem, at, 0));
        s.push_back(Bus().Lcd().headerReads);
        s.push_back(static_cast<int>(Bus().Lcd().ramReads.size() + Bus().Lcd().lastTypes.size()));
        return s;
    };
    struct Case {
        const char* name;
        std::vector<BYTE> packet;
        const char* violation; // nullptr: refused without one
    };
    // The two fault texts the emulator records for system writes.
    const char* const kCount = "system write whose count byte does not match its data";
    const char* const kUnits = "system block whose data is not whole units";
    // Each packet's length field matches its real size; only the data breaks the command's rule.
    // For example, "07 00 1C 10 00 02 AA" announces two bytes but carries one, and the break-point
    // packet carries nine bytes of a ten-byte block.
    const std::vector<Case> cases = {
        {"system bytes short of their count", {0x07, 0x00, 0x1C, 0x10, 0x00, 0x02, 0xAA}, kCount},
        {"system bytes past their count", {0x08, 0x00, 0x1C, 0x10, 0x00, 0x01, 0xAA, 0xBB}, kCount},
        {"system bytes without a count", {0x05, 0x00, 0x1C, 0x10, 0x00}, kCount},
        {"system block of half a unit", {0x09, 0x00, 0x1E, 0x10, 0x00, 0x02, 0xAA, 0xBB, 0xCC}, kUnits},
        {"system block without a unit", {0x05, 0x00, 0x1E, 0x10, 0x00}, kUnits},
        {"break point a byte short",
         {0x0F, 0x00, 0x30, 0x02, 0x03, 0x01, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8},
         nullptr},
        {"LCD read shorter than its header", {0x06, 0x00, 0x41, 0x07, 0x00, 0x01}, nullptr},
        {"LCD read without the LCD's type", {0x05, 0x00, 0x41, 0x08, 0x00}, nullptr},
    };
    // A snapshot taken before any refused packet; every case must leave the state equal to it.
    const auto before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of violations before the case, so that exactly one new one, or none, can be
        // checked.
        const std::size_t violations = Bus().Violations().size();
        std::vector<BYTE> reply;
        EXPECT_FALSE(send(c.packet, reply));
        EXPECT_TRUE(reply.empty()) << Hex(reply);
        EXPECT_EQ(state(), before);
        if (c.violation) {
            ASSERT_EQ(Bus().Violations().size(), violations + 1);
            EXPECT_EQ(Bus().Violations().back(), c.violation);
        } else {
            EXPECT_EQ(Bus().Violations().size(), violations);
        }
    }
    std::vector<BYTE> reply;
    // The same system write with its count matching its single byte is taken and sets 0xAA.
    EXPECT_TRUE(send({0x07, 0x00, 0x1C, 0x10, 0x00, 0x01, 0xAA}, reply));
    EXPECT_EQ(Device().Read(emulator::kSystem, 0x10, 0), 0xAA);
    // An LCD read that includes the type byte is taken and counts one header read.
    EXPECT_TRUE(send({0x06, 0x00, 0x41, 0x08, 0x00, 0x01}, reply));
    EXPECT_EQ(Bus().Lcd().headerReads, 1);
}

} // namespace
} // namespace legacytest
