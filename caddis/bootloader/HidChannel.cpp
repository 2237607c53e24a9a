/*
 * Implements the boot loader Channel on a Pindle HID handle. Commands and replies travel as
 * feature reports behind a report-id byte, and data pieces travel as whole kReportSize-byte
 * reports. Transfers and the optional command pause wait in short slices and pump the caller's
 * messages between them. The handle is either opened here and closed by Close, or attached from
 * elsewhere and only forgotten.
 */
#include "caddis/bootloader/HidChannel.h"

#include "platform/clock.h"
#include "platform/winmsg.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fennick::boot {

namespace {

constexpr DWORD kServeSliceMs = 10;

} // namespace

// The wait is split into slices of 10 ms with the last one shortened, so 25 ms sleeps 10, 10 and
// 5. Messages are pumped before each sleep, and a wait of 0 does nothing.
void WaitServing(DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += kServeSliceMs) {
        PumpMessages();
        Sleep(std::min(kServeSliceMs, ms - waited));
    }
}

bool HidChannel::Open(WORD vendorId, WORD productId) {
    Close();
    QZ_HANDLE h = nullptr;
    // Enumeration ends when the find calls report no more devices or yield a null handle. Each
    // rejected device is closed before the next one is examined.
    for (BOOL more = QZ_FindHidFirstDevice(vendorId, productId, &h); more && h;
         more = QZ_FindHidNextDevice(&h)) {
        WORD in = 0, out = 0;
        // Only a device whose input and output lengths both equal kReportSize (65) is taken,
        // because data pieces are always moved as whole reports of that size.
        if (QZ_GetReportLengths(h, &in, &out) && in == kReportSize && out == kReportSize) {
            m_handle = h;
            m_attached = false;
            m_inputLength = in;
            m_outputLength = out;
            return true;
        }
        QZ_CloseDevice(h);
        h = nullptr;
    }
    return false;
}

void HidChannel::Attach(QZ_HANDLE handle) {
    Close();
    m_handle = handle;
    // A null handle leaves the channel closed with zero lengths, the same as after Close.
    m_attached = handle != nullptr;
    m_inputLength = m_outputLength = handle ? kReportSize : 0;
}

bool HidChannel::Close() {
    if (!m_handle)
        return false;
    // An attached handle belongs to whoever opened it, so it is only dropped here.
    if (!m_attached)
        QZ_CloseDevice(m_handle);
    m_handle = nullptr;
    m_attached = false;
    return true;
}

bool HidChannel::SendCommand(const Block& command) {
    if (!m_handle)
        return false;
    if (m_pauseMs)
        WaitServing(m_pauseMs);
    std::array<BYTE, kFeatureSize> report{};
    // Byte 0 stays 0 as the report id, and the 8 command bytes follow it.
    std::copy(command.begin(), command.end(), report.begin() + 1);
    return QZ_SetFeature(m_handle, report.data(), kFeatureSize) != FALSE;
}

bool HidChannel::GetResponse(Block& reply) {
    if (!m_handle)
        return false;
    std::array<BYTE, kFeatureSize> report{};
    if (!QZ_GetFeature(m_handle, report.data(), kFeatureSize))
        return false;
    // The report-id byte is skipped, and the remaining bytes fill the 8-byte reply.
    std::copy(report.begin() + 1, report.end(), reply.begin());
    return true;
}

// Each wait of one slice that moves nothing serves the caller's messages; after
// the last one the transfer is abandoned.
bool HidChannel::Transfer(bool write, std::span<BYTE, kReportSize> report) {
    if (!m_handle)
        return false;
    for (int slice = 0; slice < kMaxSlices; ++slice) {
        DWORD waited = 0;
        const int r =
            QZ_ReportSlice(m_handle, write ? TRUE : FALSE, report.data(), kReportSize, kSliceMs, &waited);
        // A positive result means the report moved and a negative one means failure. Zero means
        // nothing moved within the slice, so the loop goes on.
        if (r != 0)
            return r > 0;
        PumpMessages();
        // The sleep tops each empty slice up to kSliceMs. After kMaxSlices empty slices, about 50
        // × 50 ms = 2.5 s, the transfer gives up.
        if (waited < kSliceMs)
            Sleep(kSliceMs - waited);
    }
    return false;
}

bool HidChannel::WriteData(std::span<const BYTE> piece) {
    if (piece.size() > kDataPiece)
        return false;
    std::array<BYTE, kReportSize> report{};
    // A short piece is zero-padded to the full 64 data bytes.
    std::copy(piece.begin(), piece.end(), report.begin() + 1);
    return Transfer(true, report);
}

bool HidChannel::ReadData(std::span<BYTE> piece) {
    if (piece.size() > kDataPiece)
        return false;
    std::array<BYTE, kReportSize> report{};
    if (!Transfer(false, report))
        return false;
    // Only piece.size() bytes are kept, and the rest of the 64 received bytes are discarded.
    std::memcpy(piece.data(), report.data() + 1, piece.size());
    return true;
}

} // namespace fennick::boot
