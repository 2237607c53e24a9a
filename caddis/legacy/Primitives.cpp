// The FTDI transaction (MutexToOpenDevice from before the open to after the
// close), the driver controls, and the primitives built on them.
#include "caddis/legacy/Primitives.h"

#include "caddis/Library.h"
#include "caddis/Strings.h"
#include "caddis/legacy/Debug.h"
#include "platform/clock.h"
#include "qtplatform/HostWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace caddis::legacy {

namespace {

// The default wait for MutexToOpenDevice is ten seconds.
constexpr DWORD kDefaultOpenDeviceWaitMs = 10000;
// Replies are read in pieces of this many bytes.
constexpr DWORD kReplyPiece = 4096;
// A long command is followed by this pause in milliseconds.
constexpr DWORD kLongCommandPauseMs = 100;
// On driver ports HWriteAry reports progress after every this many units.
constexpr int kProgressEvery = 1000;

// How long a transaction waits for the cable's mutex; CADDIS_OPEN_DEVICE_WAIT_MS
// lets tests shorten it.
DWORD OpenDeviceWaitMs() {
    const char* text = std::getenv("CADDIS_OPEN_DEVICE_WAIT_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 0;
    // Values from 1 to 600000 ms are taken. Anything else, including unset, unparsable or negative
    // text, falls back to 10000.
    return ms > 0 && ms <= 600000 ? static_cast<DWORD>(ms) : kDefaultOpenDeviceWaitMs;
}

FtdiPort& Cable() {
    // Both ports are built once, on the first call. Each call then picks the simulator's port when
    // SimulatorNamed is true, otherwise libftdi1's.
    static std::unique_ptr<FtdiPort> sim = MakeSimFtdiPort();
    static std::unique_ptr<FtdiPort> lib = MakeLibFtdiPort();
    return SimulatorNamed() ? *sim : *lib;
}

// Holds MutexToOpenDevice and the open cable for one transaction.
class Transaction {
public:
    Transaction() {
        ProcessState* s = Attached();
        // Without an attached process, or without the mutex, the transaction has no device and
        // Device() is null. Callers must check it before Send, which uses the device directly.
        if (!s)
            return;
        if (s->section->Lock(NamedMutex::OpenDevice, OpenDeviceWaitMs()) == LockResult::Failed) {
            DebugText("MutexToOpenDevice was not obtained in time");
            return;
        }
        // m_section is set only once the lock is held, so the destructor unlocks only a mutex this
        // transaction obtained.
        m_section = s->section.get();
        std::string why;
        m_device = Cable().Open(emulator::kCableDescription, why);
        if (!m_device)
            DebugText("the cable did not open: " + why);
    }
    ~Transaction() {
        // The cable is closed before the mutex is released, so the next holder never finds it
        // still open.
        m_device.reset();
        if (m_section)
            m_section->Unlock(NamedMutex::OpenDevice);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    FtdiDevice* Device() { return m_device.get(); }

    // A failed write shows string 1; the transaction then fails.
    bool Send(const std::vector<BYTE>& packet) {
        if (m_device->Write(packet))
            return true;
        ShowCaddisBox(LoadCaddisString(IDS_USB_WRITE_FAILED));
        return false;
    }

private:
    SharedSection* m_section = nullptr;
    std::unique_ptr<FtdiDevice> m_device;
};

// Controls of the driver that return the first output byte.
BYTE ByteControl(DWORD code, std::span<const BYTE> in, bool* ok) {
    BYTE out[emulator::kControlOutput] = {};
    // Ioctl zeroes the output on failure, so a failed control returns 0 and sets *ok to false.
    const bool done = Ioctl(code, in, out);
    if (ok)
        *ok = done;
    return out[0];
}

// Units of `unit` bytes that fit one packet or reply of the 16-bit length with
// `header` bytes before them, and the 16-bit count field.
DWORD MaxUnits(DWORD unit, DWORD header) {
    // Example: one-byte units after a 3-byte reply header give min(65535, 65532) = 65532, and
    // five-byte units after a 5-byte header give 13106. The result is 0 when a single unit does
    // not fit, and callers then fail.
    return std::min<DWORD>(0xFFFF, (emulator::kMaxPacket - header) / unit);
}

} // namespace

LegacyState& Legacy() {
    // Created on first use and shared by every caller in the process.
    static LegacyState state;
    return state;
}

void OpenDriver() {
    // Replaces any driver opened earlier. A null driver makes every Ioctl return false.
    Legacy().driver = OpenSimDriver();
    if (!Legacy().driver)
        DebugText("the emulator driver is not there; the driver ports answer 0");
}

bool Started() {
    return Attached() != nullptr;
}

bool OnFtdi() {
    ProcessState* s = Attached();
    // Port type 2 is the FTDI cable, and every primitive below branches on this test.
    return s && s->section->PortType() == 2;
}

void ShowCaddisBox(const std::string& text) {
    qtplatform::ShowHostMessageBox(text, kCaption, MB_OK);
}

void InternalError(std::string_view what) {
    ShowCaddisBox("Internal Error(USB) : " + std::string(what));
}

void Progress(int phase, int index, int value) {
    LegacyState& l = Legacy();
    FrWriteCallback callback = nullptr;
    WORD id = 0;
    {
        // The callback and its id are copied under the mutex and the callback runs after the lock
        // is released, so it may itself call SetProgressCallback.
        std::lock_guard lock(l.callbackMutex);
        callback = l.callback;
        id = l.callbackId;
    }
    if (callback)
        callback(id, phase, index, value);
}

void SetProgressCallback(WORD id, FrWriteCallback callback) {
    LegacyState& l = Legacy();
    std::lock_guard lock(l.callbackMutex);
    l.callbackId = id;
    l.callback = callback;
}

void Put16(std::vector<BYTE>& out, DWORD v) {
    // Little-endian: Put16 of 0x1234 appends 34 12, and Put32 appends its low half first.
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(std::vector<BYTE>& out, DWORD v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<BYTE> Packet(BYTE command, WORD address, std::span<const BYTE> data) {
    std::vector<BYTE> p;
    p.reserve(emulator::kPacketHeader + data.size());
    // The length counts the header too. Two data bytes give 7, sent as 07 00, the command, address
    // low, address high, then the two bytes.
    Put16(p, static_cast<DWORD>(emulator::kPacketHeader + data.size()));
    p.push_back(command);
    Put16(p, address);
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

std::vector<BYTE> ShortPacket(BYTE command) {
    // A bare command: only the 3-byte length and the command, with no address.
    return {static_cast<BYTE>(emulator::kShortPacket), 0, command};
}

int FtdiSend(const std::vector<BYTE>& packet, bool longCommand) {
    if (packet.size() > emulator::kMaxPacket)
        return 0;
    // One packet is one transaction: the cable is opened, written and closed while the mutex is
    // held.
    Transaction t;
    if (!t.Device() || !t.Send(packet))
        return 0;
    if (longCommand)
        Sleep(kLongCommandPauseMs);
    return 1;
}

int FtdiQuery(const std::vector<BYTE>& packet, BYTE replyCode, std::span<BYTE> dest, DWORD timeoutMs) {
    // dest must fit in a reply of 16-bit length after the 3-byte header.
    if (packet.size() > emulator::kMaxPacket || dest.size() > emulator::kMaxPacket - emulator::kReplyHeader)
        return 0;
    Transaction t;
    if (!t.Device() || !t.Send(packet))
        return 0;
    std::vector<BYTE> reply(emulator::kReplyHeader + dest.size());
    // Example: 10000 bytes wanted make a 10003-byte reply, read as 4096, 4096 and 1811. Each piece
    // gets the full time-out again.
    for (std::size_t at = 0; at < reply.size();) {
        const std::size_t piece = std::min<std::size_t>(kReplyPiece, reply.size() - at);
        t.Device()->SetTimeouts(timeoutMs, 0);
        const std::size_t got = t.Device()->Read(std::span<BYTE>(reply.data() + at, piece));
        if (got != piece) {
            DebugText("a short reply: " + std::to_string(at + got) + " of " + std::to_string(reply.size()) +
                      " bytes");
            return 0;
        }
        // The reply code is the third header byte. It is checked once the first piece has arrived,
        // and a mismatch fails the whole query.
        if (at == 0 && reply[2] != replyCode) {
            DebugText("reply code " + std::to_string(reply[2]) + " where " + std::to_string(replyCode) +
                      " was expected");
            return 0;
        }
        at += piece;
    }
    if (!dest.empty())
        std::memcpy(dest.data(), reply.data() + emulator::kReplyHeader, dest.size());
    return 1;
}

bool Ioctl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned) {
    // The output and the returned count are cleared first, so every failure leaves zeros.
    std::fill(out.begin(), out.end(), BYTE{0});
    if (returned)
        *returned = 0;
    // Without an attached process the driver is not consulted at all.
    DriverPort* driver = Started() ? Legacy().driver.get() : nullptr;
    if (!driver)
        return false;
    DWORD got = 0;
    if (!driver->Control(code, in, out, got)) {
        std::fill(out.begin(), out.end(), BYTE{0});
        return false;
    }
    if (returned)
        *returned = got;
    return true;
}

bool Ioctl(DWORD code, std::span<const BYTE> in) {
    BYTE out[emulator::kControlOutput];
    // The two-argument form discards the driver's output.
    return Ioctl(code, in, out);
}

BYTE ReadByte(int space, WORD address, int position, bool* ok) {
    if (ok)
        *ok = false;
    if (!OnFtdi()) {
        std::vector<BYTE> in;
        // The driver form packs space, address and position as three 16-bit fields.
        Put16(in, static_cast<DWORD>(space));
        Put16(in, address);
        Put16(in, static_cast<DWORD>(position));
        return ByteControl(emulator::ioctl::kReadByte, in, ok);
    }
    BYTE value[256] = {};
    int done = 0;
    switch (space) {
    case emulator::kCode:
        // Code space has two byte lanes chosen by the low bit of position. Each lane has its own
        // command and reply code.
        done = FtdiQuery(Packet(static_cast<BYTE>(emulator::cmd::kReadCodeLane0 + (position & 1)), address),
                         static_cast<BYTE>(emulator::reply::kCodeLane0 + (position & 1)),
                         std::span<BYTE>(value, 1));
        break;
    case emulator::kData:
        done = FtdiQuery(Packet(emulator::cmd::kReadDataBytes, address), emulator::reply::kDataBytes,
                         std::span<BYTE>(value, 1));
        break;
    case emulator::kTrace:
        InternalError("ReadByte:Trace Space!");
        return 0;
    default: {
        // The system read fetches the first (position & 0xFF) + 1 bytes and keeps the last.
        // Position 3 reads four bytes and returns value[3]. A low byte of 255 would need 256 and
        // fails.
        const int n = (position & 0xFF) + 1;
        if (n > 255)
            return 0;
        const BYTE count[] = {static_cast<BYTE>(n)};
        done = FtdiQuery(Packet(emulator::cmd::kReadSystemBytes, address, count),
                         emulator::reply::kSystemBytes, std::span<BYTE>(value, static_cast<std::size_t>(n)));
        if (ok)
            *ok = done != 0;
        return done ? value[n - 1] : 0;
    }
    }
    if (ok)
        *ok = done != 0;
    return done ? value[0] : 0;
}

int WriteByte(int space, WORD address, BYTE value, int position) {
    if (!OnFtdi()) {
        std::vector<BYTE> in;
        // The driver form packs space, address, value and position as 16-bit fields.
        Put16(in, static_cast<DWORD>(space));
        Put16(in, address);
        Put16(in, value);
        Put16(in, static_cast<DWORD>(position));
        return Ioctl(emulator::ioctl::kWriteByte, in) ? 1 : 0;
    }
    switch (space) {
    case emulator::kCode: {
        const BYTE data[] = {value};
        return FtdiSend(
            Packet(static_cast<BYTE>(emulator::cmd::kWriteCodeLane0 + (position & 1)), address, data));
    }
    case emulator::kData: {
        const BYTE data[] = {value};
        return FtdiSend(Packet(emulator::cmd::kWriteDataBytes, address, data));
    }
    case emulator::kTrace:
        InternalError("WriteByte:Trace Space!");
        return 0;
    default: {
        // The system form carries a count byte of 1 before the value.
        const BYTE data[] = {1, value};
        return FtdiSend(Packet(emulator::cmd::kWriteSystemBytes, address, data));
    }
    }
}

int ReadBlock(int space, WORD address, BYTE* buffer, int n) {
    if (n <= 0)
        return 1;
    if (!OnFtdi()) {
        // On a driver port each byte is read at the same address, with its index as position, and
        // the first failed read stops the loop.
        for (int i = 0; i < n; ++i) {
            bool ok = false;
            buffer[i] = ReadByte(space, address, i, &ok);
            if (!ok)
                return 0;
        }
        return 1;
    }
    // The per-byte reads carry no count (the system form one byte of it).
    if (n > 255)
        return 0;
    static constexpr struct {
        BYTE command, reply;
    } kForms[] = {{emulator::cmd::kReadCodeBytes, emulator::reply::kCodeBytes},
                  {emulator::cmd::kReadDataBytes, emulator::reply::kDataBytes},
                  {emulator::cmd::kReadTraceBytes, emulator::reply::kTraceBytes},
                  {emulator::cmd::kReadSystemBytes, emulator::reply::kSystemBytes}};
    // space & 3 picks the form. Only the system form sends the count, as one byte.
    const auto& form = kForms[space & 3];
    const BYTE count[] = {static_cast<BYTE>(n)};
    const auto packet =
        space == emulator::kSystem ? Packet(form.command, address, count) : Packet(form.command, address);
    return FtdiQuery(packet, form.reply, std::span<BYTE>(buffer, static_cast<std::size_t>(n)));
}

int WriteBlock(int space, WORD address, const BYTE* data, int n) {
    if (n <= 0)
        return 1;
    if (!OnFtdi()) {
        // On a driver port there is one WriteByte per byte at the same address, with the index as
        // position, and the first failure stops the loop.
        for (int i = 0; i < n; ++i)
            if (!WriteByte(space, address, data[i], i))
                return 0;
        return 1;
    }
    // The system form carries n in one byte; the others are kept to the same
    // bound, so that no caller's count is cut short unnoticed.
    if (n > 255)
        return 0;
    static constexpr BYTE kCommands[] = {emulator::cmd::kWriteCodeBytes, emulator::cmd::kWriteDataBytes,
                                         emulator::cmd::kWriteTraceBytes, emulator::cmd::kWriteSystemBytes};
    std::vector<BYTE> payload;
    // The payload is the count byte on system space, followed by the n data bytes.
    if (space == emulator::kSystem)
        payload.push_back(static_cast<BYTE>(n));
    payload.insert(payload.end(), data, data + n);
    return FtdiSend(Packet(kCommands[space & 3], address, payload));
}

int LongCommand(int number) {
    if (OnFtdi()) {
        const BYTE one[] = {1};
        // The command number travels in the packet's address field with a one-byte payload of 1,
        // and the send is followed by the long-command pause.
        return FtdiSend(Packet(emulator::cmd::kLongCommand, static_cast<WORD>(number), one), true);
    }
    std::vector<BYTE> in;
    // The driver form sends the number as 32 bits, and a failure is logged.
    Put32(in, static_cast<DWORD>(number));
    if (!Ioctl(emulator::ioctl::kLongCommand, in)) {
        DebugText("VxD long command error!");
        return 0;
    }
    return 1;
}

int SetAddress(WORD address) {
    // SetAddress, SetData, SetControl and ReadNibble work only on driver ports. On the cable each
    // shows an internal error and sends nothing.
    if (OnFtdi()) {
        InternalError("SetAddr");
        return 0;
    }
    std::vector<BYTE> in;
    Put32(in, address);
    return Ioctl(emulator::ioctl::kSetAddress, in) ? 1 : 0;
}

int SetData(BYTE value) {
    if (OnFtdi()) {
        InternalError("SetData");
        return 0;
    }
    std::vector<BYTE> in;
    Put32(in, value);
    return Ioctl(emulator::ioctl::kSetData, in) ? 1 : 0;
}

int SetControl(BYTE space, BYTE lane, BYTE nibble) {
    if (OnFtdi()) {
        InternalError("SetCtrl");
        return 0;
    }
    const BYTE in[] = {space, lane, nibble};
    return Ioctl(emulator::ioctl::kSetControl, in) ? 1 : 0;
}

BYTE ReadNibble() {
    if (OnFtdi()) {
        InternalError("ReadNibble");
        return 0;
    }
    const BYTE in[4] = {};
    bool ok = false;
    const BYTE v = ByteControl(emulator::ioctl::kReadNibble, in, &ok);
    // A failed nibble read is logged and yields 0, since ByteControl zeroes the output.
    if (!ok)
        DebugText("VxD read nibble error!");
    return v;
}

int HReadAry(int space, WORD address, BYTE* buffer, DWORD count, DWORD unit) {
    if (count == 0 || unit == 0)
        return 1;
    if (!OnFtdi()) {
        // On a driver port unit i is read as a block at address + i, so the address advances by
        // one per unit whatever the unit's size.
        for (DWORD i = 0; i < count; ++i)
            if (!ReadBlock(space, static_cast<WORD>(address + i), buffer + std::size_t{i} * unit,
                           static_cast<int>(unit)))
                return 0;
        return 1;
    }
    static constexpr struct {
        BYTE command, reply;
    } kForms[] = {{emulator::cmd::kReadCodeBlock, emulator::reply::kCodeBlock},
                  {emulator::cmd::kReadDataBlock, emulator::reply::kDataBlock},
                  {emulator::cmd::kReadTraceBlock, emulator::reply::kTraceBlock},
                  {emulator::cmd::kReadSystemBlock, emulator::reply::kSystemBlock}};
    const auto& form = kForms[space & 3];
    // The system form sends the unit size in one byte, so larger units cannot be expressed.
    if (space == emulator::kSystem && unit > 255)
        return 0;
    const DWORD most = MaxUnits(unit, emulator::kReplyHeader);
    if (most == 0)
        return 0;
    // Each query asks for at most MaxUnits units. With one-byte units, 70000 units go as 65532 and
    // then 4468, the second at address + 65532 within 16 bits.
    for (DWORD done = 0; done < count;) {
        const DWORD piece = std::min(most, count - done);
        std::vector<BYTE> data;
        if (space == emulator::kSystem)
            data.push_back(static_cast<BYTE>(unit));
        // The payload is the unit byte on system space, then this piece's unit count as 16 bits.
        Put16(data, piece);
        if (!FtdiQuery(Packet(form.command, static_cast<WORD>(address + done), data), form.reply,
                       std::span<BYTE>(buffer + std::size_t{done} * unit, std::size_t{piece} * unit)))
            return 0;
        done += piece;
    }
    return 1;
}

int HWriteAry(int space, WORD address, const BYTE* data, DWORD count, DWORD unit) {
    if (!OnFtdi()) {
        for (DWORD i = 0; i < count; ++i) {
            // Progress reports the units written at 0, 1000, 2000 and so on, and once more with
            // the total at the end, even when count is 0.
            if (i % kProgressEvery == 0)
                Progress(0, static_cast<int>(i), 0);
            if (!WriteBlock(space, static_cast<WORD>(address + i), data + std::size_t{i} * unit,
                            static_cast<int>(unit)))
                return 0;
        }
        Progress(0, static_cast<int>(count), 0);
        return 1;
    }
    // The empty check comes after the driver path, so only the cable path returns early here.
    if (count == 0 || unit == 0)
        return 1;
    static constexpr BYTE kCommands[] = {emulator::cmd::kWriteCodeBlock, emulator::cmd::kWriteDataBlock,
                                         emulator::cmd::kWriteTraceBlock, emulator::cmd::kWriteSystemBlock};
    if (space == emulator::kSystem && unit > 255)
        return 0;
    // The system form's unit byte counts as header. Two-byte units in data space fit (65535 - 5) /
    // 2 = 32765 per packet.
    const DWORD header = emulator::kPacketHeader + (space == emulator::kSystem ? 1 : 0);
    const DWORD most = MaxUnits(unit, header);
    if (most == 0)
        return 0;
    for (DWORD done = 0; done < count;) {
        const DWORD piece = std::min(most, count - done);
        std::vector<BYTE> payload;
        if (space == emulator::kSystem)
            payload.push_back(static_cast<BYTE>(unit));
        const BYTE* from = data + std::size_t{done} * unit;
        payload.insert(payload.end(), from, from + std::size_t{piece} * unit);
        // Each piece is its own transaction. A failed piece stops the write, and the earlier
        // pieces have already been sent.
        if (!FtdiSend(Packet(kCommands[space & 3], static_cast<WORD>(address + done), payload)))
            return 0;
        done += piece;
    }
    return 1;
}

} // namespace caddis::legacy
