// The platform adapter of the Qt event loop (see QtPlatform.h).
#include "tessaro/qtview/QtPlatform.h"

#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "tessaro/core/App.h"

#include <QMessageBox>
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

QtPlatformPump::QtPlatformPump(QObject* parent) : qtplatform::QtPlatformPump(&ShowBox, parent) {}

} // namespace qtview
