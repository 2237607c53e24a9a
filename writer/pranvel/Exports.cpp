// The exported functions: each forwards to the process's one writer link over Pindle.
#include "writer/pranvel/Pranvel.h"

#include "writer/pranvel/core/Link.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdio>

using namespace pranvel;
using namespace writer;

namespace {

// The transport is declared first, so it is built before the link that is given it and destroyed
// after it. Both are built on the first call of any export below, and every later call reaches the
// same link.
Link& Module() {
    static PindleTransport transport;
    static Link link(transport);
    return link;
}

} // namespace

// Kind, length, buffer and sub-type pass through unchanged; the link's result is the export's
// result.
QUILLON_EXPORT int DownloadToFlash(BYTE kind, DWORD length, const BYTE* data, BYTE subType) {
    return Module().Download(kind, length, data, subType);
}
QUILLON_EXPORT int UploadToPC(BYTE kind, DWORD length, BYTE* data, BYTE subType) {
    return Module().Upload(kind, length, data, subType);
}
QUILLON_EXPORT int GetTransProgress() {
    return Module().Progress();
}
// The link's last USB failure is converted to int for the exported signature.
QUILLON_EXPORT int GetLastUsbFailure() {
    return static_cast<int>(Module().LastUsbFailure());
}

// The four range operations share RangeCommand and differ only in the command code; area, offset
// and size pass through as given.
QUILLON_EXPORT int Write(BYTE area, DWORD offset, DWORD size) {
    return Module().RangeCommand(USB_CMD_WRITE, area, offset, size);
}
QUILLON_EXPORT int Verify(BYTE area, DWORD offset, DWORD size) {
    return Module().RangeCommand(USB_CMD_VERIFY, area, offset, size);
}
QUILLON_EXPORT int Read(BYTE area, DWORD offset, DWORD size) {
    return Module().RangeCommand(USB_CMD_READ, area, offset, size);
}
QUILLON_EXPORT int BlankCheck(BYTE area, DWORD offset, DWORD size) {
    return Module().RangeCommand(USB_CMD_BLANK_CHECK, area, offset, size);
}
// Erase alone goes through EraseRange rather than RangeCommand.
QUILLON_EXPORT int Erase(BYTE area, DWORD offset, DWORD size) {
    return Module().EraseRange(area, offset, size);
}

// The whole-chip and calibration exports take no arguments: each sends only its command code
// through SimpleCommand.
QUILLON_EXPORT int WriteAll() {
    return Module().SimpleCommand(USB_CMD_WRITE_ALL);
}
QUILLON_EXPORT int VerifyAll() {
    return Module().SimpleCommand(USB_CMD_VERIFY_ALL);
}
QUILLON_EXPORT int ReadAll() {
    return Module().SimpleCommand(USB_CMD_READ_ALL);
}
QUILLON_EXPORT int BlankCheckAll() {
    return Module().SimpleCommand(USB_CMD_BLANK_CHECK_ALL);
}
QUILLON_EXPORT int EraseAll() {
    return Module().SimpleCommand(USB_CMD_ERASE_ALL);
}
QUILLON_EXPORT int Auto() {
    return Module().SimpleCommand(USB_CMD_AUTO);
}
QUILLON_EXPORT int LockAll() {
    return Module().SimpleCommand(USB_CMD_LOCK_ALL);
}
QUILLON_EXPORT int RubAway() {
    return Module().SimpleCommand(USB_CMD_RUB_AWAY);
}
QUILLON_EXPORT int LDO_Calibration() {
    return Module().SimpleCommand(USB_CMD_LDO_CALIBRATION);
}
QUILLON_EXPORT int RC_Calibration() {
    return Module().SimpleCommand(USB_CMD_RC_CALIBRATION);
}
QUILLON_EXPORT int Temp_Calibration() {
    return Module().SimpleCommand(USB_CMD_TEMP_CALIBRATION);
}

// Both version exports reach one link method; this one passes nullptr where the EX variant passes
// the caller's minor-version pointer.
QUILLON_EXPORT int GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId) {
    return Module().GetWriterVersion(version, purpose, type, flashRomId, nullptr);
}
QUILLON_EXPORT int GetWriterVersionEX(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId,
                                      BYTE* minorVersion) {
    return Module().GetWriterVersion(version, purpose, type, flashRomId, minorVersion);
}
QUILLON_EXPORT int GetRomFlag(BYTE* flag) {
    return Module().GetRomFlag(flag);
}
QUILLON_EXPORT int GetWriterStatus(BYTE* status) {
    return Module().GetWriterStatus(status);
}
QUILLON_EXPORT int CheckDevice(WORD* deviceType) {
    return Module().CheckDevice(deviceType);
}
QUILLON_EXPORT int EasyPlayReset(BYTE arg1, BYTE arg2, BYTE arg3) {
    return Module().EasyPlayReset(arg1, arg2, arg3);
}
QUILLON_EXPORT void ResetWriter() {
    Module().ResetWriter();
}

// TestMachine and WriteIC forward their arguments as given to link methods of their own.
QUILLON_EXPORT int TestMachine(BYTE writer, BYTE startFlag) {
    return Module().TestMachine(writer, startFlag);
}
QUILLON_EXPORT int WriteIC(BYTE type, DWORD offset, WORD size, BYTE isOrIcData, const BYTE* data) {
    return Module().WriteIC(type, offset, size, isOrIcData, data);
}
// SetPower, SetIO and SetI2C each build a Block8 of USB_CMD_SET, a sub-command and its values, and
// send it with the writer number through SetCommand. SetRAM has its own link method because it
// carries a data buffer.
QUILLON_EXPORT int SetPower(BYTE writer, BYTE powerType, BYTE value) {
    return Module().SetCommand(writer, Block8{USB_CMD_SET, SET_POWER, powerType, value});
}
QUILLON_EXPORT int SetIO(BYTE writer, BYTE value) {
    return Module().SetCommand(writer, Block8{USB_CMD_SET, SET_IO, value});
}
QUILLON_EXPORT int SetRAM(BYTE writer, WORD address, BYTE length, const BYTE* data) {
    return Module().SetRAM(writer, address, length, data);
}
QUILLON_EXPORT int SetI2C(BYTE writer, BYTE value) {
    return Module().SetCommand(writer, Block8{USB_CMD_SET, SET_I2C, value});
}

// The Get exports leave the writer argument unnamed, so it never reaches the link. Each reply
// buffer is handed over with kDataBlockSize as its size; GetIO's alone is given 1.
QUILLON_EXPORT int GetPower(BYTE /*writer*/, BYTE powerType, BYTE* reply) {
    return Module().GetCommand({USB_CMD_GET, GET_POWER, powerType}, reply, kDataBlockSize);
}
QUILLON_EXPORT int GetIO(BYTE /*writer*/, BYTE* value) {
    return Module().GetCommand({USB_CMD_GET, GET_IO}, value, 1);
}
// GetRamCommand builds the request from the address and length, unlike the fixed sub-command
// blocks of the other Get exports.
QUILLON_EXPORT int GetRAM(BYTE /*writer*/, WORD address, BYTE length, BYTE* reply) {
    return Module().GetCommand(GetRamCommand(address, length), reply, kDataBlockSize);
}
QUILLON_EXPORT int GetCheckIC(BYTE /*writer*/, BYTE* reply) {
    return Module().GetCommand({USB_CMD_GET, GET_CHECK_IC}, reply, kDataBlockSize);
}
QUILLON_EXPORT int GetI2C(BYTE /*writer*/, BYTE* reply) {
    return Module().GetCommand({USB_CMD_GET, GET_I2C}, reply, kDataBlockSize);
}
QUILLON_EXPORT int GetSpi(BYTE /*writer*/, BYTE* reply) {
    return Module().GetCommand({USB_CMD_GET, GET_SPI}, reply, kDataBlockSize);
}
QUILLON_EXPORT int GetFlashID(BYTE /*writer*/, BYTE* reply) {
    return Module().GetCommand({USB_CMD_GET, GET_FLASH_ID}, reply, kDataBlockSize);
}

// The device-information and firmware exports return DWORD, not int, passing the link's result
// through.
QUILLON_EXPORT DWORD GetDeviceInfo(BYTE* info) {
    return Module().GetDeviceInfo(info);
}
QUILLON_EXPORT DWORD EraseFWPage(DWORD page) {
    return Module().EraseFWPage(page);
}
QUILLON_EXPORT DWORD WriteFW(DWORD address, DWORD length, const BYTE* buffer) {
    return Module().WriteFW(address, length, buffer);
}
QUILLON_EXPORT DWORD ReadFW(DWORD address, DWORD length, BYTE* buffer) {
    return Module().ReadFW(address, length, buffer);
}
QUILLON_EXPORT DWORD WriteSignature(DWORD signature0, DWORD signature1) {
    return Module().WriteSignature(signature0, signature1);
}

QUILLON_EXPORT int ConnectToWriter() {
    return Module().ConnectToWriter();
}
QUILLON_EXPORT int DisConnectWriter() {
    return Module().DisConnectWriter();
}
QUILLON_EXPORT int SelectWriter(int writer) {
    return Module().SelectWriter(writer);
}
QUILLON_EXPORT int GetNumberOfWriter() {
    return Module().GetNumberOfWriter();
}
QUILLON_EXPORT int GetCurrentWriter() {
    return Module().GetCurrentWriter();
}
QUILLON_EXPORT int AdjustWriter() {
    return Module().AdjustWriter();
}
// The link is asked first, even when the buffer is null. The result is 0 when no ID is known, the
// buffer is null or size is not positive, and 1 otherwise.
QUILLON_EXPORT int GetAbsentWriterID(int writer, char* id, int size) {
    const std::string& absent = Module().AbsentWriterId(writer);
    if (absent.empty() || id == nullptr || size <= 0)
        return 0;
    // snprintf keeps at most size-1 characters and always ends the text: with size 4 and an ID of
    // "ABCDEF" the buffer gets "ABC", and 1 is still returned.
    std::snprintf(id, static_cast<std::size_t>(size), "%s", absent.c_str());
    return 1;
}
QUILLON_EXPORT int GetWriterID(int writer, char* id, int size) {
    // Here the buffer is checked before the link is asked, so a bad buffer returns 0 without a
    // query.
    if (id == nullptr || size <= 0)
        return 0;
    const std::string known = Module().WriterId(writer);
    // An empty ID counts as unknown and leaves the buffer untouched.
    if (known.empty())
        return 0;
    std::snprintf(id, static_cast<std::size_t>(size), "%s", known.c_str());
    return 1;
}
