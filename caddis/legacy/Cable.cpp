// The serial port of the emulator and the FTDI cable's own functions (its
// version and EEPROM), which use the cable whatever the port type.
#include "caddis/CaddisLegacy.h"
#include "caddis/legacy/Primitives.h"

#include <algorithm>

using namespace caddis::legacy;

namespace {

// Largest data payloads of one serial write packet and one serial read packet over the FTDI cable.
constexpr int kSerialWritePiece = 65530;
constexpr int kSerialReadPiece = 65532;
// Reply wait used by the EEPROM write and read exchanges.
constexpr DWORD kEepromTimeoutMs = 20000;

} // namespace

QUILLON_EXPORT void Write_serial_data(int portAddress, int length, const BYTE* data) {
    if (!data || length <= 0)
        return;
    const WORD port = static_cast<WORD>(portAddress);
    if (!OnFtdi()) {
        // Without the cable, each byte goes to the same data port, one access per byte.
        for (int i = 0; i < length; ++i)
            WriteByte(emulator::kData, port, data[i], 0);
        return;
    }
    // Over the cable the data goes in packets of at most 65530 bytes: 140000 bytes go as 65530,
    // 65530 and 8940. A failed send ends the write without a report.
    for (int at = 0; at < length;) {
        const int piece = std::min(kSerialWritePiece, length - at);
        if (!FtdiSend(Packet(emulator::cmd::kWriteSerial, port,
                             std::span<const BYTE>(data + at, static_cast<std::size_t>(piece)))))
            return;
        at += piece;
    }
}

// Stops at the first piece that fails: later pieces would land at the wrong place.
QUILLON_EXPORT void Read_serial_data(int portAddress, int length, BYTE* buffer) {
    if (!buffer || length <= 0)
        return;
    const WORD port = static_cast<WORD>(portAddress);
    if (!OnFtdi()) {
        for (int i = 0; i < length; ++i)
            buffer[i] = ReadByte(emulator::kData, port, 0);
        return;
    }
    for (int at = 0; at < length;) {
        const int piece = std::min(kSerialReadPiece, length - at);
        std::vector<BYTE> count;
        // The piece length is sent as a 16-bit count, which 65532 fits.
        Put16(count, static_cast<DWORD>(piece));
        if (!FtdiQuery(Packet(emulator::cmd::kReadSerial, port, count), emulator::reply::kSerial,
                       std::span<BYTE>(buffer + at, static_cast<std::size_t>(piece))))
            return;
        at += piece;
    }
}

QUILLON_EXPORT int ReadUSBICECableVersion(BYTE* version) {
    if (!version)
        return 0;
    *version = 0;
    BYTE reply[2] = {};
    if (!FtdiQuery(ShortPacket(emulator::cmd::kCableVersion), emulator::reply::kCableVersion, reply))
        return 0;
    *version = reply[1];
    return 1;
}

QUILLON_EXPORT int USBICECB_EEDInit(const BYTE* block, int length) {
    // The header plus the length - 2 data bytes must fit kMaxPacket.
    if (!block || length < 2 || length - 2 + emulator::kPacketHeader > emulator::kMaxPacket)
        return 0;
    // The first two bytes form the packet's address field, low byte first, so {0x34, 0x12, ...}
    // gives 0x1234. The remaining bytes are the data.
    const WORD first = static_cast<WORD>(block[0] | block[1] << 8);
    return FtdiSend(Packet(emulator::cmd::kEepromInit, first,
                           std::span<const BYTE>(block + 2, static_cast<std::size_t>(length - 2))));
}

QUILLON_EXPORT int USBICECB_EEDWrite(int address, int value, const BYTE* data, int length, BYTE* reply) {
    if (length < 0 || (length > 0 && !data) || length + 1 + emulator::kPacketHeader > emulator::kMaxPacket)
        return 0;
    // The payload is the value byte followed by the data, hence the + 1 in the size check.
    std::vector<BYTE> payload{static_cast<BYTE>(value)};
    if (length > 0)
        payload.insert(payload.end(), data, data + length);
    BYTE answer[1] = {};
    const int ok = FtdiQuery(Packet(emulator::cmd::kEepromWrite, static_cast<WORD>(address), payload),
                             emulator::reply::kEepromWrite, answer, kEepromTimeoutMs);
    // *reply is set only on success.
    if (ok && reply)
        *reply = answer[0];
    return ok;
}

QUILLON_EXPORT int USBICECB_EEDRead(int address, int value, BYTE* buffer, int length, BYTE* last) {
    if (length < 0 || (length > 0 && !buffer) || length > 0xFFFF)
        return 0;
    std::vector<BYTE> payload;
    // The payload is a 16-bit length, which is why length is limited to 0xFFFF, followed by the
    // value byte. The reply holds length data bytes plus one more, which is returned through last.
    Put16(payload, static_cast<DWORD>(length));
    payload.push_back(static_cast<BYTE>(value));
    std::vector<BYTE> answer(static_cast<std::size_t>(length) + 1);
    if (!FtdiQuery(Packet(emulator::cmd::kEepromRead, static_cast<WORD>(address), payload),
                   emulator::reply::kEepromRead, answer, kEepromTimeoutMs))
        return 0;
    std::copy_n(answer.begin(), length, buffer);
    if (last)
        *last = answer.back();
    return 1;
}
