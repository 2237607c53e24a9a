// The legacy in-circuit emulators as Caddis and the emulator simulator both see
// them: the FTDI cable's packet commands and reply codes, the kernel driver's
// I/O-control codes (the NT set), the address spaces, the long commands and the
// frame operations that carry both faces to the simulator. Defined once here.
#pragma once

#include "platform/wintypes.h"

namespace emulator {

// The FTDI cable is found by its product description among the devices of
// FTDI's vendor id (libftdi1's own list of FTDI's product ids).
inline constexpr const char* kCableDescription = "Orvane USB ICE Adaptor";
inline constexpr WORD kCableVendorId = 0x0403;
// The environment variable naming the simulator's socket (both faces).
inline constexpr const char* kSimEnv = "EMULATOR_SIM";

enum Space : BYTE { kCode = 0, kData = 1, kTrace = 2, kSystem = 3 };

// Bytes of one unit as the emulator stores it in each space.
inline constexpr int kCodeUnit = 2;
inline constexpr int kTraceUnit = 5;

// FTDI packet commands (the low byte as sent).
namespace cmd {
inline constexpr BYTE kReadCodeBytes = 0x00;
inline constexpr BYTE kReadCodeLane0 = 0x01; // + lane
inline constexpr BYTE kReadCodeBlock = 0x03;
inline constexpr BYTE kReadDataBytes = 0x04;
inline constexpr BYTE kReadDataBlock = 0x05;
inline constexpr BYTE kReadTraceBytes = 0x06;
inline constexpr BYTE kReadTraceBlock = 0x07;
inline constexpr BYTE kReadSystemBytes = 0x08;
inline constexpr BYTE kReadSystemBlock = 0x09;
inline constexpr BYTE kWriteCodeBytes = 0x10;
inline constexpr BYTE kWriteCodeLane0 = 0x11; // + lane
inline constexpr BYTE kWriteCodeBlock = 0x13;
inline constexpr BYTE kWriteFlashWord = 0x14;
inline constexpr BYTE kProgramFlashBlock = 0x17;
inline constexpr BYTE kWriteDataBytes = 0x18;
inline constexpr BYTE kWriteDataBlock = 0x19;
inline constexpr BYTE kWriteTraceBytes = 0x1A;
inline constexpr BYTE kWriteTraceBlock = 0x1B;
inline constexpr BYTE kWriteSystemBytes = 0x1C;
inline constexpr BYTE kLongCommand = 0x1D;
inline constexpr BYTE kWriteSystemBlock = 0x1E;
inline constexpr BYTE kConnectStatus = 0x20;
inline constexpr BYTE kReadPc = 0x21;
inline constexpr BYTE kStep = 0x22;
inline constexpr BYTE kReadResource = 0x23;
inline constexpr BYTE kReadIdVer = 0x24;
inline constexpr BYTE kReadSerial = 0x25;
inline constexpr BYTE kSetBreak = 0x30;
inline constexpr BYTE kBeginConfig = 0x31;
inline constexpr BYTE kEndConfig = 0x32;
inline constexpr BYTE kWriteResource = 0x33;
inline constexpr BYTE kWriteSerial = 0x34;
inline constexpr BYTE kEepromInit = 0x44;
inline constexpr BYTE kEepromWrite = 0x45;
inline constexpr BYTE kEepromRead = 0x46;
inline constexpr BYTE kCableVersion = 0x50;
} // namespace cmd

// Reply codes of the commands that are answered.
namespace reply {
inline constexpr BYTE kCodeBytes = 0x80;
inline constexpr BYTE kCodeLane0 = 0x81; // + lane
inline constexpr BYTE kCodeBlock = 0x83;
inline constexpr BYTE kDataBytes = 0x84;
inline constexpr BYTE kDataBlock = 0x85;
inline constexpr BYTE kTraceBytes = 0x86;
inline constexpr BYTE kTraceBlock = 0x87;
inline constexpr BYTE kSystemBytes = 0x88;
inline constexpr BYTE kSystemBlock = 0x89;
inline constexpr BYTE kConnectStatus = 0xC0;
inline constexpr BYTE kPc = 0xC1;
inline constexpr BYTE kStep = 0xC2;
inline constexpr BYTE kResource = 0xC3;
inline constexpr BYTE kIdVer = 0xC4;
inline constexpr BYTE kSerial = 0xC5;
inline constexpr BYTE kEepromWrite = 0xC5;
inline constexpr BYTE kEepromRead = 0xC6;
inline constexpr BYTE kCableVersion = 0xD0;
} // namespace reply

// A packet is at most this long: its length field is 16 bits.
inline constexpr DWORD kMaxPacket = 0xFFFF;
// Length, command, address.
inline constexpr DWORD kPacketHeader = 5;
inline constexpr DWORD kShortPacket = 3;
inline constexpr DWORD kReplyHeader = 3;

// Kernel driver I/O controls (NT codes).
namespace ioctl {
inline constexpr DWORD kConnect = 0x90062400;
inline constexpr DWORD kSetAddress = 0x90062404;
inline constexpr DWORD kSetControl = 0x90062408;
inline constexpr DWORD kSetData = 0x9006240C;
inline constexpr DWORD kWriteByte = 0x90062410;
inline constexpr DWORD kReadByte = 0x90062414;
inline constexpr DWORD kReadNibble = 0x90062418;
inline constexpr DWORD kLongCommand = 0x9006241C;
inline constexpr DWORD kSramDownload = 0x90062420;
inline constexpr DWORD kWriteFlashWord = 0x9006244C;
inline constexpr DWORD kProgramFlashBlock = 0x90062454;
inline constexpr DWORD kConnectionSpeed = 0x90062468;
inline constexpr DWORD kFlashDownloadFlagged = 0x90062484;
inline constexpr DWORD kVoiceRomDownload = 0x90062488;
inline constexpr DWORD kUpload = 0x9006248C;
inline constexpr DWORD kFlashDownload = 0x90062490;
} // namespace ioctl

// What most controls return.
inline constexpr DWORD kControlOutput = 4;

// Long command numbers.
namespace longcmd {
inline constexpr int kSoftwareReset = 96;
inline constexpr int kStopEmulation = 98;
inline constexpr int kSingleStep = 99;
inline constexpr int kPowerOnReset = 102;
} // namespace longcmd

// Values an emulator that answers shows.
inline constexpr BYTE kCoreType = 0x80;
inline constexpr BYTE kTraceType = 0xA0;

// I/O boards: slot s has its window at kIoBase + kIoStride * s.
inline constexpr WORD kIoBase = 0x1C80;
inline constexpr WORD kIoStride = 0x100;
inline constexpr WORD kIoWindow = 128;
inline constexpr WORD kIoBankRegister = 13;
inline constexpr WORD kIoResetRegister = 0xF;
inline constexpr WORD kResourceOptions = 0x1F60;
inline constexpr WORD kAutoIncrement = 16; // system byte

// Frame operations of the simulator (the u16 op of the frame format shared with
// the writer's transport).
namespace op {
inline constexpr WORD kFtdiOpen = 40;      // payload = description; reply value = handle
inline constexpr WORD kFtdiWrite = 41;     // handle, payload = the packet
inline constexpr WORD kFtdiRead = 42;      // handle, a = count; reply payload = what arrived (at most a)
inline constexpr WORD kFtdiClose = 43;     // handle
inline constexpr WORD kDriverOpen = 50;    // reply ok when the driver face is there
inline constexpr WORD kDriverControl = 51; // a = code, b = output capacity, payload = input;
                                           // reply value = bytes returned, payload = output
} // namespace op

} // namespace emulator
