// The Qt tests run inside one QApplication on the offscreen platform, ended
// before the process's exit handlers run.
#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool PoolThreadsLeft() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)") {
            return true;
        }
    }
    return false;
}

// The painter draws large pictures on Qt's pool threads. The application's end
// joins them, yet each lets go of Qt's record of itself only in its own exit,
// after the join; the leak checker runs among the exit handlers and would take a
// record still held by a thread on its way out for a leak. Bounded, so a thread
// that never ends costs a leak report, never a hang.
void AwaitPoolThreadsGone() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PoolThreadsLeft() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the cases before it sets up their private folders: a listing starts
    // no application, which would reach for the user's runtime folder.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    AwaitPoolThreadsGone();
    return result;
}
