// One QApplication on the offscreen platform, and private XDG folders for this
// process alone (the console publishes its window by title, and writes its log
// in the local application data folder).
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    char root[] = "/tmp/sollum-test-XXXXXX";
    if (::mkdtemp(root) == nullptr) {
        return 2;
    }
    for (const char* name : {"RUNTIME", "DATA", "CONFIG", "CACHE", "STATE"}) {
        const std::filesystem::path dir = std::filesystem::path(root) / name;
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        ::setenv((std::string("XDG_") + name + (std::string(name) == "RUNTIME" ? "_DIR" : "_HOME")).c_str(),
                 dir.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return status;
}
