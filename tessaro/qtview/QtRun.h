// The Qt main window's entry points for the library and for tests.
#pragma once

#include "platform/wintypes.h"

class CTessaroApp;
class CMainUI;

namespace qtview {

class QtMainView;

void ConnectView(QtMainView& view, CMainUI& main);
// 1 after the window ran, 0 when its start-up failed.
DWORD RunMainWindowModal(CTessaroApp& app);

} // namespace qtview
