// slowpaint: a main window that shows only its background at first and its content
// (a dark panel in its middle) only after the milliseconds given (default 400).
// The start-up probe's clock must stop at the content, not at the blank window.
#include <QApplication>
#include <QMainWindow>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int delay = argc > 1 ? std::atoi(argv[1]) : 400;
    QMainWindow window;
    window.setWindowTitle("Slow paint");
    window.resize(400, 300);
    window.show();
    QTimer::singleShot(delay, &window, [&window] {
        // The corners keep the window's background, which the probe tells content from.
        auto* central = new QWidget(&window);
        auto* panel = new QWidget(central);
        panel->setGeometry(40, 40, 320, 220);
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, Qt::black);
        panel->setPalette(palette);
        window.setCentralWidget(central);
    });
    return app.exec();
}
