// The launcher's main window offscreen as a process of its own, this test as its
// console (a window titled "<SW_NAME> - Wendle"), and the writer simulator as a
// third process. The console's window being there sends every text of the main
// window to it, so no message box is ever raised.
#pragma once

#include "DolvarProcess.h"
#include "MainWindowProcess.h"

#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

class CmdModeProcess : public MainWindowProcess {
protected:
    void SetUp() override {
        MainWindowProcess::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_console = CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                if (msg == WM_COPYDATA && m_forward) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    return m_forward(cds->dwData, cds->lpData, cds->cbData) ? 1 : 0;
                }
                if (msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    std::string text;
                    if (cds->lpData != nullptr) {
                        text.assign(static_cast<const char*>(cds->lpData), cds->cbData);
                        text = text.c_str();
                    }
                    m_received.emplace_back(cds->dwData, text);
                }
                return 1;
            },
            {}, std::string(kSwName) + std::string(kCommandModeTitleSuffix));
        ASSERT_NE(m_console, nullptr);
        StartMainWindow();
    }
    void TearDown() override {
        MainWindowProcess::TearDown(); // the main window first: it may still send to the console
        if (m_console != nullptr) {
            DestroyWindow(m_console);
        }
    }

    // dolvar beside the window, which polls the same writer: a run that failed while the
    // two shared the writer is made again, as a production script makes it.
    DolvarRun RunDolvarBesidePolls(const std::vector<std::string>& args) {
        DolvarRun run;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const long shared = quillon_test::SharedExchanges(Control("state"));
            run = RunDolvar(args);
            if (run.status == 0 || quillon_test::SharedExchanges(Control("state")) == shared) {
                break;
            }
        }
        return run;
    }

    std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& text = std::nullopt) {
        std::string copy = text.value_or("");
        COPYDATASTRUCT cds{code, text ? static_cast<DWORD>(copy.size() + 1) : 0,
                           text ? copy.data() : nullptr};
        return static_cast<std::uint32_t>(
            SendMessage(m_main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    }

    // Opens the sample and downloads it once the main window's poll found the writer.
    void OpenAndDownload() {
        // The window is published before its IC list is built; once the poll has
        // read the writer, its start-up is over and the list is there.
        WaitForWriterPoll();
        ASSERT_FALSE(HasFatalFailure());
        const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
        EXPECT_EQ(Send(CMDMODE_OPEN, sample), 1u);
        EXPECT_EQ(Send(CMDMODE_READ_ROM, "Data=300"), CMDMODE_FAIL);
        ASSERT_FALSE(m_received.empty());
        EXPECT_EQ(m_received.back(),
                  (std::pair<ULONG_PTR, std::string>{CMDMODE_PRINT, "Invalid address or value !"}));
        ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u);
    }

    // What the main window told its console, a line each.
    std::string Texts() const {
        std::string all;
        for (const auto& [code, text] : m_received) {
            all += text + "\n";
        }
        return all;
    }
    bool Said(const std::string& text) const {
        return std::any_of(m_received.begin(), m_received.end(),
                           [&](const auto& r) { return r.second.find(text) != std::string::npos; });
    }
    // The chip's code area holds no byte but the erased one.
    bool ChipBlank() {
        const std::vector<BYTE> code = ParseHexText(Control("chip writer=1 area=0"));
        return !code.empty() && std::all_of(code.begin(), code.end(), [](BYTE b) { return b == 0xFF; });
    }

    HWND m_console = nullptr;
    std::vector<std::pair<ULONG_PTR, std::string>> m_received;
    // When set, the console window hands the main window's texts to it instead.
    std::function<bool(ULONG_PTR, const void*, DWORD)> m_forward;
};

} // namespace e2e
