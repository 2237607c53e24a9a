/*
 * Forwards each Transport call to the Pindle QZ_* function of the same role and reads any nonzero
 * return as success. Every call except Close first passes through a guard that, when the check is
 * switched on, stops the process if it runs on a thread served by a GUI event loop. The guard
 * prints the mark, the call's name and a backtrace, then aborts, so the failing test shows where
 * the window's thread reached the writer.
 */
#include "writer/pranvel/core/Transport.h"

#include "platform/winmsg.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pranvel {

namespace {

// The variable is read once, at the first call, and kept in a static. Only the exact text "1"
// turns the check on, so "true" or "01" leave it off, and later changes to the environment are not
// seen.
bool CheckOn() {
    static const bool on = [] {
        const char* value = std::getenv("QUILLON_CHECK_GUI_EXCHANGES");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return on;
}

// The calls below that reach the writer or search the bus: never from a window's thread.
void RefuseGuiThread(const char* call) {
    if (CheckOn() && platform::IsGuiLoopThread()) {
        std::fprintf(stderr, "%.*s: %s on a window's GUI thread\n",
                     static_cast<int>(kGuiThreadExchangeMark.size()), kGuiThreadExchangeMark.data(), call);
        std::fflush(stderr);
        // Where the window's thread reached the writer from.
        void* frames[64];
        // backtrace fills at most 64 frames and returns how many it filled. The symbols go
        // straight to descriptor 2, which is standard error. The earlier fflush puts the mark line
        // ahead of the frames.
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
        std::abort();
    }
}

} // namespace

bool PindleTransport::FindFirst(WORD vendorId, WORD productId, Handle& handle) {
    RefuseGuiThread("QZ_FindHidFirstDevice");
    return QZ_FindHidFirstDevice(vendorId, productId, &handle) != 0;
}

bool PindleTransport::FindNext(Handle& handle) {
    RefuseGuiThread("QZ_FindHidNextDevice");
    return QZ_FindHidNextDevice(&handle) != 0;
}

// Close skips the guard, so closing a handle is allowed from a window's thread.
bool PindleTransport::Close(Handle handle) {
    return QZ_CloseDevice(handle) != 0;
}

// The span's type fixes the block at 8 bytes, so the DWORD size cast is exact.
bool PindleTransport::SetCmd(Handle handle, std::span<const BYTE, 8> block) {
    RefuseGuiThread("QZ_SetUSBCmd");
    return QZ_SetUSBCmd(handle, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool PindleTransport::GetAck(Handle handle, std::span<BYTE, 8> block) {
    RefuseGuiThread("QZ_GetUSBAck");
    return QZ_GetUSBAck(handle, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool PindleTransport::WriteData(Handle handle, std::span<const BYTE> data) {
    RefuseGuiThread("QZ_WriteUSB");
    return QZ_WriteUSB(handle, data.data(), static_cast<DWORD>(data.size())) != 0;
}

bool PindleTransport::ReadData(Handle handle, std::span<BYTE> data) {
    RefuseGuiThread("QZ_ReadUSB");
    return QZ_ReadUSB(handle, data.data(), static_cast<DWORD>(data.size())) != 0;
}

bool PindleTransport::SetFeature(Handle handle, std::span<const BYTE, 9> report) {
    RefuseGuiThread("QZ_SetFeature");
    return QZ_SetFeature(handle, report.data(), static_cast<DWORD>(report.size())) != 0;
}

bool PindleTransport::GetFeature(Handle handle, std::span<BYTE, 9> report) {
    RefuseGuiThread("QZ_GetFeature");
    return QZ_GetFeature(handle, report.data(), static_cast<DWORD>(report.size())) != 0;
}

} // namespace pranvel
