// Test doubles of the console's two seams: the console control and the main
// window; and batch files written with either line end.
#pragma once

#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/CmdModeCore.h"
#include "sollum/core/MainWindowLink.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sollum::test {

// Keeps the console's text as the control would.
class FakeConsole final : public IConsole {
public:
    std::string text;
    std::string title = "Quillon - Wendle";
    bool waiting = false;

    void Print(std::string_view t, bool lineEnd) override {
        text += t;
        if (lineEnd) {
            text += '\n';
        }
    }
    void Clear() override {
        text.clear();
        Print(title, true);
    }
    std::vector<std::string> Lines() const override {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            out.push_back(text.substr(start, nl - start));
        }
        if (start < text.size()) {
            out.push_back(text.substr(start));
        }
        return out;
    }
    void SetWaiting(bool w) override { waiting = w; }
    bool IsWaiting() const override { return waiting; }
};

struct SentCommand {
    ULONG_PTR code;
    std::optional<std::string> argument;
    bool operator==(const SentCommand&) const = default;
};

// Answers each code with a scripted reply (1 by default) and records what came.
class FakeMainWindow final : public IMainWindow {
public:
    std::vector<SentCommand> sent;
    std::map<ULONG_PTR, std::uint32_t> replies;
    // Runs inside a command, as the main window's texts arrive during one.
    std::function<void(ULONG_PTR)> during;

    std::uint32_t Send(ULONG_PTR code, const std::optional<std::string>& argument) override {
        sent.push_back({code, argument});
        if (during) {
            during(code);
        }
        const auto found = replies.find(code);
        return found == replies.end() ? 1 : found->second;
    }
};

// Writes `lines` to a file in a fresh folder, with LF or CR LF line ends.
// A batch file whose every line ends with `eol` ("\n", "\r\n" or a lone "\r").
inline std::filesystem::path WriteBatchWithEnds(const std::string& name,
                                                const std::vector<std::string>& lines, std::string_view eol) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "batches";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) {
        out << line << eol;
    }
    return file;
}

inline std::filesystem::path WriteBatch(const std::string& name, const std::vector<std::string>& lines,
                                        bool crlf = false) {
    return WriteBatchWithEnds(name, lines, crlf ? "\r\n" : "\n");
}

} // namespace sollum::test
