// The HID transport of the writers: find, open and close devices, and move the
// writer's 8-byte commands and acknowledgements, its data blocks of up to 64 bytes
// and its 9-byte feature reports. Every function returns non-zero for success,
// except the two openers, which return the handle (null on failure).
//
// Backend: with the environment variable PINDLE_SIM set to a socket path, every
// call goes to the simulator listening there (several paths separated by ':' put
// several simulators on one bus); otherwise to real devices through hidraw. Callers cannot tell the two
// apart.
//
// No call blocks for ever: each one gives up after its time limit (kCallTimeoutMs
// below; on real devices the kernel's own limit bounds writes and feature reports)
// and reports failure.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

// An open device. The value is a key into the library's table, never a pointer
// the caller may follow; a handle that was closed or never issued is refused.
using QZ_HANDLE = struct QZ_DEVICE__*;

namespace pindle {

// The maker's USB vendor id and the writers' product ids, in one place.
inline constexpr WORD kVendorId = 0x3A51;
inline constexpr WORD kPidWriter8009 = 0x8009;
inline constexpr WORD kPidWriter8007 = 0x8007;
inline constexpr WORD kPidWriter8023 = 0x8023;
inline constexpr WORD kPidWriter8043 = 0x8043;
inline constexpr WORD kPidWriter8044 = 0x8044;

// Sizes of the writer's reports.
inline constexpr DWORD kCommandSize = 8;
inline constexpr DWORD kAckSize = 8;
inline constexpr DWORD kBlockSize = 64;
inline constexpr DWORD kFeatureSize = 9;

// Time limit of one call, in milliseconds of real time (the transport waits on
// the bus or the socket, never on the system's clock). The environment variable
// PINDLE_TIMEOUT_MS, read when a backend is first used, replaces it.
inline constexpr int kCallTimeoutMs = 2000;

} // namespace pindle

// Opens the first present HID device with these ids and stores its handle in
// *handle; starts a search that QZ_FindHidNextDevice continues. A device that is
// found but cannot be opened gives success with a null handle.
QUILLON_EXPORT BOOL QZ_FindHidFirstDevice(WORD vendorId, WORD productId, QZ_HANDLE* handle);

// Opens the next device of the search begun by the last QZ_FindHidFirstDevice.
QUILLON_EXPORT BOOL QZ_FindHidNextDevice(QZ_HANDLE* handle);

// Sends a command block of `length` bytes (8 for the writer).
QUILLON_EXPORT BOOL QZ_SetUSBCmd(QZ_HANDLE handle, DWORD length, const BYTE* block);

// Reads an acknowledgement block of `length` bytes (8 for the writer).
QUILLON_EXPORT BOOL QZ_GetUSBAck(QZ_HANDLE handle, DWORD length, BYTE* block);

// Sends `length` bytes of data; more than 64 go as consecutive 64-byte reports.
QUILLON_EXPORT BOOL QZ_WriteUSB(QZ_HANDLE handle, const BYTE* data, DWORD length);

// Reads exactly `length` bytes of data; more than 64 come as consecutive reports.
QUILLON_EXPORT BOOL QZ_ReadUSB(QZ_HANDLE handle, BYTE* buffer, DWORD length);

// Sends a feature report; byte 0 is the report id.
QUILLON_EXPORT BOOL QZ_SetFeature(QZ_HANDLE handle, const BYTE* report, DWORD length);

// Reads a feature report into `report` (byte 0, the report id, is sent with the request).
QUILLON_EXPORT BOOL QZ_GetFeature(QZ_HANDLE handle, BYTE* report, DWORD length);

// Opens the first present device with these ids for this process alone; null on failure.
QUILLON_EXPORT QZ_HANDLE QZ_OpenDevice(WORD vendorId, WORD productId);

// As QZ_OpenDevice, but the device stays open to other processes as well.
QUILLON_EXPORT QZ_HANDLE QZ_OpenDeviceI(WORD vendorId, WORD productId);

// Closes a handle. A handle whose close fails stays valid.
QUILLON_EXPORT BOOL QZ_CloseDevice(QZ_HANDLE handle);

// The vendor id, product id and release number of an open device (its HID attributes).
QUILLON_EXPORT BOOL QZ_GetDeviceInfo(QZ_HANDLE handle, WORD* vendorId, WORD* productId, WORD* release);

// Non-zero while the device behind the handle is still attached.
QUILLON_EXPORT BOOL QZ_GetConnectStatus(QZ_HANDLE handle);

// The adapter boot loader's faces. Its HID face is matched by its report lengths
// as well as its ids; its data reports move whole, in waits of one slice each.

// The input and output report lengths the device declares (report id included).
QUILLON_EXPORT BOOL QZ_GetReportLengths(QZ_HANDLE handle, WORD* inputLength, WORD* outputLength);

// Writes or reads one whole report (report id first), waiting at most sliceMs:
// 1 moved, 0 not yet (ask again), -1 failed (a short report fails too).
// *waitedMs (when given) receives how long the call itself waited.
QUILLON_EXPORT int QZ_ReportSlice(QZ_HANDLE handle, BOOL write, BYTE* report, DWORD length, DWORD sliceMs,
                                  DWORD* waitedMs);

// Non-zero when the transport talks to a simulator (PINDLE_SIM or a test binding).
QUILLON_EXPORT BOOL QZ_IsSimulated();

// The vendor-specific (WinUSB) face, served by the simulators only: real devices
// offer it through libusb, which its users drive themselves. Opens the first device
// with these ids that offers it; null when none does.
QUILLON_EXPORT QZ_HANDLE QZ_OpenUsbDevice(WORD vendorId, WORD productId);
// A vendor control transfer (direction from the request type's top bit): the bytes moved, -1 on failure.
QUILLON_EXPORT int QZ_UsbControl(QZ_HANDLE handle, BYTE requestType, BYTE request, BYTE* data, DWORD length);
// A bulk transfer on the endpoint (0x81 in, 0x01 out): the bytes moved, -1 on failure.
QUILLON_EXPORT int QZ_UsbBulk(QZ_HANDLE handle, BYTE endpoint, BYTE* data, DWORD length);
