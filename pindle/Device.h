// What the exported functions need of a backend: find devices by ids, open one,
// and move reports over an open device.
#pragma once

#include "platform/wintypes.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pindle {

class Device {
public:
    virtual ~Device() = default;
    virtual bool SetCmd(std::span<const BYTE> block) = 0;
    virtual bool GetAck(std::span<BYTE> block) = 0;
    virtual bool Write(std::span<const BYTE> data) = 0;
    virtual bool Read(std::span<BYTE> buffer) = 0;
    virtual bool SetFeature(std::span<const BYTE> report) = 0;
    virtual bool GetFeature(std::span<BYTE> report) = 0;
    // False when the device refused the close; the handle then stays open.
    virtual bool Close() = 0;
    virtual bool Connected() = 0;

    // The boot loaders' faces (see Pindle.h: QZ_GetReportLengths and the QZ_Usb* calls).
    // Input and output report lengths with the report id; false when unknown.
    virtual bool ReportLengths(WORD& /*in*/, WORD& /*out*/) { return false; }
    // One wait of at most sliceMs for a whole report (report id first): 1 moved, 0 not
    // yet, -1 failed; `waitedMs` says how long the call itself waited.
    virtual int ReportSlice(bool /*write*/, std::span<BYTE> /*report*/, DWORD /*sliceMs*/, DWORD& waitedMs) {
        waitedMs = 0;
        return -1;
    }
    // A vendor control transfer or a bulk transfer: the bytes moved, -1 on failure.
    virtual int Control(BYTE /*requestType*/, BYTE /*request*/, std::span<BYTE> /*data*/) { return -1; }
    virtual int Bulk(BYTE /*endpoint*/, std::span<BYTE> /*data*/) { return -1; }
    // The device's vendor id, product id and release number; false when unknown.
    virtual bool Info(WORD& /*vendorId*/, WORD& /*productId*/, WORD& /*release*/) { return false; }
};

enum class OpenResult { Opened, NotOpened, Failed };

class Backend {
public:
    virtual ~Backend() = default;
    // Keys of the present devices with these ids, in a stable order.
    virtual std::vector<std::string> Enumerate(WORD vendorId, WORD productId) = 0;
    // Opened: `device` is set. NotOpened: the device is there but gives no handle.
    // Failed: it could not be reached at all.
    virtual OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) = 0;
    // The devices that offer the vendor-specific (WinUSB) face; only simulators have
    // one here, real devices are reached through libusb by their users.
    virtual std::vector<std::string> EnumerateUsb(WORD /*vendorId*/, WORD /*productId*/) { return {}; }
    virtual OpenResult OpenUsb(const std::string& /*key*/, std::unique_ptr<Device>& /*device*/) {
        return OpenResult::Failed;
    }
};

} // namespace pindle
