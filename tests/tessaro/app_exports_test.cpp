// Load of the application object on fixture program folders, and the exports
// that hand work to the main object.
#include "app_fixture.h"

#include "platform/registry.h"

#include <fstream>

namespace tessaro::test {
namespace {

using LoadTest = AppTest;

// Each case gets its own folder. A load succeeds only with a driver file and a non-empty SW_NAME,
// or with no Config.ini at all, which leaves the name empty. A 300-character name is kept as its
// first 260 characters.
TEST_F(LoadTest, LoadNeedsADriverAndAProgramName) {
    const struct {
        const char* name;
        std::optional<std::string> config; // nothing: no Config.ini
        bool driver;
        bool loads;
        std::vector<std::string> boxes; // "caption|text"
        std::string apName;
    } cases[] = {
        {"complete", "[BasicSetting]\nSW_NAME=Quillon\n", true, true, {}, "Quillon"},
        {"no driver file", "[BasicSetting]\nSW_NAME=Quillon\n", false, false, {}, "Quillon"},
        {"empty SW_NAME", "[BasicSetting]\nSW_NAME=\n", true, false, {"Error|Config.ini Error!"}, ""},
        {"no SW_NAME key", "[Other]\nA=1\n", true, false, {"Error|Config.ini Error!"}, ""},
        {"no Config.ini", std::nullopt, true, true, {}, ""},
        {"long SW_NAME is cut",
         "[BasicSetting]\nSW_NAME=" + std::string(300, 'Q') + "\n",
         true,
         true,
         {},
         std::string(260, 'Q')},
    };
    // All cases share one sandbox, so case0, case1 and so on keep one case's driver or Config.ini
    // out of the next case.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = "case" + std::to_string(n++);
        if (c.config) {
            m_sandbox->Write(folder / "Config.ini", *c.config);
        }
        if (c.driver) {
            m_sandbox->Write(folder / "DriverMCU_20240101_0001.DRV", "x");
        }
        // Cleared so that each case's expected list holds only the boxes of its own load.
        m_boxes.clear();
        // A new object for each case, so nothing from an earlier load carries over.
        CTessaroApp loading;
        EXPECT_EQ(loading.InitInstance(m_sandbox->Root() / folder), c.loads);
        std::vector<std::string> boxes;
        for (const auto& box : m_boxes) {
            boxes.push_back(box.caption + "|" + box.text);
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.type, MB_OK);
        }
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(loading.m_strAPName, c.apName);
        // The paths are checked for every case, failed loads included.
        EXPECT_EQ(loading.m_sCurPath, (m_sandbox->Root() / folder).string());
        EXPECT_EQ(loading.m_strLangPath, loading.m_sCurPath + "/languages");
        EXPECT_EQ(loading.m_strConfigINI, loading.m_sCurPath + "/Config.ini");
        // Only loading cases are checked here; the empty-name case has a driver but does not load.
        if (c.loads) {
            EXPECT_EQ(loading.m_strDriverPathName, loading.m_sCurPath + "/DriverMCU_20240101_0001.DRV");
        }
        // ExitInstance runs even after a failed load.
        loading.ExitInstance();
    }
    // No load touched the user's stored values.
    EXPECT_FALSE(std::filesystem::exists(platform::registry::UserKeyFile()));
}

// Stores two values, reads the user key file's bytes, then needs a failing load to leave that file
// unchanged and to show exactly one box.
TEST_F(LoadTest, ConfigErrorLeavesTheStoredValuesAlone) {
    platform::registry::SetString("Tessaro\\Parameter", "OKCount", "12");
    platform::registry::SetString("Tessaro\\Recent File List", "File1", "/mine.otp");
    std::ifstream before(platform::registry::UserKeyFile());
    const std::string stored{std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>()};

    m_sandbox->Write("prog/Config.ini", "[BasicSetting]\nSW_NAME=\n");
    m_sandbox->Write("prog/DriverMCU_1_1.DRV", "x");
    // This load fails because SW_NAME is empty, even though a driver is present.
    EXPECT_FALSE(app().InitInstance(m_sandbox->Program()));
    app().ExitInstance();

    std::ifstream after(platform::registry::UserKeyFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()), stored);
    EXPECT_EQ(m_boxes.size(), 1u);
}

// A main object that records what the exports ask of it.
struct Calls {
    int constructed = 0;
    int modalRuns = 0;
    std::vector<std::string> commands;
    int loadDll = 0;
    int connect = 0;
    DWORD callerTypeAtConnect = 99;
    // What LoadCorrespondingDLL answers; with 0 the connect export returns 0 and never calls
    // CMDConnectWriter.
    int loadResult = 1;
};

class RecordingMain : public CMainObject {
public:
    // Counting constructions lets tests check that the exports reuse one main object.
    RecordingMain(Calls& calls, CTessaroApp& app) : m_calls(calls), m_app(app) { ++m_calls.constructed; }
    DWORD DosCmdLineProcessor(DWORD command, const char* parameters, const char* extra) override {
        m_calls.commands.push_back(std::to_string(command) + "|" + parameters + "|" + extra);
        // Adding 100 shows that the answer is passed straight back: command 6 comes back as 106.
        return command + 100;
    }
    int LoadCorrespondingDLL(int bDosCmd) override {
        ++m_calls.loadDll;
        // Asserts that the exports always ask for the console form.
        EXPECT_EQ(bDosCmd, 1);
        return m_calls.loadResult;
    }
    int CMDConnectWriter() override {
        ++m_calls.connect;
        // Read during the call, because the export changes the caller type only for the call's
        // duration.
        m_calls.callerTypeAtConnect = m_app.m_pInfo->dwCallerType;
        return 5;
    }
    DWORD WinAppOpProcessor(DWORD operation, const char* data) override {
        m_calls.commands.push_back("winapp " + std::to_string(operation) + "|" + data);
        return 1;
    }

private:
    Calls& m_calls;
    CTessaroApp& m_app;
};

// Swaps in factories that build RecordingMain and fake the main window's run; TearDown puts the
// earlier factories back for other tests.
class ExportsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MainObjectFactories factories;
        factories.createWindowless = [this](CTessaroApp& owner) {
            return std::make_unique<RecordingMain>(m_calls, owner);
        };
        // Stands in for the main window's run: it checks that the app passes the record given to
        // InitModule, and answers m_modalResult.
        factories.runModal = [this](CTessaroApp& owner) {
            EXPECT_EQ(owner.m_pInfo, &m_info);
            ++m_calls.modalRuns;
            return m_modalResult;
        };
        m_previous = SetMainObjectFactories(std::move(factories));
    }
    void TearDown() override {
        SetMainObjectFactories(std::move(m_previous));
        AppTest::TearDown();
    }

    Calls m_calls;
    DWORD m_modalResult = 1; // what the main window's run answers
    _GLOBAL_INFO m_info{};
    MainObjectFactories m_previous;
};

// Without InitModule every export answers 0, builds no main object, runs no window and shows no
// box.
TEST_F(ExportsTest, NothingRunsBeforeInitModule) {
    EXPECT_EQ(app().ModuleEntry(), 0u);
    EXPECT_EQ(app().DosCmdLineInterfaceEx(1, "/W1", ""), 0u);
    EXPECT_EQ(app().DosCmdConnectWriter(), 0);
    EXPECT_EQ(app().WinAppInterface(2, ""), 0u);
    EXPECT_EQ(m_calls.constructed, 0);
    EXPECT_EQ(m_calls.modalRuns, 0);
    EXPECT_TRUE(m_boxes.empty());
}

// InitModule keeps the pointer it is given, null included, and SetMsgWnd keeps the window handle;
// both answer 0.
TEST_F(ExportsTest, InitModuleAndSetMsgWndAlwaysAnswerZero) {
    EXPECT_EQ(app().InitModule(&m_info), 0u);
    EXPECT_EQ(app().m_pInfo, &m_info);
    EXPECT_EQ(app().InitModule(nullptr), 0u);
    EXPECT_EQ(app().m_pInfo, nullptr);
    HWND someWindow = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(app().SetMsgWnd(someWindow), 0u);
    EXPECT_EQ(app().m_hExtWinAppHandle, someWindow);
    EXPECT_EQ(app().SetMsgWnd(nullptr), 0u);
}

// ModuleEntry answers 1 either way, but StartFailed follows the last run: it is set after an
// answer of 0 and cleared by a later answer of 1.
TEST_F(ExportsTest, FailedStartStillEndsTheEntryButIsKeptForTheLauncher) {
    app().InitModule(&m_info);
    EXPECT_FALSE(app().StartFailed());
    m_modalResult = 0;
    EXPECT_EQ(app().ModuleEntry(), 1u);
    EXPECT_TRUE(app().StartFailed());
    m_modalResult = 1;
    EXPECT_EQ(app().ModuleEntry(), 1u);
    EXPECT_FALSE(app().StartFailed());
}

TEST_F(ExportsTest, ModuleEntryRunsTheMainWindow) {
    app().InitModule(&m_info);
    EXPECT_EQ(app().ModuleEntry(), 1u);
    EXPECT_EQ(m_calls.modalRuns, 1);
}

// Both exports reach the one main object; a null parameter arrives as an empty string, as in "6|/P
// /W1|".
TEST_F(ExportsTest, ConsoleCommandsShareOneMainObject) {
    app().InitModule(&m_info);
    EXPECT_EQ(app().DosCmdLineInterfaceEx(0, "", "QZ12A4"), 100u);
    EXPECT_EQ(app().DosCmdLineInterfaceEx(6, "/P /W1", nullptr), 106u);
    EXPECT_EQ(app().WinAppInterface(3, nullptr), 1u);
    EXPECT_EQ(m_calls.constructed, 1);
    EXPECT_EQ(m_calls.commands, (std::vector<std::string>{"0||QZ12A4", "6|/P /W1|", "winapp 3|"}));
}

// UI and COPYDATA callers are seen as DOS_CMD during the connect, and WIN_APP passes unchanged;
// afterwards the record holds its value from before each call.
TEST_F(ExportsTest, ConnectWriterSpeaksThroughStandardOutputUnlessAnOutsideProgramDrivesAndLeavesTheRecord) {
    const struct {
        DWORD before;
        DWORD atConnect;
    } cases[] = {{CALLER_TYPE_UI, CALLER_TYPE_DOS_CMD},
                 {CALLER_TYPE_COPYDATA, CALLER_TYPE_DOS_CMD},
                 {CALLER_TYPE_WIN_APP, CALLER_TYPE_WIN_APP}};
    app().InitModule(&m_info);
    for (const auto& c : cases) {
        m_info.dwCallerType = c.before;
        EXPECT_EQ(app().DosCmdConnectWriter(), 5);
        EXPECT_EQ(m_calls.callerTypeAtConnect, c.atConnect);
        EXPECT_EQ(m_info.dwCallerType, c.before) << "the record is the caller's";
    }
    m_calls.loadResult = 0; // a writer library is missing
    const int connects = m_calls.connect;
    EXPECT_EQ(app().DosCmdConnectWriter(), 0);
    EXPECT_EQ(m_calls.connect, connects);
    // Four connects, one main object.
    EXPECT_EQ(m_calls.constructed, 1);
}

// With empty factories there is nothing to build, so every export answers 0.
TEST_F(ExportsTest, WithoutAMainWindowTheExportsFail) {
    SetMainObjectFactories({});
    app().InitModule(&m_info);
    EXPECT_EQ(app().ModuleEntry(), 0u);
    EXPECT_EQ(app().DosCmdLineInterfaceEx(1, "", ""), 0u);
    EXPECT_EQ(app().DosCmdConnectWriter(), 0);
    EXPECT_EQ(app().WinAppInterface(1, "x"), 0u);
    EXPECT_EQ(app().GetWindowlessMain(), nullptr);
}

TEST(SplashWindow, ShowsOnceAndMovesOnlyWhileShown) {
    std::vector<std::string> calls;
    // Before any view is set, nothing is shown.
    CSplashWnd::ShowSplashScreen(317, nullptr); // no view: nothing happens
    CSplashWnd::SetView({[&](int id, HWND) { calls.push_back("show " + std::to_string(id)); },
                         [&] { calls.push_back("hide"); },
                         [&](int lower, int upper) {
                             calls.push_back("range " + std::to_string(lower) + ".." + std::to_string(upper));
                         },
                         [&](int pos) { calls.push_back("pos " + std::to_string(pos)); }});
    // Position changes before a show are dropped, as are a repeated show, a repeated hide, and a
    // position after the hide.
    CSplashWnd::SetProgressPos(5);
    CSplashWnd::ShowSplashScreen(317, nullptr);
    CSplashWnd::ShowSplashScreen(317, nullptr);
    CSplashWnd::SetProgressRange(0, 100);
    CSplashWnd::SetProgressPos(50);
    CSplashWnd::HideSplashScreen();
    CSplashWnd::HideSplashScreen();
    CSplashWnd::SetProgressPos(60);
    // Clears the view so that no later call reaches lambdas bound to this test's local vector.
    CSplashWnd::SetView({});
    EXPECT_EQ(calls, (std::vector<std::string>{"show 317", "range 0..100", "pos 50", "hide"}));
}

} // namespace
} // namespace tessaro::test
