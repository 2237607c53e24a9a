// The byte and block primitives every legacy export goes through, on the FTDI
// cable (port type 2) or the kernel driver (port types 0, 1, 3), and the state
// each process keeps of its own: the driver (opened once at start-up, its
// failure remembered), the progress callback and the best connection speed.
#pragma once

#include "caddis/legacy/EmulatorProtocol.h"
#include "caddis/legacy/Transport.h"

#include <atomic>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace caddis::legacy {

using FrWriteCallback = void (*)(int id, int phase, int index, int value);

// A host may call from several threads: the driver is set at start-up, the rest
// is atomic or under its lock.
struct LegacyState {
    std::unique_ptr<DriverPort> driver; // null: the open failed, every control answers 0 unsent
    std::mutex callbackMutex;           // guards the callback and its id
    FrWriteCallback callback = nullptr;
    WORD callbackId = 0;
    std::atomic<int> bestSpeed{0};
};

LegacyState& Legacy();
// Opens the driver (the simulator's driver face when one is named); the start-up
// of the library runs it, and binding a simulator in the process runs it again.
void OpenDriver();

// True when the shared port type is the FTDI cable's.
bool OnFtdi();
// False when the library did not start (every export then answers 0).
bool Started();

// Message box "Internal Error(USB) : <what>" titled "Caddis".
void InternalError(std::string_view what);
void ShowCaddisBox(const std::string& text);

// The progress callback, when one is registered.
void Progress(int phase, int index, int value);
// Registers the progress callback (null: none) with its id.
void SetProgressCallback(WORD id, FrWriteCallback callback);

// FTDI packets.
std::vector<BYTE> Packet(BYTE command, WORD address, std::span<const BYTE> data = {});
std::vector<BYTE> ShortPacket(BYTE command);
// One transaction without a reply; 1 when the packet went out. A long command
// pauses 100 ms before the device is closed.
int FtdiSend(const std::vector<BYTE>& packet, bool longCommand = false);
// One transaction: the packet, then the reply of `replyCode` whose payload fills
// `dest`. 1 success; on failure `dest` is left as it was.
int FtdiQuery(const std::vector<BYTE>& packet, BYTE replyCode, std::span<BYTE> dest, DWORD timeoutMs = 1000);

// One driver control. Answers false, without a control, when the driver never
// opened; a failed control leaves `out` zeroed.
bool Ioctl(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD* returned = nullptr);
bool Ioctl(DWORD code, std::span<const BYTE> in);

// Primitives on the port of the shared port type.
BYTE ReadByte(int space, WORD address, int position, bool* ok = nullptr);
int WriteByte(int space, WORD address, BYTE value, int position);
int ReadBlock(int space, WORD address, BYTE* buffer, int n);
int WriteBlock(int space, WORD address, const BYTE* data, int n);
int LongCommand(int number);
// The parallel-port cycles (driver ports only).
int SetAddress(WORD address);
int SetData(BYTE value);
int SetControl(BYTE space, BYTE lane, BYTE nibble);
BYTE ReadNibble();

// The exported block transfers: 1 success, 0 failure on both ports.
int HReadAry(int space, WORD address, BYTE* buffer, DWORD count, DWORD unit);
int HWriteAry(int space, WORD address, const BYTE* data, DWORD count, DWORD unit);

// Little-endian fields of driver inputs.
void Put16(std::vector<BYTE>& out, DWORD v);
void Put32(std::vector<BYTE>& out, DWORD v);

} // namespace caddis::legacy
