// The on-chip-debug channel inside Caddis: the connect sequence (also run by
// the port-5 connection test) and this process's partial-lock setting.
#pragma once

#include "pindle/Pindle.h"
#include "platform/wintypes.h"

#include <array>
#include <initializer_list>
#include <span>

namespace caddis::ocd {

struct PartialLock {
    int on = 0;
    DWORD start = 0;
    DWORD end = 0;
    DWORD step = 0;
};
PartialLock PartialLockSetting();

// The adapter lock (recursive) for one exchange; every command and reply below
// runs under it.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    explicit operator bool() const { return m_held; }

private:
    bool m_held;
};

using Reply = std::array<BYTE, 8>;

// This process's adapter handle; null while it holds none.
QZ_HANDLE Handle();
// A command of `length` bytes (8 unless the command says otherwise, unused bytes
// 0); false at once without a handle.
bool Send(std::initializer_list<BYTE> bytes, DWORD length = 8);
bool SendBlock(std::span<const BYTE> bytes, DWORD length = 8);
// The reply to the last command, `length` bytes of it (the rest of `r` 0).
bool ReadReply(Reply& r, DWORD length = 8);
// The ready poll: 0x8E, then up to 30 replies 1 ms apart until the ready answer.
bool WaitReady();
// 0x10, then the ready poll of up to 10 replies 10 ms apart.
bool Resync();
// The attach settings (six bytes, the third sent doubled).
bool SendSettings(const BYTE* six);
// 0 off or no usable reading, 1 within 10 %, 2 otherwise.
int SetTargetVoltage(double volts, bool show, bool resync);

// Opens the adapter (and, without `openOnly`, powers and attaches the target).
int ConnectAdapter(bool openOnly);

// The top of the fallback ladder of supplies tried on a silent target. The
// ladder can over-drive a low-voltage chip; it stops here.
inline constexpr double kLadderTopVolts = 4.7;

} // namespace caddis::ocd
