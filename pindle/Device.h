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
};

} // namespace pindle
