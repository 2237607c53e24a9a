/*
 * Wraps each writer command of the api object in a pair of log entries written through the app
 * object. The request entry, with its first flag false, comes before the call and carries the
 * formatted parameters and any bytes being sent. The result entry, with the flag true, comes after
 * the call and carries the result code and any bytes received. Logged handles the common shape.
 * Methods whose outputs only exist after the call write both entries themselves, so that the
 * result entry can show those outputs. Every result is returned to the caller as the api gave it.
 */
#include "writer/brisalt/core/UsbCommand.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The printf attribute lets the compiler check each call's arguments against its format string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    // At most 255 characters plus the terminator are written, so longer parameter text is cut
    // short rather than overflowing the buffer.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Passes DWORD values to %X as plain unsigned int, whatever type DWORD is defined as.
unsigned U(DWORD v) {
    return static_cast<unsigned>(v);
}

} // namespace

// Request entry, command, result entry without other-return text or data.
template <typename Call>
auto CUsbCommand::Logged(const char* name, const std::string& params, Call&& call, const BYTE* requestData,
                         DWORD requestLen) {
    // The request entry logs 0 in the result slot and dumps requestLen bytes of requestData, which
    // is empty by default.
    m_pApp->WriteLog(false, name, params, 0, requestData, requestLen);
    // The command runs only after the request entry is written, so a call that never returns still
    // leaves its request in the log.
    auto result = call();
    // The result is cast to DWORD, so an int result of -1 is logged as FFFFFFFF.
    m_pApp->WriteLog(true, name, {}, static_cast<DWORD>(result));
    // The return type is deduced from the lambda, so this yields int for int api calls and DWORD
    // for DWORD ones.
    return result;
}

// The data is input, so its length bytes are dumped with the request entry.
int CUsbCommand::DownloadToFlash(BYTE kind, DWORD length, const BYTE* data, BYTE subType) {
    return Logged(
        "DownloadToFlash",
        Format("  Data Type: %Xh\n  Size: %Xh\n  Sub-Data Type: %Xh\n", kind, U(length), subType),
        [&] { return m_api->DownloadToFlash(kind, length, data, subType); }, data, length);
}

// The data is filled by the call, so it is dumped only in the result entry, after the call
// returns.
int CUsbCommand::UploadToPC(BYTE kind, DWORD length, BYTE* data, BYTE subType) {
    m_pApp->WriteLog(
        false, "UploadToPC",
        Format("  Data Type: %Xh\n  Size: %Xh\n  Sub-Data Type: %Xh\n", kind, U(length), subType), 0);
    const int result = m_api->UploadToPC(kind, length, data, subType);
    m_pApp->WriteLog(true, "UploadToPC", {}, static_cast<DWORD>(result), data, length);
    return result;
}

int CUsbCommand::GetTransProgress() {
    return Logged("GetTransProgress", {}, [&] { return m_api->GetTransProgress(); });
}

// Expands to one range method per use; #Method turns the method name into its log name, for
// example "Verify".
#define BRISALT_RANGE_COMMAND(Method, AllMethod, AllName)                                                    \
    int CUsbCommand::Method(BYTE area, DWORD offset, DWORD size) {                                           \
        if (area == 0xFF)                                                                                    \
            return Logged(AllName, {}, [&] { return m_api->AllMethod(); });                                  \
        return Logged(#Method,                                                                               \
                      Format("  Data Type: %XH\n  Offset: %XH\n  Size: %XH\n", area, U(offset), U(size)),    \
                      [&] { return m_api->Method(area, offset, size); });                                    \
    }

BRISALT_RANGE_COMMAND(Write, WriteAll, "WriteAll")
BRISALT_RANGE_COMMAND(Verify, VerifyAll, "VerifyAll")
BRISALT_RANGE_COMMAND(Read, ReadAll, "ReadAll")
BRISALT_RANGE_COMMAND(BlankCheck, BlankCheckAll, "BlankCheckAll")
BRISALT_RANGE_COMMAND(Erase, EraseAll, "Eraseall")
#undef BRISALT_RANGE_COMMAND

int CUsbCommand::RubAway() {
    return Logged("Rub away", {}, [&] { return m_api->RubAway(); });
}
int CUsbCommand::Auto() {
    return Logged("Auto", {}, [&] { return m_api->Auto(); });
}
int CUsbCommand::LockAll() {
    return Logged("LockAll", {}, [&] { return m_api->LockAll(); });
}
int CUsbCommand::RC_Calibration() {
    return Logged("RC_Calibration", {}, [&] { return m_api->RC_Calibration(); });
}
int CUsbCommand::LDO_Calibration() {
    return Logged("LDO_Calibration", {}, [&] { return m_api->LDO_Calibration(); });
}
int CUsbCommand::Temp_Calibration() {
    return Logged("Temperature_Calibration", {}, [&] { return m_api->Temp_Calibration(); });
}
int CUsbCommand::ConnectToWriter() {
    return Logged("ConnectToWriter", {}, [&] { return m_api->ConnectToWriter(); });
}
int CUsbCommand::DisConnectWriter() {
    return Logged("DisConnectWriter", {}, [&] { return m_api->DisConnectWriter(); });
}
int CUsbCommand::GetNumberOfWriter() {
    return Logged("GetNumberOfWriter", {}, [&] { return m_api->GetNumberOfWriter(); });
}
int CUsbCommand::GetCurrentWriter() {
    return Logged("GetCurrentWriter", {}, [&] { return m_api->GetCurrentWriter(); });
}
// The three arguments reach the api but are not written to the request entry.
int CUsbCommand::EasyPlayReset(BYTE arg1, BYTE arg2, BYTE arg3) {
    return Logged("EasyPlayReset", {}, [&] { return m_api->EasyPlayReset(arg1, arg2, arg3); });
}
int CUsbCommand::SelectWriter(int writer) {
    return Logged("SelectWriter", Format("  WriterNo: %d\n", writer),
                  [&] { return m_api->SelectWriter(writer); });
}
int CUsbCommand::TestMachine(BYTE writer, BYTE startFlag) {
    return Logged("TestMachine", Format("  WriterNo: %d\n  IsStart: %d\n", writer, startFlag),
                  [&] { return m_api->TestMachine(writer, startFlag); });
}
int CUsbCommand::SetPower(BYTE writer, BYTE powerType, BYTE value) {
    return Logged("SetPower",
                  Format("  WriteNo: %d\n  PowerType: %d\n PowerValue:%d\n", writer, powerType, value),
                  [&] { return m_api->SetPower(writer, powerType, value); });
}
// Dump length example: a size of 100 dumps 64 bytes, and a size of 20 dumps 20 bytes.
int CUsbCommand::WriteIC(BYTE type, DWORD offset, WORD size, BYTE isOrIcData, const BYTE* block) {
    // Only the 64 bytes of the block exist, whatever the size says.
    return Logged(
        "WriteIC",
        Format("  Data Type: %d\n  Offset: %d\n IsOrIcData: %d\n  Size:%d\n", type, static_cast<int>(offset),
               isOrIcData, size),
        [&] { return m_api->WriteIC(type, offset, size, isOrIcData, block); }, block,
        size < 64 ? size : DWORD{64});
}
DWORD CUsbCommand::EraseFWPage(DWORD page) {
    return Logged("EraseFWPage", Format("  PageNum:%d\n", static_cast<int>(page)),
                  [&] { return m_api->EraseFWPage(page); });
}
// A null buffer logs a dump length of 0 instead of length bytes.
DWORD CUsbCommand::WriteFW(DWORD address, DWORD length, const BYTE* buffer) {
    return Logged(
        "WriteFW", Format("  Address:%d\n  Size:%d\n", static_cast<int>(address), static_cast<int>(length)),
        [&] { return m_api->WriteFW(address, length, buffer); }, buffer, buffer ? length : 0);
}
// The buffer is dumped in the result entry, because its contents exist only after the call.
DWORD CUsbCommand::ReadFW(DWORD address, DWORD length, BYTE* buffer) {
    m_pApp->WriteLog(false, "ReadFW",
                     Format("  Address:%d\n  Size:%d\n", static_cast<int>(address), static_cast<int>(length)),
                     0);
    const DWORD result = m_api->ReadFW(address, length, buffer);
    m_pApp->WriteLog(true, "ReadFW", {}, result, buffer, buffer ? length : 0);
    return result;
}
DWORD CUsbCommand::WriteSignature(DWORD signature0, DWORD signature1) {
    return Logged(
        "WriteSignature",
        Format("  Sig0:%d\n  Sig1:%d\n", static_cast<int>(signature0), static_cast<int>(signature1)),
        [&] { return m_api->WriteSignature(signature0, signature1); });
}

// The device type is formatted after the call so that the log shows the value the api wrote, or 0
// when the pointer is null.
int CUsbCommand::CheckDevice(WORD* deviceType) {
    m_pApp->WriteLog(false, "CheckDevice", {}, 0);
    const int result = m_api->CheckDevice(deviceType);
    m_pApp->WriteLog(true, "CheckDevice", Format("  Device Type: %XH\n", deviceType ? *deviceType : 0u),
                     static_cast<DWORD>(result));
    return result;
}

// When status is non-null, 8 bytes of it are dumped after the call, and none when it is null.
int CUsbCommand::GetWriterStatus(BYTE* status) {
    m_pApp->WriteLog(false, "GetWriterStatus", {}, 0);
    const int result = m_api->GetWriterStatus(status);
    m_pApp->WriteLog(true, "GetWriterStatus", {}, static_cast<DWORD>(result), status, status ? 8 : 0);
    return result;
}

// The version, type and purpose outputs are formatted into the result entry after the call fills
// them; flashRomId is not logged.
int CUsbCommand::GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId) {
    m_pApp->WriteLog(false, "GetWriterVersion", {}, 0);
    const int result = m_api->GetWriterVersion(version, purpose, type, flashRomId);
    m_pApp->WriteLog(true, "GetWriterVersion",
                     Format("  F/W Version: %XH  Type:%d,  Purpose: %XH\n", *version, *type, *purpose),
                     static_cast<DWORD>(result));
    return result;
}

// Works like GetWriterVersion and also adds the minor version to the result entry.
int CUsbCommand::GetWriterVersionEX(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId,
                                    BYTE* minorVersion) {
    m_pApp->WriteLog(false, "GetWriterVersion", {}, 0);
    const int result = m_api->GetWriterVersionEX(version, purpose, type, flashRomId, minorVersion);
    m_pApp->WriteLog(true, "GetWriterVersionEx",
                     Format("  F/W Version: %XH  Type:%d,  Purpose: %XH, MinVer:%d\n", *version, *type,
                            *purpose, *minorVersion),
                     static_cast<DWORD>(result));
    return result;
}

// The flag is formatted only after the call, so the entry shows the value the api returned through
// it.
int CUsbCommand::GetRomFlag(BYTE* flag) {
    m_pApp->WriteLog(false, "GetRomFlag", {}, 0);
    const int result = m_api->GetRomFlag(flag);
    m_pApp->WriteLog(true, "GetRomFlag", Format("  ROM Flag: %XH\n", *flag), static_cast<DWORD>(result));
    return result;
}

// When info is non-null, 8 bytes of it are dumped in the result entry, after the call has written
// them.
DWORD CUsbCommand::GetDeviceInfo(BYTE* info) {
    m_pApp->WriteLog(false, "GetDeviceInfo", {}, 0);
    const DWORD result = m_api->GetDeviceInfo(info);
    m_pApp->WriteLog(true, "GetDeviceInfo", {}, result, info, info ? 8 : 0);
    return result;
}
