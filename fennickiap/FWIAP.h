// FennickIap's boot-loader client: one channel, opened on a device by its ids
// (HID first, then WinUSB) or attached to the handle of Caddis's adapter sharing.
#pragma once

#include "caddis/bootloader/BootClient.h"
#include "fennickiap/UsbFile.h"

#include <memory>

namespace fennickiap {

class CFWIAP {
public:
    CFWIAP() = default;
    virtual ~CFWIAP() { Drop(); }
    CFWIAP(const CFWIAP&) = delete;
    CFWIAP& operator=(const CFWIAP&) = delete;

    BOOL Open(WORD vendorId, WORD productId);
    void Attach(QZ_HANDLE handle);
    void Drop();
    bool HasChannel() const { return m_pUsb != nullptr; }

    bool GetInfo(fennick::boot::Info& info);
    // The sending of the command is tried up to 8 times.
    bool ErasePage(int page);
    bool Download(DWORD address, std::span<const BYTE> data, fennick::boot::AddressForm form, HWND wnd);
    bool Upload(DWORD address, std::span<BYTE> buffer, fennick::boot::AddressForm form);
    bool WriteSignature();

private:
    std::unique_ptr<CUsbFile> m_pUsb;
};

} // namespace fennickiap
