#include "pindle/HidBackend.h"

#include <hidapi.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace pindle {

namespace {

constexpr std::size_t kReport = 64;

// Reports go out with report id 0 in front; the writer uses unnumbered reports.
class HidDevice final : public Device {
public:
    HidDevice(hid_device* dev, std::string path, int timeoutMs)
        : m_dev(dev), m_path(std::move(path)), m_timeoutMs(timeoutMs) {}
    ~HidDevice() override {
        if (m_dev)
            hid_close(m_dev);
    }
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    bool SetCmd(std::span<const BYTE> block) override { return Write(block); }
    bool GetAck(std::span<BYTE> block) override { return Read(block); }

    // hidraw writes end within the kernel's USB control and interrupt time-outs.
    bool Write(std::span<const BYTE> data) override {
        std::lock_guard lock(m_mutex);
        std::size_t done = 0;
        do {
            const std::size_t n = std::min(kReport, data.size() - done);
            BYTE out[kReport + 1] = {0};
            std::memcpy(out + 1, data.data() + done, n);
            if (hid_write(m_dev, out, n + 1) < 0)
                return false;
            done += n;
        } while (done < data.size());
        return true;
    }

    bool Read(std::span<BYTE> buffer) override {
        std::lock_guard lock(m_mutex);
        std::size_t done = 0;
        while (done < buffer.size()) {
            BYTE in[kReport] = {0};
            const int n = hid_read_timeout(m_dev, in, sizeof(in), m_timeoutMs);
            if (n <= 0)
                return false; // error, or nothing within the time limit
            const std::size_t take = std::min({static_cast<std::size_t>(n), kReport, buffer.size() - done});
            std::memcpy(buffer.data() + done, in, take);
            done += take;
        }
        return true;
    }

    bool SetFeature(std::span<const BYTE> report) override {
        std::lock_guard lock(m_mutex);
        return hid_send_feature_report(m_dev, report.data(), report.size()) >= 0;
    }
    bool GetFeature(std::span<BYTE> report) override {
        std::lock_guard lock(m_mutex);
        return hid_get_feature_report(m_dev, report.data(), report.size()) >= 0;
    }
    bool Close() override {
        std::lock_guard lock(m_mutex);
        hid_close(m_dev);
        m_dev = nullptr;
        return true;
    }
    bool Connected() override {
        hid_device_info* list = hid_enumerate(0, 0);
        bool found = false;
        for (auto* d = list; d; d = d->next)
            found = found || m_path == d->path;
        hid_free_enumeration(list);
        return found;
    }

private:
    hid_device* m_dev;
    std::string m_path;
    int m_timeoutMs;
    std::mutex m_mutex; // hidapi serves one call at a time on a device
};

} // namespace

HidBackend::HidBackend(int timeoutMs) : m_timeoutMs(timeoutMs), m_ready(hid_init() == 0) {}

HidBackend::~HidBackend() {
    if (m_ready)
        hid_exit();
}

std::vector<std::string> HidBackend::Enumerate(WORD vendorId, WORD productId) {
    std::vector<std::string> paths;
    if (!m_ready)
        return paths;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (auto* d = list; d; d = d->next)
        if (d->path)
            paths.emplace_back(d->path);
    hid_free_enumeration(list);
    // The bus gives no order; the path order stays the same while nothing is plugged.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

OpenResult HidBackend::Open(const std::string& key, bool /*shared*/, std::unique_ptr<Device>& device) {
    if (!m_ready)
        return OpenResult::Failed;
    hid_device* dev = hid_open_path(key.c_str());
    if (!dev)
        return OpenResult::NotOpened;
    device = std::make_unique<HidDevice>(dev, key, m_timeoutMs);
    return OpenResult::Opened;
}

} // namespace pindle
