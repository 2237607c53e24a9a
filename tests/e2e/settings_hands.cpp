// The launcher's own start-up, with a user's hands on the main window it opens:
// "mute" picks Setting > Buzzer > Mute; either way the Buzzer level the menu then
// shows ticked is printed ("ticked: <item>"), and the window is closed as a user
// closes it. Message boxes on the way are answered with their default, other
// dialogs cancelled, and both named on standard error. Lies in the program folder it runs from, so the
// platform library and Tessaro are that folder's.
#include "quillon/Launcher.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QAction* FindAction(const QList<QAction*>& actions, const QString& text) {
    for (QAction* action : actions) {
        if (action->menu() != nullptr) {
            if (QAction* found = FindAction(action->menu()->actions(), text))
                return found;
        } else if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->findChild<QMenuBar*>() != nullptr)
            return w;
    return nullptr;
}

struct Hands {
    bool mute = false;
    int stage = 0; // 0 nothing done, 1 the item picked, 2 the ticks printed
    int ticks = 0;
};

// The window closed from the event loop, not from inside a look: a close the busy
// writer refuses raises its box there, and the next look answers it (a box raised
// inside a look would wait on a timer that cannot fire again until the look ends).
void CloseLater(QWidget* window) {
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

// One look at the screen, on the GUI thread, from a timer: every call returns at
// once, so a box that an action raises is answered by a later call.
void Step(Hands& hands) {
    ++hands.ticks;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::fprintf(stderr, "box: %s\n", box->text().toStdString().c_str());
        QPushButton* button = box->defaultButton();
        box->done(button != nullptr ? box->standardButton(button) : QMessageBox::Ok);
        return;
    }
    // Any other dialog in the way (the firmware offer of a writer it finds) is
    // cancelled, as a user who came for the menu does.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        dialog != nullptr && dialog->findChild<QMenuBar*>() == nullptr) {
        std::fprintf(stderr, "dialog: %s\n", dialog->windowTitle().toStdString().c_str());
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "Quit" || button->text() == "Cancel") {
                button->click();
                return;
            }
        }
        dialog->reject();
        return;
    }
    QWidget* window = MainWindow();
    if (window == nullptr)
        return;
    if (hands.stage == 2) {
        // A close refused while the writer was busy is tried again now and then.
        if (hands.ticks % 10 == 0)
            CloseLater(window);
        return;
    }
    QAction* muteItem = FindAction(window->findChild<QMenuBar*>()->actions(), "Mute");
    if (muteItem == nullptr)
        return;
    if (hands.stage == 0) {
        hands.stage = 1;
        if (hands.mute) {
            QMetaObject::invokeMethod(muteItem, &QAction::trigger, Qt::QueuedConnection);
            return;
        }
    }
    // The ticks are set as the popup opens, as for a user who looks.
    auto* buzzer = qobject_cast<QMenu*>(muteItem->parent());
    if (buzzer != nullptr)
        emit buzzer->aboutToShow();
    std::string ticked;
    for (QAction* item : buzzer != nullptr ? buzzer->actions() : QList<QAction*>{})
        if (item->isChecked())
            ticked = item->text().toStdString();
    std::printf("ticked: %s\n", ticked.c_str());
    std::fflush(stdout);
    hands.stage = 2;
    CloseLater(window);
}

Hands g_hands;

// Runs as the application object is made, on its thread.
void StartHands() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] { Step(g_hands); });
    timer->start(100);
}

} // namespace

int main(int argc, char** argv) {
    g_hands.mute = argc > 1 && std::string(argv[1]) == "mute";
    qAddPreRoutine(StartHands);
    quillon::CLauncherApp launcher;
    launcher.InitInstance();
    if (g_hands.stage != 2) {
        std::fprintf(stderr, "the main window ended before its Buzzer menu was seen\n");
        return 3;
    }
    return launcher.ExitStatus();
}
