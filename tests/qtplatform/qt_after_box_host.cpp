// An outside host that loads Caddis with dlopen and raises a box before it has a
// Qt application, then builds its own on its main thread and, from inside its
// event loop, raises another:
//   qt-after-box-host FOLDER
// Each call is xconnect(2) (the FTDI cable), then SetConnectionSpeed(3), and prints
// "speed returned" once it has returned.
#include <QApplication>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

bool Speed(void* caddis) {
    const auto connect = reinterpret_cast<int (*)(int)>(::dlsym(caddis, "xconnect"));
    const auto setSpeed = reinterpret_cast<void (*)(int)>(::dlsym(caddis, "SetConnectionSpeed"));
    if (connect == nullptr || setSpeed == nullptr)
        return false;
    connect(2);
    setSpeed(3);
    std::printf("speed returned\n");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qt-after-box-host FOLDER\n");
        return 2;
    }
    void* caddis = ::dlopen((std::string(argv[1]) + "/libcaddis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (caddis == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    if (!Speed(caddis))
        return 1;
    QApplication app(argc, argv);
    bool ok = false;
    QTimer::singleShot(0, &app, [&] {
        ok = Speed(caddis);
        app.quit();
    });
    app.exec();
    return ok ? 0 : 1;
}
