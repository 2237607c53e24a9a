// Caddis's client of the adapter's boot loader: it reaches the boot loader's HID
// face directly (not through the adapter sharing) and rewrites the firmware of
// the type-0 model from an Intel HEX file, reporting to a window.
#pragma once

#include "caddis/bootloader/HidChannel.h"
#include "platform/wintypes.h"

#include <string>

namespace caddis {

// Status indices of an update and their texts (WM_IAP_STATUS).
enum IapStatus : int {
    kIapOpenFile = 1,
    kIapConnect = 2,
    kIapGetInfo = 3,
    kIapEraseSignature = 4,
    kIapErasing = 5,
    kIapErase = 6,
    kIapDownloading = 7,
    kIapDownload = 8,
    kIapUpload = 9,
    kIapVerify = 10,
    kIapWriteSignature = 11,
    kIapSuccess = 12,
};
const char* IapStatusText(int index);

class CFWIAP {
public:
    CFWIAP(WORD vendorId, WORD productId) : m_wVid(vendorId), m_wPid(productId) {}
    virtual ~CFWIAP() = default;
    CFWIAP(const CFWIAP&) = delete;
    CFWIAP& operator=(const CFWIAP&) = delete;

    BOOL Open();
    BOOL Close();
    BOOL GetInfo(WORD& first, WORD& second, WORD& info, BYTE& last);
    BOOL GetHardwareId(BYTE& id);
    BOOL ErasePage(int page);
    BOOL Download(DWORD address, DWORD length, const BYTE* data, HWND wnd);
    BOOL Upload(DWORD address, DWORD length, BYTE* buffer);
    BOOL WriteSignature();
    // 0 when the firmware was rewritten and signed, 1 when a step failed.
    int UpdateFirmware(const std::string& hexPath, HWND wnd);

private:
    int Fail(HWND wnd, int status);

    WORD m_wVid;
    WORD m_wPid;
    fennick::boot::HidChannel m_channel;
};

} // namespace caddis
