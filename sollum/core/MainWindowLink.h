// The console's way to the main window: each command as a synchronous
// WM_COPYDATA whose result is the command's result.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sollum {

class IMainWindow {
public:
    virtual ~IMainWindow() = default;
    // The argument goes with its terminating zero byte; none gives cbData 0 and
    // no data. A window that is gone answers 0.
    virtual std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& argument) = 0;
};

// The main window found by its class name, through the platform's windows
// (in this process or another).
class CPlatformMainWindow final : public IMainWindow {
public:
    explicit CPlatformMainWindow(HWND window) : m_window(window) {}
    std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& argument) override;

private:
    HWND m_window;
};

} // namespace sollum
