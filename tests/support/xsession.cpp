// The real-process X session of the window tests (see xsession.h).
#include "tests/support/xsession.h"

#include "pindle/SimBackend.h"
#include "tests/support/stacks.h"

#include "writer/protocol/WriterProtocol.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

namespace xsession {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

Display* Dpy(void* x) {
    return static_cast<Display*>(x);
}

fs::path BinFolder() {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    return bin != nullptr ? fs::path(bin) : fs::path();
}

fs::path ScreenshotFolder() {
    const fs::path dir = BinFolder().parent_path() / "screenshots";
    fs::create_directories(dir);
    return dir;
}

// Why keys sent now would be lost, empty when they would not: XTest sends them
// to the window with the focus, and a program drops keys that reach a window
// its modal dialog blocks. A dialog is mapped before its program gives it the
// focus.
std::string KeysWouldBeLost(const std::vector<XWindow>& shown, WindowId focus) {
    const auto at = std::find_if(shown.begin(), shown.end(), [&](const XWindow& w) { return w.id == focus; });
    if (at == shown.end()) {
        return "no shown window has the keyboard focus";
    }
    if (const auto dialog = BlockingDialog(shown, focus)) {
        return "\"" + dialog->title + "\" blocks \"" + at->title + "\", which has the keyboard focus";
    }
    return {};
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sanitised(std::string name) {
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            c = '_';
        }
    }
    return name;
}

} // namespace

std::optional<XWindow> BlockingDialog(const std::vector<XWindow>& shown, WindowId window) {
    const auto at =
        std::find_if(shown.begin(), shown.end(), [&](const XWindow& w) { return w.id == window; });
    if (at == shown.end() || at->pid == 0) {
        return std::nullopt;
    }
    for (auto above = shown.rbegin(); above.base() != std::next(at); ++above) {
        if (above->modal && above->pid == at->pid) {
            return *above;
        }
    }
    return std::nullopt;
}

QuillonOptions WithDispatcher(const std::string& dispatcher) {
    QuillonOptions options;
    options.env.push_back(dispatcher == "unix" ? "QT_NO_GLIB=1" : "QT_NO_GLIB=");
    return options;
}

Child XSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envChanges,
                      const std::string& logName, int stopSignal, int outFd, int keepFd) {
    Child child;
    child.log = m_folder / (logName + ".log");
    quillon_test::ChildOptions options{.stopSignal = stopSignal};
    for (const std::string& change : envChanges) {
        options.env.push_back(change.ends_with("=") ? change.substr(0, change.size() - 1) : change);
    }
    if (outFd >= 0) {
        options.err = child.log;
        options.fds.emplace_back(outFd, STDOUT_FILENO);
    } else {
        options.out = child.log;
        options.errToOut = true;
    }
    if (keepFd >= 0) {
        options.fds.emplace_back(keepFd, 3);
    }
    child.process = quillon_test::ChildProcess::Start(argv, options);
    return child;
}

std::string XSession::Run(const std::vector<std::string>& argv) {
    const fs::path log = m_folder / (Sanitised(argv[0].substr(argv[0].rfind('/') + 1)) + ".log");
    const quillon_test::ChildRun run =
        quillon_test::ChildProcess::Capture(argv, {.env = {"DISPLAY=" + m_display}, .err = log}, kPatience);
    EXPECT_TRUE(run.finished && run.end.ExitedWith(0))
        << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " failed (" << run.end.Describe()
        << "): " << ReadFile(log);
    return run.out;
}

void XSession::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path bin = BinFolder();
    ASSERT_TRUE(fs::exists(bin / "quillon")) << "QUILLON_BIN_DIR does not hold quillon: " << bin;
    // Short: the simulator's and the windows' sockets live here. Cases run side by
    // side, so each has user folders of its own: a launcher that found another
    // case's main window would hand over to it and end.
    m_folder = fs::temp_directory_path() / ("xsession-" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    for (const char* folder : {"home", "config", "data", "run"}) {
        fs::create_directories(m_folder / folder);
    }
    fs::permissions(m_folder / "run", fs::perms::owner_all);
    std::ofstream(m_folder / "case.txt") << info->test_suite_name() << "." << info->name() << "\n";

    // A display number nobody uses: the server picks it and tells it on a pipe.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    m_xvfb =
        Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {},
              "xvfb", SIGTERM, -1, ready[1]);
    ::close(ready[1]);
    const std::string number = quillon_test::ReadLine(ready[0], kPatience);
    ::close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadFile(m_xvfb.log);
    m_display = ":" + number;
    ::setenv("DISPLAY", m_display.c_str(), 1);
    m_x = xclient::Open(m_display.c_str());
    ASSERT_NE(m_x, nullptr) << "cannot connect to " << m_display;
    StartWindowManager();

    // The simulator announces itself on its standard output once it listens.
    m_socket = (m_folder / "writer.sock").string();
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    m_sim = Spawn({(bin / "writer-sim").string(), "--socket", m_socket}, {}, "writer-sim", SIGTERM, ready[1]);
    ::close(ready[1]);
    const std::string banner = quillon_test::ReadLine(ready[0], kPatience);
    ::close(ready[0]);
    ASSERT_NE(banner.find(m_socket), std::string::npos) << "writer-sim did not start: " << banner;
}

std::vector<std::pair<std::string, pid_t>> XSession::Processes() const {
    std::vector<std::pair<std::string, pid_t>> out;
    for (const auto& [name, child] : {std::pair<const char*, const Child*>{"Xvfb", &m_xvfb},
                                      {"openbox", &m_wm},
                                      {"writer-sim", &m_sim},
                                      {"quillon", &m_quillon}}) {
        if (child->process.Pid() > 0 && !child->process.End()) {
            out.emplace_back(name, child->process.Pid());
        }
    }
    return out;
}

void XSession::StartWindowManager() {
    // A user's desktop has a window manager: it frames, places and focuses the
    // windows, and a window it maps is shown only once it has framed it. Its own
    // settings, not the user's: the case's HOME and XDG folders hold none.
    m_wm =
        Spawn({"openbox", "--sm-disable"},
              {"HOME=" + (m_folder / "home").string(), "XDG_CONFIG_HOME=" + (m_folder / "config").string()},
              "openbox", SIGTERM);
    ASSERT_GT(m_wm.process.Pid(), 0);
    // It manages the display once it names itself on the root window.
    Display* d = Dpy(m_x);
    const bool managing = PollUntil(
        [&] {
            return !xclient::Items(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
        },
        kPatience, std::chrono::milliseconds(20), false);
    ASSERT_TRUE(managing) << "openbox did not take the display: " << ReadFile(m_wm.log);
    // It names itself early in its start-up, and drops a map asked for before the
    // start-up has ended: on a busy machine the program's main window came in that
    // moment and was never framed nor shown. A window of our own, asked again until
    // it is framed, says that it serves maps; gone again, it leaves the display empty.
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    int polls = 0;
    const bool framed = PollUntil(
        [&] {
            if (polls++ % 10 == 0) {
                XMapWindow(d, probe);
                XFlush(d);
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            const bool queried = XQueryTree(d, probe, &root, &parent, &children, &count) != 0;
            if (children != nullptr) {
                XFree(children);
            }
            return queried && parent != root;
        },
        kPatience, std::chrono::milliseconds(20), false);
    XDestroyWindow(d, probe);
    XSync(d, False);
    ASSERT_TRUE(framed) << "openbox never framed a window: " << ReadFile(m_wm.log);
    ASSERT_TRUE(PollUntil([&] { return xclient::Windows(d).empty(); }, kPatience,
                          std::chrono::milliseconds(20), false))
        << "openbox kept the frame of a window that had gone";
}

void XSession::TearDown() {
    if (QuillonStarted()) {
        ExpectQuillonAlive();
        // No orderly exit (SIGKILL): it would write the program folder's Config.ini,
        // which every test shares.
        m_quillon.process.Stop();
    }
    const std::string log = m_quillon.log.empty() ? std::string() : QuillonLog();
    EXPECT_EQ(log.find("QUILLON_FATAL_QT_WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("QUILLON_GUI_THREAD_EXCHANGE"), std::string::npos) << log;
    m_sim.process.Stop();
    m_wm.process.Stop();
    if (m_x != nullptr) {
        XCloseDisplay(Dpy(m_x));
        m_x = nullptr;
    }
    m_xvfb.process.Stop();
    if (!HasFailure()) {
        fs::remove_all(m_folder);
    }
}

void XSession::StartQuillon(const QuillonOptions& options) {
    // Under the leak checker, a program that ends on its own is checked at its
    // end: the system's D-Bus library keeps a buffer to the end of the process,
    // which is not the program's leak.
    const fs::path suppressions = m_folder / "quillon.lsan";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    std::vector<std::string> env{"DISPLAY=" + m_display,
                                 "LSAN_OPTIONS=suppressions=" + suppressions.string(),
                                 "QT_QPA_PLATFORM=xcb",
                                 "PINDLE_SIM=" + m_socket,
                                 "QUILLON_FATAL_QT_WARNINGS=1",
                                 "QUILLON_CHECK_GUI_EXCHANGES=1",
                                 "HOME=" + (m_folder / "home").string(),
                                 "XDG_CONFIG_HOME=" + (m_folder / "config").string(),
                                 "XDG_DATA_HOME=" + (m_folder / "data").string(),
                                 "XDG_RUNTIME_DIR=" + (m_folder / "run").string()};
    env.insert(env.end(), options.env.begin(), options.env.end());
    // The system's shared temporary folder of the case's own, unless the case names
    // one: the files an IC selection keeps there by name never meet another case's.
    if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("TMPDIR="); })) {
        fs::create_directories(m_folder / "tmp");
        env.push_back("TMPDIR=" + (m_folder / "tmp").string());
    }
    m_quillon = Spawn({(BinFolder() / "quillon").string()}, env, "quillon", SIGKILL);
    ASSERT_GT(m_quillon.process.Pid(), 0);
    if (!options.waitForMainWindow) {
        return;
    }
    // The main window is the first titled window of this display that is not the splash.
    const auto main = WaitFor(
        [](const XWindow& w) {
            return (w.type == "NORMAL" || w.type == "DIALOG") && !w.title.empty() && w.width > 100;
        },
        2 * kPatience);
    ASSERT_TRUE(main.has_value()) << "the main window was never shown: " << QuillonLog();
    m_main = *main;
}

void XSession::ExpectQuillonAlive() {
    // Reaped by a case that waited for its end itself (WaitForExit), it has no known end.
    if (QuillonStarted() && !m_quillon.process.Running() && m_quillon.process.End()->Known()) {
        ADD_FAILURE() << "quillon ended, " << m_quillon.process.End()->Describe() << "; its output:\n"
                      << QuillonLog();
    }
}

std::string XSession::QuillonLog() const {
    return ReadFile(m_quillon.log);
}

std::string XSession::QuillonStacks() {
    if (!QuillonStarted() || !m_quillon.process.Running()) {
        return "";
    }
    return quillon_test::StacksOf(m_quillon.process.Pid());
}

std::vector<XWindow> XSession::Windows() const {
    return xclient::Windows(Dpy(m_x));
}

std::optional<XWindow> XSession::WaitFor(const std::function<bool(const XWindow&)>& match,
                                         std::chrono::milliseconds limit) {
    // Real time is unavoidable: the program starts and paints on its own clock.
    const auto deadline = Clock::now() + limit;
    do {
        for (const XWindow& w : Windows()) {
            if (match(w)) {
                return w;
            }
        }
        ExpectQuillonAlive();
        if (!QuillonStarted() && !m_quillon.log.empty()) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

XWindow XSession::WaitForWindow(const std::string& titlePart, std::chrono::milliseconds limit) {
    const auto found =
        WaitFor([&](const XWindow& w) { return w.title.find(titlePart) != std::string::npos; }, limit);
    if (!found) {
        std::ostringstream shown;
        for (const XWindow& w : Windows()) {
            shown << " [" << w.title << "|" << w.type << "]";
        }
        // A window made and never shown (a map request the window manager dropped)
        // tells another story than one never made.
        std::ostringstream hidden;
        for (const std::string& title : xclient::HiddenTitles(Dpy(m_x))) {
            if (title.find(titlePart) != std::string::npos) {
                hidden << " [" << title << "]";
            }
        }
        // Made and shown late or never made: quillon's threads say whether it hangs.
        ADD_FAILURE() << "no window titled \"" << titlePart << "\" was shown; shown:" << shown.str()
                      << (hidden.str().empty() ? "" : "; made but not shown:" + hidden.str()) << "\n"
                      << QuillonStacks();
        return {};
    }
    return *found;
}

void XSession::WaitForWindowGone(const std::string& titlePart, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto shown = [&] {
        for (const XWindow& w : Windows()) {
            if (w.title.find(titlePart) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    while (shown()) {
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the window titled \"" << titlePart << "\" stayed";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void XSession::Focus(const XWindow& window) {
    // A window that its program's modal dialog blocks hands the keyboard on to the
    // dialog, as the program does when a user clicks it; the program's own request
    // would carry the time of its last input, older than this focus change, and
    // the server would ignore it.
    const auto dialog = BlockingDialog(Windows(), window.id);
    Run({"xdotool", "windowfocus", "--sync", std::to_string(dialog ? dialog->id : window.id)});
}

WindowId XSession::FocusedWindow() const {
    Display* d = Dpy(m_x);
    if (d == nullptr) {
        return 0;
    }
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return xclient::TopLevelOf(d, focus);
}

void XSession::WaitUntilKeysAreTaken() {
    const auto deadline = Clock::now() + kPatience;
    for (std::string lost; !(lost = KeysWouldBeLost(Windows(), FocusedWindow())).empty();) {
        ExpectQuillonAlive();
        if (!QuillonStarted()) {
            return;
        }
        if (Clock::now() >= deadline) {
            std::ostringstream shown;
            for (const XWindow& w : Windows()) {
                shown << " [" << w.title << "|" << w.type << (w.modal ? "|modal" : "") << "]";
            }
            ADD_FAILURE() << "keys sent now would be lost: " << lost << "; shown:" << shown.str();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void XSession::Key(const std::string& keys) {
    WaitUntilKeysAreTaken();
    std::vector<std::string> argv{"xdotool", "key", "--delay", "40"};
    std::istringstream words(keys);
    for (std::string key; words >> key;) {
        argv.push_back(key);
    }
    Run(argv);
}

std::optional<XWindow> XSession::OpenMenu(const std::string& keys) {
    Key(keys);
    return WaitFor([](const XWindow& w) { return w.type == "DROPDOWN_MENU" || w.type == "POPUP_MENU"; });
}

void XSession::Type(const std::string& text) {
    WaitUntilKeysAreTaken();
    Run({"xdotool", "type", "--delay", "10", text});
}

void XSession::Click(const XWindow& window, int x, int y) {
    // xdotool's synchronous move waits for a pointer motion, which a move to where
    // the pointer already is never makes: then the click alone.
    const int toX = window.x + x;
    const int toY = window.y + y;
    Display* d = Dpy(m_x);
    Window root = None, child = None;
    int rootX = -1, rootY = -1, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (d != nullptr &&
        XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask) != 0 &&
        rootX == toX && rootY == toY) {
        Run({"xdotool", "click", "1"});
        return;
    }
    Run({"xdotool", "mousemove", "--sync", std::to_string(toX), std::to_string(toY), "click", "1"});
}

std::string XSession::Copy(const std::string& keys, std::chrono::milliseconds limit) {
    ClearClipboard(m_display);
    Key(keys);
    return CopiedText(limit).value_or("");
}

std::string XSession::MessageText() {
    Click(MainWindow(), 400, 700);
    return Copy("ctrl+a ctrl+c");
}

std::vector<std::string> XSession::MessageLines() {
    std::istringstream text(MessageText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::size_t XSession::MessageLinesWith(const std::string& text) {
    const std::vector<std::string> lines = MessageLines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&text](const std::string& line) { return line.find(text) != std::string::npos; }));
}

bool XSession::PressUntil(const std::string& keys, const std::function<bool()>& answered,
                          std::chrono::milliseconds limit) {
    // A press the window took answers within a few seconds even on a loaded machine;
    // pressed again while its command runs, the key finds the command refused or the
    // window blocked by the command's dialog.
    constexpr std::chrono::seconds kAnswerWithin{5};
    const auto deadline = Clock::now() + limit;
    do {
        Focus(MainWindow());
        Key(keys);
        if (PollUntil(answered, kAnswerWithin, std::chrono::milliseconds(100), true)) {
            return true;
        }
    } while (Clock::now() < deadline && QuillonStarted() && !HasFailure());
    // What the user would have seen, for a press no window ever answered.
    std::string shown;
    const WindowId focused = FocusedWindow();
    for (const XWindow& w : Windows())
        shown += "\n  \"" + w.title + "\" " + w.type + (w.modal ? " modal" : "") +
                 (w.id == focused ? " focused" : "");
    // And why the window took no command: its list's last lines, and whether it was
    // still polling its writer.
    const std::vector<std::string> lines = MessageLines();
    std::string said;
    for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        said += "\n  " + lines[i];
    ADD_FAILURE() << keys << " found no answer; the windows shown, lowest first:" << shown
                  << "\nthe message list's last lines:" << said << "\nthe writer's last frames:\n"
                  << AskSim("trace last=6").text;
    return false;
}

bool XSession::Shown(const std::string& titlePart) const {
    const std::vector<XWindow> windows = Windows();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const XWindow& w) { return w.title.find(titlePart) != std::string::npos; });
}

XWindow XSession::PressForWindow(const std::string& keys, const std::string& titlePart) {
    PressUntil(keys, [&] { return Shown(titlePart); });
    return WaitForWindow(titlePart, std::chrono::milliseconds(0));
}

void XSession::DownloadWithDefaultPackage() {
    PressForWindow("ctrl+d", "Select IC Connection Method");
    AnswerPackageWithDefault();
}

void XSession::AnswerPackageWithDefault() {
    const XWindow package = WaitForWindow("Select IC Connection Method");
    ASSERT_NE(package.id, 0u) << "the download never started";
    Focus(package);
    Key("Return");
    WaitForWindowGone("Select IC Connection Method");
}

std::optional<std::string> XSession::CopiedText(std::chrono::milliseconds limit) {
    std::string now;
    if (PollUntil([&] { return !(now = ClipboardText(m_display)).empty(); }, limit,
                  std::chrono::milliseconds(50), true)) {
        return now;
    }
    return std::nullopt;
}

std::string XSession::MessageBoxText(const XWindow& box) {
    Focus(box);
    // The buttons come first among the box's keyboard stops; the text follows them.
    for (int stop = 0; stop < 4; ++stop) {
        ClearClipboard(m_display);
        Key("Tab ctrl+a ctrl+c");
        if (const auto text = CopiedText(std::chrono::seconds(1))) {
            return *text;
        }
    }
    ADD_FAILURE() << "the text of \"" << box.title << "\" could not be copied";
    return {};
}

QImage XSession::Grab(const XWindow& window) const {
    return xclient::Grab(Dpy(m_x), window.id);
}

QImage XSession::GrabTitleBar(const XWindow& window) const {
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    const auto extents = xclient::Items(Dpy(m_x), window.id, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() != 4 || extents[2] == 0) {
        return {};
    }
    const int top = static_cast<int>(extents[2]);
    const int left = static_cast<int>(extents[0]);
    return GrabScreen().copy(window.x - left, window.y - top,
                             window.width + left + static_cast<int>(extents[1]), top);
}

void XSession::Resize(const XWindow& window, int width, int height) {
    Run({"xdotool", "windowsize", "--sync", std::to_string(window.id), std::to_string(width),
         std::to_string(height)});
}

int XSession::CountColours(const QImage& image, int stopAt) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(line[x] & 0xFFFFFF);
            if (static_cast<int>(colours.size()) >= stopAt) {
                return stopAt;
            }
        }
    }
    return static_cast<int>(colours.size());
}

void XSession::SaveShot(const QImage& image, const std::string& name) {
    const fs::path file = ScreenshotFolder() / (name + ".png");
    EXPECT_TRUE(!image.isNull() && image.save(QString::fromStdString(file.string()))) << file;
}

QImage XSession::GrabScreen() const {
    Display* d = Dpy(m_x);
    if (d == nullptr) {
        return {};
    }
    XWindow root;
    root.id = DefaultRootWindow(d);
    return Grab(root);
}

void XSession::WaitUntilPainted(const XWindow& window, const std::string& name, const QImage& screenBefore,
                                int colours, std::chrono::milliseconds limit) {
    // What the screen showed where the window now is.
    const QRect place(window.x, window.y, window.width, window.height);
    const QImage beneath = screenBefore.isNull() ? QImage() : screenBefore.copy(place);
    auto differsFromBeneath = [&](const QImage& shot) {
        if (beneath.isNull() || beneath.size() != shot.size()) {
            return true;
        }
        // A painted window differs from what it covers over a good part of its area.
        std::int64_t differing = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(beneath.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                differing += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
            }
        }
        return differing * 10 > std::int64_t(shot.width()) * shot.height();
    };
    const auto deadline = Clock::now() + limit;
    QImage shot;
    int count = 0;
    bool differs = false;
    do {
        shot = Grab(window);
        count = CountColours(shot, colours + 1);
        differs = differsFromBeneath(shot);
        if (count > colours && differs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    SaveShot(shot, name);
    EXPECT_GT(count, colours) << "the window \"" << window.title << "\" stayed black (" << name << ".png)";
    EXPECT_TRUE(differs) << "the window \"" << window.title << "\" still shows what it covers (" << name
                         << ".png)";
}

fs::path XSession::CopySample(const std::string& name) {
    const fs::path copy = m_folder / name;
    fs::copy_file(BinFolder() / "samples" / name, copy, fs::copy_options::overwrite_existing);
    return copy;
}

void XSession::OpenProgrammingFile(const fs::path& file) {
    Focus(m_main);
    Key("ctrl+o");
    const XWindow chooser = WaitForWindow("Open");
    const auto open = [&] {
        for (const XWindow& w : Windows()) {
            if (w.id == chooser.id) {
                return true;
            }
        }
        return false;
    };
    // On a machine busy with other work the chooser was seen to take the name cut
    // short and answer, in a box of its own title, that no such file is there: as a
    // user would, the case answers the box and types the whole name again.
    for (int attempt = 0; attempt < 3 && chooser.id != 0; ++attempt) {
        Type(file.string());
        Key("Return");
        if (PollUntil([&] { return !open(); }, std::chrono::seconds(20), std::chrono::milliseconds(100),
                      true)) {
            break;
        }
        // What the chooser held when it stayed, for the case's log to point at.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string shot = "xsession-open-stayed-" +
                                 Sanitised(test != nullptr ? std::string(test->name()) : "") + "-" +
                                 std::to_string(attempt);
        SaveShot(GrabScreen(), shot);
        std::cerr << "the chooser stayed after the name and Return (attempt " << attempt + 1
                  << "); the screen is in " << shot << ".png\n";
        for (const XWindow& w : Windows()) {
            if (w.title == chooser.title && w.id != chooser.id) {
                Focus(w);
                Key("Return");
            }
        }
        Focus(chooser);
        Key("ctrl+a"); // the next name replaces what the line holds
    }
    WaitForWindowGone(chooser.title);
    WaitForWindow(file.filename().string());
}

// Asked over the simulator's control socket from this process: the waits ask
// several times a second, and a client program per question cost a sanitizer
// build about as much as the window it waits on.
std::string XSession::Sim(const std::string& request) {
    SimAnswer answer = AskSim(request);
    if (!answer.ok) {
        ADD_FAILURE() << "writer-sim refused \"" << request << "\": " << answer.text;
        return {};
    }
    return std::move(answer.text);
}

XSession::SimAnswer XSession::AskSim(const std::string& request) {
    std::string line;
    std::istringstream words(request);
    for (std::string word; words >> word;) {
        line += (line.empty() ? "" : " ") + word;
    }
    pindle::SocketChannel channel(m_socket, 5000);
    const auto reply =
        channel.Exchange({pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)});
    if (!reply) {
        ADD_FAILURE() << "writer-sim does not answer \"" << line << "\" on " << m_socket;
        return {false, "no answer"};
    }
    std::string text(reply->payload.begin(), reply->payload.end());
    if (reply->ok && !text.empty() && text.back() != '\n') {
        text += '\n'; // as the control program prints it
    }
    return {reply->ok, std::move(text)};
}

// Asks `done` every `step` until it holds or `limit` has passed; with
// `whileQuillonRuns` the wait also ends once the program it waits on has gone.
bool XSession::PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                         std::chrono::milliseconds step, bool whileQuillonRuns) {
    const auto deadline = Clock::now() + limit;
    do {
        if (done()) {
            return true;
        }
        ExpectQuillonAlive();
        std::this_thread::sleep_for(step);
    } while (Clock::now() < deadline && (!whileQuillonRuns || QuillonStarted()));
    return false;
}

bool XSession::WaitForTrace(const std::string& part, std::chrono::milliseconds limit) {
    return PollUntil([&] { return Sim("trace").find(part) != std::string::npos; }, limit,
                     std::chrono::milliseconds(100), false);
}

bool XSession::WindowPollsWriter() {
    return EndsWithPolling(Sim("trace last=8"));
}

bool XSession::WaitUntilWindowPollsWriter(std::chrono::milliseconds limit) {
    Sim("trace-clear");
    return PollUntil([&] { return WindowPollsWriter(); }, limit, std::chrono::milliseconds(200), true);
}

bool XSession::WaitForState(const std::string& part, std::chrono::milliseconds limit) {
    return PollUntil([&] { return Sim("state").find(part) != std::string::npos; }, limit,
                     std::chrono::milliseconds(100), true);
}

} // namespace xsession

namespace xsession {

void RequestClose(const std::string& display, WindowId window) {
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr) << "cannot connect to " << display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XSync(d, False);
    XCloseDisplay(d);
}

pid_t WindowProcess(const std::string& display, WindowId window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return -1;
    }
    const auto pid = xclient::Items(d, window, "_NET_WM_PID", XA_CARDINAL);
    XCloseDisplay(d);
    return pid.size() == 1 ? static_cast<pid_t>(pid.front()) : -1;
}

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return std::nullopt;
}

void ClearClipboard(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        ADD_FAILURE() << "cannot connect to " << display;
        return;
    }
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), None, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

std::string ClipboardText(const std::string& display, std::chrono::milliseconds limit) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        ADD_FAILURE() << "cannot connect to " << display;
        return {};
    }
    // The owner answers by writing the text into a property of a window of ours.
    const Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom into = XInternAtom(d, "XSESSION_CLIPBOARD", False);
    std::string text;
    if (XGetSelectionOwner(d, clipboard) != None) {
        XConvertSelection(d, clipboard, utf8, into, requestor, CurrentTime);
        XFlush(d);
        const auto deadline = Clock::now() + limit;
        XEvent event{};
        bool answered = false;
        while (!(answered = XCheckTypedWindowEvent(d, requestor, SelectionNotify, &event) != 0) &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (answered && event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, requestor, into, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data) == Success &&
                data != nullptr) {
                if (format == 8) {
                    text.assign(reinterpret_cast<const char*>(data), count);
                }
                XFree(data);
            }
        }
    }
    XDestroyWindow(d, requestor);
    XCloseDisplay(d);
    return text;
}

void MakePrivateProgramFolder(const fs::path& bin, const fs::path& folder) {
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(bin)) {
        const fs::path to = folder / entry.path().filename();
        std::error_code ec;
        if (entry.path().filename() == "Config.ini") {
            fs::copy_file(entry.path(), to, ec);
        } else {
            fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
            if (ec) {
                ec.clear();
                fs::copy(entry.path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                         ec);
            }
        }
        ASSERT_FALSE(ec) << entry.path() << ": " << ec.message();
    }
}

} // namespace xsession

namespace xsession {

bool XSession::FileMenu(const XWindow& window, const std::string& keys) {
    Focus(window);
    Key("alt+f");
    if (!WaitFor([&](const XWindow& w) { return w.id != window.id && w.id != MainWindow().id; },
                 std::chrono::seconds(10)))
        return false;
    Key(keys);
    return true;
}

} // namespace xsession
