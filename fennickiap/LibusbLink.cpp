// WinUSB's counterpart on Linux: the device found by the ids of its device
// descriptor, interface 0 claimed, vendor control requests and bulk pipes, each
// transfer limited to one time-out after which libusb cancels it.
#include "fennickiap/UsbFile.h"

#include "pindle/Trace.h"

#include <libusb.h>

namespace fennickiap {

namespace {

// Owns one opened device handle with interface 0 claimed, together with the libusb context it came
// from; only OpenLibusbLink builds one, after the claim succeeded.
class LibusbLink final : public UsbLink {
public:
    LibusbLink(libusb_context* ctx, libusb_device_handle* handle) : m_ctx(ctx), m_handle(handle) {}
    // Releases the claimed interface before closing the handle, and ends the context last because
    // the handle belongs to it.
    ~LibusbLink() override {
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
        libusb_exit(m_ctx);
    }
    // The destructor frees the handle and the context, so a copy would free them twice.
    LibusbLink(const LibusbLink&) = delete;
    LibusbLink& operator=(const LibusbLink&) = delete;

    // Value and index are always 0, and the direction comes from requestType; the byte count, or
    // libusb's negative error, goes back to the caller unchanged.
    int Control(BYTE requestType, BYTE request, std::span<BYTE> data) override {
        const int n =
            libusb_control_transfer(m_handle, requestType, request, 0, 0, data.data(),
                                    static_cast<uint16_t>(data.size()), fennick::boot::kWinusbTimeoutMs);
        if (n < 0)
            pindle::Trace("libusb_control_transfer(%02X %u): %s", requestType, request, libusb_strerror(n));
        return n;
    }
    // Any failure, a time-out included, returns -1 even when some bytes moved; that partial count
    // only reaches the trace.
    int Bulk(BYTE endpoint, std::span<BYTE> data) override {
        int moved = 0;
        const int r = libusb_bulk_transfer(m_handle, endpoint, data.data(), static_cast<int>(data.size()),
                                           &moved, fennick::boot::kWinusbTimeoutMs);
        if (r != 0) {
            pindle::Trace("libusb_bulk_transfer(%02X): %s after %d bytes", endpoint, libusb_strerror(r),
                          moved);
            return -1;
        }
        return moved;
    }

private:
    libusb_context* m_ctx;
    libusb_device_handle* m_handle;
};

} // namespace

// Each call makes its own context; the first device with matching ids that opens and lets
// interface 0 be claimed wins, and a match that fails either step is closed or skipped so the next
// one is tried.
std::unique_ptr<UsbLink> OpenLibusbLink(WORD vendorId, WORD productId) {
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) {
        pindle::Trace("libusb_init failed");
        return nullptr;
    }
    libusb_device** list = nullptr;
    // A negative count is an error; the loop then never runs and there is no list to free.
    const ssize_t count = libusb_get_device_list(ctx, &list);
    libusb_device_handle* found = nullptr;
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != vendorId ||
            desc.idProduct != productId)
            continue;
        libusb_device_handle* h = nullptr;
        if (const int r = libusb_open(list[i], &h); r != 0) {
            pindle::Trace("libusb_open(%04x:%04x): %s", vendorId, productId, libusb_strerror(r));
            continue;
        }
        if (const int r = libusb_claim_interface(h, 0); r != 0) {
            pindle::Trace("libusb_claim_interface(%04x:%04x): %s", vendorId, productId, libusb_strerror(r));
            libusb_close(h);
            continue;
        }
        found = h;
    }
    // Unreferencing the listed devices leaves the chosen one usable, since an open handle keeps
    // its own reference.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (!found) {
        libusb_exit(ctx);
        return nullptr;
    }
    // The context and handle now belong to the link, whose destructor frees them.
    return std::make_unique<LibusbLink>(ctx, found);
}

} // namespace fennickiap
