/*
 * Runs the boot loader's command sequences over an abstract Channel. Each operation sends an
 * 8-byte command, checks byte 0 of the reply against the expected acknowledgement, and moves data
 * in pieces of at most kDataPiece bytes. Commands that change flash then wait on ReadyPoll. The
 * Client holds only the channel reference, so each call is independent of earlier ones.
 */
#include "caddis/bootloader/BootClient.h"

#include "platform/clock.h"

#include <algorithm>

namespace fennick::boot {

// A reply that cannot be fetched counts as no acknowledgement, the same as a wrong byte 0.
bool Client::Acknowledged(BYTE ack) {
    Block reply{};
    return m_channel.GetResponse(reply) && reply[0] == ack;
}

bool Client::ReadyPoll() {
    // The first reply is read at once and later ones after a kReadyPollMs sleep, so a busy adapter
    // gets at most 49 × 10 = 490 ms. A failed read ends the poll immediately instead of being
    // retried.
    for (int i = 0; i < kReadyPolls; ++i) {
        if (i != 0)
            Sleep(kReadyPollMs);
        Block reply{};
        if (!m_channel.GetResponse(reply))
            return false;
        if (reply[0] == kReady)
            return true;
    }
    return false;
}

bool Client::GetInfo(Info& info) {
    Block reply{};
    if (!m_channel.SendCommand(MakeCommand(kInfo)) || !m_channel.GetResponse(reply))
        return false;
    info = ParseInfo(reply);
    return true;
}

bool Client::GetHardwareId(BYTE& id) {
    Block reply{};
    if (!m_channel.SendCommand(MakeCommand(kHardwareId)) || !m_channel.GetResponse(reply))
        return false;
    // Only byte 0 of the reply is taken; the other seven bytes are ignored.
    id = reply[0];
    return true;
}

bool Client::ErasePage(int page, int sendTries) {
    bool sent = false;
    // A sendTries of 0 or less still sends once. The loop stops at the first successful send, and
    // if every send fails, no acknowledgement is read.
    for (int i = 0; i < std::max(sendTries, 1) && !sent; ++i)
        sent = m_channel.SendCommand(ErasePageCommand(page));
    return sent && Acknowledged(kAckErase) && ReadyPoll();
}

bool Client::Download(DWORD address, std::span<const BYTE> data, AddressForm form, const Progress& progress) {
    const DWORD length = static_cast<DWORD>(data.size());
    if (!m_channel.SendCommand(TransferCommand(kDownload, address, length, form)) ||
        !Acknowledged(kAckDownload))
        return false;
    // For example, 150 bytes go as pieces of 64, 64 and 22, and progress sees (0,150), (64,150)
    // and (128,150) before them.
    for (DWORD done = 0; done < length; done += kDataPiece) {
        if (progress)
            progress(done, length);
        if (!m_channel.WriteData(data.subspan(done, std::min(kDataPiece, length - done))))
            return false;
    }
    // Progress reports completion even when the poll failed; the caller learns of the failure only
    // from the return value.
    const bool ready = ReadyPoll();
    if (progress)
        progress(length, length);
    return ready;
}

bool Client::Upload(DWORD address, std::span<BYTE> buffer, AddressForm form) {
    const DWORD length = static_cast<DWORD>(buffer.size());
    if (!m_channel.SendCommand(TransferCommand(kUpload, address, length, form)) || !Acknowledged(kAckUpload))
        return false;
    for (DWORD done = 0; done < length; done += kDataPiece)
        if (!m_channel.ReadData(buffer.subspan(done, std::min(kDataPiece, length - done))))
            return false;
    // The trailing reply is read and dropped; neither its arrival nor its content changes the
    // result.
    Block discarded{};
    m_channel.GetResponse(discarded);
    return true;
}

bool Client::WriteSignature() {
    return m_channel.SendCommand(SignatureCommand()) && Acknowledged(kAckSignature) && ReadyPoll();
}

} // namespace fennick::boot
