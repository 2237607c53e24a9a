// A sandbox for the application object: private HOME/XDG folders (registry,
// local data, window sockets), a program folder of its own and a recorder of
// message boxes.
#pragma once

#include "platform/msgbox.h"
#include "tessaro/core/App.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test {

struct BoxCall {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    std::optional<MsgBoxButtonTexts> buttons;
    std::thread::id thread;
};

// Sets environment variables for its lifetime.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const char* name, const std::string& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Makes a fresh sandbox folder; removes it when destroyed.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Program() const { return m_root / "prog"; }
    // Writes a file below the root (folders made as needed).
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view content) const;
    std::filesystem::path WriteBytes(const std::filesystem::path& relative,
                                     const std::vector<unsigned char>& bytes) const;

private:
    std::filesystem::path m_root;
    ScopedEnv m_env;
};

// A window-less or windowed view double: records what the app writes into it.
class FakeWindow : public CUiWindow {
public:
    explicit FakeWindow(HWND hwnd = nullptr) : m_hwnd(hwnd) {}
    HWND GetSafeHwnd() const override { return m_hwnd; }
    std::string GetWindowText() const override { return m_title; }
    void SetWindowText(const std::string& text) override { m_title = text; }
    std::vector<UiControl> GetChildControls() const override { return m_controls; }
    std::string GetDlgItemText(int id) const override;
    void SetDlgItemText(int id, const std::string& text) override { m_texts[id] = text; }
    CMenuModel* GetMenu() override { return m_hasMenu ? &m_menu : nullptr; }

    void AddControl(int id, ControlKind kind, std::string text);
    CMenuModel& Menu() {
        m_hasMenu = true;
        return m_menu;
    }
    const std::map<int, std::string>& Texts() const { return m_texts; }

private:
    HWND m_hwnd;
    std::string m_title;
    std::vector<UiControl> m_controls;
    std::map<int, std::string> m_texts;
    CMenuModel m_menu;
    bool m_hasMenu = false;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "<prog>/languages/<name>" with a section of the file's own name.
    void WriteLanguage(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& entries);
    // Points the app at the sandbox program folder (as InitSystemParam does).
    void UseProgramFolder();

    std::optional<Sandbox> m_sandbox;
    std::vector<BoxCall> m_boxes;
    int m_nextAnswer = IDOK;
    std::optional<CTessaroApp> m_app;
    CTessaroApp& app() { return *m_app; }

private:
    MessageBoxHandler m_previousHandler;
};

} // namespace tessaro::test
