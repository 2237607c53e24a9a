// Command mode driven as `sollum` and production scripts drive it, for the real-window
// cases: a console of the test's own (a window titled "<SW_NAME> - Wendle" on a
// thread of its own, which sends each command as cross-process WM_COPYDATA and takes
// the texts the main window sends back), or, untitled, a script's sender whose texts
// the main window shows itself; and the fixture that starts the real `quillon` from
// the case's program folder with writer-sim behind it.
#pragma once

#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include "common/CmdModeCodes.h"
#include "platform/winmsg.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace cmdmode_console {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

inline constexpr const char* kSwName = "Quillon";

// The console: a thread of its own that owns the console's window, finds the main
// window and sends it one command at a time; a thread that waits in a send serves
// the texts the main window sends back meanwhile. Without a title the window is
// nobody's console: a sender such as a script, whose texts the main window shows
// itself.
class Console {
public:
    explicit Console(bool titled = true) : m_titled(titled), m_thread([this] { Run(); }) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_window != nullptr; });
    }
    ~Console() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_thread.join();
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Starts looking for the main window by its class, as fast as it can, for up to `limit`.
    // With a command: sends it the moment the window is found.
    void FindMainWindow(std::chrono::milliseconds limit, ULONG_PTR code = 0,
                        const std::optional<std::string>& text = std::nullopt) {
        Queue({.find = true, .limit = limit, .code = code, .text = text});
    }
    bool Found() {
        std::lock_guard lock(m_mutex);
        return m_found;
    }
    // Starts a command; Done() tells when it was answered.
    void Send(ULONG_PTR code, const std::optional<std::string>& text) { Queue({.code = code, .text = text}); }
    // The answer of the last request once it came: the command's result, or 1 when the
    // main window was found (0 when not).
    std::optional<std::uint32_t> Done() {
        std::lock_guard lock(m_mutex);
        return m_busy ? std::nullopt : std::optional<std::uint32_t>(m_result);
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::size_t TextCount() {
        std::lock_guard lock(m_mutex);
        return m_texts.size();
    }
    void ForgetTexts() {
        std::lock_guard lock(m_mutex);
        m_texts.clear();
    }

private:
    struct Request {
        bool find = false;
        std::chrono::milliseconds limit{0};
        ULONG_PTR code = 0;
        std::optional<std::string> text;
    };

    void Queue(Request request) {
        std::lock_guard lock(m_mutex);
        m_request = std::move(request);
        m_busy = true;
    }

    void Run() {
        const HWND window = CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                if (msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                    std::lock_guard lock(m_mutex);
                    m_texts.push_back(CmdModeArgument(*cds));
                }
                return 1;
            },
            {}, m_titled ? std::string(kSwName) + std::string(kCommandModeTitleSuffix) : std::string());
        {
            std::lock_guard lock(m_mutex);
            m_window = window;
        }
        m_changed.notify_all();
        HWND main = nullptr;
        for (;;) {
            std::optional<Request> request;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop) {
                    break;
                }
                request = std::exchange(m_request, std::nullopt);
            }
            if (!request) {
                WaitAndPumpMessages(5);
                continue;
            }
            std::uint32_t result = 0;
            if (request->find) {
                const auto deadline = std::chrono::steady_clock::now() + request->limit;
                while ((main = FindWindow(kSwName, nullptr)) == nullptr &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::yield();
                }
                result = main != nullptr ? 1 : 0;
                std::lock_guard lock(m_mutex);
                m_found = main != nullptr;
            }
            if (main != nullptr && request->code != 0) {
                std::string copy = request->text.value_or("");
                COPYDATASTRUCT cds{request->code, request->text ? static_cast<DWORD>(copy.size() + 1) : 0,
                                   request->text ? copy.data() : nullptr};
                result = static_cast<std::uint32_t>(
                    SendMessage(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
            }
            std::lock_guard lock(m_mutex);
            m_result = result;
            m_busy = false;
        }
        DestroyWindow(window);
    }

    const bool m_titled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    HWND m_window = nullptr;
    bool m_stop = false;
    bool m_busy = false;
    bool m_found = false;
    std::optional<Request> m_request;
    std::uint32_t m_result = 0;
    std::vector<std::string> m_texts;
    std::thread m_thread; // last: it starts once everything it reads is there
};

inline std::vector<unsigned char> HexBytes(const std::string& hex) {
    std::vector<unsigned char> bytes;
    std::istringstream in(hex);
    for (std::string byte; in >> byte;) {
        if (byte.size() != 2 || !std::isxdigit(static_cast<unsigned char>(byte[0])) ||
            !std::isxdigit(static_cast<unsigned char>(byte[1]))) {
            return {};
        }
        bytes.push_back(static_cast<unsigned char>(std::stoi(byte, nullptr, 16)));
    }
    return bytes;
}

class CmdModeSession : public xsession_cases::PrivateFolderSession {
protected:
    void SetUp() override {
        PrivateFolderSession::SetUp();
        // The test's windows are published where the program looks for its console.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_runtime = runtime != nullptr ? runtime : "";
        ::setenv("XDG_RUNTIME_DIR", (CaseFolder() / "run").c_str(), 1);
        m_console.emplace();
    }
    void TearDown() override {
        // The program goes first: a command still waiting on it then ends at once.
        PrivateFolderSession::TearDown();
        m_console.reset();
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }

    // Runs a command and returns its result.
    std::uint32_t Command(ULONG_PTR code, const std::optional<std::string>& text = std::nullopt) {
        m_console->Send(code, text);
        return Await("command " + std::to_string(code));
    }
    // The console's answer to its last request. A window of the program other than the
    // main one meanwhile is a dialog that nobody would answer: the case fails, and the
    // window is closed so that the request can end (unless the case opened one itself:
    // `dialogsFail` false). A command that still says something to the console is
    // working: the patience counts from its last text, as a loaded machine makes a long
    // comparison take longer than any fixed limit.
    std::uint32_t Await(const std::string& what, bool dialogsFail = true) {
        std::vector<xsession::WindowId> seen;
        auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        for (std::size_t said = m_console->TextCount();
             !m_console->Done() && std::chrono::steady_clock::now() < deadline;) {
            if (const std::size_t now = m_console->TextCount(); now != said) {
                said = now;
                deadline = std::chrono::steady_clock::now() + xsession::kPatience;
            }
            for (const XWindow& w : dialogsFail ? Windows() : std::vector<XWindow>{}) {
                // The main window carries the program's name in its title and blocks nothing.
                const bool main = w.id == m_main.id || (w.title.rfind(kSwName, 0) == 0 && !w.modal);
                if (main || !(w.type == "NORMAL" || w.type == "DIALOG" || w.modal)) {
                    continue;
                }
                if (std::find(seen.begin(), seen.end(), w.id) == seen.end()) {
                    seen.push_back(w.id);
                    ADD_FAILURE() << what << " showed \"" << w.title << "\"";
                }
                xsession::RequestClose(DisplayName(), w.id);
            }
            std::this_thread::sleep_for(50ms);
        }
        const std::optional<std::uint32_t> done = m_console->Done();
        EXPECT_TRUE(done.has_value()) << what << " never ended";
        return done.value_or(0);
    }
    std::string Texts() {
        std::string all;
        for (const std::string& t : m_console->Texts()) {
            all += "  " + t + "\n";
        }
        return all;
    }
    bool Said(const std::string& part) {
        const std::vector<std::string> texts = m_console->Texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    // The main window, once start-up has shown it.
    void TakeMainWindow() {
        const auto main = WaitFor([](const XWindow& w) {
            return (w.type == "NORMAL" || w.type == "DIALOG") && !w.title.empty() && w.width > 100;
        });
        ASSERT_TRUE(main.has_value()) << "the main window was never shown: " << QuillonLog();
        m_main = *main;
    }

    // Whether the writer holds data of `kind`.
    bool Holds(int kind) {
        return Sim("state").find("store kind=" + std::to_string(kind) + " ") != std::string::npos;
    }
    std::vector<unsigned char> Store(int kind, const std::string& range = "") {
        return HexBytes(Sim("store writer=1 kind=" + std::to_string(kind) + range));
    }
    // The writer's file information with its upload lock lifted, as a download without
    // the lock leaves it (its check sum made anew): the window's own downloads lock it,
    // since "Lock Upload" is ticked when the program starts.
    void LiftUploadLock() {
        std::vector<unsigned char> info = Store(8);
        ASSERT_GE(info.size(), 150u) << Sim("state");
        info.resize(150);
        info[23] = 0x00;
        unsigned sum = 0;
        for (std::size_t i = 0; i < 148; ++i) {
            sum += info[i];
        }
        const unsigned check = (0x10000u - (sum & 0xFFFF)) & 0xFFFF;
        info[148] = static_cast<unsigned char>(check & 0xFF);
        info[149] = static_cast<unsigned char>(check >> 8);
        std::string hex;
        for (const unsigned char b : info) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            hex += two;
        }
        Sim("load writer=1 kind=8 hex=" + hex);
    }
    // The image the writer holds begins with the code of `file`, the file the window
    // opened last, as the file's bytes give it.
    void ExpectTheWriterHoldsTheFile(const std::string& file) {
        const auto areas =
            xsession_cases::FileAreas(xsession_cases::Contents(file), "QZ20M8", CaseFolder() / "ic-data");
        ASSERT_TRUE(areas.has_value()) << file;
        const std::vector<unsigned char> held =
            Store(0, " offset=0 length=" + std::to_string(areas->code.size()));
        EXPECT_TRUE(held == areas->code)
            << "the writer does not hold the code of " << file << ": " << Sim("state");
    }
    // The shipped sample under another name in the case's folder.
    std::string Sample(const std::string& name) {
        const fs::path copy = CaseFolder() / name;
        fs::copy_file(fs::path(std::getenv("QUILLON_BIN_DIR")) / "samples" / "QZ20M8.MTP", copy,
                      fs::copy_options::overwrite_existing);
        return copy.string();
    }
    // Open sent the moment the main window can be found, as the window starts; the
    // answer, with any window the program showed meanwhile failing the case.
    std::uint32_t OpenAtStart(const std::string& file) {
        m_console->FindMainWindow(2 * xsession::kPatience, CMDMODE_OPEN, file);
        xsession::QuillonOptions options;
        options.waitForMainWindow = false;
        StartFromPrivateFolder(options);
        if (HasFatalFailure())
            return 0;
        const std::uint32_t opened = Await("Open");
        EXPECT_TRUE(m_console->Found()) << "the main window could not be found: " << QuillonLog();
        return opened;
    }
    void StartAndConnect() {
        StartFromPrivateFolder();
        ASSERT_FALSE(HasFatalFailure());
        m_console->FindMainWindow(xsession::kPatience);
        ASSERT_EQ(Await("the search for the main window"), 1u) << "the main window cannot be found";
    }

    std::optional<Console> m_console;
    XWindow m_main;
    std::string m_runtime;
};

} // namespace cmdmode_console
