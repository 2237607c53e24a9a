/*
 * Talks to the Fennick adapter through a send-command and read-acknowledge pair on this process's
 * adapter handle, with most exported calls taking the adapter lock through a Hold before they
 * exchange anything. ConnectAdapter opens the adapter and publishes its handle in QZUICE. It then
 * tries to attach at the present supply, and after that up a ladder of supply voltages, switching
 * the supply off if every step fails. Voltage reading and supply setting, together with the ready
 * and resync polls, serve attach, reset and mode selection. A partial-lock setting is kept apart
 * under its own mutex, written by OCDI_PartialLockICE and copied out by PartialLockSetting.
 */
#include "caddis/ocd/Ocd.h"

#include "caddis/Caddis.h"
#include "caddis/CaddisOcd.h"
#include "caddis/FWIAP.h"
#include "caddis/FennickProtocol.h"
#include "caddis/Library.h"
#include "caddis/Strings.h"
#include "caddis/bootloader/BootProtocol.h"
#include "caddis/ocd/OcdProtocol.h"
#include "common/ByteOrder.h"
#include "platform/clock.h"
#include "qtplatform/HostWindow.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <span>

namespace caddis::ocd {

namespace {

namespace proto = fennick::ocd;

// WaitReady polls 30 replies 1 ms apart, Resync polls 10 replies 10 ms apart, and firmware info
// tries 10 opens 500 ms apart.
constexpr int kReadyPolls = 30;
constexpr int kResyncPolls = 10;
constexpr int kInfoAttempts = 10;
constexpr DWORD kInfoRetryMs = 500;
constexpr int kModeSupplyAttempts = 3;
// A reading under 1.5 V, including the -1 of a failed read, counts as no outside supply.
constexpr double kExternalVolts = 1.5;
constexpr const char* kErrorCaption = "ERROR";
constexpr double kLadder[] = {1.7, 2.7, 3.7, kLadderTopVolts};

std::mutex g_settingMutex;
PartialLock g_partialLock;

// Powers off and waits 100 ms so that the reading shows only an outside supply. Without one, the
// adapter drives 1.8 V itself and goes straight to the settings. With one, it sends the one-byte
// supply command, then attaches and resyncs first.
int PowerTargetAndConnect() {
    if (OCDI_IsConnected())
        return 1;
    Send({proto::kSupply, proto::kSupplyOff}, 2);
    Sleep(100);
    if (OCDI_GetVolt(0) < kExternalVolts) {
        SetTargetVoltage(1.8, true, true);
    } else {
        Send({proto::kSupply}, 1);
        if (!Send({proto::kAttach, 1}, 2) || !Resync())
            return 0;
    }
    return SendSettings(proto::kAttachSettings) ? OCDI_IsConnected() : 0;
}

} // namespace

// Holds nest: ConnectAdapter's Hold is still in force when OCDI_IsConnected takes its own, and
// each inner Hold must also get the lock, or that inner call returns 0.
Hold::Hold() : m_held(LockFennick(INFINITE) != 0) {}
Hold::~Hold() {
    if (m_held)
        UnLockFennick();
}

QZ_HANDLE Handle() {
    ProcessState* s = Attached();
    return s ? s->adapter : nullptr;
}

static WORD AdapterPid() {
    ProcessState* s = Attached();
    return s ? s->section->Data().adapterPid : 0;
}

// The command is always kCommandSize bytes, zero-padded or cut. length is what the adapter is told
// and need not match bytes.size(). With no handle nothing is sent and the result is false.
bool SendBlock(std::span<const BYTE> bytes, DWORD length) {
    std::array<BYTE, fennick::kCommandSize> c{};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), c.size()), c.begin());
    QZ_HANDLE h = Handle();
    return h && QZ_SetUSBCmd(h, length, c.data());
}

bool Send(std::initializer_list<BYTE> bytes, DWORD length) {
    return SendBlock(std::span<const BYTE>(bytes.begin(), bytes.size()), length);
}

bool ReadReply(Reply& r, DWORD length) {
    // The reply is cleared first, so a failed read leaves zeros rather than the last reply; a
    // length larger than the reply buffer is refused.
    r = {};
    QZ_HANDLE h = Handle();
    return h && length <= r.size() && QZ_GetUSBAck(h, length, r.data());
}

bool WaitReady() {
    if (!Send({proto::kReady}, 1))
        return false;
    // A failed read ends the wait at once, whereas Resync keeps polling through failed reads.
    for (int i = 0; i < kReadyPolls; ++i) {
        Reply r;
        if (!ReadReply(r))
            return false;
        if (r[0] == proto::kReadyAnswer)
            return true;
        Sleep(1);
    }
    return false;
}

bool Resync() {
    if (!Send({proto::kResync}))
        return false;
    Send({proto::kReady});
    for (int i = 0; i < kResyncPolls; ++i) {
        Reply r;
        if (ReadReply(r) && r[0] == proto::kReadyAnswer)
            return true;
        Sleep(10);
    }
    return false;
}

bool SendSettings(const BYTE* p) {
    // The third setting is doubled on the way out and wraps as a byte, so 3 goes out as 6 and 200
    // as 144; p must hold six bytes.
    return Send({proto::kSettings, p[0], p[1], static_cast<BYTE>(p[2] * 2), p[3], p[4], p[5]}, 7);
}

void SupplyCommand(double v) {
    const WORD dac = proto::DacWord(v, AdapterPid());
    Send({proto::kSupply, proto::kSupplySet, proto::SupplyByte(v), proto::kSupplyRef, static_cast<BYTE>(dac),
          static_cast<BYTE>(dac >> 8)});
}

// 0 when switched off or no usable reading, 1 within 10 %, 2 otherwise.
int SetTargetVoltage(double v, bool show, bool resync) {
    if (v == 0) {
        Send({proto::kSupply, proto::kSupplyZero, 0x00, 0x02});
        return 0;
    }
    SupplyCommand(v);
    const double reading = OCDI_GetVolt(show ? 1 : 0);
    // For v = 3.3 the band is 0.33: a reading of 3.2 gives 1, 2.9 gives 2, and a failed read (-1)
    // gives 0. The resync comes after the reading, so it does not affect the result.
    const int result = reading < 0 ? 0 : std::fabs(reading - v) < 0.1 * v ? 1 : 2;
    if (resync)
        Resync();
    return result;
}

PartialLock PartialLockSetting() {
    std::lock_guard lock(g_settingMutex);
    // Returns a copy taken under the setting mutex, so a caller never sees a half-made update.
    return g_partialLock;
}

int ConnectAdapter(bool openOnly) {
    ProcessState* s = Attached();
    Hold hold;
    if (!s || !hold)
        return 0;
    const DWORD polling = s->pollingIds;
    // A nonzero upper half of pollingIds overrides both IDs, so 0x12345678 opens vendor 0x1234,
    // product 0x5678. An upper half of 0 keeps the Fennick defaults.
    const auto pollingVid = static_cast<WORD>(polling >> 16);
    const WORD vid = pollingVid ? pollingVid : fennick::kVendorId;
    const WORD pid = pollingVid ? static_cast<WORD>(polling) : fennick::kProductId;
    HANDLE handle = nullptr;
    if (!OpenFennick(vid, pid, &handle, INFINITE))
        return 0;
    char text[32];
    // The handle is published in hex and is cut to 32 bits by the unsigned cast.
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle)));
    if (::setenv("QZUICE", text, 1) != 0)
        return 0;
    // Open-only callers such as OCDI_Exist stop here, with the target neither powered nor
    // attached.
    if (openOnly)
        return 1;
    if (PowerTargetAndConnect())
        return 1;
    for (double v : kLadder) {
        SetTargetVoltage(v, false, true);
        if (OCDI_Connect(1))
            return 1;
    }
    SetTargetVoltage(0, false, true);
    return 0;
}

} // namespace caddis::ocd

using namespace caddis::ocd;
namespace proto = fennick::ocd;

QUILLON_EXPORT int OCDI_IsConnected() {
    Hold hold;
    Reply r;
    if (!hold || !Send({fennick::kPresence}) || !ReadReply(r))
        return 0;
    // The presence answer is matched from byte 4 of the reply.
    return std::equal(fennick::kPresenceAnswer.begin(), fennick::kPresenceAnswer.end(), r.begin() + 4) ? 1
                                                                                                       : 0;
}

QUILLON_EXPORT double OCDI_GetVolt(int showMessage) {
    Hold hold;
    Reply r;
    // A failed exchange gives no reading at all, rather than one from an old reply.
    if (!hold || !Send({proto::kVoltage}) || !ReadReply(r))
        return -1.0;
    const WORD raw = quillon::Le16(r.data());
    // Byte 2 set to 1 with a nonzero raw value means a target that is already powered: the warning
    // is shown if asked for, and no reading is given.
    if (r[2] == 1 && raw != 0) {
        if (showMessage)
            qtplatform::ShowHostMessageBox(caddis::LoadCaddisString(caddis::IDS_TARGET_POWERED),
                                           kErrorCaption, MB_OK | MB_ICONWARNING);
        return -1.0;
    }
    return raw / proto::RawPerVolt(AdapterPid());
}

QUILLON_EXPORT int OCDS_HasExternalVdd() {
    Hold hold;
    // All three readings must be at least 1.5 V; one low or failed reading gives 0.
    for (int i = 0; i < 3; ++i)
        if (OCDI_GetVolt(0) < kExternalVolts)
            return 0;
    return 1;
}

QUILLON_EXPORT int OCDI_GetFWVer(WORD* version) {
    Hold hold;
    Reply r;
    if (!hold || !Send({proto::kVersion}, 1) || !ReadReply(r))
        return 0;
    if (version)
        *version = quillon::Le16(r.data());
    return 1;
}

QUILLON_EXPORT int OCDI_GetHWID(BYTE* id) {
    Hold hold;
    if (!hold)
        return 0;
    if (Handle()) {
        if (!Send({proto::kHardwareId}))
            return 0;
        Reply r;
        const bool ok = ReadReply(r);
        // id is written even when the read failed, and it then holds 0 from the cleared reply.
        if (id)
            *id = r[0];
        return ok ? 1 : 0;
    }
    caddis::CFWIAP iap(fennick::kVendorId, fennick::kProductId);
    BYTE value = 0;
    const bool ok = iap.Open() && iap.GetHardwareId(value);
    iap.Close();
    if (ok && id)
        *id = value;
    return ok ? 1 : 0;
}

QUILLON_EXPORT int OCDI_GetFWInfo(WORD* first, WORD* second, WORD* info, BYTE* last) {
    Hold hold;
    if (!hold)
        return 0;
    fennick::boot::Info got{};
    bool ok = false;
    if (QZ_HANDLE h = Handle()) {
        std::array<BYTE, fennick::kFeatureSize> report{};
        const auto command = fennick::boot::MakeCommand(fennick::kInfo);
        // Byte 0 of the feature report stays 0 and the command starts at byte 1; the reply is
        // likewise read from byte 1.
        std::copy(command.begin(), command.end(), report.begin() + 1);
        std::array<BYTE, fennick::kFeatureSize> reply{};
        ok = QZ_SetFeature(h, report.data(), fennick::kFeatureSize) &&
             QZ_GetFeature(h, reply.data(), fennick::kFeatureSize);
        if (ok) {
            fennick::boot::Block block{};
            std::copy(reply.begin() + 1, reply.end(), block.begin());
            got = fennick::boot::ParseInfo(block);
        }
    } else {
        caddis::CFWIAP iap(fennick::kVendorId, fennick::kProductId);
        for (int i = 0; i < kInfoAttempts && !ok; ++i) {
            // Every failed try closes and sleeps 500 ms, the last one too, so ten failures take at
            // least 5 s.
            ok = iap.Open() && iap.GetInfo(got.first, got.second, got.word, got.last);
            iap.Close();
            if (!ok)
                Sleep(kInfoRetryMs);
        }
    }
    if (!ok)
        return 0;
    if (first)
        *first = got.first;
    if (second)
        *second = got.second;
    if (info)
        *info = got.word;
    if (last)
        *last = got.last;
    return 1;
}

QUILLON_EXPORT int OCDI_Connect(int attach) {
    Hold hold;
    if (!hold)
        return 0;
    if (!attach)
        return Send({proto::kAttach, 0}, 2) ? 1 : 0;
    if (OCDI_IsConnected())
        return 1;
    if (!Send({proto::kAttach, 1}, 2) || !Resync() || !SendSettings(proto::kAttachSettings))
        return 0;
    return OCDI_IsConnected();
}

QUILLON_EXPORT int OCDI_TReset() {
    Hold hold;
    if (!hold || !Send({proto::kReset, proto::kResetTarget}))
        return 0;
    return WaitReady() ? 1 : 0;
}

QUILLON_EXPORT int PowerOff() {
    Hold hold;
    return hold && Send({proto::kSupply, proto::kSupplyOff}, 2) ? 1 : 0;
}

QUILLON_EXPORT int PowerOn(double volts) {
    Hold hold;
    // Succeeds only when the reading is within 10 % of volts.
    return hold && SetTargetVoltage(volts, false, false) == 1 ? 1 : 0;
}

QUILLON_EXPORT int OCDI_ModeSelect(int mode, double volts) {
    Hold hold;
    if (!hold)
        return 0;
    SetTargetVoltage(0, true, true);
    // A board powered from elsewhere never takes the supply: give up after a few tries.
    bool powered = false;
    for (int i = 0; i < kModeSupplyAttempts && !powered; ++i)
        powered = SetTargetVoltage(2.0, true, true) != 0;
    if (!powered)
        return 0;
    if (!Send({proto::kModeSelect, static_cast<BYTE>(mode), proto::SupplyByte(volts)}))
        return 0;
    return WaitReady() ? 1 : 0;
}

QUILLON_EXPORT int OCDS_WriteOption(DWORD address, WORD value) {
    Hold hold;
    // Sends a 0 byte, then the address in four bytes low first, then the value in two bytes low
    // first.
    return hold && Send({proto::kWriteOption, 0x00, static_cast<BYTE>(address),
                         static_cast<BYTE>(address >> 8), static_cast<BYTE>(address >> 16),
                         static_cast<BYTE>(address >> 24), static_cast<BYTE>(value),
                         static_cast<BYTE>(value >> 8)})
               ? 1
               : 0;
}

QUILLON_EXPORT int OCDI_PartialLockICE(int on, DWORD start, DWORD end, DWORD step) {
    std::lock_guard lock(g_settingMutex);
    // A setting that is on with a step of 0 would make the download erase for ever.
    // Refusing it switches the setting off: the caller asked for another range, so
    // the one before must not stay in force unseen.
    if (on != 1 || step == 0) {
        g_partialLock.on = 0;
        g_partialLock.start = 0;
        g_partialLock.end = 0;
        return 0;
    }
    g_partialLock = {1, start, end, step};
    return 1;
}

QUILLON_EXPORT int OCDI_Exist() {
    if (!caddis::Attached())
        return 0;
    // An adapter that already answers is reported at once; otherwise the adapter is only opened,
    // without powering or attaching the target.
    return OCDI_IsConnected() ? 1 : ConnectAdapter(true);
}
