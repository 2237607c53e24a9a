// CMainUI against the writer simulator in this process: the real Orrisk, Lathom
// and Brisalt from the program folder, bound by the object itself, a recording
// view, private XDG folders and a Config.ini of the test's own.
#pragma once

#include "../support/sim_trace.h"
#include "app_fixture.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "sim/writer/core/WriterBus.h"
#include "sim/writer/inproc/InProcess.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tests/e2e/SealBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {

// Sets the locale variables for one test and restores them after.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* locale) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// The main window's view double: what the logic showed, and scripted check boxes.
class RecordingView : public CUiWindow {
public:
    HWND GetSafeHwnd() const override { return nullptr; }
    std::string GetWindowText() const override { return title; }
    void SetWindowText(const std::string& text) override { title = text; }
    std::vector<UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int id) const override {
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : std::string{};
    }
    void SetDlgItemText(int id, const std::string& text) override { texts[id] = text; }
    CMenuModel* GetMenu() override { return nullptr; }
    int IsDlgButtonChecked(int id) const override {
        const auto it = checks.find(id);
        return it != checks.end() ? it->second : 0;
    }
    void CheckDlgButton(int id, int checked) override { checks[id] = checked; }
    void EnableDlgItem(int id, bool enable) override { enabled[id] = enable; }
    void ShowDlgItem(int id, bool show) override { shown[id] = show; }
    void AddOutputLine(const std::string& line) override { lines.push_back(line); }
    void SetProgressRange(int lower, int upper) override { range = {lower, upper}; }
    void SetProgressPos(int pos) override { position = pos; }

    int Count(const std::string& line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    std::string title;
    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, bool> enabled;
    std::map<int, bool> shown;
    std::vector<std::string> lines;
    std::pair<int, int> range{0, 0};
    int position = 0;
};

class MainWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(app().InitInstance(platform::ProgramFolder()));
        // Settings go to the test's own Config.ini, never the program folder's.
        app().m_strConfigINI = (m_sandbox->Root() / "Config.ini").string();
        // The menu must keep its File popup, as the shipped Config.ini does.
        WritePrivateProfileString("Main_Menu", "&File", "1", app().m_strConfigINI);
        app().m_strAPName.clear(); // no published window class: the test's windows stay private
        app().InitModule(&info);
    }
    void TearDown() override {
        main.reset();
        AppTest::TearDown();
    }

    // The standard firmware that the tables name, set explicitly so that the
    // checks hold whatever the simulator's default writer runs.
    static sim::WriterConfig StandardWriter() {
        sim::WriterConfig config;
        config.pid = 0x8009;
        config.fw = 0x012D;
        config.fwId = 0x012D;
        return config;
    }
    sim::VirtualWriter& AddWriter(sim::WriterConfig config = StandardWriter()) {
        return *bus.Writer(bus.AddWriter(config));
    }
    void Control(const std::string& line) {
        auto lock = binding.Lock();
        bool ok = false;
        const std::string reply = bus.Control(line, ok);
        ASSERT_TRUE(ok) << line << ": " << reply;
    }
    // The writer holds a whole download (an erased image, and the ROM flag that reports
    // it with a description), and the window knows it made it: for what the window does
    // around an operation that acts on the writer's data, where the download itself is
    // not the case.
    // The writer's file information is `record`'s, with the seal a completed download
    // stored in the bytes the block leaves unused and the sums over them made again.
    ::testing::AssertionResult StoredFileInformationIsSealed(const BYTE* record) {
        bool ok = false;
        std::istringstream hex([&] {
            auto lock = binding.Lock();
            return bus.Control("store writer=1 kind=8", ok);
        }());
        std::vector<BYTE> stored;
        for (std::string byte; hex >> byte;)
            stored.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
        if (stored.size() != writer::fileinfo::kSize)
            return ::testing::AssertionFailure() << "the writer holds " << stored.size() << " bytes";
        const std::vector<BYTE> expected(record, record + writer::fileinfo::kSize);
        std::vector<BYTE> stripped = stored;
        std::fill_n(stripped.begin() + writer::fileinfo::kSealAt, writer::fileinfo::kSealSize, BYTE{0});
        if (stripped == stored)
            return ::testing::AssertionFailure() << "no seal";
        if (e2e::WithTestSeal(stripped) != e2e::WithTestSeal(expected))
            return ::testing::AssertionFailure() << "the file information is not the download's";
        return ::testing::AssertionSuccess();
    }
    void WriterHoldsADownload() {
        Control("load writer=1 kind=0 hex=FFFF");
        // A download that ended left its seal in the file information.
        Control("load writer=1 kind=8 hex=" + e2e::HexText(e2e::WithTestSeal({})));
        Control("romflag writer=1 value=0x13");
        app().m_dwSWState = 1;
    }
    std::vector<BYTE> CommandCodes() {
        auto lock = binding.Lock();
        return simtrace::CommandCodes(bus);
    }
    void ClearTrace() {
        auto lock = binding.Lock();
        bus.ClearTrace();
    }

    // The main window (a view, a window handle on this thread), bound.
    // A previous object empties the record when it goes, so it goes first.
    CMainUI& Window() {
        const DWORD caller = info.dwCallerType;
        main.reset();
        info.dwCallerType = caller;
        main = std::make_unique<CMainUI>(app(), &view);
        main->Create();
        EXPECT_EQ(main->LoadCorrespondingDLL(1), 1);
        return *main;
    }
    // The window-less object of the console and outside-program callers, bound.
    CMainUI& Windowless(DWORD callerType) {
        main.reset();
        info.dwCallerType = callerType;
        main = std::make_unique<CMainUI>(app(), nullptr);
        EXPECT_EQ(main->LoadCorrespondingDLL(1), 1);
        return *main;
    }
    // Builds the IC list and makes `name` the selected IC.
    _stBODYINFO* SelectIc(const std::string& name) {
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            EXPECT_EQ(app().Initlize(1, ""), 1);
        }
        auto* body = static_cast<_stBODYINFO*>(app().m_oBodyInfo.GetBodyInfoFromNameEx(name, 0, 0));
        EXPECT_NE(body, nullptr) << name;
        app().m_oBodyInfo.SetCurBodyInfo(body);
        info.pBody = reinterpret_cast<_stBODYINFO*>(body);
        view.texts[mainui::IDC_IC_COMBO] = name;
        return body;
    }
    // One tick of timer 1, served to its end.
    void Tick() {
        main->OnTimer(1);
        WaitIdle();
    }
    // Serves this thread's messages until no worker of the window runs.
    void WaitIdle() {
        while (!main->WorkersIdle()) {
            WaitAndPumpMessages(5);
        }
        PumpMessages();
    }

    platform::FakeClock clock;
    sim::WriterBus bus;
    sim::InProcessWriters binding{bus};
    _GLOBAL_INFO info{};
    RecordingView view;
    std::unique_ptr<CMainUI> main;
};

} // namespace tessaro::test
