#include "writer/pranvel/core/Transport.h"

namespace pranvel {

bool PindleTransport::FindFirst(WORD vendorId, WORD productId, Handle& handle) {
    return QZ_FindHidFirstDevice(vendorId, productId, &handle) != 0;
}

bool PindleTransport::FindNext(Handle& handle) {
    return QZ_FindHidNextDevice(&handle) != 0;
}

bool PindleTransport::Close(Handle handle) {
    return QZ_CloseDevice(handle) != 0;
}

bool PindleTransport::SetCmd(Handle handle, std::span<const BYTE, 8> block) {
    return QZ_SetUSBCmd(handle, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool PindleTransport::GetAck(Handle handle, std::span<BYTE, 8> block) {
    return QZ_GetUSBAck(handle, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool PindleTransport::WriteData(Handle handle, std::span<const BYTE> data) {
    return QZ_WriteUSB(handle, data.data(), static_cast<DWORD>(data.size())) != 0;
}

bool PindleTransport::ReadData(Handle handle, std::span<BYTE> data) {
    return QZ_ReadUSB(handle, data.data(), static_cast<DWORD>(data.size())) != 0;
}

bool PindleTransport::SetFeature(Handle handle, std::span<const BYTE, 9> report) {
    return QZ_SetFeature(handle, report.data(), static_cast<DWORD>(report.size())) != 0;
}

bool PindleTransport::GetFeature(Handle handle, std::span<BYTE, 9> report) {
    return QZ_GetFeature(handle, report.data(), static_cast<DWORD>(report.size())) != 0;
}

} // namespace pranvel
