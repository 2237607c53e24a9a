// The writer's own firmware: device information, page erase, firmware write and
// read, and the signature that marks a complete update.
#include "writer/pranvel/core/Link.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace pranvel {

using namespace writer;

bool Link::SendFirmwareCommand(Handle handle, const Block8& block) {
    if (!SendCommand(handle, block, 1))
        return false;
    Block8 ack{};
    return ReadAck(handle, ack, 1) && ack[0] == InvertedAck(block[0]);
}

DWORD Link::GetDeviceInfo(BYTE* info) {
    const Handle handle = m_current;
    if (handle == nullptr || info == nullptr)
        return kUsbError;
    Block8 ack{};
    if (!SendCommand(handle, Block8{USB_CMD_DEVICE_INFO}, 1) || !ReadAck(handle, ack, 1) ||
        ack[0] != InvertedAck(USB_CMD_DEVICE_INFO))
        return kUsbError;
    std::memcpy(info, ack.data() + 1, 7);
    info[7] = 0;
    return kOk;
}

DWORD Link::EraseFWPage(DWORD page) {
    const Handle handle = m_current;
    // The report carries the page in one byte: a larger number would erase another
    // page (page 256 is page 0, the boot loader's), so it is refused.
    if (handle == nullptr || page > 0xFF)
        return kUsbError;
    FeatureReport report = PageEraseReport(page);
    // The writer may refuse the report while it starts erasing; the read-back decides.
    m_transport.SetFeature(handle, report);
    // The writer answers 0xFF in byte 1 while the page erase runs. A read that fails is
    // no proof of the end, so it counts as still busy until the deadline.
    const std::uint64_t deadline = GetTickCount64() + kFirmwareWaitMs;
    for (;;) {
        report[0] = 0; // the report id travels with the request
        if (m_transport.GetFeature(handle, report) && report[1] != ACK_BUSY)
            return kOk;
        if (GetTickCount64() >= deadline)
            return kUsbError;
    }
}

DWORD Link::WriteFW(DWORD address, DWORD length, const BYTE* buffer) {
    const Handle handle = m_current;
    if (handle == nullptr || buffer == nullptr)
        return kUsbError;
    const DWORD n = length & 0xFFFF;
    if (!SendFirmwareCommand(handle, FirmwareCommand(USB_CMD_FW_WRITE, address, n)))
        return kUsbError;
    std::span<const BYTE> source(buffer, n);
    std::size_t done = 0;
    for (; done + kDataBlockSize <= n; done += kDataBlockSize) {
        if (!m_transport.WriteData(handle, source.subspan(done, kDataBlockSize)))
            return kUsbError;
    }
    if (done < n) {
        // The firmware loader takes whole blocks only: the tail goes zero-padded.
        std::array<BYTE, kDataBlockSize> last{};
        std::memcpy(last.data(), source.data() + done, n - done);
        if (!m_transport.WriteData(handle, last))
            return kUsbError;
    }
    return static_cast<DWORD>(FirmwareStatusWait(handle));
}

DWORD Link::ReadFW(DWORD address, DWORD length, BYTE* buffer) {
    const Handle handle = m_current;
    if (handle == nullptr || buffer == nullptr)
        return kUsbError;
    const DWORD n = length & 0xFFFF;
    if (!SendFirmwareCommand(handle, FirmwareCommand(USB_CMD_FW_READ, address, n)))
        return kUsbError;
    std::span<BYTE> target(buffer, n);
    std::size_t done = 0;
    for (; done + kDataBlockSize <= n; done += kDataBlockSize) {
        if (!m_transport.ReadData(handle, target.subspan(done, kDataBlockSize)))
            return kUsbError;
    }
    if (done < n) {
        std::array<BYTE, kDataBlockSize> last{};
        if (!m_transport.ReadData(handle, last))
            return kUsbError;
        std::memcpy(target.data() + done, last.data(), n - done);
    }
    return static_cast<DWORD>(FirmwareStatusWait(handle));
}

DWORD Link::WriteSignature(DWORD signature0, DWORD signature1) {
    const Handle handle = m_current;
    if (handle == nullptr)
        return kUsbError;
    if (!SendFirmwareCommand(
            handle, Block8{USB_CMD_SIGNATURE, static_cast<BYTE>(signature0), static_cast<BYTE>(signature1)}))
        return kUsbError;
    return static_cast<DWORD>(FirmwareStatusWait(handle));
}

} // namespace pranvel
