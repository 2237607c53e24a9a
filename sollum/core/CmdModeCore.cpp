/*
 * Dispatches each console line. OnCommand parses the line with ParseCommandLine and sends codes in
 * the remote range to the main window. It runs the console's own commands (log save, timers,
 * random banks, batch run) here, prints a success or failure line and keeps m_lastResult for the
 * batch language. The class is also the interpreter's host: batch lines come back through
 * SendCommand. RunBatch, AbortBatch and ServeEventsAndCheckAbort keep m_batchRunning, m_inRunLoop
 * and m_abort in step, so a key resumes a paused batch and Escape ends one. OnCopyData takes the
 * texts the main window sends back.
 */
#include "sollum/core/CmdModeCore.h"

#include "platform/regular_file.h"
#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/CommandTable.h"
#include "sollum/core/ConsoleLog.h"
#include "sollum/core/SollumText.h"

#include <cstring>

namespace sollum {
namespace {

// One of these ends most commands, chosen by whether m_lastResult is nonzero.
constexpr std::string_view kSuccess = "Command Success !";
constexpr std::string_view kFail = "Command Fail !";

} // namespace

CCmdModeCore::CCmdModeCore(std::string swName, IConsole& console, IMainWindow& mainWindow, CmdModeHooks hooks,
                           std::unique_ptr<IRandom15> generator)
    : m_swName(std::move(swName)), m_console(console), m_mainWindow(mainWindow), m_hooks(std::move(hooks)),
      m_interpreter(*this), m_banks(std::move(generator)) {}

std::string CCmdModeCore::Title() const {
    return m_swName + std::string(kConsoleTitleSuffix);
}

std::filesystem::path CCmdModeCore::DefaultLog() const {
    return DefaultLogPath(m_swName);
}

// The localTime hook wins when it is set. Otherwise the wall clock is converted with localtime_r,
// which fills the caller's struct rather than a shared one.
std::tm CCmdModeCore::LocalTime() const {
    if (m_hooks.localTime) {
        return m_hooks.localTime();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

void CCmdModeCore::PrintLine(std::string_view text) {
    m_console.Print(text, true);
}

// A batch line goes through the same dispatcher as a typed one, marked as from the batch so that
// it is echoed and not taken as a resuming key.
std::uint32_t CCmdModeCore::SendCommand(std::string_view line) {
    return OnCommand(CONSOLE_FROM_BATCH, std::string(line));
}

void CCmdModeCore::SetWaiting(bool waiting) {
    m_console.SetWaiting(waiting);
}

void CCmdModeCore::SetBatchRunning(bool running) {
    m_batchRunning = running;
}

// The interpreter calls this between lines. Events are served only while no abort is pending, and
// a true return ends the run loop; an Escape handled inside serveEvents reaches m_abort through
// AbortBatch.
bool CCmdModeCore::ServeEventsAndCheckAbort() {
    if (m_hooks.serveEvents && !m_abort) {
        m_hooks.serveEvents();
    }
    return m_abort;
}

// Inside the run loop only the flag is set, because the interpreter is still inside Run and checks
// m_abort itself. A paused batch, outside the loop, is reset at once.
void CCmdModeCore::AbortBatch() {
    if (!m_batchRunning) {
        return;
    }
    if (m_inRunLoop) {
        m_abort = true; // the run loop ends before its next line
        return;
    }
    m_interpreter.Reset();
    m_console.SetWaiting(false);
    m_batchRunning = false;
}

// m_abort is cleared on both sides of Run, so an abort left over from an earlier batch neither
// stops this one nor outlives it.
std::uint32_t CCmdModeCore::RunBatch() {
    m_inRunLoop = true;
    m_abort = false;
    const std::uint32_t result = m_interpreter.Run();
    m_inRunLoop = false;
    m_abort = false;
    return result;
}

// With no argument the log goes to the default file. Returns 1 or 0 as the command's result; on
// failure the path and the system's reason are printed.
std::uint32_t CCmdModeCore::SaveLog(const std::optional<std::string>& file) {
    const std::filesystem::path path = file ? std::filesystem::path(*file) : DefaultLog();
    const std::vector<std::string> lines = m_console.Lines();
    const int error = AppendConsoleLog(path, lines, LocalTime());
    if (error != 0) {
        // Which file, and the system's reason: a folder that is missing, a device.
        m_console.Print(LocalText("The log cannot be saved to \"%s\": %s !",
                                  {path.string(), platform::OpenFailureReason(error)}),
                        true);
        return 0;
    }
    return 1;
}

// The automatic save carries its code in lParam with no argument, so SaveLog writes to the default
// file. Any other message is parsed from its text, and an absent text parses as an empty line,
// that is, as no command.
std::uint32_t CCmdModeCore::OnCommand(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam) {
    std::optional<CommandRecord> record;
    if (wParam == CONSOLE_AUTO_SAVE) {
        record = CommandRecord{static_cast<ULONG_PTR>(lParam), std::nullopt};
    } else {
        record = ParseCommandLine(text.value_or(std::string{}));
    }

    // During a batch, anything that is neither a batch line nor the automatic save counts as a
    // resume key. It restarts a paused batch and returns 0 while the loop is running. Lines that
    // do reach the dispatcher are echoed with '>', except PrintTimer, whose time line stands
    // alone.
    if (m_batchRunning) {
        if (wParam != CONSOLE_FROM_BATCH && wParam != CONSOLE_AUTO_SAVE) {
            // A key typed while the batch is paused resumes it.
            return m_inRunLoop ? 0 : RunBatch();
        }
        if (text && (!record || record->code != CMDMODE_PRINT_TIMER)) {
            m_console.Print(">" + CleanLine(*text), true);
        }
    }
    if (!record) {
        m_console.Print("Invalid Command !", true);
        return 1;
    }

    const auto print = [this](std::string_view line) { m_console.Print(line, true); };
    const std::string argument = record->argument.value_or(std::string{});
    std::uint32_t result = 0;
    const ULONG_PTR code = record->code;
    // For remote codes the main window's reply is the result: for example, Blank answered 1 prints
    // the success text and answered 0 prints the failure text.
    if (code >= CMDMODE_FIRST_REMOTE && code <= CMDMODE_LAST_REMOTE) {
        result = m_mainWindow.Send(code, record->argument);
        m_lastResult = result;
        // ReadROM may answer 0 as the value it read. That still sets m_lastResult to 1 and prints
        // success, while the raw value goes back to the caller.
        if (code == CMDMODE_READ_ROM || code == CMDMODE_GET_FIRST_EMPTY) {
            // These answer a value; only the failure mark is a failure.
            const bool failed = result == CMDMODE_FAIL;
            m_lastResult = failed ? 0 : 1;
            print(failed ? kFail : kSuccess);
            return result;
        }
    } else {
        switch (code) {
        case CMDMODE_SAVE_LOG:
            result = SaveLog(record->argument);
            break;
        case CMDMODE_RESET_TIMER:
            result = m_timers.Reset(argument, print);
            break;
        case CMDMODE_STOP_TIMER:
            result = m_timers.Stop(argument, print);
            break;
        case CMDMODE_RESUME_TIMER:
            result = m_timers.Resume(argument, print);
            break;
        // Returns before the shared result line, so only the time (or an error) is printed.
        case CMDMODE_PRINT_TIMER:
            m_lastResult = m_timers.PrintTime(argument, print);
            return m_lastResult;
        case CMDMODE_SET_RANDOM_BANK:
            result = m_banks.SetBank(argument, print);
            break;
        case CMDMODE_GET_RANDOM: {
            // An unset, exhausted or unknown bank is a failure, not a drawn 0.
            const DrawResult drawn = m_banks.Draw(argument, print);
            m_lastResult = drawn.value;
            print(drawn.ok ? kSuccess : kFail);
            return drawn.value;
        }
        // Returns without a result line, so the cleared console shows only its title line.
        case CMDMODE_CLS:
            m_console.Clear();
            return 1;
        // A second Run inside a batch is refused. A failed Compile returns 0 without a result line
        // from here; otherwise the batch's own result is returned.
        case CMDMODE_RUN:
            if (m_batchRunning) {
                // The running batch still uses every record a new compile would drop.
                print(LocalText("A batch runs already: Run is not taken inside a batch !"));
                m_lastResult = 0;
                print(kFail);
                return 0;
            }
            if (!m_interpreter.Compile(argument)) {
                return 0;
            }
            return RunBatch();
        // Q calls the close hook when one is set. Without a hook it still returns 1 and nothing
        // closes.
        case CMDMODE_CLOSE:
            if (m_hooks.close) {
                m_hooks.close();
            }
            return 1;
        // Reached by a table code that is neither remote nor handled in this switch.
        default:
            m_console.Print("Invalid Command !", true);
            return 1;
        }
        // Only the branches that break reach this line; the remote branch has set m_lastResult
        // already.
        m_lastResult = result;
    }
    print(m_lastResult != 0 ? kSuccess : kFail);
    return result;
}

// Only print, print-with-prompt and close belong to the console; for any other code the caller
// falls back to default processing. Close ignores the text.
bool CCmdModeCore::OnCopyData(ULONG_PTR code, const void* data, DWORD cbData) {
    if (code != CMDMODE_PRINT && code != CMDMODE_PRINT_PROMPT && code != CMDMODE_CLOSE) {
        return false;
    }
    // The text is the peer's: never read past what it sent, and stop at its zero.
    std::string text;
    // strnlen bounds the copy: the 5 bytes "ab\0cd" give "ab", and the 3 bytes "abc" with no zero
    // give "abc".
    if (data != nullptr && cbData > 0) {
        const auto* bytes = static_cast<const char*>(data);
        text.assign(bytes, ::strnlen(bytes, cbData));
    }
    switch (code) {
    case CMDMODE_PRINT:
        m_console.Print(text, true);
        break;
    case CMDMODE_PRINT_PROMPT:
        m_console.PrintWithPrompt(text);
        break;
    default:
        if (m_hooks.close) {
            m_hooks.close();
        }
        break;
    }
    return true;
}

} // namespace sollum
