// Command mode as a script nobody watches drives it: the real `quillon` on the case's
// display, this test as its console (a window titled "<SW_NAME> - Wendle", on a
// thread of its own that sends each command and takes the texts the main window
// sends back), writer-sim behind it. A command sent the moment the main window can
// be found waits for the window's start-up; a download never stops at a dialog (no
// window other than the main one may appear while a command runs): it takes the
// package the file names or the writer held, or fails with what to set and where.
// Every success is read from the writer's stores.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include "bench/devdb_gen.h"
#include "cfgcodec/CfgCodec.h"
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
#include <vector>

namespace cmdmode_unattended {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

constexpr const char* kSwName = "Quillon";
constexpr const char* kNoPackage =
    "No IC package is chosen for this download, and nobody is asked in command mode";
constexpr const char* kFirmware = "The writer's firmware must be updated for this IC";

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

std::vector<unsigned char> HexBytes(const std::string& hex) {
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

class CmdModeUnattended : public xsession_cases::PrivateFolderSession {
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
    // window is closed so that the request can end.
    std::uint32_t Await(const std::string& what) {
        std::vector<xsession::WindowId> seen;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (!m_console->Done() && std::chrono::steady_clock::now() < deadline) {
            for (const XWindow& w : Windows()) {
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
    // The package the writer's package area names as selected (the selected row's
    // offset at bytes 3 and 4, its name 7 bytes further).
    std::string HeldPackage() {
        const std::vector<unsigned char> area = Store(32);
        if (area.size() < 5) {
            return {};
        }
        const std::size_t at = (area[3] | (area[4] << 8)) + 7u;
        std::string name;
        for (std::size_t i = at; i < area.size() && i < at + 16 && area[i] != 0; ++i) {
            name.push_back(static_cast<char>(area[i]));
        }
        return name;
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

// The program folder's MCU driver with many more ICs, copies of the sample's IC under
// names and option ids of their own: building the IC list keeps the start-up going
// for a while.
void AddManyIcs(const fs::path& driver, const fs::path& work) {
    const fs::path plain = work / "driver.txt";
    ASSERT_EQ(DecodeCfg(driver, plain), 0);
    std::ifstream in(plain, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string head = "[Body]\ncount=";
    const std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find('\n', at + head.size());
    const int shipped = std::stoi(text.substr(at + head.size(), end - at - head.size()));
    const std::size_t sample = text.find("=QZ20M8,");
    ASSERT_NE(sample, std::string::npos);
    std::vector<std::string> fields;
    std::istringstream line(text.substr(sample + 1, text.find('\n', sample) - sample - 1));
    for (std::string field; std::getline(line, field, ',');) {
        fields.push_back(field);
    }
    ASSERT_GT(fields.size(), 4u);
    constexpr int kCopies = 20000;
    std::string bodies;
    for (int i = 0; i < kCopies; ++i) {
        char oid[8];
        std::snprintf(oid, sizeof oid, "0x%04X", 0x1000 + i);
        fields[0] = devdb_bench::IcName(i);
        fields[3] = oid;
        bodies += "body" + std::to_string(shipped + 1 + i) + "=";
        for (std::size_t f = 0; f < fields.size(); ++f) {
            bodies += (f == 0 ? "" : ",") + fields[f];
        }
        bodies += "\n";
    }
    text =
        text.substr(0, at) + head + std::to_string(shipped + kCopies) + "\n" + bodies + text.substr(end + 1);
    std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;
    fs::remove(driver);
    ASSERT_EQ(EncodeCfg(plain, driver), 0);
}

// Open sent the moment the main window can be found, while its start-up still builds
// the IC list of a large driver: the command waits for the start-up and opens the
// file, and a Download sent right after it puts the file on the writer.
TEST_F(CmdModeUnattended, ACommandSentTheMomentTheWindowCanBeFoundWaitsForItsStartUp) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder());
    const auto drivers = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(ProgramFolder())) {
            if (e.path().filename().string().rfind("DriverMCU_", 0) == 0) {
                found.push_back(e.path());
            }
        }
        return found;
    }();
    ASSERT_EQ(drivers.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(AddManyIcs(drivers.front(), CaseFolder()));
    // A writer that takes no package area: the download asks nothing of anyone.
    Sim("set writer=1 pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208");
    const std::string sample = Sample("QZ20M8.MTP");

    // Open goes the moment the window can be found: as it is made, long before its
    // start-up ends.
    m_console->FindMainWindow(2 * xsession::kPatience, CMDMODE_OPEN, sample);
    xsession::QuillonOptions options;
    options.waitForMainWindow = false;
    StartFromPrivateFolder(options);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Await("Open"), 1u) << Texts();
    ASSERT_TRUE(m_console->Found()) << "the main window could not be found: " << QuillonLog();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    ExpectTheWriterHoldsTheFile(sample);
    ExpectQuillonAlive();
}

// The Kestrane's download asks for the package. A file that names none, and no
// choice made: the download stops with what to set and where, and sends nothing.
// A file whose name names one: that package, without asking. After an upload, the
// package the writer held, without asking.
TEST_F(CmdModeUnattended, ADownloadTakesTheFilesOrTheWritersPackageOrSaysWhatToSet) {
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u) << Texts();
    EXPECT_TRUE(Said(kNoPackage)) << Texts();
    EXPECT_TRUE(Said("Setting > Download Setting > Select IC Package")) << Texts();
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");

    // Not the list's first package: taking the first would show.
    const std::string named = Sample("QZ20M8 PACKAGE16SOP-A.MTP");
    ASSERT_EQ(Command(CMDMODE_OPEN, named), 1u) << Texts();
    m_console->ForgetTexts();
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    EXPECT_EQ(HeldPackage(), "16SOP-A");
    ASSERT_NO_FATAL_FAILURE(ExpectTheWriterHoldsTheFile(named));

    // A file that names no package, then an upload of what the writer holds: the next
    // download takes the writer's package again.
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8.MTP")), 1u) << Texts();
    const fs::path uploaded = CaseFolder() / "uploaded.MTP";
    ASSERT_NO_FATAL_FAILURE(LiftUploadLock());
    ASSERT_EQ(Command(CMDMODE_UPLOAD, uploaded.string()), 1u) << Texts();
    EXPECT_TRUE(fs::exists(uploaded)) << Texts();
    m_console->ForgetTexts();
    ASSERT_EQ(Command(CMDMODE_DOWNLOAD), 1u) << Texts();
    EXPECT_FALSE(Said(kNoPackage)) << Texts();
    EXPECT_EQ(HeldPackage(), "16SOP-A");
    ExpectTheWriterHoldsTheFile(uploaded.string());
    ExpectQuillonAlive();
}

// A writer whose firmware must be updated for the IC: the download would show a notice
// and open the update dialog; unattended, the notice comes to the console, the download
// stops and says where to update, and sends nothing.
TEST_F(CmdModeUnattended, ADownloadThatNeedsAFirmwareUpdateSaysWhereToRunIt) {
    Sim("set writer=1 fw=0x0110 fwid=0x0110");
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    ASSERT_EQ(Command(CMDMODE_OPEN, Sample("QZ20M8 PACKAGE8DIP.MTP")), 1u) << Texts();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    m_console->ForgetTexts();
    EXPECT_EQ(Command(CMDMODE_DOWNLOAD), 0u) << Texts();
    // The window's notice comes to the console, in place of a box nobody would answer.
    EXPECT_TRUE(Said("Update Firmware to proceed")) << Texts();
    EXPECT_TRUE(Said(kFirmware)) << Texts();
    EXPECT_TRUE(Said("Tool > F/W Update")) << Texts();
    EXPECT_FALSE(Holds(0)) << "an image was sent: " << Sim("state");
    ExpectQuillonAlive();
}

// A script with no console window: the main window shows its boxes itself, so any
// box it raises while a command runs holds the command until somebody answers it.
class CmdModeScript : public CmdModeUnattended {
protected:
    void SetUp() override {
        CmdModeUnattended::SetUp();
        m_console.emplace(false);
    }
};

class CmdModeScriptRuns : public CmdModeScript, public ::testing::WithParamInterface<int> {};

// Nothing touched the file: the window opens it, Open answers with success at once and
// no box asks to reload it, neither during Open nor for the command after it. The
// question came in two runs of three, so twenty fresh starts show it.
TEST_P(CmdModeScriptRuns, OpenSentTheMomentTheWindowCanBeFoundAsksNothing) {
    const std::string sample = Sample("QZ20M8.MTP");
    EXPECT_EQ(OpenAtStart(sample), 1u) << QuillonLog();
    ASSERT_FALSE(HasFatalFailure());
    WaitForWindow("QZ20M8.MTP");
    EXPECT_NE(Command(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Starts, CmdModeScriptRuns, ::testing::Range(0, 20));

// With the console open the window prints its questions there: nothing touched the
// file, so none asks to reload it. It was asked in a third to a half of the runs.
class CmdModeConsoleRuns : public CmdModeUnattended, public ::testing::WithParamInterface<int> {};

TEST_P(CmdModeConsoleRuns, OpenSentTheMomentTheWindowCanBeFoundPrintsNoReloadQuestion) {
    EXPECT_EQ(OpenAtStart(Sample("QZ20M8.MTP")), 1u) << Texts();
    ASSERT_FALSE(HasFatalFailure());
    WaitForWindow("QZ20M8.MTP");
    EXPECT_NE(Command(CMDMODE_READ_ROM, "Program=0"), CMDMODE_FAIL);
    EXPECT_FALSE(Said("modified by another program")) << Texts();
    ExpectQuillonAlive();
}

INSTANTIATE_TEST_SUITE_P(Starts, CmdModeConsoleRuns, ::testing::Range(0, 15));

// A file that another program changes after the script's Open is still offered for
// reloading when the user comes back to the window.
TEST_F(CmdModeScript, AFileChangedByAnotherProgramAfterTheOpenIsOfferedForReloading) {
    const std::string sample = Sample("QZ20M8.MTP");
    ASSERT_EQ(OpenAtStart(sample), 1u) << QuillonLog();
    ASSERT_NO_FATAL_FAILURE(TakeMainWindow());
    WaitForWindow("QZ20M8.MTP");
    // Another program writes the file anew, with the same bytes.
    const std::string bytes = xsession_cases::Contents(sample);
    fs::remove(sample);
    std::ofstream(sample, std::ios::binary) << bytes;
    fs::last_write_time(sample, fs::last_write_time(sample) + 1h);
    // The user looks into File > Open, cancels, and comes back to the window; on a
    // loaded machine the window's first activation may come only now, and ask by itself.
    Focus(MainWindow());
    Key("ctrl+o");
    const xsession::WindowId main = MainWindow().id;
    const auto next = WaitFor([main](const XWindow& w) {
        return w.title == "Reload" || (w.id != main && w.title.find("Open") != std::string::npos);
    });
    ASSERT_TRUE(next.has_value()) << "neither the file chooser nor the question came";
    if (next->title != "Reload") {
        Focus(*next);
        Key("Escape");
    }
    const XWindow box = WaitForWindow("Reload");
    const std::string text = MessageBoxText(box);
    EXPECT_NE(text.find(sample), std::string::npos) << text;
    EXPECT_NE(text.find("This file has been modified by another program."), std::string::npos) << text;
    Focus(box);
    Key("alt+n");
    WaitForWindowGone("Reload");
    ExpectQuillonAlive();
}

} // namespace
} // namespace cmdmode_unattended
