// The splash window behind CSplashWnd: a frameless window centred on the screen
// with the picture above a progress bar, shown while the IC list is built.
#pragma once

class QWidget;
class QProgressBar;

namespace qtview {

// Installs the view into CSplashWnd (done by InstallToolDialogViews).
void InstallSplashView();

// The splash window and its bar while one is shown, for tests; null otherwise.
QWidget* CurrentSplashWindow();
QProgressBar* CurrentSplashBar();

} // namespace qtview
