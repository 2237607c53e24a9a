// Chip commands, writer state requests and the set/get families.
#include "writer/pranvel/core/Link.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace pranvel {

using namespace writer;

// Turns chip commands, writer-state requests and the set/get families into command blocks for a
// writer. Most of them go through SendAndPoll, which sends the block and then runs the operation
// poll. Requests go to m_current, except TestMachine and the set family: they look up a 1-based
// writer number through AddressedHandle, and a null result becomes 254 without sending. The status
// requests read one acknowledgement and copy fields out of it. CheckDevice and GetCommand read a
// data reply and end with the checksum poll over the bytes read.
int Link::RangeCommand(BYTE code, BYTE area, DWORD offset, DWORD size) {
    return SendAndPoll(m_current, writer::RangeCommand(code, area, offset, size), 1);
}

// Erase has its own block builder, which puts a 16-bit offset ahead of the size.
int Link::EraseRange(BYTE area, DWORD offset, DWORD size) {
    return SendAndPoll(m_current, EraseCommand(area, offset, size), 1);
}

// Block8{code} leaves the seven argument bytes zero.
int Link::SimpleCommand(BYTE code) {
    return SendAndPoll(m_current, Block8{code}, 1);
}

int Link::EasyPlayReset(BYTE a1, BYTE a2, BYTE a3) {
    const Handle handle = m_current;
    if (handle == nullptr)
        return kUsbError;
    // The writer may drop the report while it restarts its player: the poll decides.
    SendCommand(handle, Block8{USB_CMD_EASY_PLAY_RESET, a1, a2, a3}, 1);
    // A writer that never leaves its busy codes ends here in 254 once the poll's deadline passes.
    return AckPoll(handle, PollMode::Operation);
}

int Link::GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId, BYTE* minorVersion) {
    const Handle handle = m_current;
    if (handle == nullptr)
        return kUsbError;
    Block8 ack{};
    // Each step gets one try. Both must succeed before any output is written, so a failure leaves
    // the caller's values as they were.
    if (!SendCommand(handle, Block8{USB_CMD_STATUS, STATUS_SUB_VERSION}, 1) || !ReadAck(handle, ack, 1))
        return kUsbError;
    if (version != nullptr)
        *version = Le16(&ack[writer::version::kVersion]);
    if (type != nullptr)
        *type = ack[writer::version::kType];
    if (purpose != nullptr)
        *purpose = Le16(&ack[writer::version::kPurpose]);
    if (flashRomId != nullptr)
        *flashRomId = ack[writer::version::kFlashRomId];
    if (minorVersion != nullptr)
        *minorVersion = ack[writer::version::kMinor];
    return kOk;
}

int Link::GetRomFlag(BYTE* flag) {
    const Handle handle = m_current;
    if (handle == nullptr || flag == nullptr)
        return kUsbError;
    Block8 ack{};
    if (!SendCommand(handle, Block8{USB_CMD_STATUS, STATUS_SUB_ROM_FLAG}, 1) || !ReadAck(handle, ack, 1))
        return kUsbError;
    *flag = ack[0];
    return kOk;
}

int Link::GetWriterStatus(BYTE* status) {
    const Handle handle = m_current;
    if (handle == nullptr || status == nullptr)
        return kUsbError;
    // The status request is what the poll timer uses to see a writer that is busy on
    // its own, so it is far more patient than the other requests.
    Block8 ack{};
    if (!SendCommand(handle, Block8{USB_CMD_STATUS, STATUS_SUB_WRITER}, 100) || !ReadAck(handle, ack, 100))
        return kUsbError;
    // All eight acknowledgement bytes are copied, so `status` needs room for eight.
    std::memcpy(status, ack.data(), ack.size());
    return kOk;
}

int Link::CheckDevice(WORD* deviceType) {
    const Handle handle = m_current;
    if (handle == nullptr || deviceType == nullptr)
        return kUsbError;
    if (!SendCommand(handle, Block8{USB_CMD_CHECK_DEVICE}, 1))
        return kUsbError;
    std::array<BYTE, 2> reply{};
    // No operation poll comes between the command and the 2-byte read.
    if (!m_transport.ReadData(handle, reply))
        return kUsbError;
    *deviceType = Le16(reply.data());
    // The sum covers only the two reply bytes: for bytes 0x34 and 0x12 it is 0x46.
    return AckPoll(handle, PollMode::Checksum, Sum16(reply));
}

void Link::ResetWriter() {
    // One try, no acknowledgement read, and a failed send is not reported.
    if (m_current != nullptr)
        SendCommand(m_current, Block8{USB_CMD_STATUS, STATUS_SUB_RESET}, 1);
}

Handle Link::AddressedHandle(BYTE writer) const {
    // Writer 0 and numbers above m_count give null. With three writers found, writer 4 is refused.
    if (writer < 1 || writer > m_count)
        return nullptr;
    return m_table[writer - 1u];
}

int Link::TestMachine(BYTE writer, BYTE startFlag) {
    // Ten send tries, then the operation poll on the addressed writer.
    return SendAndPoll(AddressedHandle(writer), Block8{USB_CMD_TEST_MACHINE, startFlag}, 10);
}

int Link::SetCommand(BYTE writer, const Block8& block) {
    return SendAndPoll(AddressedHandle(writer), block, 10);
}

int Link::SetRAM(BYTE writer, WORD address, BYTE length, const BYTE* data) {
    // The block has room for four data bytes; a longer request is cut there, and no
    // more than those four are read from the caller.
    if (data == nullptr && length != 0)
        return kUsbError;
    // SetCommand sends to the addressed writer, not to m_current.
    return SetCommand(writer, SetRamCommand(address, length, data));
}

int Link::WriteIC(BYTE type, DWORD offset, WORD size, BYTE flag, const BYTE* data) {
    const Handle handle = m_current;
    if (handle == nullptr)
        return kUsbError;
    // The block always travels whole; only what the caller has goes into it.
    std::array<BYTE, kDataBlockSize> payload{};
    // A size of 100 copies 64 bytes; the command block still carries the full size.
    const std::size_t copied = std::min<std::size_t>(size, kDataBlockSize);
    if (data == nullptr && copied != 0)
        return kUsbError;
    if (copied != 0)
        std::memcpy(payload.data(), data, copied);

    // The command and its poll come first. The data block goes only after the writer reports done,
    // and a second operation poll follows it.
    if (int r = SendAndPoll(handle, WriteIcCommand(type, offset, size, flag), 10); r != kOk)
        return r;
    if (!m_transport.WriteData(handle, payload))
        return kUsbError;
    return AckPoll(handle, PollMode::Operation);
}

int Link::GetCommand(const Block8& block, BYTE* out, std::size_t outSize) {
    const Handle handle = m_current;
    if (handle == nullptr || out == nullptr)
        return kUsbError;
    // The writer number is not used: the request goes to m_current.
    if (int r = SendAndPoll(handle, block, 10); r != kOk)
        return r;
    std::array<BYTE, kDataBlockSize> reply{};
    bool read = false;
    // Up to ten reads, stopping at the first that succeeds.
    for (int i = 0; i < 10 && !read; ++i)
        read = m_transport.ReadData(handle, reply);
    if (!read)
        return kUsbError;
    // Only min(outSize, 64) bytes reach `out`, but the checksum covers all 64 reply bytes.
    std::memcpy(out, reply.data(), std::min(outSize, reply.size()));
    Sleep(kChecksumPauseMs);
    return AckPoll(handle, PollMode::Checksum, Sum16(reply));
}

} // namespace pranvel
