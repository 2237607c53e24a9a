// The command-mode window without its widgets: the dispatcher of every console
// line (typed, from a batch, or the automatic log save), the result texts, the
// texts the main window sends back, and the state the batch language shares
// with it (last result, batch-running flag).
#pragma once

#include "platform/wintypes.h"
#include "sollum/core/ConsoleTimers.h"
#include "sollum/core/MainWindowLink.h"
#include "sollum/core/RandomBanks.h"
#include "sollum/core/ScriptInterpreter.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sollum {

// What the dispatcher needs of the console control.
class IConsole {
public:
    virtual ~IConsole() = default;
    virtual void Print(std::string_view text, bool lineEnd) = 0;
    // A text the main window prints of its own accord, on a line of its own, and the
    // prompt after it.
    virtual void PrintWithPrompt(std::string_view text) {
        Print("", true);
        Print(text, true);
        Print(">", false);
    }
    // Removes everything and prints the title line.
    virtual void Clear() = 0;
    virtual std::vector<std::string> Lines() const = 0;
    virtual void SetWaiting(bool waiting) = 0;
    virtual bool IsWaiting() const = 0;
};

struct CmdModeHooks {
    // Serves the window's events between two batch lines.
    std::function<void()> serveEvents;
    // Closes the window (the program ends).
    std::function<void()> close;
    // The local time for the log records.
    std::function<std::tm()> localTime;
};

class CCmdModeCore final : private IScriptHost {
public:
    CCmdModeCore(std::string swName, IConsole& console, IMainWindow& mainWindow, CmdModeHooks hooks = {},
                 std::unique_ptr<IRandom15> generator = std::make_unique<CRandom15>());

    // "<SW_NAME> - Wendle": the window's title and the console's title line.
    std::string Title() const;

    // WM_CONSOLE_COMMAND: wParam says where it comes from, `text` is the line
    // (none: a key resuming a batch), lParam the code for the automatic save.
    std::uint32_t OnCommand(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam = 0);

    // WM_COPYDATA from the main window; the text is bounded by cbData. False
    // for a code that is not the console's (default processing).
    bool OnCopyData(ULONG_PTR code, const void* data, DWORD cbData);

    // Escape: ends a running or paused batch.
    void AbortBatch();
    bool BatchRunning() const { return m_batchRunning; }
    // Inside the run loop (not paused).
    bool InRunLoop() const { return m_inRunLoop; }
    std::uint32_t LastResult() const override { return m_lastResult; }
    std::filesystem::path DefaultLog() const;
    const CScriptInterpreter& Interpreter() const { return m_interpreter; }

private:
    // IScriptHost
    void PrintLine(std::string_view text) override;
    std::uint32_t SendCommand(std::string_view line) override;
    void SetWaiting(bool waiting) override;
    void SetBatchRunning(bool running) override;
    bool ServeEventsAndCheckAbort() override;

    std::uint32_t RunBatch();
    std::uint32_t SaveLog(const std::optional<std::string>& file);
    std::tm LocalTime() const;

    std::string m_swName;
    IConsole& m_console;
    IMainWindow& m_mainWindow;
    CmdModeHooks m_hooks;
    CScriptInterpreter m_interpreter;
    CConsoleTimers m_timers;
    CRandomBanks m_banks;
    std::uint32_t m_lastResult = 0;
    bool m_batchRunning = false;
    bool m_inRunLoop = false;
    bool m_abort = false;
};

} // namespace sollum
