// The backend for real writers: hidapi over hidraw.
//
// The writer uses unnumbered reports: one 64-byte input report, one 64-byte output
// report and one 8-byte feature report. What hidapi is given always carries the
// report id 0 in front, so an output report is 65 bytes and a feature report 9.
#pragma once

#include "pindle/Device.h"

#include <memory>
#include <string>
#include <vector>

struct hid_device_;
using hid_device = struct hid_device_;

namespace pindle {

// The hidapi calls the backend makes, so that tests can stand a fake bus in for the
// real one and see every byte handed to it. Results as hidapi gives them.
class HidApi {
public:
    virtual ~HidApi() = default;
    virtual bool Init() = 0;
    virtual void Exit() = 0;
    // Paths of the present devices with these ids (0, 0: every HID device).
    virtual std::vector<std::string> Enumerate(WORD vendorId, WORD productId) = 0;
    virtual hid_device* OpenPath(const std::string& path) = 0;
    virtual void Close(hid_device* dev) = 0;
    virtual int Write(hid_device* dev, const BYTE* data, std::size_t length) = 0;
    // -1 on error, 0 when nothing arrived within `timeoutMs`, else the bytes read.
    virtual int ReadTimeout(hid_device* dev, BYTE* data, std::size_t length, int timeoutMs) = 0;
    virtual int SendFeatureReport(hid_device* dev, const BYTE* data, std::size_t length) = 0;
    virtual int GetFeatureReport(hid_device* dev, BYTE* data, std::size_t length) = 0;
    // Why the last call on `dev` (null: the last open or enumeration) failed, for the trace.
    virtual std::string Error(hid_device* /*dev*/) { return {}; }
    // The ids and release number of an open device; false when hidapi cannot say.
    virtual bool DeviceInfo(hid_device* /*dev*/, WORD& /*vendorId*/, WORD& /*productId*/, WORD& /*release*/) {
        return false;
    }
};

// The library itself.
std::shared_ptr<HidApi> SystemHidApi();

class HidBackend final : public Backend {
public:
    explicit HidBackend(int timeoutMs, std::shared_ptr<HidApi> api = SystemHidApi());
    ~HidBackend() override;
    HidBackend(const HidBackend&) = delete;
    HidBackend& operator=(const HidBackend&) = delete;

    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override;
    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override;

private:
    std::shared_ptr<HidApi> m_api;
    int m_timeoutMs;
    bool m_ready;
};

} // namespace pindle
