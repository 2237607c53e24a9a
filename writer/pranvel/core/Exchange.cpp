// The exchanges every command is built from: sending a command block with a
// number of tries, the acknowledgement polls, the firmware status wait and the
// bulk transfer of 64-byte blocks.
#include "writer/pranvel/core/Link.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/clock.h"

#include <chrono>
#include <cstring>

namespace pranvel {

using namespace writer;

// Builds every writer exchange from transport calls wrapped in Timed, which records in
// m_lastFailure whether the last failure came slowly (no answer) or at once. SendCommand and
// ReadAck repeat a call up to a number of tries. AckPoll repeats a status request and an
// acknowledgement read until the writer leaves its busy codes or the deadline passes, and
// SendAndPoll chains a send with that poll. Bulk sends the transfer command and polls, then moves
// the data in 64-byte blocks through a mover given by Download or Upload. It updates m_progress,
// which GetTransProgress may read from another thread, and ends with the checksum poll over the
// host's bytes.
Link::Link(Transport& transport) : m_transport(transport) {}

// The transport's own time limit runs on the real clock, whatever clock the polls use.
template <typename Call> bool Link::Timed(Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    if (call()) {
        // A success clears the failure reason, so GetLastUsbFailure describes only the latest
        // call.
        m_lastFailure.store(static_cast<int>(UsbFailure::None), std::memory_order_relaxed);
        return true;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // A failed call that took at least kSlowFailureMs counts as no answer; a quicker one counts as
    // refused.
    NoteFailure(waited >= std::chrono::milliseconds(kSlowFailureMs) ? UsbFailure::NoAnswer
                                                                    : UsbFailure::Failed);
    return false;
}

bool Link::SendCommand(Handle handle, const Block8& block, int tries) {
    // With zero tries the transport is never called and m_lastFailure is left unchanged.
    for (int i = 0; i < tries; ++i) {
        if (Timed([&] { return m_transport.SetCmd(handle, block); }))
            return true;
    }
    return false;
}

bool Link::ReadAck(Handle handle, Block8& ack, int tries) {
    for (int i = 0; i < tries; ++i) {
        // The acknowledgement is cleared before each try, so a failed read leaves no bytes from an
        // earlier try.
        ack.fill(0);
        if (Timed([&] { return m_transport.GetAck(handle, ack); }))
            return true;
    }
    return false;
}

int Link::AckPoll(Handle handle, PollMode mode, DWORD expectedSum) {
    if (handle == nullptr) {
        NoteFailure(UsbFailure::Failed);
        return kUsbError;
    }
    const std::uint64_t deadline = GetTickCount64() + kAckPollTimeoutMs;
    // The poll mode doubles as the status sub-command byte.
    const Block8 poll{USB_CMD_STATUS, static_cast<BYTE>(mode)};
    for (;;) {
        if (!SendCommand(handle, poll, 10))
            return kUsbError;
        Block8 ack{};
        if (!ReadAck(handle, ack, 10))
            return kUsbError;
        const BYTE status = ack[status::kCode];
        if (mode == PollMode::Operation) {
            // In the operation poll the sum code also counts as done.
            if (status == ACK_DONE || status == ACK_DONE_40 || status == ACK_SUM)
                return kOk;
            if (status != ACK_BUSY && status != ACK_BUSY_ALT)
                return status;
        } else {
            if (status == ACK_SUM) {
                // Only the low 16 bits of the expected sum are compared: an expected 0x12345 must
                // match a reported 0x2345.
                const WORD reported = Le16(&ack[kAckSum]);
                return reported == static_cast<WORD>(expectedSum) ? kOk : kChecksumError;
            }
            if (status != ACK_BUSY)
                return status; // 0 included: done without a sum to compare
        }
        // Rounds follow one another without a pause. The deadline is checked only after a busy
        // answer, so a round's own tries can run past it.
        if (GetTickCount64() >= deadline) {
            NoteFailure(UsbFailure::NoAnswer);
            return kUsbError;
        }
    }
}

int Link::FirmwareStatusWait(Handle handle) {
    const std::uint64_t deadline = GetTickCount64() + kFirmwareWaitMs;
    for (;;) {
        Block8 ack{};
        // Only acknowledgements are read, with no status request between them. A single failed
        // read ends the wait with 254.
        if (!Timed([&] { return m_transport.GetAck(handle, ack); }))
            return kUsbError;
        if (ack[0] == ACK_DONE)
            return kOk;
        if (ack[0] != ACK_BUSY)
            return ack[0];
        if (GetTickCount64() >= deadline) {
            NoteFailure(UsbFailure::NoAnswer);
            return kUsbError;
        }
    }
}

int Link::SendAndPoll(Handle handle, const Block8& block, int tries) {
    if (handle == nullptr)
        return kUsbError;
    if (!SendCommand(handle, block, tries))
        return kUsbError;
    return AckPoll(handle, PollMode::Operation);
}

int Link::Bulk(bool download, BYTE kind, DWORD length, BYTE subType, const BlockMover& move,
               std::span<const BYTE> sumOver) {
    const Handle handle = m_current;
    if (handle == nullptr) {
        NoteFailure(UsbFailure::Failed);
        return kUsbError;
    }
    const int tries =
        kind == DATA_TYPE_DATA ? 30 : 10; // the data kind that carries the chip's code gets more patience
    if (!SendCommand(handle, TransferCommand(download, kind, length, subType), tries))
        return kUsbError;
    if (int r = AckPoll(handle, PollMode::Operation); r != kOk)
        return r;

    m_progress.store(0, std::memory_order_relaxed);
    // Length 130 gives two full blocks and a tail of 2. Progress then reads 49, 98 and finally
    // 100. Length 0 moves no block and leaves progress at 0.
    const DWORD full = length / kDataBlockSize;
    const DWORD tail = length % kDataBlockSize;
    std::size_t done = 0;
    for (DWORD i = 0; i < full; ++i) {
        if (!move(handle, done, kDataBlockSize)) {
            // -1 tells GetTransProgress that a data block failed.
            m_progress.store(-1, std::memory_order_relaxed);
            return kUsbError;
        }
        done += kDataBlockSize;
        m_progress.store(static_cast<int>(static_cast<double>(done) * 100.0 / length),
                         std::memory_order_relaxed);
    }
    if (tail != 0) {
        if (!move(handle, done, tail)) {
            m_progress.store(-1, std::memory_order_relaxed);
            return kUsbError;
        }
        m_progress.store(100, std::memory_order_relaxed);
    }

    // For an upload the sum runs over the bytes just received, for a download over the caller's
    // bytes.
    const WORD sum = Sum16(sumOver);
    Sleep(kChecksumPauseMs);
    return AckPoll(handle, PollMode::Checksum, sum);
}

int Link::Download(BYTE kind, DWORD length, const BYTE* data, BYTE subType) {
    // FitsTransfer refuses lengths beyond the command's 24-bit field before anything is sent.
    if ((data == nullptr && length != 0) || !FitsTransfer(length))
        return kUsbError;
    // New writer information may carry another ID, also when the transfer breaks off.
    if (kind == writer::DATA_TYPE_WRITER_INFORMATION)
        ForgetId(m_current);
    // The span views the caller's buffer. The mover captures it by reference, which holds because
    // Bulk returns before Download does.
    std::span<const BYTE> source(data, length);
    return Bulk(
        true, kind, length, subType,
        [&](Handle h, std::size_t at, std::size_t n) {
            return Timed([&] { return m_transport.WriteData(h, source.subspan(at, n)); });
        },
        source);
}

int Link::Upload(BYTE kind, DWORD length, BYTE* data, BYTE subType) {
    if ((data == nullptr && length != 0) || !FitsTransfer(length))
        return kUsbError;
    // The same span is the mover's destination and the source of the checksum.
    std::span<BYTE> target(data, length);
    return Bulk(
        false, kind, length, subType,
        [&](Handle h, std::size_t at, std::size_t n) {
            return Timed([&] { return m_transport.ReadData(h, target.subspan(at, n)); });
        },
        target);
}

} // namespace pranvel
