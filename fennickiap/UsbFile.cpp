/*
 * CHidFile forwards every transfer to a HidChannel, either on a handle handed in or on one it
 * opens itself by vendor and product id. CWinusbFile holds a UsbLink chosen at Open: the
 * simulator's when QZ_IsSimulated, else libusb's. It turns each command, reply and data piece into
 * a control or bulk transfer, which counts only if it moved the whole length. Open must come
 * before any transfer; while no link is held, every transfer returns false.
 */
#include "fennickiap/UsbFile.h"

#include "pindle/Pindle.h"

#include <algorithm>

namespace fennickiap {

namespace boot = fennick::boot;

CHidFile::CHidFile(QZ_HANDLE attached) : m_hid(boot::kCommandPauseMs) {
    m_hid.Attach(attached);
    // The attached mark is set only when a handle was actually given; a null handle leaves the
    // channel unattached.
    m_bAttached = attached != nullptr;
}

BOOL CHidFile::Open(WORD vendorId, WORD productId) {
    m_wVid = vendorId;
    m_wPid = productId;
    return Reopen();
}

BOOL CHidFile::Reopen() {
    // Reopen opens a handle of its own from the stored ids, so the attached mark is cleared first,
    // and it stays cleared even when the open fails.
    m_bAttached = 0;
    return m_hid.Open(m_wVid, m_wPid) ? TRUE : FALSE;
}

BOOL CHidFile::Close() {
    return m_hid.Close() ? TRUE : FALSE;
}

namespace {

// The simulator's vendor face, through the transport's simulator route.
class SimLink final : public UsbLink {
public:
    explicit SimLink(QZ_HANDLE handle) : m_handle(handle) {}
    // The link owns its handle and closes it on destruction; copying is deleted so the handle is
    // closed exactly once.
    ~SimLink() override { QZ_CloseDevice(m_handle); }
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;
    int Control(BYTE requestType, BYTE request, std::span<BYTE> data) override {
        return QZ_UsbControl(m_handle, requestType, request, data.data(), static_cast<DWORD>(data.size()));
    }
    int Bulk(BYTE endpoint, std::span<BYTE> data) override {
        return QZ_UsbBulk(m_handle, endpoint, data.data(), static_cast<DWORD>(data.size()));
    }

private:
    QZ_HANDLE m_handle;
};

// The sign is tested before the cast so that a -1 failure cannot turn into a huge size; a transfer
// that moved 6 of 8 bytes is also a failure.
bool Whole(int moved, std::size_t length) {
    return moved >= 0 && static_cast<std::size_t>(moved) == length;
}

} // namespace

BOOL CWinusbFile::Open(WORD vendorId, WORD productId) {
    // Closing first drops any previous link, so a failed second Open leaves m_link null rather
    // than still pointing at the old device.
    Close();
    m_wVid = vendorId;
    m_wPid = productId;
    if (QZ_IsSimulated()) {
        if (QZ_HANDLE h = QZ_OpenUsbDevice(vendorId, productId))
            m_link = std::make_unique<SimLink>(h);
    } else {
        m_link = OpenLibusbLink(vendorId, productId);
    }
    return m_link ? TRUE : FALSE;
}

BOOL CWinusbFile::Close() {
    m_link.reset();
    return TRUE;
}

bool CWinusbFile::SendCommand(const boot::Block& command) {
    // Control takes a writable span while the command is const, hence the local copy.
    boot::Block out = command;
    return m_link && Whole(m_link->Control(boot::kRequestTypeOut, boot::kRequestCommand, out), out.size());
}

bool CWinusbFile::GetResponse(boot::Block& reply) {
    return m_link && Whole(m_link->Control(boot::kRequestTypeIn, boot::kRequestReply, reply), reply.size());
}

bool CWinusbFile::WriteData(std::span<const BYTE> piece) {
    // The piece is copied into a buffer of kDataPiece bytes, and a longer piece is refused; only
    // the piece's own length is sent.
    std::array<BYTE, boot::kDataPiece> out{};
    if (!m_link || piece.size() > out.size())
        return false;
    std::copy(piece.begin(), piece.end(), out.begin());
    return Whole(m_link->Bulk(boot::kPipeOut, std::span<BYTE>(out.data(), piece.size())), piece.size());
}

bool CWinusbFile::ReadData(std::span<BYTE> piece) {
    return m_link && Whole(m_link->Bulk(boot::kPipeIn, piece), piece.size());
}

} // namespace fennickiap
