// bareqt: a plain Qt 6 main window of the main window's kind, built with the
// project's flags: a menu bar, a dozen push buttons and a list. The anchor that the
// main window's start-up is timed against (exec to its content painted).
#include <QApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare Qt window");
    for (const char* title : {"&File", "&Setting", "&Tool", "&Help"}) {
        QMenu* menu = window.menuBar()->addMenu(title);
        for (int i = 1; i <= 6; ++i) {
            menu->addAction(QString("Item %1").arg(i));
        }
    }
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* buttons = new QGridLayout;
    for (int i = 0; i < 12; ++i) {
        buttons->addWidget(new QPushButton(QString("Button %1").arg(i + 1), central), i / 6, i % 6);
    }
    layout->addLayout(buttons);
    auto* list = new QListWidget(central);
    for (int i = 1; i <= 40; ++i) {
        list->addItem(QString("Line %1 of the list").arg(i));
    }
    layout->addWidget(list);
    window.setCentralWidget(central);
    window.resize(640, 480);
    window.show();
    return app.exec();
}
