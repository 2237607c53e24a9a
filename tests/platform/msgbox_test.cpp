// Message boxes: the default answers, the stderr fallback, and a handler that
// answers for every thread on its own thread.
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A flag naming a button the set lacks falls back to the first button, e.g. MB_OK with
// MB_DEFBUTTON2 gives IDOK and MB_ABORTRETRYIGNORE with the fourth-button flag gives IDABORT.
TEST(MsgBox, DefaultResultIsTheTypesDefaultButton) {
    struct Case {
        UINT type;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK}, // no second button: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_ABORTRETRYIGNORE | 0x0300, IDABORT}, // a fourth button it does not have
    };
    for (const Case& c : cases) {
        // The type is printed in hex on failure so the failing row can be told from the flag bits.
        EXPECT_EQ(platform::DefaultMessageBoxResult(c.type), c.expected) << std::hex << c.type;
    }
}

TEST(MsgBox, WithoutHandlerTheTextGoesToStandardError) {
    // With the handler cleared, MessageBox writes "caption: text" to stderr and returns the type's
    // default, here IDNO because of MB_DEFBUTTON2.
    platform::SetMessageBoxHandler({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Save the file?", "Quillon", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillon: Save the file?\n");
}

struct Asked {
    std::string text;
    std::string caption;
    UINT type;
    std::thread::id thread;
};

TEST(MsgBox, EveryThreadIsAnsweredOnTheHandlersThread) {
    std::vector<Asked> asked;
    auto recorder = [&](HWND, const std::string& text, const std::string& caption, UINT type) {
        asked.push_back({text, caption, type, std::this_thread::get_id()});
        return type == MB_YESNO ? IDNO : IDCANCEL;
    };
    // The recorder is expected to be the first handler set, so the call reports that none was
    // there before.
    EXPECT_FALSE(platform::SetMessageBoxHandler(recorder));

    EXPECT_EQ(MessageBox(nullptr, "here", "Main", MB_OKCANCEL), IDCANCEL);
    std::atomic<int> answer = 0;
    std::thread worker([&] { answer = MessageBox(nullptr, "from a worker", "Worker", MB_YESNO); });
    // The worker's MessageBox waits for the handler's thread, which is this one, so this loop must
    // pump messages or the worker never gets its answer; the loop ends once answer leaves 0, which
    // no button ID is.
    while (answer == 0) {
        WaitAndPumpMessages(50); // the handler's thread serves the worker's question
    }
    worker.join();
    EXPECT_EQ(answer, IDNO);

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "from a worker");
    EXPECT_EQ(asked[1].caption, "Worker");
    EXPECT_EQ(asked[1].type, MB_YESNO);
    // Both questions, the second asked from the worker, are answered on the thread that set the
    // handler.
    for (const Asked& a : asked) {
        EXPECT_EQ(a.thread, std::this_thread::get_id());
    }
    // Clearing reports that a handler was set, and it also drops the recorder before `asked`,
    // which it writes to, goes out of scope.
    EXPECT_TRUE(platform::SetMessageBoxHandler({})); // hands back the recorder
}

// The handler belongs to a thread that has already ended, so MessageBox ignores it: it prints to
// stderr and returns the default IDNO, not the handler's IDYES.
TEST(MsgBox, HandlerOfAThreadThatEndedFallsBackToTheDefault) {
    std::thread([] {
        platform::SetMessageBoxHandler(
            [](HWND, const std::string&, const std::string&, UINT) { return IDYES; });
    }).join();
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "gone", "Box", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Box: gone\n");
    // Clears the dead thread's handler so later tests start with none.
    platform::SetMessageBoxHandler({});
}

} // namespace
