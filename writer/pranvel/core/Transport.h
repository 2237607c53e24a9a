// The narrow transport the command set runs on: the writer's HID reports and the
// device search, one call per report. The library uses Pindle behind it; tests may
// put a wrapper in between to fail or watch individual calls.
#pragma once

#include "pindle/Pindle.h"
#include "platform/wintypes.h"

#include <span>
#include <string_view>

namespace pranvel {

// A debug check of the tests: with QUILLON_CHECK_GUI_EXCHANGES=1 in the environment,
// a call of the shipped transport on a thread that a GUI event loop serves (a
// window's thread, which would neither paint nor answer for the call's length)
// writes this mark and the call's name to standard error and ends the program, so
// that no test passes over it.
inline constexpr std::string_view kGuiThreadExchangeMark = "QUILLON_GUI_THREAD_EXCHANGE";

using Handle = QZ_HANDLE;

class Transport {
public:
    virtual ~Transport() = default;

    virtual bool FindFirst(WORD vendorId, WORD productId, Handle& handle) = 0;
    virtual bool FindNext(Handle& handle) = 0;
    virtual bool Close(Handle handle) = 0;

    virtual bool SetCmd(Handle handle, std::span<const BYTE, 8> block) = 0;
    virtual bool GetAck(Handle handle, std::span<BYTE, 8> block) = 0;
    virtual bool WriteData(Handle handle, std::span<const BYTE> data) = 0;
    virtual bool ReadData(Handle handle, std::span<BYTE> data) = 0;
    virtual bool SetFeature(Handle handle, std::span<const BYTE, 9> report) = 0;
    virtual bool GetFeature(Handle handle, std::span<BYTE, 9> report) = 0;
};

// The transport of the shipped library: Pindle's QZ_* functions.
class PindleTransport final : public Transport {
public:
    bool FindFirst(WORD vendorId, WORD productId, Handle& handle) override;
    bool FindNext(Handle& handle) override;
    bool Close(Handle handle) override;
    bool SetCmd(Handle handle, std::span<const BYTE, 8> block) override;
    bool GetAck(Handle handle, std::span<BYTE, 8> block) override;
    bool WriteData(Handle handle, std::span<const BYTE> data) override;
    bool ReadData(Handle handle, std::span<BYTE> data) override;
    bool SetFeature(Handle handle, std::span<const BYTE, 9> report) override;
    bool GetFeature(Handle handle, std::span<BYTE, 9> report) override;
};

} // namespace pranvel
