// The Qt main window's entry points for the library and for tests.
#pragma once

class CTessaroApp;
class CMainUI;

namespace qtview {

class QtMainView;

void ConnectView(QtMainView& view, CMainUI& main);
void RunMainWindowModal(CTessaroApp& app);

} // namespace qtview
