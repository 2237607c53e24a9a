/*
 * Runs one randomized seed of the campaign through the console's command mode. It builds two
 * programming files and a random plan of console lines, starts the simulated writers and the main
 * window program, and types each line into a command-mode core linked to that window. The lines
 * the core prints decide whether a step succeeded, failed, hung or crashed. Each success is then
 * checked against golden images taken from a reference simulator, the image the window is believed
 * to hold, and the simulated writer's stores. Across steps the run keeps which writers are plugged
 * in, which one the window talks to, and what image the window holds.
 */
#include "tests/campaign/CommandMode.h"

#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/Model.h"
#include "tests/campaign/Refusal.h"
#include "tests/campaign/SeedParts.h"
#include "tests/campaign/Sim.h"
#include "tests/campaign/Texts.h"

#include "common/CmdModeCodes.h"
#include "platform/paths.h"
#include "platform/winmsg.h"
#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/CmdModeCore.h"
#include "tests/support/child_process.h"
#include "writer/pranvel/core/Link.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <span>
#include <thread>

namespace campaign {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Names the window found with FindWindow, starts the console window's title, and is passed to the
// command-mode core.
constexpr const char* kSwName = "Quillon";
// The window's writer: a type-1 writer, whose download asks nothing, with the
// record-file IC in its socket; the second one differs in its ID only.
constexpr const char* kWriterKeys = "pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208";
// Sent to the main simulator on the first swap; a non-empty answer marks writer 2 as added.
constexpr const char* kSecondWriter = "add pid=0x8007 fw=0x012D fwid=0x012D devtype=0x0208 id=9.8.7.6";
// The area numbers key Image and every Chip and Area lookup.
constexpr BYTE kCode = 0, kData = 2;
constexpr BYTE kImageAreas[] = {kCode, kData};
// A line still running after this hangs (the host's own limits end it well before).
constexpr auto kLineLimit =
    3 * std::chrono::milliseconds(pranvel::kAckPollTimeoutMs) + std::chrono::seconds(20);

// What the main window holds of a chip, by area: code and data.
using Image = std::map<BYTE, Bytes>;

// Draws from 0 to 99, so a percent of 65 is true for 65 of the 100 values; 0 is never true and 100
// always is.
bool Chance(std::mt19937_64& random, int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}
long Uniform(std::mt19937_64& random, long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(random);
}
// Uppercase with a 0x prefix: 255 gives "0xFF".
std::string Hex(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

struct Weighted {
    int weight;
    Op op;
};
// The weights total 95, so Program is drawn 16 times in 95 and Lock 3 times.
constexpr Weighted kOps[] = {{6, Op::Open},   {8, Op::ModifyROM},  {2, Op::ModifyAllROM}, {14, Op::Download},
                             {5, Op::Upload}, {8, Op::BlankCheck}, {16, Op::Program},     {12, Op::Verify},
                             {6, Op::Erase},  {3, Op::Lock},       {5, Op::NewChip},      {4, Op::Unplug},
                             {3, Op::Plug},   {3, Op::Swap}};

// Picks a point in [0, total) and walks the table, subtracting each weight. For example, 20 passes
// Open (0–5), ModifyROM (6–13) and ModifyAllROM (14–15), and lands in Download (16–29).
Op PickOp(std::mt19937_64& random) {
    int total = 0;
    for (const Weighted& w : kOps)
        total += w.weight;
    int at = static_cast<int>(Uniform(random, 0, total - 1));
    for (const Weighted& w : kOps) {
        if (at < w.weight)
            return w.op;
        at -= w.weight;
    }
    return Op::Program;
}

// The lines that are the command's keyword alone.
constexpr std::pair<Op, const char*> kCommands[] = {{Op::Download, "Download"}, {Op::BlankCheck, "Blank"},
                                                    {Op::Program, "Program"},   {Op::Verify, "Verify"},
                                                    {Op::Erase, "Erase"},       {Op::Lock, "Lock"}};

// One ModifyROM or ModifyAllROM line: a code word or a data byte (a data value above
// 0xFF keeps its low byte).
void Modify(const Job& job, Step& step, std::mt19937_64& random) {
    // Code is chosen 65% of the time, and its rule is job.areas[0]; data uses job.areas[2].
    const bool code = Chance(random, 65);
    const AreaRule& rule = job.areas[code ? 0 : 2];
    step.regions = {Region{rule.simArea}};
    // Code values span 0 to 0xFFFF. Data values span 0 to 0xFFFF 80% of the time and 0 to 0xFF
    // otherwise, then are cut to nine bits: 0x1234 becomes 0x34, while 0x1FF is kept.
    step.value = static_cast<DWORD>(Uniform(random, 0, code || Chance(random, 80) ? 0xFFFF : 0xFF));
    if (!code && step.value > 0x1FF)
        step.value &= 0x1FF;
    if (step.op == Op::ModifyAllROM) {
        step.line = std::string("ModifyAllROM ") + rule.name + "=" + Hex(step.value);
        return;
    }
    // The address is an element index, and the region is in bytes: with elementBytes 2, address
    // 0x10 gives offset 0x20 and length 2.
    const DWORD address = static_cast<DWORD>(Uniform(random, 0, rule.elements - 1));
    step.regions[0].offset = address * rule.elementBytes;
    step.regions[0].length = rule.elementBytes;
    step.line = std::string("ModifyROM ") + rule.name + "=" + Hex(address) + ":" + Hex(step.value);
}

std::vector<Step> MakeCommandPlan(const Job& job, const std::array<fs::path, 2>& files,
                                  const fs::path& folder, std::mt19937_64& random, int steps,
                                  bool secondStream) {
    // The first step always opens file 0, and the second is a Download 90% of the time. Refusals
    // draw from `more`, split off before the loop, so switching secondStream on or off leaves the
    // draws from `random` unchanged.
    std::vector<Step> plan{Step{.op = Op::Open, .file = 0, .line = "Open " + files[0].string()}};
    std::mt19937_64 more = Offshoot(random);
    // This tracks writer 1 only, which is the writer the drawn Unplug and Plug steps move.
    bool plugged = true; // the window's writer
    for (int i = 1; i < steps; ++i) {
        Step step{.op = i == 1 && Chance(random, 90) ? Op::Download : PickOp(random)};
        switch (step.op) {
        case Op::Open: {
            step.file = static_cast<int>(Uniform(random, 0, 1));
            // Now and then a file the window cannot open.
            static constexpr Refusal kRefusals[] = {Refusal::MissingFile, Refusal::WrongType,
                                                    Refusal::DamagedFile};
            if (secondStream && Uniform(more, 0, 99) < 15)
                step.refusal = kRefusals[Uniform(more, 0, 2)];
            step.line = "Open " + RefusedFile(files[step.file], step.refusal).string();
            break;
        }
        case Op::ModifyROM:
        case Op::ModifyAllROM:
            Modify(job, step, random);
            break;
        case Op::Upload:
            step.line = "Upload " + (folder / ("cm-up-" + std::to_string(i) + job.extension)).string();
            break;
        case Op::Unplug:
        case Op::Plug:
            // Out of the bus only what is on it, back only what is out.
            step.op = plugged ? Op::Unplug : Op::Plug;
            plugged = !plugged;
            step.simWriter = 1;
            break;
        case Op::Swap:
            plugged = false;
            break;
        default:
            for (const auto& [op, line] : kCommands)
                if (op == step.op)
                    step.line = line;
            break;
        }
        // Only lines that talk to the writer get a fault, and the draw repeats until the fault is
        // neither kind of kill. On the second step, half the time the fault is dropped.
        if (!step.line.empty() && step.op != Op::Open && step.op != Op::ModifyROM &&
            step.op != Op::ModifyAllROM) {
            // The window is not killed here: the writer's faults and a frozen simulator.
            do
                step.fault = RandomFault(job, step.op, random);
            while (step.fault.kind == FaultKind::KillDolvar || step.fault.kind == FaultKind::KillSim);
            if (i == 1 && Chance(random, 50))
                step.fault = {};
        }
        plan.push_back(std::move(step));
    }
    return plan;
}

// The console control: the lines the dispatcher prints.
class ConsoleLines final : public sollum::IConsole {
public:
    // Text collects in m_current until lineEnd moves it into m_lines as one line.
    void Print(std::string_view text, bool lineEnd) override {
        std::lock_guard lock(m_mutex);
        m_current += text;
        if (lineEnd) {
            m_lines.push_back(std::move(m_current));
            m_current.clear();
        }
    }
    void Clear() override {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_current.clear();
    }
    std::vector<std::string> Lines() const override {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> all = m_lines;
        if (!m_current.empty())
            all.push_back(m_current);
        return all;
    }
    // What was printed since the last call, the unfinished line too.
    std::vector<std::string> Take() {
        // Returns everything printed so far, then empties the store, so the next call sees only
        // new output.
        std::vector<std::string> all = Lines();
        Clear();
        return all;
    }
    void SetWaiting(bool waiting) override { m_waiting = waiting; }
    bool IsWaiting() const override { return m_waiting; }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::string m_current;
    bool m_waiting = false;
};

// Lines the window prints whatever the outcome: its result, the time taken, the
// voltage and firmware notices of a download. None of them says why a line failed.
bool IsNotice(const std::string& line) {
    static constexpr const char* kNotices[] = {"Command Success !",
                                               "Command Fail !",
                                               "Execution Time:",
                                               "Writer will use ",
                                               "''Read locked IC's checksum''",
                                               " If you need these two functions",
                                               ">"};
    // rfind(notice, 0) == 0 tests for a prefix, so the ">" entry makes any line that starts with
    // ">" a notice.
    return std::any_of(std::begin(kNotices), std::end(kNotices),
                       [&](const char* notice) { return line.rfind(notice, 0) == 0; });
}

// What a command's lines tell beyond its result and the notices: "Command Fail !"
// alone is no reason.
std::vector<std::string> Reasons(const std::vector<std::string>& lines) {
    // Each text is split on '\n' and the notices are dropped: "Command Fail !\nNo chip" leaves
    // only "No chip". Because the loop runs while at <= size, an empty text or a trailing newline
    // adds one empty part.
    std::string text;
    for (const std::string& line : lines)
        for (std::size_t at = 0; at <= line.size();) { // a text may hold several lines
            const std::size_t end = std::min(line.find('\n', at), line.size());
            const std::string part = line.substr(at, end - at);
            if (!IsNotice(part))
                text += part + "\n";
            at = end + 1;
        }
    return TellingLines(text, "");
}

class CommandModeRun {
public:
    // m_main and m_second both use w.sock, with m_second constructed for writer 2. The job is
    // always the first of Jobs().
    CommandModeRun(std::uint64_t seed, const SeedOptions& options, const fs::path& folder)
        : m_options(options), m_folder(folder), m_random(seed), m_job(Jobs().front()),
          m_main((folder / "w.sock").string(), {kWriterKeys}), m_second((folder / "w.sock").string(), {}, 2),
          m_reference((folder / "ref.sock").string(), m_job.writerKeys) {
        m_report.seed = seed;
        m_report.road = Road::CommandMode;
        m_report.job = m_job.ic;
    }
    // Stops the window even when Go never reached its own StopWindow.
    ~CommandModeRun() { StopWindow(); }

    // Makes both programming files before drawing the plan. If either one fails, it records
    // setupError and returns an empty plan.
    std::vector<Step> Draw() {
        fs::create_directories(m_folder);
        for (int f = 0; f < 2; ++f) {
            auto file = MakeProgrammingFile(m_job, m_folder, m_random, f == 0 ? "first" : "second");
            if (!file) {
                m_report.setupError = "cannot make the programming files from the shipped sample";
                return {};
            }
            m_files[f] = std::move(*file);
        }
        return MakeCommandPlan(m_job, {m_files[0].path, m_files[1].path}, m_folder, m_random, m_options.steps,
                               m_options.secondStream);
    }

    const SeedReport& Report() const { return m_report; }

    SeedReport Go() {
        // The last callable stops the plan once the window process is gone.
        RunPlan(
            m_report, m_options, [this] { return Draw(); }, [this] { return Prepare(); },
            [this](const Step& step, int index) { return RunStep(step, index); },
            [this] { return m_app.Pid() > 0; }); // the window gone: nothing further to drive
        StopWindow();
        return m_report;
    }

private:
    bool Prepare() {
        // The order matters: the simulators come first, then a golden image per file from the
        // reference simulator, then the layout and model from file 0's golden image, then the
        // probes. The window comes last, since it needs all of these.
        if (auto failed = StartSimulators(m_folder, m_main, m_reference))
            return m_report.SetupFailed(*failed);
        m_second.Attach();
        for (int f = 0; f < 2; ++f) {
            auto golden = MakeGolden(m_reference, m_job, m_files[f]);
            if (auto* failure = std::get_if<GoldenFailure>(&golden))
                return m_report.SetupFailed(failure->why);
            m_golden[f] = std::get<Expectation>(std::move(golden));
        }
        m_layout = m_golden[0].layout;
        m_model.emplace(Road::CommandMode, m_job, m_layout, m_golden[0].stores);
        ChooseProbes();
        return StartWindow();
    }

    // The console's window first, so that every text of the main window comes to it
    // and none to a message box that nobody offscreen could answer.
    bool StartWindow() {
        m_consoleWindow = CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
                // Until m_core exists, every message is answered 1, so the starting window's texts
                // are taken rather than refused.
                if (msg != WM_COPYDATA || lParam == 0 || !m_core)
                    return 1; // while the window starts: a console that takes its texts
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                return m_core->OnCopyData(cds->dwData, cds->lpData, cds->cbData) ? 1 : 0;
            },
            {}, std::string(kSwName) + std::string(kCommandModeTitleSuffix));
        ::setenv("PINDLE_SIM", m_main.Socket().c_str(), 1);
        // Its own notices stay with the seed.
        m_app = quillon_test::ChildProcess::Start(
            {(platform::ProgramFolder() / "quillon").string()},
            {.env = {"QT_QPA_PLATFORM=offscreen"}, .err = m_folder / "quillon.err"});
        HWND main = nullptr;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Polls every 100 ms for up to 30 s, and stops early once the process has ended.
        while (main == nullptr && Clock::now() < deadline && WindowAlive()) {
            WaitAndPumpMessages(100);
            main = FindWindow(kSwName, nullptr);
        }
        if (main == nullptr)
            return m_report.SetupFailed("the main window was never published");
        m_link = std::make_unique<sollum::CPlatformMainWindow>(main);
        sollum::CmdModeHooks hooks;
        hooks.serveEvents = [] { PumpMessages(); };
        hooks.close = [] {};
        m_core = std::make_unique<sollum::CCmdModeCore>(kSwName, m_console, *m_link, std::move(hooks));
        // The window takes writer commands once its poll has read the writer.
        bool polled = false;
        // The second wait may run up to 20 s past the first deadline. It ends once "] 31 " appears
        // in the main simulator's trace.
        while (!polled && Clock::now() < deadline + std::chrono::seconds(20) && WindowAlive()) {
            WaitAndPumpMessages(200);
            polled = m_main.Ask("trace").find("] 31 ") != std::string::npos;
        }
        if (!polled)
            return m_report.SetupFailed("the main window never polled the writer");
        WaitAndPumpMessages(1500);
        return true;
    }

    bool WindowAlive() {
        // Once the child has exited, m_app is reset. From then on, alive means Pid() > 0, which
        // Go's predicate also reads.
        if (m_app.Pid() > 0 && !m_app.Running())
            m_app = {};
        return m_app.Pid() > 0;
    }

    void StopWindow() {
        m_app.Stop(); // SIGKILL, no orderly exit: it would write the program folder's Config.ini
        m_app = {};
        // The console window is destroyed only once, so the destructor can call this again after
        // Go.
        if (m_consoleWindow != nullptr) {
            DestroyWindow(m_consoleWindow);
            m_consoleWindow = nullptr;
        }
    }

    // One line typed at the console, with the writer frozen once the line has made
    // the fault's frames, and the window killed when the line runs past its limit.
    std::vector<std::string> Type(const Step& step, bool& hang, double& seconds) {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        hang = false;
        // The PID is taken before the thread starts, so a hang kills the window that received this
        // line.
        const pid_t app = m_app.Pid();
        std::thread watch([&] {
            Sim frames(m_main.Socket(), {});
            frames.Attach();
            const long start = frames.Frames();
            std::unique_lock lock(mutex);
            if (step.fault.kind == FaultKind::FreezeSim) {
                while (!finished && frames.Frames() - start < step.fault.frame)
                    done.wait_for(lock, std::chrono::milliseconds(1));
                if (!finished) {
                    ::kill(m_main.Pid(), SIGSTOP);
                    done.wait_for(lock, std::chrono::milliseconds(step.fault.holdMs));
                    ::kill(m_main.Pid(), SIGCONT);
                }
            }
            if (!done.wait_for(lock, kLineLimit, [&] { return finished; })) {
                hang = true;
                ::kill(app, SIGKILL);
            }
        });
        // Drains earlier output so that the lines returned belong to this command alone.
        m_console.Take();
        const auto began = Clock::now();
        m_core->OnCommand(sollum::CONSOLE_FROM_KEYBOARD, step.line);
        seconds = std::chrono::duration<double>(Clock::now() - began).count();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        watch.join();
        return m_console.Take();
    }

    // The writer's data, the golden download's layout read from its stores.
    Image WriterImage() {
        // The writer's stores are read through the golden download's layout, so the result lines
        // up with the golden areas.
        const Expectation held{ReadStores(Window(), m_golden[0].stores), m_layout};
        return {{kCode, held.Area(kCode)}, {kData, held.Area(kData)}};
    }

    std::optional<Broken> ChipHolds(const Image& image, const std::string& promise) {
        for (BYTE area : kImageAreas)
            if (auto broken = CompareRegion(area, Window().Chip(area), image.at(area), Region{area}, promise))
                return broken;
        return std::nullopt;
    }

    // The window's image as a script reads it back, one element at a time: at each of
    // the probes and at `extra`, what the campaign holds the window to.
    std::optional<Broken> WindowHolds(const std::string& promise,
                                      std::optional<std::pair<BYTE, DWORD>> extra) {
        // A copy, so the extra address is checked this time only.
        std::vector<std::pair<BYTE, DWORD>> probes = m_probes;
        if (extra)
            probes.push_back(*extra);
        for (const auto& [area, address] : probes) {
            const Bytes& bytes = m_window->at(area);
            // Code words are little-endian byte pairs: bytes 0x34, 0x12 at 2 × address give
            // 0x1234.
            const DWORD wanted = area == kCode
                                     ? DWORD{bytes.at(2 * address)} | DWORD{bytes.at(2 * address + 1)} << 8
                                     : DWORD{bytes.at(address)};
            const std::string line =
                std::string("ReadROM ") + (area == kCode ? "Program" : "Data") + "=" + Hex(address);
            // Output is drained before and after, so ReadROM output never reaches the next step's
            // lines.
            m_console.Take();
            const std::uint32_t value = m_core->OnCommand(sollum::CONSOLE_FROM_KEYBOARD, line);
            m_console.Take();
            if (value != wanted)
                return Broken{promise, line + " gives " + Hex(value) + ", not " + Hex(wanted)};
        }
        return std::nullopt;
    }

    // Where the two files' code words and data bytes differ: first, middle and last.
    void ChooseProbes() {
        for (BYTE area : kImageAreas) {
            const Bytes first = m_golden[0].Area(area), second = m_golden[1].Area(area);
            const std::size_t unit = area == kCode ? 2 : 1;
            std::vector<DWORD> differ;
            for (std::size_t at = 0; at + unit <= std::min(first.size(), second.size()); at += unit)
                if (!std::equal(first.begin() + static_cast<long>(at),
                                first.begin() + static_cast<long>(at + unit),
                                second.begin() + static_cast<long>(at)))
                    differ.push_back(static_cast<DWORD>(at / unit));
            if (!differ.empty())
                for (std::size_t pick : {std::size_t{0}, differ.size() / 2, differ.size() - 1})
                    m_probes.emplace_back(area, differ[pick]);
        }
    }

    std::optional<Broken> Judge(const Step& step, int index, const std::vector<std::string>& lines) {
        // Both checks apply to every command that talks to the writer, before its own promise is
        // judged.
        if (TalksToWriter(step.op) &&
            (m_windowWriter == 0 || !m_plugged[static_cast<std::size_t>(m_windowWriter)]))
            return Broken{"a success comes from the writer the user named",
                          "the window's writer was not on the bus"};
        if (TalksToWriter(step.op) && m_foundAnother &&
            std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("Connected to writer") != std::string::npos;
            }))
            return Broken{"a success on another writer than the window's says first that it connected to it",
                          "writer " + std::to_string(m_windowWriter) + " taken without a word"};
        switch (step.op) {
        case Op::Open:
            if (step.refusal != Refusal::None)
                return Broken{"an open of a file the window cannot read fails", RefusalName(step.refusal)};
            m_window =
                Image{{kCode, m_golden[step.file].Area(kCode)}, {kData, m_golden[step.file].Area(kData)}};
            return WindowHolds("an open's success leaves the file in the window", std::nullopt);
        case Op::ModifyROM:
        case Op::ModifyAllROM: {
            if (!m_window)
                return Broken{"a change of the image needs a file opened", "the window held no file"};
            const BYTE area = step.regions[0].area;
            Bytes& bytes = m_window->at(area);
            const bool word = area == kCode;
            // ModifyROM changes its own region, and ModifyAllROM changes the whole area. Code
            // bytes alternate the low byte and the high byte, so 0xBEEF writes EF BE. The extra
            // probe is the changed element, or element 0 after ModifyAllROM.
            const std::size_t from = step.op == Op::ModifyROM ? step.regions[0].offset : 0;
            const std::size_t to = step.op == Op::ModifyROM ? from + step.regions[0].length : bytes.size();
            for (std::size_t at = from; at < to && at < bytes.size(); ++at)
                bytes[at] = static_cast<BYTE>(word && (at - from) % 2 ? step.value >> 8 : step.value);
            return WindowHolds("a change of the image leaves the value in the window's image",
                               std::pair{area, static_cast<DWORD>(from / (word ? 2 : 1))});
        }
        case Op::Download: {
            if (!m_window)
                return Broken{"a download's success leaves the user's choice in the writer",
                              "the window held no file"};
            const Expectation held{ReadStores(Window(), m_golden[0].stores), m_layout};
            for (BYTE area : kImageAreas)
                if (auto broken =
                        CompareRegion(area, held.Area(area), m_window->at(area), Region{area},
                                      "a download's success leaves the user's choice in the writer"))
                    return broken;
            return std::nullopt;
        }
        case Op::Upload:
            return Upload(index);
        case Op::BlankCheck:
            for (BYTE area : kImageAreas)
                if (auto broken =
                        BlankRegion(area, Window().Chip(area), Region{area}, BlankValue(m_job, area),
                                    "a blank check's success leaves the area blank"))
                    return broken;
            return std::nullopt;
        case Op::Program:
        case Op::Verify:
            // value_or evaluates its argument first, so the writer's stores are read even when the
            // window holds an image.
            return ChipHolds(m_window.value_or(WriterImage()),
                             step.op == Op::Program
                                 ? "a program's success leaves the user's last choice in the chip"
                                 : "a verify's success means the chip holds the user's last choice");
        case Op::Erase: {
            const std::string promise = "an erase's success leaves the chip blank and unlocked";
            if (ChipLocked(Window()))
                return Broken{promise, "still locked"};
            for (BYTE area : kImageAreas)
                if (auto broken = BlankRegion(area, Window().Chip(area), Region{area},
                                              BlankValue(m_job, area), promise))
                    return broken;
            return std::nullopt;
        }
        case Op::Lock:
            if (!ChipLocked(Window()))
                return Broken{"a lock's success leaves the lock in the chip", "the chip is not locked"};
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // The saved file, downloaded again into a clean writer, gives the writer's data;
    // the window holds it from here on.
    std::optional<Broken> Upload(int index) {
        const fs::path saved = m_folder / ("cm-up-" + std::to_string(index) + m_job.extension);
        if (!fs::exists(saved))
            return Broken{"an upload's success saves the writer's data", "no file saved"};
        const Image held = WriterImage();
        const ConsoleRun again = RunDolvar(m_reference, DownloadArgs(m_job, saved));
        if (again.result.status != 0)
            return Broken{"an upload's file downloads again",
                          saved.filename().string() + ": " +
                              FirstLines(TellingLines(again.result.out, again.result.err))};
        const Expectation taken{ReadStores(m_reference, m_golden[0].stores), m_layout};
        for (BYTE area : kImageAreas)
            if (auto broken = CompareRegion(area, taken.Area(area), held.at(area), Region{area},
                                            "an upload's file holds the writer's data"))
                return broken;
        m_window = held;
        return std::nullopt;
    }

    void Plug(int writer, bool in) {
        // The bookkeeping changes before the simulator is told. Pulling out the window's writer
        // marks it lost, so the next command looks for a writer again.
        m_plugged[writer] = in;
        if (!in && writer == m_windowWriter)
            m_windowLost = true;
        m_main.Ask((in ? "plug writer=" : "unplug writer=") + std::to_string(writer));
    }

    static bool TalksToWriter(Op op) {
        // That leaves Download, Upload, BlankCheck, Program, Verify, Erase and Lock.
        return op != Op::Open && op != Op::ModifyROM && op != Op::ModifyAllROM && op != Op::NewChip &&
               op != Op::Unplug && op != Op::Plug && op != Op::Swap;
    }

    // A command that talks to the writer first looks for it as the window's poll
    // would: once the window's writer left the bus (or was pulled out and plugged in
    // again), the window takes the first writer on the bus, and says so.
    void FindWindowWriter() {
        // Writer 1 wins over writer 2, and writer 2 counts only once it has been added. For
        // example, after a swap writer 1 is out and writer 2 is in, so the window's writer becomes
        // 2 and m_foundAnother is true.
        m_foundAnother = false;
        if (!m_windowLost && m_windowWriter != 0 && m_plugged[static_cast<std::size_t>(m_windowWriter)])
            return;
        const int was = m_windowWriter;
        m_windowWriter = m_plugged[1] ? 1 : m_secondAdded && m_plugged[2] ? 2 : 0;
        m_windowLost = m_windowWriter == 0;
        m_foundAnother = m_windowWriter != 0 && m_windowWriter != was;
    }
    // With no writer (0), this falls back to m_main.
    Sim& Window() { return m_windowWriter == 2 ? m_second : m_main; }
    // A step's writer fault is meant for the writer the window talks to.
    std::string ForWindowsWriter(std::string request) const {
        // Only the first "writer=1 " is rewritten: "... writer=1 ..." becomes "... writer=2 ..."
        // while the window talks to writer 2.
        const std::string first = "writer=1 ";
        if (const auto at = request.find(first); at != std::string::npos && m_windowWriter == 2)
            request.replace(at, first.size(), "writer=2 ");
        return request;
    }

    StepRecord RunStep(const Step& step, int index) {
        // The model is told whether the window holds a file. Whether the step must succeed and
        // what the chip held are taken before the line runs. The seal watches each download from
        // before to after. std::max(1, …) makes "no writer" count as writer 1.
        m_model->FrontEndHoldsFile(m_window.has_value());
        if (TalksToWriter(step.op))
            FindWindowWriter();
        // The window's writer alone on the bus: with another one beside it, which
        // the window talks to is its own choice.
        const int other = m_windowWriter == 2 ? 1 : 2;
        const bool alone = m_windowWriter != 0 && m_plugged[static_cast<std::size_t>(m_windowWriter)] &&
                           !((other == 1 || m_secondAdded) && m_plugged[static_cast<std::size_t>(other)]);
        const bool must = m_model->MustSucceed(step, Window(), alone);
        const bool refuse = m_seal.MustRefuse(step, std::max(1, m_windowWriter));
        const std::optional<ChipImage> before = refuse ? std::optional(ReadChip(Window())) : std::nullopt;
        if (step.op == Op::Download)
            m_seal.Before(Window());
        StepRecord record = Run(step, index);
        if (step.op == Op::Download)
            m_seal.After(m_windowWriter != 0 ? &Window() : nullptr, record.verdict == Verdict::OkAndRight);
        if (refuse)
            HoldRefusal(record, before, Window());
        record.mustSucceed = must;
        Demand(record);
        m_model->Note(step, std::max(1, m_windowWriter), record.verdict);
        return record;
    }

    StepRecord Run(const Step& step, int index) {
        // Bus-only steps change the simulators and return the record unjudged.
        StepRecord record = RecordOf(step, index);
        switch (step.op) {
        case Op::NewChip:
            InsertBlankChip(Window(), m_job);
            return record;
        case Op::Unplug:
        case Op::Plug:
            Plug(1, step.op == Op::Plug);
            return record;
        case Op::Swap:
            // Another writer takes the first one's place on the bus.
            if (!m_secondAdded)
                m_secondAdded = !m_main.Ask(kSecondWriter).empty();
            Plug(2, true);
            Plug(1, false);
            return record;
        default:
            break;
        }
        if (step.fault.kind == FaultKind::Writer)
            m_main.Ask(ForWindowsWriter(step.fault.request));
        bool hang = false;
        const std::vector<std::string> lines = Type(step, hang, record.runSeconds);
        // After the line, the writer is thawed, and each writer is cleared and given its plug
        // state again, so the next step begins from the bookkeeping's view of the bus.
        m_main.Thaw();
        for (int w = 1; w <= (m_secondAdded ? 2 : 1); ++w) {
            m_main.Ask("clear writer=" + std::to_string(w));
            Plug(w, m_plugged[w]);
        }
        if (m_options.verbose)
            for (const std::string& line : lines)
                std::cerr << "    | " << line << "\n";
        const std::vector<std::string> said = Reasons(lines);
        // Success means the exact line "Command Success !".
        const bool success = std::find(lines.begin(), lines.end(), "Command Success !") != lines.end();
        const bool alive = WindowAlive();
        record.status = success ? 0 : 1;
        record.detail = FirstLines(said);
        // A hang wins over a crash, and a crash over a failure. Only a success is judged, and a
        // wrong one becomes FalseSuccess.
        if (hang) {
            record.verdict = Verdict::Hang;
        } else if (!alive) {
            record.verdict = Verdict::Crash;
            record.detail = "the main window ended";
        } else if (!success) {
            record.verdict = said.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
            if (said.empty())
                for (const std::string& line : lines)
                    record.detail += line + " | ";
            // The window lets its file go before an upload asks the writer, and empties
            // itself when a file it found will not open (a missing one it keeps its file for).
            if (step.op == Op::Upload || (step.op == Op::Open && step.refusal != Refusal::None &&
                                          step.refusal != Refusal::MissingFile))
                m_window.reset();
        } else if (auto broken = Judge(step, index, lines)) {
            record.verdict = Verdict::FalseSuccess;
            record.promise = broken->promise;
            record.detail = broken->detail;
        } else {
            record.verdict = Verdict::OkAndRight;
        }
        return record;
    }

    SeedOptions m_options;
    fs::path m_folder;
    std::mt19937_64 m_random;
    const Job& m_job;
    Sim m_main;   // writer 1: the window's first
    Sim m_second; // writer 2, once a swap has put it on the bus
    Sim m_reference;
    std::array<ProgrammingFile, 2> m_files;
    std::array<Expectation, 2> m_golden;
    Layout m_layout;
    std::optional<Image> m_window; // what the window holds: the user's last choice
    std::optional<Model> m_model;
    SealWatch m_seal;
    std::vector<std::pair<BYTE, DWORD>> m_probes; // code words and data bytes where the files differ
    // Indexed by writer number, so entry 0 is never a writer. Writer 1 starts plugged in.
    std::array<bool, 3> m_plugged{false, true, false};
    bool m_secondAdded = false;
    int m_windowWriter = 1;      // the simulator's writer the window talks to; 0: none
    bool m_windowLost = false;   // it left the bus since: the window looks for one again
    bool m_foundAnother = false; // this step's command found another writer than the last
    ConsoleLines m_console;
    std::unique_ptr<sollum::CPlatformMainWindow> m_link;
    std::unique_ptr<sollum::CCmdModeCore> m_core;
    HWND m_consoleWindow = nullptr;
    quillon_test::ChildProcess m_app;
    SeedReport m_report;
};

} // namespace

SeedReport RunCommandModeSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    return CommandModeRun(seed, options, folder).Go();
}

// Draws and records the plan without starting simulators or the window. Each record carries its
// step's index.
SeedReport PlanCommandModeSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    CommandModeRun run(seed, options, folder);
    SeedReport report = run.Report();
    for (const Step& step : run.Draw())
        report.steps.push_back(RecordOf(step, static_cast<int>(report.steps.size())));
    return report;
}

} // namespace campaign
