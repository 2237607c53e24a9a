// FennickIap's USB channels to an adapter: HID (through the system's HID layer,
// also on a handle that Caddis's adapter sharing opened) and WinUSB (libusb for
// real devices, the simulator's vendor face under PINDLE_SIM).
#pragma once

#include "caddis/bootloader/BootClient.h"
#include "caddis/bootloader/HidChannel.h"

#include <memory>
#include <string>

struct libusb_context;
struct libusb_device_handle;

namespace fennickiap {

class CUsbFile : public fennick::boot::Channel {
public:
    virtual BOOL Open(WORD vendorId, WORD productId) = 0;
    virtual BOOL Reopen() = 0;
    virtual BOOL Close() = 0;

protected:
    std::string m_strPath;
    WORD m_wVid = 0;
    WORD m_wPid = 0;
    int m_bAttached = 0;
};

class CHidFile final : public CUsbFile {
public:
    // Every command waits kCommandPauseMs first.
    CHidFile() : m_hid(fennick::boot::kCommandPauseMs) {}
    // Speaks on a handle opened elsewhere; Close then leaves it open.
    explicit CHidFile(QZ_HANDLE attached);

    BOOL Open(WORD vendorId, WORD productId) override;
    BOOL Reopen() override;
    BOOL Close() override;
    bool SendCommand(const fennick::boot::Block& command) override { return m_hid.SendCommand(command); }
    bool GetResponse(fennick::boot::Block& reply) override { return m_hid.GetResponse(reply); }
    bool WriteData(std::span<const BYTE> piece) override { return m_hid.WriteData(piece); }
    bool ReadData(std::span<BYTE> piece) override { return m_hid.ReadData(piece); }

private:
    fennick::boot::HidChannel m_hid;
};

// How a WinUSB channel reaches its device: libusb, or the simulator.
class UsbLink {
public:
    virtual ~UsbLink() = default;
    // Control transfers of 8 bytes and bulk transfers: the bytes moved, -1 on failure.
    virtual int Control(BYTE requestType, BYTE request, std::span<BYTE> data) = 0;
    virtual int Bulk(BYTE endpoint, std::span<BYTE> data) = 0;
};

class CWinusbFile final : public CUsbFile {
public:
    CWinusbFile() = default;
    ~CWinusbFile() override { Close(); }

    // Matches the device by the ids of its device descriptor (a device of the
    // vendor with another product is passed over), claims interface 0.
    BOOL Open(WORD vendorId, WORD productId) override;
    BOOL Reopen() override { return FALSE; }
    BOOL Close() override;
    // A transfer moves its full length within kWinusbTimeoutMs or fails.
    bool SendCommand(const fennick::boot::Block& command) override;
    bool GetResponse(fennick::boot::Block& reply) override;
    bool WriteData(std::span<const BYTE> piece) override;
    bool ReadData(std::span<BYTE> piece) override;

private:
    std::unique_ptr<UsbLink> m_link;
};

// libusb's link, made by Open for real devices; null when no device matches.
std::unique_ptr<UsbLink> OpenLibusbLink(WORD vendorId, WORD productId);

} // namespace fennickiap
