// The boot loader's commands over any channel that moves 8-byte commands and
// replies and data pieces of up to 64 bytes: Caddis's HID channel and
// FennickIap's HID and WinUSB channels all run these same steps.
#pragma once

#include "caddis/bootloader/BootProtocol.h"

#include <functional>
#include <span>

namespace fennick::boot {

class Channel {
public:
    virtual ~Channel() = default;
    virtual bool SendCommand(const Block& command) = 0;
    virtual bool GetResponse(Block& reply) = 0;
    // One piece of at most kDataPiece bytes.
    virtual bool WriteData(std::span<const BYTE> piece) = 0;
    virtual bool ReadData(std::span<BYTE> piece) = 0;
};

// Progress of a download: bytes sent so far, of the whole length.
using Progress = std::function<void(DWORD done, DWORD total)>;

class Client {
public:
    explicit Client(Channel& channel) : m_channel(channel) {}

    bool GetInfo(Info& info);
    bool GetHardwareId(BYTE& id);
    // The command's sending is tried up to `sendTries` times; then the
    // acknowledgement and the ready poll.
    bool ErasePage(int page, int sendTries = 1);
    // The data goes in 64-byte pieces and a remainder; progress before each piece
    // and (length, length) after the ready poll, whose outcome is the result.
    bool Download(DWORD address, std::span<const BYTE> data, AddressForm form, const Progress& progress);
    // Reads the range, then one further reply that is not examined.
    bool Upload(DWORD address, std::span<BYTE> buffer, AddressForm form);
    bool WriteSignature();
    // Up to kReadyPolls replies, kReadyPollMs apart on the platform clock, until one says ready.
    bool ReadyPoll();

private:
    bool Acknowledged(BYTE ack);

    Channel& m_channel;
};

} // namespace fennick::boot
