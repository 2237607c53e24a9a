// Connecting to a legacy emulator (the port type, the driver ports' speed
// search), its identity, the I/O boards, the resets and the resource options.
#include "caddis/CaddisLegacy.h"
#include "caddis/CaddisUsbIce.h"
#include "caddis/Library.h"
#include "caddis/legacy/Debug.h"
#include "caddis/legacy/Primitives.h"
#include "caddis/ocd/Ocd.h"
#include "platform/profile.h"

#include <algorithm>
#include <string>

namespace caddis::legacy {
namespace {

using emulator::kData;

// Port types as the shared section stores them: 2 is the FTDI cable, 4 the USB ICE and 5 the
// adapter, while DriverPortType sends 0, 1 and 3 to the kernel driver.
constexpr int kFtdiPort = 2;
constexpr int kUsbIcePort = 4;
constexpr int kAdapterPort = 5;
// isconnect tries the speeds from slowest to fastest and then runs kSpeedMargin steps above the
// best speed found so far.
constexpr int kSlowestSpeed = 1;
constexpr int kFastestSpeed = 10;
constexpr int kSpeedMargin = 2;
// Read_rsc_option and Write_rsc_option never move more than this many bytes.
constexpr DWORD kResourceBytes = 32;
// Each board read in configuration mode first writes 0xFF here.
constexpr WORD kBoardReadStrobe = 0xFFFF;
constexpr int kSlots = 4;

// Only these ports get kConnect from xconnect and the speed search in isconnect.
bool DriverPortType(int type) {
    return type == 0 || type == 1 || type == 3;
}

// A slot outside 1..3 falls back to slot 0. Slot 2 gives 0x1C80 + 2 * 0x100 = 0x1E80, and slot 7
// gives 0x1C80.
WORD SlotBase(int slot) {
    if (slot < 1 || slot > 3)
        slot = 0;
    return static_cast<WORD>(emulator::kIoBase + emulator::kIoStride * slot);
}

// A board byte: configuration mode, the read strobe, the byte.
int ReadBoardByte(int slot, WORD offset, bool absentAsFF) {
    BEGIN_CONFIG();
    MODIFY_RAM(kBoardReadStrobe, 0xFF);
    int v = READ_RAM(SlotBase(slot) + offset);
    // 0x1F and 0x9F always read as 0. 0xFF reads as 0 only when absentAsFF is set: Read_io_type
    // passes true and Read_io_ver passes false.
    if (v == 0x1F || v == 0x9F || (absentAsFF && v == 0xFF))
        v = 0;
    END_CONFIG();
    return v;
}

int WriteData(WORD address, const BYTE* data, int n) {
    // A count of zero or less writes nothing and reports 1, which lets Write_io_option pass empty
    // remainders.
    return n > 0 ? HWriteAry(kData, address, data, static_cast<DWORD>(n), 1) : 1;
}

// The slots whose boards want their reset bit, then the long command.
int Reset(int longCommand) {
    // Emulation stops before any board register is touched.
    EMU_STOP();
    ProcessState* s = Attached();
    // Each of the four slots gets a 1 in its reset register, with two exceptions: a 'C' board of
    // version 2 or higher, and a board for which the attached process's doEVPowerOnReset hook
    // returns 0 given its type and version.
    for (int slot = 0; slot < kSlots; ++slot) {
        const int type = Read_io_type(slot);
        const int version = Read_io_ver(slot);
        if (type == 'C' && version >= 2)
            continue;
        if (s && s->doEVPowerOnReset &&
            s->doEVPowerOnReset(static_cast<BYTE>(type), static_cast<BYTE>(version)) == 0)
            continue;
        BEGIN_CONFIG();
        MODIFY_RAM(SlotBase(slot) + emulator::kIoResetRegister, 1);
        END_CONFIG();
    }
    // SW_RESET and POWER_ON_RESET share this sequence and differ only in the long command number.
    return LongCommand(longCommand);
}

} // namespace
} // namespace caddis::legacy

using namespace caddis::legacy;

QUILLON_EXPORT int getport() {
    caddis::ProcessState* s = caddis::Attached();
    // Gives 0 when no process state is attached.
    return s ? s->section->PortType() : 0;
}

QUILLON_EXPORT void SetConnectionSpeed(int speed) {
    // Speeds belong to driver ports. On the cable this shows an internal error box and sends
    // nothing. Otherwise only the low byte of speed goes out.
    if (OnFtdi()) {
        InternalError("SetConnectionSpeed");
        return;
    }
    const BYTE in[] = {static_cast<BYTE>(speed)};
    Ioctl(emulator::ioctl::kConnectionSpeed, in);
}

QUILLON_EXPORT int xconnect(int portType) {
    caddis::ProcessState* s = caddis::Attached();
    if (!s)
        return 0;
    // The port type is recorded before any check, so every later call routes by it. A failed
    // driver connect is only logged, and the result is isconnect's.
    s->section->SetPortType(portType);
    if (DriverPortType(portType)) {
        std::vector<BYTE> in;
        Put32(in, static_cast<DWORD>(portType));
        if (!Ioctl(emulator::ioctl::kConnect, in))
            DebugText("VxD connect error!");
    }
    return isconnect();
}

QUILLON_EXPORT int isconnect() {
    caddis::ProcessState* s = caddis::Attached();
    if (!s)
        return 0;
    const int port = s->section->PortType();
    if (port == kFtdiPort) {
        BYTE scratch[7];
        // On the cable the connect-status query itself checks the core and trace types.
        return Read_connect_status(scratch);
    }
    if (port == kUsbIcePort) {
        const int opened = UIF_ConnectToUSBICE();
        // A successful USB ICE connection also has the host time written to its flash.
        if (opened)
            UIF_WriteSystemTimeToFlash();
        return opened;
    }
    if (port == kAdapterPort)
        return caddis::ocd::ConnectAdapter(false);
    if (!DriverPortType(port))
        return 0;
    int found = 0;
    // The search stops at the first speed whose core and trace types both match. If none of the
    // ten does, found stays 0 and the port is left at speed 10.
    for (int speed = kSlowestSpeed; speed <= kFastestSpeed && !found; ++speed) {
        SetConnectionSpeed(speed);
        if (Read_core_type() == emulator::kCoreType && Read_trace_type() == emulator::kTraceType)
            found = speed;
    }
    if (!found)
        return 0;
    // bestSpeed only ever rises. The exchange stores found only while it exceeds kept, and a
    // failed exchange reloads kept. Example: found 3 with best 5 gives speed 7; found 6 with best
    // 5 stores 6 and gives 8.
    std::atomic<int>& best = Legacy().bestSpeed;
    int kept = best.load();
    while (kept < found && !best.compare_exchange_weak(kept, found)) {
    }
    const int speed = std::max(kept, found) + kSpeedMargin;
    SetConnectionSpeed(speed);
    // The speed in use, margin included, is saved under Connect/Count in the attached process's
    // settings file.
    WritePrivateProfileString("Connect", "Count", std::to_string(speed), s->settingsFile);
    return 1;
}

QUILLON_EXPORT int Read_connect_status(BYTE* status) {
    // status must hold 7 bytes. On the cable they come from the reply; on a driver port they come
    // from seven separate reads in the order below.
    if (!status)
        return 0;
    if (OnFtdi()) {
        // A failed query returns 0 at once. A reply whose types do not match is asked for once
        // more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!FtdiQuery(ShortPacket(emulator::cmd::kConnectStatus), emulator::reply::kConnectStatus,
                           std::span<BYTE>(status, 7)))
                return 0;
            if (status[0] == emulator::kCoreType && status[3] == emulator::kTraceType)
                return 1;
        }
        return 0;
    }
    status[0] = static_cast<BYTE>(Read_core_type());
    status[1] = static_cast<BYTE>(Read_core_ver());
    status[2] = static_cast<BYTE>(Read_uc_status());
    status[3] = static_cast<BYTE>(Read_trace_type());
    status[4] = static_cast<BYTE>(Read_trace_ver());
    status[5] = static_cast<BYTE>(Read_control_port());
    status[6] = static_cast<BYTE>(Read_trace_status());
    // On a driver port the result comes from isconnect, which reruns the whole speed search after
    // these reads.
    return isconnect();
}

QUILLON_EXPORT int Read_id_ver(BYTE* idVer) {
    if (!idVer)
        return 0;
    // idVer must hold 12 bytes and is zeroed first, so any failure leaves zeros. The driver layout
    // is core type, core version, trace type, trace version, then type and version for slots 0 to
    // 3 in bytes 4 to 11.
    std::fill_n(idVer, 12, BYTE{0});
    if (OnFtdi())
        return FtdiQuery(ShortPacket(emulator::cmd::kReadIdVer), emulator::reply::kIdVer,
                         std::span<BYTE>(idVer, 12));
    if (!Started())
        return 0;
    idVer[0] = static_cast<BYTE>(Read_core_type());
    idVer[1] = static_cast<BYTE>(Read_core_ver());
    idVer[2] = static_cast<BYTE>(Read_trace_type());
    idVer[3] = static_cast<BYTE>(Read_trace_ver());
    for (int slot = 0; slot < 4; ++slot) {
        idVer[4 + 2 * slot] = static_cast<BYTE>(Read_io_type(slot));
        idVer[5 + 2 * slot] = static_cast<BYTE>(Read_io_ver(slot));
    }
    return 1;
}

QUILLON_EXPORT int Read_io_type(int slot) {
    return ReadBoardByte(slot, 0, true);
}

QUILLON_EXPORT int Read_io_ver(int slot) {
    return ReadBoardByte(slot, 1, false);
}

QUILLON_EXPORT int Read_io_option(int slot, int count, BYTE* buffer) {
    if (!buffer || count < 0)
        return 0;
    BEGIN_CONFIG();
    // Reads count bytes, in data space, from the start of the slot's window. The value returned is
    // END_CONFIG's.
    HReadAry(kData, SlotBase(slot), buffer, static_cast<DWORD>(count), 1);
    return END_CONFIG();
}

// The board's window holds 256 option bytes at most (two banks behind b + 13);
// a longer count would run past the bank area into the next slot's window.
QUILLON_EXPORT int Write_io_option(int slot, int count, const BYTE* data) {
    if (!data || count < 0)
        return 0;
    // A count above 256 is cut to 256.
    count = std::min(count, 256);
    const WORD b = SlotBase(slot);
    // The type is read before configuration mode starts, because Read_io_type opens and closes its
    // own.
    const int type = Read_io_type(slot);
    BEGIN_CONFIG();
    MODIFY_RAM(b + 2, 0);
    // Example, count 20: data[16..19] goes to b+16, then nine bytes data[6..14] to b+6, data[0..4]
    // to b, and the value for b+5 last.
    if (count > 16) {
        // Above 144 bytes, bank 0 takes data[16..127] at b+16. Bank 1 then takes data[144..] at
        // b+16 and data[128..132] at b. Bank 0 is selected again before the low bytes are written.
        if (count > 144) {
            MODIFY_RAM(b + emulator::kIoBankRegister, 0);
            WriteData(b + 16, data + 16, 112);
            MODIFY_RAM(b + emulator::kIoBankRegister, 1);
            WriteData(b + 16, data + 144, count - 144);
            WriteData(b, data + 128, 5);
            MODIFY_RAM(b + emulator::kIoBankRegister, 0);
        } else {
            WriteData(b + 16, data + 16, count - 16);
        }
    }
    if (count > 6)
        WriteData(b + 6, data + 6, count > 14 ? 9 : count - 6);
    WriteData(b, data, std::min(count, 5));
    // Register b+5 gets data[5] only for a 'B' board in slot 2 when more than five bytes are
    // given. Every other case writes 0 there.
    MODIFY_RAM(b + 5, slot == 2 && type == 'B' && count > 5 ? data[5] : 0);
    return END_CONFIG();
}

QUILLON_EXPORT int SW_RESET() {
    return Reset(emulator::longcmd::kSoftwareReset);
}

QUILLON_EXPORT int POWER_ON_RESET() {
    return Reset(emulator::longcmd::kPowerOnReset);
}

QUILLON_EXPORT int Read_rsc_option(int count, BYTE* buffer) {
    if (!buffer)
        return 0;
    // count is taken as a 16-bit value and capped at 32: 20 stays 20, 40 becomes 32, and -1
    // becomes 0xFFFF and then 32.
    const DWORD n = std::min<DWORD>(static_cast<WORD>(count), kResourceBytes);
    if (OnFtdi())
        return FtdiQuery(Packet(emulator::cmd::kReadResource, static_cast<WORD>(n)),
                         emulator::reply::kResource, std::span<BYTE>(buffer, n));
    BEGIN_CONFIG();
    HReadAry(kData, emulator::kResourceOptions, buffer, n, 1);
    return END_CONFIG();
}

QUILLON_EXPORT int Write_rsc_option(int count, const BYTE* data) {
    if (!data)
        return 0;
    const DWORD n = std::min<DWORD>(static_cast<WORD>(count), kResourceBytes);
    if (OnFtdi()) {
        // On the cable the first two bytes travel in the packet's address field, low byte first,
        // and the rest go as payload. With n = 4 the address is data[0] | data[1] << 8 and the
        // payload is data[2], data[3].
        const WORD first = static_cast<WORD>((n > 0 ? data[0] : 0) | (n > 1 ? data[1] << 8 : 0));
        const std::span<const BYTE> rest(data + std::min<DWORD>(n, 2), n - std::min<DWORD>(n, 2));
        return FtdiSend(Packet(emulator::cmd::kWriteResource, first, rest));
    }
    BEGIN_CONFIG();
    HWriteAry(kData, emulator::kResourceOptions, data, n, 1);
    return END_CONFIG();
}
