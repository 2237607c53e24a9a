// The boot loader's HID face through the system's one HID layer (Pindle):
// commands and replies as 9-byte feature reports, data as whole 65-byte reports
// moved in waits of 50 ms with the caller's messages served between them.
#pragma once

#include "caddis/bootloader/BootClient.h"
#include "pindle/Pindle.h"

namespace fennick::boot {

// Waits `ms`, serving the caller's messages every few milliseconds: a caller on
// a GUI thread keeps painting and answering through the boot loader's pauses.
void WaitServing(DWORD ms);

class HidChannel final : public Channel {
public:
    // `commandPauseMs` waits before every command, serving the caller's messages
    // (FennickIap pauses, Caddis does not).
    explicit HidChannel(DWORD commandPauseMs = 0) : m_pauseMs(commandPauseMs) {}
    ~HidChannel() override { Close(); }
    HidChannel(const HidChannel&) = delete;
    HidChannel& operator=(const HidChannel&) = delete;

    // Closes any device, then opens the first with these ids whose input and
    // output reports are kReportSize long; devices that differ are closed again.
    bool Open(WORD vendorId, WORD productId);
    // Speaks on a handle opened elsewhere (the adapter shared through Caddis); Close
    // then forgets it without closing it.
    void Attach(QZ_HANDLE handle);
    // 1 when a device was open.
    bool Close();
    bool IsOpen() const { return m_handle != nullptr; }
    QZ_HANDLE Handle() const { return m_handle; }

    bool SendCommand(const Block& command) override;
    bool GetResponse(Block& reply) override;
    bool WriteData(std::span<const BYTE> piece) override;
    bool ReadData(std::span<BYTE> piece) override;

private:
    bool Transfer(bool write, std::span<BYTE, kReportSize> report);

    DWORD m_pauseMs;
    QZ_HANDLE m_handle = nullptr;
    bool m_attached = false;
    WORD m_inputLength = 0;
    WORD m_outputLength = 0;
};

} // namespace fennick::boot
