// The FTDI cable through libftdi1. One open per transaction: the cable is found
// among the default FTDI ids by its product description and opened (libftdi1
// detaches the kernel's serial driver); reads loop until the count has arrived
// or the read time-out has passed.
#include "caddis/legacy/Debug.h"
#include "caddis/legacy/Transport.h"
#include "platform/clock.h"

#include <ftdi.h>

namespace caddis::legacy {

namespace {

constexpr int kStringSize = 128;

std::string Why(ftdi_context* ctx, const char* call) {
    // Joins the failing call's name with libftdi1's last error message for that context.
    return std::string(call) + ": " + (ctx ? ftdi_get_error_string(ctx) : "no context");
}

// Owns the context from a successful open. The destructor closes the USB device and frees the
// context, so copying is deleted.
class LibFtdiDevice final : public FtdiDevice {
public:
    explicit LibFtdiDevice(ftdi_context* ctx) : m_ctx(ctx) {}
    ~LibFtdiDevice() override {
        ftdi_usb_close(m_ctx);
        ftdi_free(m_ctx);
    }
    LibFtdiDevice(const LibFtdiDevice&) = delete;
    LibFtdiDevice& operator=(const LibFtdiDevice&) = delete;

    bool Write(std::span<const BYTE> packet) override {
        const int n = ftdi_write_data(m_ctx, packet.data(), static_cast<int>(packet.size()));
        // A partial write counts as a failure, and its cause goes to DebugText.
        if (n != static_cast<int>(packet.size())) {
            DebugText(Why(m_ctx, "ftdi_write_data"));
            return false;
        }
        return true;
    }
    void SetTimeouts(DWORD readMs, DWORD writeMs) override {
        // The read limit is kept for Read's own deadline as well as being handed to libftdi1's USB
        // time-outs.
        m_readMs = readMs;
        m_ctx->usb_read_timeout = static_cast<int>(readMs);
        m_ctx->usb_write_timeout = static_cast<int>(writeMs);
    }
    std::size_t Read(std::span<BYTE> out) override {
        std::size_t got = 0;
        const std::uint64_t start = GetTickCount64();
        // May return fewer bytes than asked. It stops on a libftdi1 error, or when a read brings
        // nothing after more than m_readMs since this call began. Reads that bring data keep the
        // loop going.
        while (got < out.size()) {
            const int n = ftdi_read_data(m_ctx, out.data() + got, static_cast<int>(out.size() - got));
            if (n < 0) {
                DebugText(Why(m_ctx, "ftdi_read_data"));
                break;
            }
            got += static_cast<std::size_t>(n);
            if (n == 0 && GetTickCount64() - start > m_readMs)
                break;
        }
        return got;
    }

private:
    ftdi_context* m_ctx;
    // 1000 ms until SetTimeouts is called.
    DWORD m_readMs = 1000;
};

class LibFtdiPort final : public FtdiPort {
public:
    std::unique_ptr<FtdiDevice> Open(std::string_view description, std::string& why) override {
        ftdi_context* ctx = ftdi_new();
        if (!ctx) {
            why = "ftdi_new failed";
            return nullptr;
        }
        ftdi_device_list* list = nullptr;
        // Vendor and product 0 make libftdi1 search its default FTDI ids.
        const int found = ftdi_usb_find_all(ctx, &list, 0, 0);
        // why is filled before the loop, so that when no device matches the caller learns either
        // the search error or that no cable had the description.
        if (found < 0)
            why = Why(ctx, "ftdi_usb_find_all");
        else
            why = "no cable described as \"" + std::string(description) + "\"";
        for (ftdi_device_list* d = list; found > 0 && d; d = d->next) {
            char maker[kStringSize] = {}, product[kStringSize] = {}, serial[kStringSize] = {};
            // A device whose strings cannot be read is skipped. The description must equal the
            // product string exactly.
            if (ftdi_usb_get_strings(ctx, d->dev, maker, kStringSize, product, kStringSize, serial,
                                     kStringSize) < 0)
                continue;
            if (description != product)
                continue;
            // A matching device that fails to open ends the search without trying later ones.
            if (ftdi_usb_open_dev(ctx, d->dev) < 0) {
                why = Why(ctx, "ftdi_usb_open_dev");
                break;
            }
            // On success the context passes to the LibFtdiDevice, and only the list is freed here.
            ftdi_list_free(&list);
            return std::make_unique<LibFtdiDevice>(ctx);
        }
        if (list)
            ftdi_list_free(&list);
        ftdi_free(ctx);
        return nullptr;
    }
};

} // namespace

std::unique_ptr<FtdiPort> MakeLibFtdiPort() {
    return std::make_unique<LibFtdiPort>();
}

} // namespace caddis::legacy
