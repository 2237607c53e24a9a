// bareqt: the smallest Qt 6 main window, built with the project's flags: the
// anchor that the main window's start-up is timed against.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare Qt window");
    window.setCentralWidget(new QLabel("A bare main window", &window));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
