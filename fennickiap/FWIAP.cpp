/*
 * Holds at most one USB channel to a device's boot loader in m_pUsb, and runs each boot-loader
 * operation through a fennick::boot::Client built on that channel for the call. Open and Attach
 * both drop any earlier channel first. Every operation returns false without sending anything when
 * no channel is held.
 */
#include "fennickiap/FWIAP.h"

#include "platform/winmsg.h"

namespace fennickiap {

namespace boot = fennick::boot;

namespace {
constexpr int kEraseSendTries = 8;
} // namespace

// HID is tried before WinUSB. When both fail, no channel is left behind, because Drop ran first.
BOOL CFWIAP::Open(WORD vendorId, WORD productId) {
    Drop();
    auto hid = std::make_unique<CHidFile>();
    if (hid->Open(vendorId, productId)) {
        m_pUsb = std::move(hid);
        return TRUE;
    }
    auto winusb = std::make_unique<CWinusbFile>();
    if (winusb->Open(vendorId, productId)) {
        m_pUsb = std::move(winusb);
        return TRUE;
    }
    return FALSE;
}

void CFWIAP::Attach(QZ_HANDLE handle) {
    Drop();
    if (handle)
        m_pUsb = std::make_unique<CHidFile>(handle);
}

void CFWIAP::Drop() {
    if (m_pUsb)
        m_pUsb->Close();
    m_pUsb.reset();
}

bool CFWIAP::GetInfo(boot::Info& info) {
    return m_pUsb && boot::Client(*m_pUsb).GetInfo(info);
}

bool CFWIAP::ErasePage(int page) {
    return m_pUsb && boot::Client(*m_pUsb).ErasePage(page, kEraseSendTries);
}

bool CFWIAP::Download(DWORD address, std::span<const BYTE> data, boot::AddressForm form, HWND wnd) {
    // The callback sends done and total to wnd with SendMessage, so the download waits until the
    // window has handled each step. With no window, progress is only counted.
    return m_pUsb && boot::Client(*m_pUsb).Download(address, data, form, [wnd](DWORD done, DWORD total) {
        if (wnd)
            SendMessage(wnd, boot::kWmIapProgress, done, static_cast<LPARAM>(total));
    });
}

bool CFWIAP::Upload(DWORD address, std::span<BYTE> buffer, boot::AddressForm form) {
    return m_pUsb && boot::Client(*m_pUsb).Upload(address, buffer, form);
}

bool CFWIAP::WriteSignature() {
    return m_pUsb && boot::Client(*m_pUsb).WriteSignature();
}

} // namespace fennickiap
