#include "pindle/HidBackend.h"
#include "pindle/ReportDescriptor.h"
#include "pindle/Trace.h"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace pindle {

namespace {

// The writer's input and output report size, without the report id.
constexpr std::size_t kReport = 64;

class SystemApi final : public HidApi {
public:
    bool Init() override { return hid_init() == 0; }
    void Exit() override { hid_exit(); }
    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override {
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (auto* d = list; d; d = d->next)
            if (d->path)
                paths.emplace_back(d->path);
        hid_free_enumeration(list);
        return paths;
    }
    hid_device* OpenPath(const std::string& path) override { return hid_open_path(path.c_str()); }
    void Close(hid_device* dev) override { hid_close(dev); }
    int Write(hid_device* dev, const BYTE* data, std::size_t length) override {
        return hid_write(dev, data, length);
    }
    int ReadTimeout(hid_device* dev, BYTE* data, std::size_t length, int timeoutMs) override {
        return hid_read_timeout(dev, data, length, timeoutMs);
    }
    int SendFeatureReport(hid_device* dev, const BYTE* data, std::size_t length) override {
        return hid_send_feature_report(dev, data, length);
    }
    int GetFeatureReport(hid_device* dev, BYTE* data, std::size_t length) override {
        return hid_get_feature_report(dev, data, length);
    }
    bool DeviceInfo(hid_device* dev, WORD& vendorId, WORD& productId, WORD& release) override {
        const hid_device_info* info = hid_get_device_info(dev);
        if (!info)
            return false;
        vendorId = info->vendor_id;
        productId = info->product_id;
        release = info->release_number;
        return true;
    }
    std::string Error(hid_device* dev) override {
        const wchar_t* text = hid_error(dev);
        std::string out;
        for (; text && *text; ++text) // hidapi's messages are plain ASCII; others show as '?'
            out.push_back(*text > 0 && *text < 0x80 ? static_cast<char>(*text) : '?');
        return out;
    }
};

// The cause of a failed hidapi call: hidapi's message, and the system error if one was set.
std::string Cause(HidApi& api, hid_device* dev, int error) {
    std::string cause = api.Error(dev);
    if (error != 0)
        cause += (cause.empty() ? "" : "; ") + ErrnoText(error);
    return cause.empty() ? "no cause given" : cause;
}

// Every output report is the writer's full report size: the host on the writer's native
// platform can only send whole reports, so the writer has never seen a short one, and
// a short interrupt or SET_REPORT transfer is not something to try on its firmware.
//
// Time limits: reads wait at most the call limit; writes and feature reports are
// control or interrupt transfers that the kernel itself ends after its own 5 s limit.
class HidDevice final : public Device {
public:
    HidDevice(std::shared_ptr<HidApi> api, hid_device* dev, std::string path, int timeoutMs)
        : m_api(std::move(api)), m_dev(dev), m_path(std::move(path)), m_timeoutMs(timeoutMs) {}
    ~HidDevice() override {
        if (m_dev)
            m_api->Close(m_dev);
    }
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // A command opens a new exchange: an input report still queued from an exchange the
    // host gave up (a read that timed out) would otherwise be taken for this command's
    // answer, and every answer after it would be one behind.
    bool SetCmd(std::span<const BYTE> block) override {
        std::lock_guard lock(m_mutex);
        if (!Usable())
            return false;
        std::array<BYTE, kReport> stale{};
        while (m_api->ReadTimeout(m_dev, stale.data(), stale.size(), 0) > 0) {
        }
        return WriteLocked(block);
    }
    bool GetAck(std::span<BYTE> block) override { return Read(block); }

    // More than 64 bytes go as consecutive reports; a short block is zero-padded.
    bool Write(std::span<const BYTE> data) override {
        std::lock_guard lock(m_mutex);
        return Usable() && WriteLocked(data);
    }

    // Each report carries up to 64 bytes of the buffer; the rest of a report is dropped.
    bool Read(std::span<BYTE> buffer) override {
        std::lock_guard lock(m_mutex);
        if (!Usable())
            return false;
        std::size_t done = 0;
        while (done < buffer.size()) {
            std::array<BYTE, kReport> in{};
            errno = 0;
            const int n = m_api->ReadTimeout(m_dev, in.data(), in.size(), m_timeoutMs);
            if (n < 0) {
                Trace("hid_read_timeout(%s): %s", m_path.c_str(), Cause(*m_api, m_dev, errno).c_str());
                return false;
            }
            if (n == 0) {
                // The writer answers every request at once, busy or not: silence for the
                // whole limit means it hangs, and asking again would only wait again.
                m_silent = true;
                Trace("hid_read_timeout(%s): no report within %d ms; later calls fail until it is opened "
                      "again",
                      m_path.c_str(), m_timeoutMs);
                return false;
            }
            const std::size_t take = std::min({static_cast<std::size_t>(n), kReport, buffer.size() - done});
            std::memcpy(buffer.data() + done, in.data(), take);
            done += take;
        }
        return true;
    }

    // Feature reports travel with their report id in byte 0, as the caller gives them.
    bool SetFeature(std::span<const BYTE> report) override {
        std::lock_guard lock(m_mutex);
        if (!Usable())
            return false;
        errno = 0;
        if (m_api->SendFeatureReport(m_dev, report.data(), report.size()) >= 0)
            return true;
        Failed("hid_send_feature_report", errno);
        return false;
    }
    // A short answer is no report: bytes it did not reach would keep the request's values.
    bool GetFeature(std::span<BYTE> report) override {
        std::lock_guard lock(m_mutex);
        if (!Usable())
            return false;
        errno = 0;
        const int n = m_api->GetFeatureReport(m_dev, report.data(), report.size());
        if (n == static_cast<int>(report.size()))
            return true;
        if (n < 0)
            Failed("hid_get_feature_report", errno);
        else
            Trace("hid_get_feature_report(%s): %d bytes came for %zu asked", m_path.c_str(), n,
                  report.size());
        return false;
    }
    bool Close() override {
        std::lock_guard lock(m_mutex);
        if (m_dev)
            m_api->Close(m_dev);
        m_dev = nullptr;
        return true;
    }
    bool Info(WORD& vendorId, WORD& productId, WORD& release) override {
        std::lock_guard lock(m_mutex);
        if (!m_dev)
            return false;
        if (!m_api->DeviceInfo(m_dev, vendorId, productId, release)) {
            Trace("hid_get_device_info(%s): %s", m_path.c_str(), Cause(*m_api, m_dev, errno).c_str());
            return false;
        }
        return true;
    }
    bool Connected() override {
        if (m_silent)
            return false;
        const auto paths = m_api->Enumerate(0, 0);
        return std::find(paths.begin(), paths.end(), m_path) != paths.end();
    }

    bool ReportLengths(WORD& in, WORD& out) override {
        const auto lengths = ReadReportLengths(m_path);
        if (!lengths)
            return false;
        in = lengths->input;
        out = lengths->output;
        return true;
    }
    // A write is one hid_write, which the kernel bounds; a read waits one slice.
    // Either way a report moves whole or the transfer fails.
    int ReportSlice(bool write, std::span<BYTE> report, DWORD sliceMs, DWORD& waitedMs) override {
        std::lock_guard lock(m_mutex);
        waitedMs = 0;
        if (!Usable() || report.size() < 2)
            return -1;
        errno = 0;
        if (write) {
            const int n = m_api->Write(m_dev, report.data(), report.size());
            if (n == static_cast<int>(report.size()))
                return 1;
            if (n < 0)
                Failed("hid_write", errno);
            else
                Trace("hid_write(%s): %d of %zu bytes taken", m_path.c_str(), n, report.size());
            return -1;
        }
        // hidapi gives an unnumbered report without its id byte.
        const int n =
            m_api->ReadTimeout(m_dev, report.data() + 1, report.size() - 1, static_cast<int>(sliceMs));
        waitedMs = n == 0 ? sliceMs : 0;
        report[0] = 0;
        if (n == static_cast<int>(report.size() - 1))
            return 1;
        if (n == 0)
            return 0;
        if (n < 0)
            Failed("hid_read_timeout", errno);
        else
            Trace("hid_read_timeout(%s): %d bytes came for %zu", m_path.c_str(), n, report.size() - 1);
        return -1;
    }

private:
    // Open, and not given up for silence.
    bool Usable() const {
        if (m_dev && m_silent)
            Trace("%s: the writer did not answer before; call refused", m_path.c_str());
        return m_dev && !m_silent;
    }
    // A transfer the kernel ended for its time limit is the writer's silence too.
    void Failed(const char* call, int error) {
        Trace("%s(%s): %s", call, m_path.c_str(), Cause(*m_api, m_dev, error).c_str());
        if (error == ETIMEDOUT)
            m_silent = true;
    }
    bool WriteLocked(std::span<const BYTE> data) {
        for (std::size_t done = 0; done < data.size();) {
            const std::size_t n = std::min(kReport, data.size() - done);
            std::array<BYTE, kReport + 1> out{}; // report id 0, then the zero-padded report
            std::memcpy(out.data() + 1, data.data() + done, n);
            errno = 0;
            if (m_api->Write(m_dev, out.data(), out.size()) < 0) {
                Failed("hid_write", errno);
                return false;
            }
            done += n;
        }
        return true;
    }

    std::shared_ptr<HidApi> m_api;
    hid_device* m_dev;
    std::string m_path;
    int m_timeoutMs;
    std::atomic<bool> m_silent{false};
    std::mutex m_mutex; // hidapi serves one call at a time on a device
};

} // namespace

std::shared_ptr<HidApi> SystemHidApi() {
    return std::make_shared<SystemApi>();
}

HidBackend::HidBackend(int timeoutMs, std::shared_ptr<HidApi> api)
    : m_api(std::move(api)), m_timeoutMs(timeoutMs), m_ready(m_api->Init()) {
    if (!m_ready)
        Trace("hid_init: %s", Cause(*m_api, nullptr, errno).c_str());
}

HidBackend::~HidBackend() {
    if (m_ready)
        m_api->Exit();
}

std::vector<std::string> HidBackend::Enumerate(WORD vendorId, WORD productId) {
    if (!m_ready)
        return {};
    std::vector<std::string> paths = m_api->Enumerate(vendorId, productId);
    if (paths.empty() && TraceOn())
        Trace("hid_enumerate(%04x:%04x): no device (%s)", vendorId, productId,
              Cause(*m_api, nullptr, 0).c_str());
    // The bus gives no order; the path order stays the same while nothing is plugged.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

OpenResult HidBackend::Open(const std::string& key, bool /*shared*/, std::unique_ptr<Device>& device) {
    if (!m_ready)
        return OpenResult::Failed;
    errno = 0;
    hid_device* dev = m_api->OpenPath(key);
    if (!dev) {
        Trace("hid_open_path(%s): %s", key.c_str(), Cause(*m_api, nullptr, errno).c_str());
        return OpenResult::NotOpened;
    }
    device = std::make_unique<HidDevice>(m_api, dev, key, m_timeoutMs);
    return OpenResult::Opened;
}

} // namespace pindle
