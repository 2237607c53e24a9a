// Every fault a test above may arm, seen from the host: what fails, for how long,
// and that the writer is usable again once the fault is spent.
#include "SimHost.h"

#include <gtest/gtest.h>

using namespace simtest;
using writer::Block;

namespace {

// Each test starts with one writer added with default settings and a host already opened on it, so
// writer number 1 is the only device on the bus.
class WriterFaults : public ::testing::Test {
protected:
    void SetUp() override {
        bus.AddWriter({});
        ASSERT_TRUE(host.Open());
    }
    // The keys are echoed in the failure message, so a rejected fault spec names itself.
    void Arm(const std::string& keys) { ASSERT_TRUE(Control(bus, "fault writer=1 " + keys)) << keys; }
    sim::VirtualWriter& W() { return *bus.Writer(1); }
    // Asks the status block until the running command has ended (byte 0 no longer
    // busy); false when it runs past every address a chip has, or the status is lost.
    bool PolledToItsEnd() {
        // The bound is 1 << 20 = 1,048,576 status requests.
        for (int polls = 0; polls < 1 << 20; ++polls) {
            const auto status = host.Status(3);
            if (!status) {
                return false;
            }
            if ((*status)[0] != 0xFF) {
                return true;
            }
        }
        return false;
    }
    // The 130 bytes go out as three 64-byte blocks: 64, 64, then 2.
    std::vector<BYTE> data = std::vector<BYTE>(130, 0x11);
    sim::WriterBus bus;
    // Members are built in declaration order, so bus exists before host is constructed on it;
    // moving host above bus would hand it an unbuilt bus.
    Host host{bus};
};

TEST_F(WriterFaults, CommandFailuresCountExactly) {
    // With count=10 exactly the next ten commands fail, and the eleventh goes through.
    Arm("kind=usb-fail call=cmd count=10");
    const Block b = writer::StatusCommand(3);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(host.Cmd(b)) << i;
    EXPECT_TRUE(host.Cmd(b));

    // Only transfer commands are counted. The first transfer passes, the status command in between
    // is not counted, the second transfer fails and the third passes.
    Arm("kind=usb-fail call=cmd cmd=0x01 at=2 count=1"); // only transfer commands, the second one
    EXPECT_TRUE(host.Cmd(writer::TransferCommand(true, 4, 0, 0)));
    EXPECT_TRUE(host.Cmd(b));
    EXPECT_FALSE(host.Cmd(writer::TransferCommand(true, 4, 0, 0)));
    EXPECT_TRUE(host.Cmd(writer::TransferCommand(true, 4, 0, 0)));

    // Both a true and a false first argument fail with kind 4. The kind filter alone decides, and
    // the fault stays armed for the rest of the test.
    Arm("kind=usb-fail call=cmd datakind=4 count=forever"); // transfers of one kind only
    EXPECT_TRUE(host.Cmd(writer::TransferCommand(true, 1, 0, 0)));
    EXPECT_FALSE(host.Cmd(writer::TransferCommand(true, 4, 0, 0)));
    EXPECT_FALSE(host.Cmd(writer::TransferCommand(false, 4, 0, 0)));
    EXPECT_TRUE(host.Cmd(b));
}

TEST_F(WriterFaults, BlockFailureAbortsTheTransferCleanly) {
    // The second block fails, so the writer records only the first block of the three.
    Arm("kind=usb-fail call=write block=2");
    EXPECT_EQ(host.Download(1, data), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(W().LastBlocks().size(), 1u);
    EXPECT_EQ(host.Download(1, data), 0); // spent; nothing left half open
    // The aborted transfer left no protocol violation on the bus.
    EXPECT_TRUE(bus.Violations().empty());
}

TEST_F(WriterFaults, ChecksumFaults) {
    Arm("kind=wrong-sum");
    EXPECT_EQ(host.Download(1, data), writer::WRITER_ERROR_CHECKSUM);
    EXPECT_EQ(host.Download(1, data), 0);
    // A sum wrong in its high byte only: the low byte the writer reports is right.
    Arm("kind=wrong-sum delta=0x100");
    // This drives the transfer by hand, not through Download, so the test can read the writer's
    // acknowledgement itself.
    ASSERT_TRUE(host.Cmd(writer::TransferCommand(true, 1, static_cast<DWORD>(data.size()), 0)));
    ASSERT_EQ(host.Poll(1), 0);
    // Here done takes the values 0, 64 and 128, and the last span is min(64, 130 - 128) = 2 bytes.
    for (std::size_t done = 0; done < data.size(); done += 64)
        ASSERT_TRUE(host.Write(
            std::span<const BYTE>(data).subspan(done, std::min<std::size_t>(64, data.size() - done))));
    const auto ack = host.Status(2);
    ASSERT_TRUE(ack);
    // The WORD cast keeps the expected sum in 16 bits, so a sum past 0xFFFF wraps the same way the
    // reported one does.
    EXPECT_EQ(writer::Le16(&(*ack)[1]), static_cast<WORD>(writer::Sum16(data) + 0x100));
    // This forces the sum poll's code to 0, and a zero-length transfer then shows that code in
    // status byte 0.
    Arm("kind=code poll=sum value=0");
    Block b = writer::TransferCommand(true, 1, 0, 0);
    ASSERT_TRUE(host.Cmd(b));
    ASSERT_EQ(host.Poll(1), 0);
    EXPECT_EQ((*host.Status(2))[0], 0x00);
}

TEST_F(WriterFaults, BusyForeverAndBusyCounts) {
    Arm("kind=busy poll=op value=0x01 count=forever");
    // The operation poll stays busy, so the host gives up within its limit of 500.
    EXPECT_EQ(host.Poll(1, 0, 500), writer::WRITER_NO_ANSWER);
    ASSERT_TRUE(Control(bus, "clear writer=1"));
    EXPECT_EQ(host.Poll(1), 0);
    Arm("kind=busy poll=sum count=5");
    ASSERT_TRUE(host.Cmd(writer::TransferCommand(true, 1, 0, 0)));
    ASSERT_EQ(host.Poll(1), 0);
    // The five busy answers use up this call's five reads, so the next single read finds the poll
    // done.
    EXPECT_EQ(host.Poll(2, 0, 5), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(host.Poll(2, 0, 1), 0);
}

TEST_F(WriterFaults, OperationPollCodes) {
    Arm("kind=code poll=op value=0x41");
    EXPECT_EQ(host.Download(1, data), 0); // 0x41 on the operation poll means done
    Arm("kind=code poll=op value=0x29");
    EXPECT_EQ(host.Download(1, data), writer::WRITER_ERROR_DOWNLOAD);
    EXPECT_EQ(host.Download(1, data), 0); // the refused transfer left nothing open
    Arm("kind=code poll=status value=0x51");
    // The 0x51 code is reported once, as a power error. The following read is back to 0x00.
    EXPECT_EQ((*host.Status(3))[0], writer::WRITER_ERROR_HW_POWER);
    EXPECT_EQ((*host.Status(3))[0], 0x00);
}

TEST_F(WriterFaults, RunFaultsStopStallOrMisreport) {
    ASSERT_TRUE(Control(bus, "load writer=1 kind=0 hex=FFFF")); // an image the blank chip matches
    Arm("kind=code poll=run cmd=0x05 value=0x22 addr=0x10800");
    std::vector<Block> seen;
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}, &seen), writer::WRITER_ERROR_PROGRAM);
    // The last block the host saw carries the failing address as a 24-bit little-endian value from
    // byte 3.
    EXPECT_EQ(writer::Le24(&seen.back()[3]), 0x10800u);
    EXPECT_EQ(seen.back()[2], 0);

    Arm("kind=stall poll=run count=forever");
    // A stalled run never moves, so the host stops after its limit of 50 and abandons it.
    EXPECT_EQ(host.Run({writer::USB_CMD_VERIFY_ALL}, &seen, 50), writer::WRITER_NO_ANSWER);
    ASSERT_TRUE(Control(bus, "clear writer=1"));
    EXPECT_EQ((*host.Status(3))[0], 0xFF); // the abandoned run still goes on, now moving
    ASSERT_TRUE(PolledToItsEnd()) << "the abandoned run never ended";
    Arm("kind=foreign poll=run value=0x44 count=forever");
    seen.clear();
    // The host accepts the run even though every report names 0x44, not the command it started.
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}, &seen), 0);
    EXPECT_EQ(seen.front()[1], 0x44);
    ASSERT_TRUE(Control(bus, "clear writer=1"));

    // Another command reported done: the running one neither moves nor ends meanwhile.
    Arm("kind=foreign poll=run value=0x07 status=0 count=2");
    seen.clear();
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}, &seen), 0); // a host that took it for the end
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front()[1], 0x07);
    // The reported address is still the base address, so the run made no progress while the
    // foreign reports were served.
    EXPECT_EQ(writer::Le24(&seen.front()[3]), writer::kProgramAddressBase);
    EXPECT_NE(W().Dump().find("running=0x05"), std::string::npos); // still its own to end
    const auto second = host.Status(3);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0], 0);
    EXPECT_EQ((*second)[1], 0x07);
    ASSERT_TRUE(PolledToItsEnd()) << "the running command never ended";
    EXPECT_NE(W().Dump().find("running=0x00"), std::string::npos);
}

TEST_F(WriterFaults, FirmwareFaults) {
    Arm("kind=fw-ack value=0xCD");
    ASSERT_TRUE(host.Cmd(writer::FirmwareCommand(writer::USB_CMD_FW_WRITE, 0x1200, 130)));
    // The acknowledgement byte is replaced by the armed value.
    EXPECT_EQ((*host.Ack())[0], 0xCD);

    Arm("kind=busy poll=fw count=forever");
    ASSERT_TRUE(host.Cmd({writer::USB_CMD_SIGNATURE, 1, 2}));
    // The first answer still comes through. Only the status reads after it stay at 0xFF.
    EXPECT_EQ((*host.Ack())[0], 0xCA);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ((*host.Ack())[0], 0xFF);
    ASSERT_TRUE(Control(bus, "clear writer=1"));

    Arm("kind=busy poll=erase count=forever");
    const auto erase = writer::PageEraseReport(10);
    // A page erase is a feature report, and its progress is read back as a 9-byte feature report
    // whose byte 1 stays 0xFF while busy.
    ASSERT_TRUE(bus.Handle({Op::SetFeature, 0, host.handle, 0, 0, {erase.begin(), erase.end()}}).ok);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(bus.Handle({Op::GetFeature, 0, host.handle, 9, 0, {erase.begin(), erase.end()}}).payload[1],
                  0xFF);
    ASSERT_TRUE(Control(bus, "clear writer=1"));

    Arm("kind=bad-signature");
    ASSERT_TRUE(
        host.Cmd({writer::USB_CMD_SIGNATURE, writer::firmware::kSignature0, writer::firmware::kSignature1}));
    // The two reads drain the acknowledgement and the status after it. Even with the correct
    // signature bytes, the fault leaves the signature invalid.
    host.Ack();
    host.Ack();
    EXPECT_FALSE(W().SignatureValid());
}

TEST_F(WriterFaults, UnplugInsideATransferAndReplug) {
    // The writer drops off the bus while its second block is in flight.
    Arm("kind=unplug call=write block=2");
    EXPECT_EQ(host.Download(1, data), writer::WRITER_NO_ANSWER);
    EXPECT_FALSE(W().Plugged());
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(3)));
    EXPECT_TRUE(host.Enumerate().empty());
    auto status = bus.Handle({Op::ConnectStatus, 0, host.handle, 0, 0, {}});
    // A value of 0 means the handle has no device behind it.
    EXPECT_EQ(status.value, 0u);
    ASSERT_TRUE(Control(bus, "plug writer=1"));
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(3))); // the old handle stays dead
    ASSERT_EQ(host.Enumerate().size(), 1u);
    // Only a fresh enumeration and open give a usable handle again.
    ASSERT_TRUE(host.Open());
    EXPECT_EQ(host.Download(1, data), 0);
}

TEST_F(WriterFaults, OpenAndCloseFaults) {
    Arm("kind=open-null");
    // The open call reports success but hands back a zero handle.
    auto r = bus.Handle({Op::Open, 0, 0, 1, 0, {}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.value, 0u);
    Arm("kind=usb-fail call=open");
    EXPECT_FALSE(bus.Handle({Op::Open, 0, 0, 1, 0, {}}).ok);
    Arm("kind=close-fail");
    // A refused close leaves the handle working, as the command that follows shows.
    EXPECT_FALSE(bus.Handle({Op::Close, 0, host.handle, 0, 0, {}}).ok);
    EXPECT_TRUE(host.Cmd(writer::StatusCommand(3))); // the handle is still open
    host.Ack();
    Arm("kind=usb-fail call=close");
    EXPECT_FALSE(bus.Handle({Op::Close, 0, host.handle, 0, 0, {}}).ok);
    // The usb-fail close fails once. The retry closes the handle, after which commands fail.
    EXPECT_TRUE(bus.Handle({Op::Close, 0, host.handle, 0, 0, {}}).ok);
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(3)));
}

TEST_F(WriterFaults, PageErasesOutsideTheApplicationAreaAreRefused) {
    // Each of these four pages is refused and recorded as one violation, giving the count of four
    // below.
    for (DWORD page : {0u, 8u, 128u, 255u}) {
        const auto erase = writer::PageEraseReport(page);
        EXPECT_FALSE(bus.Handle({Op::SetFeature, 0, host.handle, 0, 0, {erase.begin(), erase.end()}}).ok)
            << page;
    }
    EXPECT_EQ(bus.Violations().size(), 4u);
    EXPECT_EQ(W().Flash()[0x101], 0x01); // the boot loader is intact
}

TEST_F(WriterFaults, UploadFailureOfOneKindOnly) {
    Arm("kind=usb-fail call=read datakind=14");
    std::vector<BYTE> out;
    // A kind-15 read is untouched; only kind 14 is armed.
    EXPECT_EQ(host.Upload(15, 312, out), 0);
    EXPECT_EQ(host.Upload(14, 64, out), writer::WRITER_NO_ANSWER);
    // The failure was spent on the previous call, so the retry succeeds.
    EXPECT_EQ(host.Upload(14, 64, out), 0);
    // Bytes 46 and 47 of the 64 read back as erased 0xFF.
    EXPECT_EQ(writer::Le16(&out[46]), 0xFFFF);
}

} // namespace
