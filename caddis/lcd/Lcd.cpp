// The LCD readout: the legacy emulators read their LCD RAM on request (FTDI
// commands 0x40-0x42, or the driver's LCD controls); the USB emulator captures
// LCD-RAM writes in an area that is read back write by write.
#include "caddis/CaddisLcd.h"

#include "caddis/CaddisLegacy.h"
#include "caddis/CaddisUsbIce.h"
#include "caddis/Library.h"
#include "caddis/lcd/LcdConvert.h"
#include "caddis/lcd/LcdProtocol.h"
#include "caddis/legacy/Primitives.h"
#include "caddis/usbice/UsbIceProtocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

namespace lcd = caddis::lcd;
namespace legacy = caddis::legacy;
using namespace caddis::lcd;

// Limit on reads in ReadLCDRAMBank whose status is none of empty, failed or captured; reaching it
// ends the read with 0.
constexpr int kUnknownStatusReads = 1000;

constexpr WORD kCoreStatus = 2;
constexpr WORD kCoreControl = 3;
constexpr WORD kLcdOption3 = 0x1DB8;
constexpr WORD kLcdOptionOther = 0x1D95;

// Initialize sets this state and LCDReadBlock reads it, both under the mutex, so a readout never
// sees a type whose converted flag is not yet settled. converted is set only by the type 9 and
// type 12 cases.
struct LcdState {
    std::mutex mutex;
    int type = 0;
    bool converted = false;
};
LcdState& State() {
    static LcdState s;
    return s;
}

// Treats bit 0x80 of the status as the stopped state; LCDInitialize tests the same bit directly.
bool Stopped() {
    return (Read_uc_status() & 0x80) != 0;
}

// The header and `n` RAM bytes in one exchange.
bool ReadRam(int type, std::size_t n, std::span<BYTE> into) {
    // The packet's address field carries the length of the whole reply (8 header bytes plus n RAM
    // bytes), and its one data byte carries the LCD type. `into` must hold at least n + 8 bytes,
    // and only that part is filled.
    return legacy::FtdiQuery(legacy::Packet(kCmdReadRam, static_cast<WORD>(n + lcd::kHeaderSize),
                                            std::array<BYTE, 1>{static_cast<BYTE>(type)}),
                             kReplyReadRam, into.first(n + lcd::kHeaderSize)) != 0;
}

// Reads the header alone, with no RAM bytes, and checks it for the 55 AA marker.
bool HeaderAnswers(int type) {
    std::array<BYTE, lcd::kHeaderSize> h{};
    return ReadRam(type, 0, h) && lcd::Answers(h);
}

// The four bytes are area, b, c, d in the order InitLCD passes them. With no attached process or a
// failed lock, nothing is written.
void WriteShared(const std::array<BYTE, 4>& values) {
    caddis::ProcessState* s = caddis::Attached();
    if (!s || s->section->Lock(caddis::NamedMutex::ShareMemory, 0xFFFFFFFFu) == caddis::LockResult::Failed)
        return;
    std::memcpy(s->section->Data().lcd, values.data(), values.size());
    s->section->Unlock(caddis::NamedMutex::ShareMemory);
}

// Returns four zero bytes when no process is attached or the lock fails, so callers then see area
// 0 and base 0.
std::array<BYTE, 4> ReadShared() {
    std::array<BYTE, 4> v{};
    caddis::ProcessState* s = caddis::Attached();
    if (!s || s->section->Lock(caddis::NamedMutex::ShareMemory, 0xFFFFFFFFu) == caddis::LockResult::Failed)
        return v;
    std::memcpy(v.data(), s->section->Data().lcd, v.size());
    s->section->Unlock(caddis::NamedMutex::ShareMemory);
    return v;
}

} // namespace

QUILLON_EXPORT int Initialize(int lcdType) {
    if (!legacy::Started())
        return 0;
    std::lock_guard lock(State().mutex);
    LcdState& st = State();
    // previous lets a repeated type 9 call skip the closing header check.
    const int previous = st.type;
    st.type = lcdType;
    st.converted = false;
    // Bit 0x04 of the control port marks a running emulator; it is stopped for the setup and
    // restarted at the end.
    const bool running = (Read_control_port() & 0x04) != 0;
    if (running)
        EMU_STOP();
    // Bit 2 of the core control is set first, and every case then clears it again. Types 9 and 12
    // also clear bit 1.
    Write_cor_control(Read_cor_control() | 4);
    switch (lcdType) {
    case 3:
        MODIFY_RAM(kLcdOption3, (READ_RAM(kLcdOption3) & 0xFE) | 2);
        Write_cor_control(Read_cor_control() & 0xFB);
        break;
    case 9:
        Write_cor_control(Read_cor_control() & 0xF9);
        st.converted = true;
        // A type 9 emulator whose header lacks the marker gets bit 1 set again and is left
        // unconverted, so LCDReadBlock copies its RAM as read.
        if (!HeaderAnswers(9)) {
            Write_cor_control(Read_cor_control() | 2);
            st.converted = false;
        }
        break;
    case 12:
        Write_cor_control(Read_cor_control() & 0xF9);
        st.converted = true;
        break;
    default:
        MODIFY_RAM(kLcdOptionOther, READ_RAM(kLcdOptionOther) | 0x20);
        Write_cor_control(Read_cor_control() & 0xFB);
        break;
    }
    int result = 1;
    // Example: Initialize(9) right after Initialize(9) keeps result 1 without a second header
    // read. Any other pair of types reads the header for the new type.
    if (!(lcdType == 9 && previous == 9))
        result = HeaderAnswers(lcdType) ? 1 : 0;
    // When the emulator was running, EMU_START's result is returned in place of the header check.
    return running ? EMU_START() : result;
}

QUILLON_EXPORT int LCDGetCOMNumber(DWORD* out) {
    // The COM number is read only over the FTDI cable; the driver path returns 0.
    if (!out || !legacy::Started() || !legacy::OnFtdi())
        return 0;
    BYTE com = 0;
    if (!legacy::FtdiQuery(legacy::ShortPacket(kCmdComNumber), kReplyComNumber, std::span<BYTE>(&com, 1)))
        return 0;
    *out = com;
    return 1;
}

QUILLON_EXPORT int LCDInitialize(const BYTE* block4, DWORD* out) {
    if (!block4 || !out || !legacy::Started())
        return 0;
    // With the stopped bit set, *out is 0 and the call still succeeds.
    if (Read_uc_status() & 0x80) {
        *out = 0;
        return 1;
    }
    if (legacy::OnFtdi()) {
        // Initialize's result is not checked; success depends on reading the COM number.
        Initialize(block4[1]);
        return LCDGetCOMNumber(out);
    }
    caddis::ProcessState* s = caddis::Attached();
    // The driver input is the port type followed by bytes 1 to 3 of block4; byte 0 of block4 is
    // not sent.
    std::array<BYTE, 4> in{static_cast<BYTE>(s->section->PortType()), block4[1], block4[2], block4[3]};
    std::array<BYTE, 4> answer{};
    const bool ok = legacy::Ioctl(kIoctlLcdInit, in, answer);
    // The four answer bytes are copied into *out whatever the control returned.
    std::memcpy(out, answer.data(), sizeof *out);
    return ok ? 1 : 0;
}

QUILLON_EXPORT int LCDReadBlock(int n, BYTE* buffer) {
    if (!buffer || n < 0 || !legacy::Started())
        return 0;
    // A stopped emulator yields a zeroed map and the value 0x55AA instead of a success flag.
    if (Stopped()) {
        std::memset(buffer, 0, lcd::kMapSize);
        return 0x55AA;
    }
    // n of 0 returns only the 55 AA marker that Answers looks for, with result 1.
    if (n == 0) {
        buffer[0] = 0x55;
        buffer[1] = 0xAA;
        return 1;
    }
    if (!legacy::OnFtdi()) {
        std::vector<BYTE> in;
        // The driver takes the requested byte count divided by 8 as a 32-bit value, so n = 128
        // sends 16. Its reply is cut to n bytes, at most 1280, and the count the driver reports is
        // passed back.
        legacy::Put32(in, static_cast<DWORD>(n) / 8);
        DWORD returned = 0;
        // The caller's buffer holds the n bytes it asked for.
        const std::size_t room =
            std::min<std::size_t>(static_cast<std::size_t>(n), std::size_t{kDriverLcdMax});
        legacy::Ioctl(kIoctlLcdRead, in, std::span<BYTE>(buffer, room), &returned);
        return static_cast<int>(returned);
    }
    std::lock_guard lock(State().mutex);
    const LcdState& st = State();
    std::size_t count = static_cast<std::size_t>(n);
    // For converted types the RAM length comes from the header, not from n. Type 9 with 40
    // segments reads 40 bytes in modes 2 and 3 and 80 otherwise. Type 12 reads 48 bytes (16
    // segments of 3) in mode 5 and 22 bytes (11 of 2) otherwise.
    if (st.converted) {
        std::array<BYTE, lcd::kHeaderSize> h{};
        if (!ReadRam(st.type, 0, h))
            return 0;
        const bool oneByte = lcd::Mode(h) == 2 || lcd::Mode(h) == 3;
        if (st.type == 9)
            count = static_cast<std::size_t>(oneByte ? lcd::SegmentCount(h) : 2 * lcd::SegmentCount(h));
        else if (st.type == 12)
            count = lcd::Mode(h) == 5 ? 48 : 22;
    }
    // The header may announce more than the work buffer holds.
    count = std::min(count, lcd::kMaxRam);
    // The header occupies the first 8 bytes and the RAM follows it, which is how the two spans
    // below split the buffer.
    std::array<BYTE, lcd::kHeaderSize + lcd::kMaxRam> work{};
    const int result = ReadRam(st.type, count, work) ? 1 : 0;
    const std::span<const BYTE, lcd::kHeaderSize> header(work.data(), lcd::kHeaderSize);
    const std::span<const BYTE> ram(work.data() + lcd::kHeaderSize, count);
    // Converted types return the 128-byte segment map whatever n is; other types copy count RAM
    // bytes. The copy is made even when the read returned 0.
    if (st.converted && (st.type == 9 || st.type == 12)) {
        const lcd::Map map = st.type == 9 ? lcd::ConvertType9(header, ram) : lcd::ConvertType12(header, ram);
        std::copy(map.begin(), map.end(), buffer);
    } else {
        std::copy(ram.begin(), ram.end(), buffer);
    }
    return result;
}

QUILLON_EXPORT BYTE LCDQZ41ChangingCOM() {
    if (!legacy::Started())
        return 0;
    if (!legacy::OnFtdi()) {
        // The driver input is six zero bytes. The reply is the first of its four output bytes, and
        // the control's own result is not checked.
        const std::array<BYTE, kChangeComInput> in{};
        std::array<BYTE, 4> out{};
        legacy::Ioctl(kIoctlChangeCom, in, out);
        return out[0];
    }
    BYTE value = 0;
    const int type = State().type;
    // The LCD type goes in the packet's address field with one zero data byte. A failed exchange
    // returns 0xFF, distinct from the 0 returned when the library is not started.
    if (!legacy::FtdiQuery(legacy::Packet(kCmdChangeCom, static_cast<WORD>(type), std::array<BYTE, 1>{0}),
                           kReplyChangeCom, std::span<BYTE>(&value, 1)))
        return 0xFF;
    return value;
}

QUILLON_EXPORT int InitLCD(BYTE area, BYTE b, BYTE c, BYTE d) {
    if (!caddis::Attached())
        return 0;
    // The settings are stored in the shared section before the area calls, so DeInitLCD and
    // ReadLCDRAMBank can find the area and base later.
    WriteShared({area, b, c, d});
    // Both calls are made even if the first fails, and the result is 1 only if both succeed. Note
    // that the arguments go in the order c, d, b.
    const int on = UIF_SetAreaXOn(area);
    const int addr = UIF_SetAreaxAddr(area, c, d, b);
    return on && addr ? 1 : 0;
}

QUILLON_EXPORT int DeInitLCD() {
    if (!caddis::Attached())
        return 0;
    const auto stored = ReadShared();
    // The area turned off is the one InitLCD stored. The stored bytes are cleared afterwards,
    // whatever the off call returned.
    const int result = UIF_SetAreaXOff(stored[0]);
    WriteShared({0, 0, 0, 0});
    return result;
}

QUILLON_EXPORT int ReadLCDRAMBank(int n, BYTE* buffer, WORD count) {
    // A null buffer is allowed only when n is 0 or less; captured values are then counted but not
    // stored.
    if (!caddis::Attached() || (!buffer && n > 0))
        return 0;
    const auto stored = ReadShared();
    const int area = stored[0];
    const int base = stored[2];
    int unknown = 0;
    // count is the number of captured writes to consume. An empty area ends the read early with
    // success.
    while (count != 0) {
        BYTE status = 0, value = 0, index = 0;
        if (!UIF_ReadAreaBuffer(area, &status, &value, &index))
            return 0;
        if (status == usbice::kAreaEmpty)
            return 1;
        if (status == usbice::kAreaFailed)
            return 0;
        if (status == usbice::kAreaCaptured) {
            // The captured index is taken relative to the stored base c: with base 0x20, index
            // 0x25 lands in buffer[5]. Indexes outside 0 to n-1 are dropped but still reduce
            // count.
            const int at = index - base;
            if (at >= 0 && at < n)
                buffer[at] = value;
            --count;
        } else if (++unknown >= kUnknownStatusReads) {
            // An emulator that never settles must not hold the caller for ever.
            return 0;
        }
    }
    return 1;
}
