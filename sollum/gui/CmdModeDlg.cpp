#include "sollum/gui/CmdModeDlg.h"

#include "platform/winmsg.h"
#include "sollum/core/SollumText.h"
#include "sollum/gui/CmdConsoleEdit.h"
#include "ui_CmdModeDlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include <xcb/xcb.h>

namespace sollum {

namespace {

// Raises and activates a window of ours that had the keyboard before another
// window took it. The X server ignores a focus request stamped before the last
// focus change, and the newest time this process knows is the key press that
// started the command: on X the request goes with the server's current time.
void TakeKeyboard(QWidget& window) {
    window.raise();
    window.activateWindow();
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (x11 != nullptr && x11->connection() != nullptr) {
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
    }
}

} // namespace

CCmdModeDlg::CCmdModeDlg(const std::string& swName, IMainWindow& mainWindow, QWidget* parent,
                         std::unique_ptr<IRandom15> generator)
    : QDialog(parent), m_ui(std::make_unique<Ui::CCmdModeDlg>()) {
    m_pump.Pump(); // what arrived before the wake hook
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    CmdModeHooks hooks;
    hooks.serveEvents = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        PumpMessages();
    };
    hooks.close = [this] { RequestClose(); };
    m_core = std::make_unique<CCmdModeCore>(swName, *Console(), mainWindow, std::move(hooks),
                                            std::move(generator));

    const std::string title = m_core->Title();
    setWindowTitle(QString::fromStdString(title));
    CCmdConsoleEdit* console = Console();
    console->SetTitle(title);
    console->SetAutoSaveFailedText(QString::fromStdString(
        LoadLocalString("The console log could not be saved; the older half of the console was dropped.")));
    console->SetLineFullText(
        QString::fromStdString(LoadLocalString("The line holds more than 256 characters: no more is taken, "
                                               "Enter included ! Remove some to go on.")));
    console->SetCommandSink([this](WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam) {
        return OnCommand(wParam, text, lParam);
    });
    console->SetAbortSink([this] { m_core->AbortBatch(); });
    console->SetBatchBusyQuery([this] { return m_core->InRunLoop(); });

    // The main window finds the console by this title and sends its texts here.
    m_hwnd = CreateWindowHandle(
        [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg != WM_COPYDATA || lParam == 0) {
                return 0;
            }
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            return m_core->OnCopyData(cds->dwData, cds->lpData, cds->cbData) ? 1 : 0;
        },
        {}, title);

    console->Print(title, true);
    console->Print(">", false);
    console->setFocus();
}

CCmdModeDlg::~CCmdModeDlg() {
    if (m_hwnd != nullptr) {
        DestroyWindow(m_hwnd);
    }
}

CCmdConsoleEdit* CCmdModeDlg::Console() const {
    return m_ui->console;
}

std::uint32_t CCmdModeDlg::OnCommand(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam) {
    // The keyboard stays with the console: whatever window the command showed or
    // activated meanwhile (a question of the main window's), the next command is
    // typed here as this one was. The window system may not have told us yet that
    // we lost it, so it is asked for whenever we had it.
    const bool active = isActiveWindow();
    const std::uint32_t result = m_core->OnCommand(wParam, text, lParam);
    if (active && isVisible()) {
        TakeKeyboard(*this);
        Console()->setFocus();
    }
    if (m_closePending && !m_core->InRunLoop()) {
        m_closePending = false;
        QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
    }
    return result;
}

void CCmdModeDlg::RequestClose() {
    if (m_core->InRunLoop()) {
        // The run loop is below us on the stack: end it first, close after.
        m_core->AbortBatch();
        m_closePending = true;
        return;
    }
    QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
}

void CCmdModeDlg::closeEvent(QCloseEvent* event) {
    if (m_core->InRunLoop()) {
        event->ignore();
        RequestClose();
        return;
    }
    QDialog::closeEvent(event);
}

void CCmdModeDlg::keyPressEvent(QKeyEvent* event) {
    // Escape belongs to the console (it ends a batch), never closes the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace sollum
