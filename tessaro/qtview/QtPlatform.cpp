// The platform adapter of the Qt event loop (see QtPlatform.h).
#include "tessaro/qtview/QtPlatform.h"

#include "platform/winmsg.h"
#include "tessaro/core/App.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

namespace qtview {

namespace {

int ShowBox(HWND, const std::string& text, const std::string& caption, UINT type) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    const auto texts = tessaro::ActiveMsgBoxButtonTexts();
    auto add = [&](const std::string& translated, const char* english, QMessageBox::ButtonRole role,
                   int result) {
        const QString label = QString::fromStdString(texts && !translated.empty() ? translated : english);
        QPushButton* button = box.addButton(label, role);
        button->setProperty("result", result);
    };
    switch (type & 0x0F) {
    case MB_YESNO:
        add(texts ? texts->yes : "", "Yes", QMessageBox::YesRole, IDYES);
        add(texts ? texts->no : "", "No", QMessageBox::NoRole, IDNO);
        break;
    case MB_YESNOCANCEL:
        add(texts ? texts->yes : "", "Yes", QMessageBox::YesRole, IDYES);
        add(texts ? texts->no : "", "No", QMessageBox::NoRole, IDNO);
        add(texts ? texts->cancel : "", "Cancel", QMessageBox::RejectRole, IDCANCEL);
        break;
    default:
        add(texts ? texts->ok : "", "OK", QMessageBox::AcceptRole, IDOK);
        break;
    }
    box.exec();
    if (auto* clicked = box.clickedButton()) {
        return clicked->property("result").toInt();
    }
    return platform::DefaultMessageBoxResult(type);
}

} // namespace

QtPlatformPump::QtPlatformPump(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtPlatformPump::Pump);
    // Called from whichever thread queued work for this one: only a queued call crosses.
    m_wakeTarget->pump = this;
    platform::SetWakeHook([target = m_wakeTarget] {
        std::lock_guard lock(target->mutex);
        if (target->pump != nullptr) {
            QMetaObject::invokeMethod(target->pump, "Pump", Qt::QueuedConnection);
        }
    });
    // A front end that answers message boxes itself (a test, a scripted run) keeps doing so.
    m_previousBox = platform::SetMessageBoxHandler(&ShowBox);
    if (m_previousBox) {
        platform::SetMessageBoxHandler(m_previousBox);
    }
    ArmTimer();
}

QtPlatformPump::~QtPlatformPump() {
    platform::SetWakeHook({});
    {
        // A hook just replaced may still be running on another thread.
        std::lock_guard lock(m_wakeTarget->mutex);
        m_wakeTarget->pump = nullptr;
    }
    platform::SetMessageBoxHandler(std::move(m_previousBox));
}

void QtPlatformPump::Pump() {
    PumpMessages();
    ArmTimer();
    if (afterPump) {
        afterPump();
    }
}

void QtPlatformPump::ArmTimer() {
    const DWORD delay = platform::NextTimerDelay();
    if (delay == platform::kNoTimer) {
        m_timer.stop();
    } else {
        m_timer.start(static_cast<int>(delay));
    }
}

} // namespace qtview
