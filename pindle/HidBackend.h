// The backend for real writers: hidapi over hidraw.
#pragma once

#include "pindle/Device.h"

namespace pindle {

class HidBackend final : public Backend {
public:
    explicit HidBackend(int timeoutMs);
    ~HidBackend() override;
    HidBackend(const HidBackend&) = delete;
    HidBackend& operator=(const HidBackend&) = delete;

    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override;
    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override;

private:
    int m_timeoutMs;
    bool m_ready;
};

} // namespace pindle
