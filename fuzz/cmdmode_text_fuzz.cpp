// Reads arbitrary bytes as lines typed into the command-mode console, one line of
// the input each: the command table's reading of a line, the console's own commands
// (timers, random banks, a batch named by its path) and the texts handed to the main
// window, whose answers here are drawn from the line. SaveLog writes where its line
// says and RUN runs a file of the disk, so their lines are left out (the batch
// language has a target of its own).
#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/CmdModeCore.h"
#include "sollum/core/CommandTable.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Console final : public sollum::IConsole {
public:
    void Print(std::string_view text, bool) override {
        if (m_lines.size() < 64)
            m_lines.emplace_back(text);
    }
    void Clear() override { m_lines.clear(); }
    std::vector<std::string> Lines() const override { return m_lines; }
    void SetWaiting(bool waiting) override { m_waiting = waiting; }
    bool IsWaiting() const override { return m_waiting; }

private:
    std::vector<std::string> m_lines;
    bool m_waiting = false;
};

class MainWindow final : public sollum::IMainWindow {
public:
    std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& argument) override {
        const std::size_t length = argument ? argument->size() : 0;
        return (code + length) % 3 == 0 ? CMDMODE_FAIL : static_cast<std::uint32_t>(length);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Console console;
    MainWindow window;
    sollum::CmdModeHooks hooks;
    hooks.serveEvents = [] {};
    hooks.close = [] {};
    hooks.localTime = [] { return std::tm{}; };
    sollum::CCmdModeCore core("QuillonFuzz", console, window, hooks);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        const auto record = sollum::ParseCommandLine(line);
        if (record && (record->code == sollum::CMDMODE_SAVE_LOG || record->code == sollum::CMDMODE_RUN))
            continue;
        core.OnCommand(sollum::CONSOLE_FROM_KEYBOARD, line);
    }
    return 0;
}
