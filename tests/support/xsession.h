// The real programs on a real X server: a private Xvfb display with a window
// manager (openbox), a private writer-sim, and `quillon` started as a user starts it (the launcher loading
// libtessaro), driven through real input events (xdotool, which goes through the
// server's XTest extension) and looked at through what the server holds for a
// window (XGetImage). Qt's offscreen platform paints on demand and on one thread;
// only a real server shows a window that stays black or a widget built on the
// wrong thread.
//
// Every process gets private HOME/XDG folders of the case (under its temporary folder), and
// `quillon` with QUILLON_FATAL_QT_WARNINGS=1: a Qt warning about threads, timers or
// parents ends it, which fails the case; and with QUILLON_CHECK_GUI_EXCHANGES=1: a
// writer exchange on its GUI thread ends it too. TearDown stops every process it started,
// also when the case failed.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/writer_poll.h"
#include "tests/support/xclient.h"

#include <QImage>
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace xsession {

using xclient::WindowId;
using xclient::XWindow;

// A process of the session, its standard error kept in a file.
struct Child {
    quillon_test::ChildProcess process;
    std::filesystem::path log;
};

struct QuillonOptions {
    // Added to (or replacing) the environment, "NAME=value"; "NAME=" removes NAME.
    std::vector<std::string> env;
    // Whether StartQuillon returns only once the main window is shown; a case that
    // looks at the start itself (the splash) takes it on at once.
    bool waitForMainWindow = true;
};

// How long a wait for a window, a trace line or a picture gives the programs:
// under the sanitizers and beside other test programs they run several times
// slower, and a wait ends as soon as its condition holds.
inline constexpr std::chrono::seconds kPatience{60};

// Qt's two event dispatchers on Linux (GLib's, and its own with QT_NO_GLIB=1)
// nest event loops differently; a window case runs under both.
inline constexpr const char* kDispatchers[] = {"glib", "unix"};
QuillonOptions WithDispatcher(const std::string& dispatcher);

// The modal dialog that blocks `window` among the shown windows (in stacking
// order): the topmost modal window of its process shown above it, as a
// program's windows stack in the order they were shown.
std::optional<XWindow> BlockingDialog(const std::vector<XWindow>& shown, WindowId window);
using quillon_test::EndsWithPolling;

class XSession : public ::testing::Test {
protected:
    // Xvfb and writer-sim; a case may still change the simulator (Sim) before it
    // starts `quillon`.
    void SetUp() override;
    void TearDown() override;

    // Starts the launcher on the display; returns once its main window is mapped
    // (MainWindow()).
    void StartQuillon(const QuillonOptions& options = {});
    XWindow MainWindow() const { return m_main; }
    // Fails the case unless `quillon` still runs; its standard error is in the message.
    void ExpectQuillonAlive();
    // What `quillon` wrote to its standard error so far.
    std::string QuillonLog() const;
    // Every thread's backtrace of the running quillon, where gdb is installed: for a
    // failure that may be a hang ("" otherwise).
    std::string QuillonStacks();

    // The top-level windows the server shows (mapped and viewable), in stacking order.
    std::vector<XWindow> Windows() const;
    // Waits (up to `limit`) for a shown window whose title holds `titlePart`
    // (case-sensitive); fails the case when none comes.
    XWindow WaitForWindow(const std::string& titlePart, std::chrono::milliseconds limit = kPatience);
    // Whether a shown window's title holds `titlePart`, now.
    bool Shown(const std::string& titlePart) const;
    // Waits for a shown window that `match` accepts.
    std::optional<XWindow> WaitFor(const std::function<bool(const XWindow&)>& match,
                                   std::chrono::milliseconds limit = kPatience);
    // A tool window's File menu, opened from the keyboard, and `keys` in it; false when
    // the menu did not open. Shown a second time a menu comes without its window type:
    // it is the window that is neither `window` nor the main window.
    bool FileMenu(const XWindow& window, const std::string& keys);
    // Waits until no shown window has `titlePart` in its title.
    void WaitForWindowGone(const std::string& titlePart, std::chrono::milliseconds limit = kPatience);

    // Input as a user gives it: keys ("alt+f", "Return", "ctrl+o") and text go to
    // the window with the keyboard focus; Focus gives a window the focus first (a
    // window that a modal dialog of its program blocks, to that dialog).
    // Key and Type send nothing before the keyboard is with a window that takes
    // keys: a dialog just mapped is given the focus by its program only later,
    // and keys that reach the window it blocks meanwhile are dropped.
    void Focus(const XWindow& window);
    // The top-level window that holds the keyboard focus (the focus may sit on a
    // child of it), 0 when none does.
    WindowId FocusedWindow() const;
    // Keys are separated by spaces ("alt+f Down Down Return").
    void Key(const std::string& keys);
    // Opens a menu from the keyboard ("alt+f") and returns it once it is shown.
    std::optional<XWindow> OpenMenu(const std::string& keys);
    void Type(const std::string& text);
    // A left click at (x, y) inside the window.
    void Click(const XWindow& window, int x, int y);
    // What the program puts on the clipboard for `keys` ("ctrl+c", "ctrl+a ctrl+c"),
    // sent as Key sends them to an emptied clipboard; "" when nothing came within `limit`.
    std::string Copy(const std::string& keys, std::chrono::milliseconds limit = kPatience);
    // Every line of the main window's message list, as a user copies it (a click into
    // the list, Ctrl+A, Ctrl+C).
    std::vector<std::string> MessageLines();
    // The same list as one text.
    std::string MessageText();
    // How many lines of the message list hold `text`.
    std::size_t MessageLinesWith(const std::string& text);
    // Presses `keys` in the main window until `answered` holds (up to `limit`). The
    // window takes its writer commands only once it shows the writer connected, which
    // on a busy machine may come well after the connection's frames; a key pressed
    // before is ignored, as it is for a user, who presses it again.
    bool PressUntil(const std::string& keys, const std::function<bool()>& answered,
                    std::chrono::milliseconds limit = kPatience);
    // The same until a window titled `titlePart` is shown, which it returns; fails the
    // case when none comes.
    XWindow PressForWindow(const std::string& keys, const std::string& titlePart);
    // File > Download from the main window, the package question answered with its
    // default; returns once the question is gone (fails the case when none came).
    void DownloadWithDefaultPackage();
    // The package question of a download that has been started, answered with its
    // default; returns once it is gone (fails the case when none came).
    void AnswerPackageWithDefault();
    // The text of a message box as a user copies it: its text is selectable, so
    // the keyboard moves from the box's buttons to it and copies it all.
    std::string MessageBoxText(const XWindow& box);

    // What the server shows of the window now (null when it cannot be read).
    QImage Grab(const XWindow& window) const;
    // The whole screen now.
    QImage GrabScreen() const;
    // The title bar the window manager draws above the window (null without one).
    QImage GrabTitleBar(const XWindow& window) const;
    // Resizes the window as a user's drag of its border does; returns once the
    // server has it at that size.
    void Resize(const XWindow& window, int width, int height);
    // Waits until the window is painted: its picture has more than `colours`
    // colours (an unpainted window is black, or shows what was beneath it), and,
    // given the screen from before the window came, differs from what the screen
    // showed in its place. Saves the last picture as build/screenshots/<name>.png.
    void WaitUntilPainted(const XWindow& window, const std::string& name, const QImage& screenBefore = {},
                          int colours = 8, std::chrono::milliseconds limit = kPatience);
    static int CountColours(const QImage& image, int stopAt = 1 << 20);
    static void SaveShot(const QImage& image, const std::string& name);

    // A shipped sample of the program folder (samples/NAME) copied into the case's folder.
    std::filesystem::path CopySample(const std::string& name);
    // File > Open (Ctrl+O) with the path typed into the chooser, as a user does;
    // returns once the main window's title names the file.
    void OpenProgrammingFile(const std::filesystem::path& file);
    // The writer answers busy to every operation poll until ReleaseWriter: an
    // operation started meanwhile lasts as long as the case needs.
    void HoldWriterBusy() { Sim("fault writer=1 kind=busy poll=op value=1 count=forever"); }
    void ReleaseWriter() { Sim("clear writer=1"); }

    // A control request to the writer simulator (what writer-simctl would send); its reply.
    std::string Sim(const std::string& request);
    // The same, where a refusal is an answer ("not stored" while a download replaces a
    // store): whether the simulator took the request, and its reply or refusal.
    struct SimAnswer {
        bool ok = false;
        std::string text;
    };
    SimAnswer AskSim(const std::string& request);
    // Waits until the simulator's trace shows a frame whose line holds `part`.
    bool WaitForTrace(const std::string& part, std::chrono::milliseconds limit = kPatience);

    // Whether the window is back to its once-a-second status request to the
    // writer (EndsWithPolling). Chip operations ask the status block in a row
    // too: clear the trace once the operation's last frame was seen.
    bool WindowPollsWriter();
    // Clears the trace and waits until WindowPollsWriter.
    bool WaitUntilWindowPollsWriter(std::chrono::milliseconds limit = kPatience);
    // Waits until the simulator's state shows `part` (what the writer took).
    bool WaitForState(const std::string& part, std::chrono::milliseconds limit = kPatience);

    // A private folder of this case.
    std::filesystem::path CaseFolder() const { return m_folder; }
    // The session's processes that run, by name: the display, the window manager,
    // the simulator and `quillon` once started.
    std::vector<std::pair<std::string, pid_t>> Processes() const;
    std::string DisplayName() const { return m_display; }
    // The socket of the case's writer simulator, for another host on the same writer.
    std::string SimSocket() const { return m_socket; }

private:
    // The clipboard's text once it has one, within `limit`.
    std::optional<std::string> CopiedText(std::chrono::milliseconds limit);
    bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                   std::chrono::milliseconds step, bool whileQuillonRuns);
    // `argv` with `env` changed ("NAME=value"; "NAME=" removes NAME), stopped by
    // `stopSignal` at the end of the case; its standard output on `outFd` (else in
    // its log), `keepFd` its descriptor 3.
    Child Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::string& logName, int stopSignal, int outFd = -1, int keepFd = -1);
    // Whether `quillon` was started and has not been seen to end.
    bool QuillonStarted() const { return m_quillon.process.Pid() > 0 && !m_quillon.process.End(); }
    std::string Run(const std::vector<std::string>& argv);
    // Waits until keys sent now would reach a window that takes them.
    void WaitUntilKeysAreTaken();
    // openbox on the session's display, managing it when this returns.
    void StartWindowManager();

    std::filesystem::path m_folder;
    std::string m_display;
    std::string m_socket;
    Child m_xvfb, m_wm, m_sim, m_quillon;
    XWindow m_main;
    void* m_x = nullptr; // the test's own connection to the display (Display*)
};

} // namespace xsession

namespace xsession {

// What the window manager sends when the user clicks a window's close box: the
// WM_DELETE_WINDOW request of its WM_PROTOCOLS, sent here straight to the window
// rather than by a click on a frame whose look is the manager's theme.
void RequestClose(const std::string& display, WindowId window);
// The process that shows `window` (its _NET_WM_PID), or -1.
pid_t WindowProcess(const std::string& display, WindowId window);
// Waits for the child `pid` to end and collects it: its wait status, or nothing
// while it still runs after `limit`. A program that ends on purpose is collected
// here, before the fixture's own checks would take its end for a crash.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit = kPatience);
// The text on the display's clipboard (the CLIPBOARD selection) as its owner
// gives it, "" when nobody owns it or the owner does not answer within `limit`.
// Leaves the clipboard without an owner (and so without a text), as before a copy.
void ClearClipboard(const std::string& display);
std::string ClipboardText(const std::string& display,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));
// A program folder of the case's own at `folder`: the files of `bin` linked
// (copied where they cannot be), Config.ini copied, so that a program that
// writes its settings on exit leaves the shared folder as it was. Programs
// started while QUILLON_BIN_DIR names it run from there.
void MakePrivateProgramFolder(const std::filesystem::path& bin, const std::filesystem::path& folder);

} // namespace xsession
