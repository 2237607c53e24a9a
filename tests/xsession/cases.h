// What several real-window cases share: the titles they wait for and how they
// look at a file the program wrote.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/sample_sums.h"
#include "tests/support/shipped_ic.h"
#include "tests/support/xsession.h"

#include <QImage>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace xsession_cases {

inline constexpr const char* kPackageTitle = "Select IC Connection Method";
inline constexpr const char* kUpdateTitle = "Update F/W";
// The converter's own boxes.
inline constexpr const char* kConverterTitle = "Lathom";

inline std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether chip area `area` is blank all through, from the simulator's state line
// "chip area=<n> size=<bytes> sum=<sum> blank=<blank bytes>"; none when the state
// has no such line.
inline std::optional<bool> ChipAreaBlank(const std::string& state, int area) {
    std::istringstream lines(state);
    const std::string head = "chip area=" + std::to_string(area) + " size=";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head, 0) != 0)
            continue;
        const auto blank = line.find(" blank=");
        if (blank == std::string::npos)
            return std::nullopt;
        const std::string size = line.substr(head.size(), line.find(' ', head.size()) - head.size());
        return size == line.substr(blank + 7);
    }
    return std::nullopt;
}

// The areas a programming file's bytes `file` give a chip `ic`, read here, apart
// from the program under test, with the IC's sizes from the shipped driver data;
// `scratch` is a folder for the device database's cache. None when the file is no
// programming file of the IC.
inline std::optional<quillon_test::SampleAreas> FileAreas(const std::string& file, const std::string& ic,
                                                          const std::filesystem::path& scratch) {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    if (bin == nullptr)
        return std::nullopt;
    const quillon_test::IcRecord record = quillon_test::ShippedIc(ic, bin, scratch);
    if (!record)
        return std::nullopt;
    return quillon_test::ReadSampleAreas(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), *record);
}

// Why the chip's code and data areas, as the simulator shows them (its replies to
// "chip writer=1 area=0" and "area=2"), are not those the programming file `file` of
// `ic` gives the chip; empty when they are.
inline std::string ChipDiffersFromFile(const std::string& codeArea, const std::string& dataArea,
                                       const std::filesystem::path& file, const std::string& ic,
                                       const std::filesystem::path& scratch) {
    const auto areas = FileAreas(Contents(file), ic, scratch);
    if (!areas)
        return file.string() + " is no programming file of " + ic;
    const auto hex = [](const std::string& text) {
        std::vector<std::uint8_t> out;
        std::istringstream in(text);
        for (std::string byte; in >> byte;)
            out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        return out;
    };
    std::string why;
    if (hex(codeArea) != areas->code)
        why += "the code area is not the file's code (" + std::to_string(hex(codeArea).size()) +
               " bytes against " + std::to_string(areas->code.size()) + ")\n";
    if (hex(dataArea) != areas->data)
        why += "the data area is not the file's data (" + std::to_string(hex(dataArea).size()) +
               " bytes against " + std::to_string(areas->data.size()) + ")\n";
    return why;
}

// The same for the shipped programming file `sample` of the program folder.
inline std::string ChipDiffersFromSample(const std::string& codeArea, const std::string& dataArea,
                                         const std::string& sample, const std::string& ic,
                                         const std::filesystem::path& scratch) {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    return ChipDiffersFromFile(codeArea, dataArea,
                               std::filesystem::path(bin != nullptr ? bin : "") / "samples" / sample, ic,
                               scratch);
}

#ifdef XPROBE
// The GUI-thread probe's output (key=value pairs, bench/tools/xprobe.cpp), run with
// the case's folders `folder`, where the main window publishes itself for a console.
inline std::string Probe(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{XPROBE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const quillon_test::ChildOptions options{.env = {"HOME=" + (folder / "home").string(),
                                                     "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                                     "XDG_DATA_HOME=" + (folder / "data").string(),
                                                     "XDG_RUNTIME_DIR=" + (folder / "run").string()},
                                             .errToOut = true};
    return quillon_test::ChildProcess::Capture(argv, options, std::chrono::seconds(60)).out;
}
#endif

// Asks `done` every 100 ms until it holds or `limit` has passed; whether it held.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = xsession::kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The log as the console's SaveLog wrote it. The file is appended line by line, so it
// exists before it is whole: the save's own echo, the last line it writes, says it is.
inline std::string SavedLog(const std::filesystem::path& log) {
    const std::string last = ">SaveLog " + log.string() + "\n";
    std::string saved;
    EXPECT_TRUE(WaitUntil([&] {
        saved = std::filesystem::exists(log) ? Contents(log) : std::string{};
        return saved.find(last) != std::string::npos;
    })) << log
        << " was never written whole:\n"
        << saved;
    return saved;
}

// Which side of the "IC Select" dialog its picture shows active, by the dot of its
// radio button where the layout draws it: true for the list of all ICs, false for
// the recent ones, none before the dialog is painted.
inline std::optional<bool> AllIcsActive(const QImage& dialog) {
    const auto dotted = [&](int x, int y) {
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min(darkest, qGray(dialog.pixel(x + dx, y + dy)));
        return darkest < 128;
    };
    if (dialog.width() < 20 || dialog.height() < 100)
        return std::nullopt;
    const bool recent = dotted(18, 41);
    const bool all = dotted(18, 98);
    if (recent == all)
        return std::nullopt;
    return all;
}

// The engineering switches dialog ("Internal Functions") and the choices a user
// makes there for an IC: where a click selects each (its label) and where its
// round indicator is drawn (the layout file's places).
inline constexpr const char* kSwitchesTitle = "Internal Functions";
struct SwitchChoice {
    const char* name;
    int clickX, clickY;
    int dotX, dotY;
};
inline constexpr SwitchChoice kIcSwitchChoices[] = {
    {"S/W Mode: Debug", 575, 49, 559, 49},
    {"IC Detect: Close", 775, 49, 755, 49},
    {"Power Down: Disable", 50, 116, 30, 116},
    {"Write IC Protection: Write IT!", 580, 116, 552, 116},
};
// Whether the radio indicator at (x, y) of a dialog's picture shows its dot.
inline bool RadioDotted(const QImage& picture, int x, int y) {
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            darkest = std::min(darkest, qGray(picture.pixel(x + dx, y + dy)));
    return darkest < 128;
}

// What several cases do in the main window as a user does it.
class UserSession : public xsession::XSession {
protected:
    // File > Select IC and Process (Ctrl+I), `ic` chosen from the list of all ICs
    // (ChooseIcIn); returns once the dialog is gone.
    void ChooseIc(const std::string& ic) {
        const xsession::XWindow dialog = PressForWindow("ctrl+i", "IC Select");
        ASSERT_NE(dialog.id, 0u) << "Select IC and Process showed no dialog";
        ChooseIcIn(dialog, ic);
    }

    // In a shown "IC Select" dialog: `ic` typed into the list of all ICs, then OK;
    // returns once the dialog is gone. A user with recent ICs finds their side
    // active and the list of all ICs disabled: its radio button is clicked first.
    // Each step waits until the dialog shows it done, so no key meant for the
    // dialog is pressed after it closed, into whatever window comes next.
    void ChooseIcIn(const xsession::XWindow& dialog, const std::string& ic) {
        std::optional<bool> allIcs;
        ASSERT_TRUE(WaitUntil([&] { return (allIcs = AllIcsActive(Grab(dialog))).has_value(); }))
            << "the dialog never showed which list is active";
        // "From All IC" clicked also when its side is active already: the focus is
        // then on it, and Tab moves it to the list of all ICs.
        Click(dialog, 60, 98);
        ASSERT_TRUE(WaitUntil([&] { return AllIcsActive(Grab(dialog)) == true; }))
            << "the list of all ICs never became the active side";
        std::vector<xclient::WindowId> before;
        for (const xsession::XWindow& w : Windows())
            before.push_back(w.id);
        // The list opened from the keyboard, where it finds the IC as it is typed. A
        // click would open it at its press, and its release, taken by the opened list
        // once a double click's time has passed (a busy machine takes that long to get
        // to it), chooses the row under the pointer and closes the list: the typed
        // name and Return then went to the dialog, whose OK took another IC.
        Key("Tab F4");
        const auto list = WaitFor([&](const xsession::XWindow& w) {
            return w.pid == dialog.pid && std::find(before.begin(), before.end(), w.id) == before.end();
        });
        ASSERT_TRUE(list.has_value()) << "the list of all ICs did not open";
        Type(ic);
        Key("Return");
        ASSERT_TRUE(WaitUntil([&] { return !ShownId(list->id); })) << "the list of all ICs did not close";
        ASSERT_TRUE(ShownId(dialog.id)) << "choosing in the list closed the dialog";
        ASSERT_EQ(AllIcsActive(Grab(dialog)), true) << "the choice left the list of all ICs";
        Focus(dialog);
        Key("Return"); // OK
        WaitForWindowGone("IC Select");
    }

    // The simulator's trace since it was last cleared, read once the window is back
    // to its idle poll of the writer: all a command sent the writer, also what it
    // sent after the window showed its answer. None when the poll never came back.
    std::optional<std::string> TraceUntilWindowPolls() {
        std::string trace;
        if (!WaitUntil([&] { return quillon_test::EndsWithPolling(trace = Sim("trace")); }))
            return std::nullopt;
        return trace;
    }

    // File > Open (Ctrl+O) with `file` typed into the chooser, which it returns (id 0
    // when none came); what the window answers is the caller's to wait for.
    xsession::XWindow TypeIntoOpenChooser(const std::filesystem::path& file) {
        Focus(MainWindow());
        Key("ctrl+o");
        const xsession::XWindow chooser = WaitForWindow("Open");
        if (chooser.id != 0) {
            Type(file.string());
            Key("Return");
        }
        return chooser;
    }

    // A working folder of the case's own, as a user's folder, and the folder the
    // program is given for its temporary files.
    std::filesystem::path WorkFolder() const { return CaseFolder() / "work"; }
    std::filesystem::path TempFolder() const { return CaseFolder() / "tmp"; }
    // `quillon` started in WorkFolder(), its temporary files in TempFolder().
    void StartInWorkFolder() {
        std::filesystem::create_directories(WorkFolder());
        std::filesystem::create_directories(TempFolder());
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(WorkFolder());
        StartQuillon({.env = {"TMPDIR=" + TempFolder().string()}});
        std::filesystem::current_path(here);
    }

    // The main window's title now; a text no title has once the window is gone.
    std::string MainTitle() const {
        for (const xsession::XWindow& w : Windows())
            if (w.id == MainWindow().id)
                return w.title;
        return "(the main window is gone)";
    }

    // What the writer holds: the simulator's store lines, those a download leaves.
    std::string Stores() {
        std::istringstream state(Sim("state"));
        std::string stores;
        for (std::string line; std::getline(state, line);)
            if (line.starts_with("store "))
                stores += line + "\n";
        return stores;
    }

    // Whether a window of this id is shown now.
    bool ShownId(xclient::WindowId id) const {
        const std::vector<xsession::XWindow> shown = Windows();
        return std::any_of(shown.begin(), shown.end(),
                           [id](const xsession::XWindow& w) { return w.id == id; });
    }

    // A voice file of `length` bytes (its last two are its checksum) written in the
    // case's folder and opened (Ctrl+O), the warning about its size against the
    // voice IC's answered; returns once the window's title names it.
    std::filesystem::path OpenVoiceFile(std::size_t length) {
        const std::filesystem::path voice = CaseFolder() / "song.VOC";
        {
            std::ofstream out(voice, std::ios::binary);
            for (std::size_t i = 0; i < length; ++i)
                out.put(static_cast<char>(i * 7));
        }
        WaitForWindowGone(TypeIntoOpenChooser(voice).title);
        const xsession::XWindow size = WaitForWindow("Warning");
        Focus(size);
        Key("Return");
        EXPECT_NE(WaitForWindow(voice.filename().string()).id, 0u);
        return voice;
    }

    // Setting > Download Setting > Lock Upload, ticked when the program starts, is
    // unticked: the change goes to the writer at once, by a download whose package
    // question takes its default; returns once that download has ended.
    void UnlockUpload() {
        Focus(MainWindow());
        ASSERT_TRUE(OpenMenu("alt+s").has_value());
        Key("Right Down Down Return");
        ASSERT_NO_FATAL_FAILURE(AnswerPackageWithDefault());
        // The sequence ends with the user-specified data.
        ASSERT_TRUE(WaitForTrace("> [8] 01 06")) << "the download did not reach its last area";
        ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";
    }

    // File > Export to HEX file from the menu, by its place (after Save and Save as):
    // Ctrl+E is a line edit's own key while the keyboard is in the IC box.
    void ExportFromMenu(const std::string& shotName) {
        Focus(MainWindow());
        const auto menu = OpenMenu("alt+f");
        ASSERT_TRUE(menu.has_value()) << "File did not open";
        WaitUntilPainted(*menu, shotName);
        Click(*menu, 60, 190);
    }

    // Tool > Code Edit, pressed again until it opens: the menu key reaches the window
    // only once it takes keys again (after a download, say), and a user presses it
    // again. The menu is then the one window besides the main one (shown a second
    // time, it comes without its window type); Code Edit is the second of its four
    // items, clicked, since which item the keyboard starts on depends on whether
    // F/W Update, the first, is enabled.
    std::optional<xsession::XWindow> OpenCodeEdit() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Focus(MainWindow());
            Key("alt+t");
            const auto menu = WaitFor([&](const xsession::XWindow& w) { return w.id != MainWindow().id; },
                                      std::chrono::seconds(10));
            if (!menu)
                continue;
            Click(*menu, menu->width / 2, menu->height * 3 / 8);
            if (auto editor = WaitFor([](const xsession::XWindow& w) { return w.title == "Code Edit"; },
                                      std::chrono::seconds(10)))
                return editor;
        }
        return std::nullopt;
    }

    // File > Exit (its last entry); the program's wait status once it has ended,
    // none when it does not end.
    std::optional<int> ExitByMenu() {
        const pid_t quillon = xsession::WindowProcess(DisplayName(), MainWindow().id);
        EXPECT_GT(quillon, 0);
        Focus(MainWindow());
        EXPECT_TRUE(OpenMenu("alt+f").has_value()) << "the File menu never opened";
        Key("Up Return");
        return quillon > 0 ? xsession::WaitForExit(quillon, xsession::kPatience) : std::nullopt;
    }
};

// `quillon` writes its settings into its program folder as it ends: a case that
// lets it end runs it from a folder of the case's own.
class PrivateFolderSession : public UserSession {
protected:
    std::filesystem::path ProgramFolder() const { return CaseFolder() / "bin"; }
    // Makes the case's program folder, without the files named in `without`; a
    // case may then change what it holds (files in it are links to the shared
    // folder's: one to change is removed and written anew).
    void MakeProgramFolder(const std::vector<std::string>& without = {}) {
        const char* shared = std::getenv("QUILLON_BIN_DIR");
        ASSERT_NE(shared, nullptr);
        ASSERT_NO_FATAL_FAILURE(xsession::MakePrivateProgramFolder(shared, ProgramFolder()));
        for (const std::string& name : without)
            ASSERT_TRUE(std::filesystem::remove(ProgramFolder() / name)) << name;
    }
    // Starts `quillon` from the case's program folder, made first when it is not yet.
    void StartFromPrivateFolder(const xsession::QuillonOptions& options = {}) {
        if (!std::filesystem::exists(ProgramFolder())) {
            ASSERT_NO_FATAL_FAILURE(MakeProgramFolder());
        }
        const std::string shared = std::getenv("QUILLON_BIN_DIR");
        ::setenv("QUILLON_BIN_DIR", ProgramFolder().c_str(), 1);
        StartQuillon(options);
        ::setenv("QUILLON_BIN_DIR", shared.c_str(), 1);
    }
    // A launcher's box answered with Return: the launcher's wait status once it has
    // ended, none when it does not end in a minute.
    std::optional<int> AnswerLauncherBox(const xsession::XWindow& box) {
        const pid_t launcher = xsession::WindowProcess(DisplayName(), box.id);
        EXPECT_GT(launcher, 0);
        Focus(box);
        Key("Return");
        return launcher > 0 ? xsession::WaitForExit(launcher, std::chrono::seconds(60)) : std::nullopt;
    }
};

// A text value of the user's registry file (the folder XDG_CONFIG_HOME names for
// the program), as stored ("sz:" and the text) or written by hand; none when the
// section has no such key.
inline std::optional<std::string> RegistryText(const std::filesystem::path& configHome,
                                               const std::string& section, const std::string& key) {
    std::istringstream lines(Contents(configHome / "Orvane" / "Quillon" / "registry.ini"));
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with("[")) {
            inSection = line == "[" + section + "]";
            continue;
        }
        if (!inSection || !line.starts_with(key + "="))
            continue;
        std::string value = line.substr(key.size() + 1);
        return value.starts_with("sz:") ? value.substr(3) : value;
    }
    return std::nullopt;
}

// Writes the user's registry file as a user's earlier run left it.
inline void WriteRegistry(const std::filesystem::path& configHome, const std::string& text) {
    const std::filesystem::path folder = configHome / "Orvane" / "Quillon";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "registry.ini", std::ios::binary | std::ios::trunc) << text;
}

} // namespace xsession_cases
