/*
 * Packs a console command code and its optional text argument into one WM_COPYDATA message, sends
 * it synchronously to the stored window handle, and returns that window's reply as the command's
 * result.
 */
#include "sollum/core/MainWindowLink.h"

#include "platform/winmsg.h"

#include <vector>

namespace sollum {

std::uint32_t CPlatformMainWindow::Send(ULONG_PTR code, const std::optional<std::string>& argument) {
    std::vector<char> data;
    if (argument) {
        data.assign(argument->begin(), argument->end());
        data.push_back('\0');
    }
    COPYDATASTRUCT cds{code, static_cast<DWORD>(data.size()), data.empty() ? nullptr : data.data()};
    return static_cast<std::uint32_t>(SendMessage(m_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
}

} // namespace sollum
