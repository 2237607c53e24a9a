/*
 * Runs one seed of the host road. Draw makes files A and B and a plan of host steps. Prepare
 * starts the simulators and the host's folder and builds each file's golden data and Promises.
 * RunStep then sends each step's line to the host process against the main simulator. Each answer
 * is weighed against its REPLY and KEPT lines, the buffer the host wrote and the file's Promises,
 * while HostModel keeps what host and writer should hold, which decides which answers must be 1.
 * PlanHostSeed only draws.
 */
#include "tests/campaign/Host.h"

#include "tests/campaign/Console.h"
#include "tests/campaign/Files.h"
#include "tests/campaign/Golden.h"
#include "tests/campaign/HostProcess.h"
#include "tests/campaign/Promises.h"
#include "tests/campaign/Refusal.h"
#include "tests/campaign/SecondActor.h"
#include "tests/campaign/SeedParts.h"
#include "tests/campaign/Sim.h"
#include "tests/campaign/Texts.h"

#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

namespace campaign {

namespace fs = std::filesystem;

namespace {

// The simulator area whose rule sizes op 1's buffer, and whose file bytes op 1 must copy into it.
constexpr BYTE kDataArea = 2;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Upper-case and two digits, so 10 becomes 0x0A; eight chars hold the four characters and the
// terminator.
std::string Hex(BYTE value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// The whole file as bytes; a file that cannot be opened gives none.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One step of the host's plan: its operation's line, and what the line names.
struct HostStep {
    Step step;            // the operation as the promises read it; its line is the host's line
    int op = 0;           // the WinAppInterface operation; 0: the operator's new chip
    int file = -1;        // ops 1, 4, 5: the file named
    DWORD bits = 0;       // ops 3, 4: the operation bits
    bool short_ = false;  // ops 1 and 5: a buffer a byte short
    std::size_t size = 0; // ops 1 and 5: the buffer's size
};

// The chip operations an op 3 or op 4 text names, as the promises judge them.
Op ChipOpOf(DWORD bits) {
    // Bit 4 wins over bit 8: of the drawn texts, 12, 13 and 4 read as Program, 8 as Verify and 2
    // as BlankCheck.
    return bits & 4 ? Op::Program : bits & 8 ? Op::Verify : Op::BlankCheck;
}

constexpr int kNone = -1;

// What the host and writer should hold after the steps so far: Learn moves it after each step, and
// RunStep reads it to set mustSucceed.
struct HostModel {
    int opened = kNone;     // the file the host's object holds
    bool imageHeld = false; // op 5 takes the image away from the object
    int downloaded = kNone; // the file of the host's last download begun
    bool sealed = false;    // that download answered 1, the writer not changed since
    bool chipHolds = false; // a sequence programmed that download since
};

class HostRun {
public:
    // The host road always takes the first job. m_main and m_reference read m_job's keys, which
    // works because m_job is declared, and so built, before them.
    HostRun(std::uint64_t seed, const SeedOptions& options, const fs::path& folder)
        : m_options(options), m_folder(folder), m_random(seed), m_job(Jobs()[0]),
          m_main((folder / "w.sock").string(), m_job.writerKeys),
          m_reference((folder / "ref.sock").string(), m_job.writerKeys), m_host(folder / "host") {
        m_report.seed = seed;
        m_report.road = Road::Host;
        m_report.job = m_job.ic;
    }

    // The files are drawn from m_random before m_more branches off it, so the files, the plan and
    // its later draws all follow from the seed alone; the returned steps and m_plan match by
    // index.
    std::vector<Step> Draw() {
        fs::create_directories(m_folder);
        auto files = MakeFilesAAndB(m_job, m_folder, m_random);
        if (!files) {
            m_report.SetupFailed("cannot make the programming files from the shipped sample");
            return {};
        }
        m_files = std::move(*files);
        m_more = Offshoot(m_random);
        std::vector<Step> steps;
        for (int i = 0; i < m_options.steps; ++i) {
            m_plan.push_back(DrawStep(i));
            steps.push_back(m_plan.back().step);
        }
        return steps;
    }

    const SeedReport& Report() const { return m_report; }

    SeedReport Go() {
        RunPlan(
            m_report, m_options, [this] { return Draw(); }, [this] { return Prepare(); },
            [this](const Step& step, int index) { return RunStep(step, index); });
        m_host.End();
        return m_report;
    }

private:
    int Uniform(int low, int high) { return Uniform(m_random, low, high); }
    static int Uniform(std::mt19937_64& random, int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    }

    std::size_t DataLength() const {
        for (const AreaRule& rule : m_job.areas)
            if (rule.simArea == kDataArea)
                return rule.elements * rule.elementBytes;
        return 0;
    }

    HostStep DrawStep(int index) {
        // The weights sum to 91, the count of Uniform(0, 90)'s values, and the loop subtracts them
        // until at falls inside one. For at = 30: 30 - 18 = 12 passes pick 0, 12 - 6 = 6 passes
        // pick 1, and 6 < 18 stops at pick 2, an op 2. Bounding pick at 6 leaves the remainder to
        // the new chip.
        static constexpr int kWeights[] = {18, 6, 18, 28, 8, 8, 5}; // op 1, op 1 with data, 2, 3, 4, 5, chip
        int at = Uniform(0, 90);
        int pick = 0;
        while (pick < 6 && at >= kWeights[pick])
            at -= kWeights[pick++];
        // Step 0 is always a plain open, so the host holds a file before any other step.
        if (index == 0)
            pick = 0;
        HostStep s;
        // Weigh rebuilds this buffer name from the record's index, so the two must stay alike.
        const std::string save = (m_folder / ("buffer-" + std::to_string(index))).string();
        // Reads s.file when called, so it may run only after s.file is set; ops 2 and 3 never call
        // it.
        const auto path = [&] { return m_files[static_cast<std::size_t>(s.file)].path.string(); };
        switch (pick) {
        case 0:
        case 1:
            s.op = 1;
            s.file = Uniform(0, 1);
            s.step.op = Op::Open;
            if (pick == 1) {
                s.short_ = Uniform(0, 1) == 0;
                // A data area of 256 one-byte elements gives 256, or 255 when short; a plain open
                // keeps size 0, and its line asks for no buffer.
                s.size = DataLength() - (s.short_ ? 1 : 0);
            }
            s.step.line =
                "1 " + std::to_string(s.size) + " " + (s.size ? "2" : "0") + " 0 " + save + " " + path();
            break;
        case 2:
            s.op = 2;
            s.step.op = Op::Download;
            s.step.line = "2";
            s.step.fault = HostDownloadFault();
            // With a second stream, 15 in 100 downloads swap their drawn fault for an early kill.
            if (m_options.secondStream && Uniform(m_more, 0, 99) < 15)
                s.step.fault = EarlyKill(m_more);
            break;
        case 3: {
            static constexpr DWORD kBits[] = {12, 12, 4, 13, 8, 2};
            s.op = 3;
            // 12 is two of the six choices, so a third of op 3 steps program and verify; 55 in 100
            // run with no fault.
            s.bits = kBits[Uniform(0, 5)];
            s.step.op = ChipOpOf(s.bits);
            s.step.line = "3 " + std::to_string(s.bits) + " 0";
            s.step.fault = Uniform(0, 99) < 55 ? Fault{} : RandomFault(m_job, s.step.op, m_random);
            break;
        }
        case 4: {
            s.op = 4;
            s.file = Uniform(0, 1);
            s.bits = 12;
            s.step.op = Op::Program;
            s.step.fault = HostDownloadFault();
            // Now and then a file that op 4 refuses before it downloads, or the host
            // killed in the download's first moments.
            static constexpr Refusal kRefusals[] = {Refusal::WrongType, Refusal::MissingFile,
                                                    Refusal::DamagedFile};
            // Without a second stream the draw is 100 and neither branch runs. With one, draws
            // 0–29 make the file refused and clear any fault, and draws 30–44 swap the fault for
            // an early kill.
            if (const int draw = m_options.secondStream ? Uniform(m_more, 0, 99) : 100; draw < 30) {
                s.step.refusal = kRefusals[Uniform(m_more, 0, 2)];
                s.step.fault = {};
            } else if (draw < 45) {
                s.step.fault = EarlyKill(m_more);
            }
            // With no refusal, RefusedFile gives the file itself; otherwise the line names the
            // spoiled file beside it.
            s.step.line = "4 12 0 0 " + RefusedFile(path(), s.step.refusal).string();
            break;
        }
        case 5:
            s.op = 5;
            s.file = Uniform(0, 1);
            s.short_ = Uniform(0, 2) == 0;
            s.step.op = Op::Upload;
            // Line later replaces the second word with the buffer's size, since the image's size
            // is known only once Prepare has made the golden data, after Draw.
            s.step.line = "5 " + std::string(s.short_ ? "short" : "whole") + " " + save + " " + path();
            break;
        default:
            // Op 0: the operator's new chip, which sends nothing to the host.
            s.step.op = Op::NewChip;
            break;
        }
        return s;
    }

    // 45 in 100 quiet, 25 breaking, 30 any download fault.
    Fault HostDownloadFault() {
        const int at = Uniform(0, 99);
        return at < 45   ? Fault{}
               : at < 70 ? BreakingFault(m_job, m_random)
                         : RandomFault(m_job, Op::Download, m_random);
    }

    // Golden data and Promises are pushed in m_files' order, so indices 0 and 1 name files A and B
    // in all three vectors; the first file that fails stops the setup.
    bool Prepare() {
        if (auto failed = StartSimulators(m_folder, m_main, m_reference))
            return m_report.SetupFailed(*failed);
        if (MakeHostFolder(m_folder).empty())
            return m_report.SetupFailed("cannot make the host's program folder");
        for (const ProgrammingFile& file : m_files) {
            auto golden = MakeGolden(m_reference, m_job, file);
            if (auto* failure = std::get_if<GoldenFailure>(&golden))
                return m_report.SetupFailed(failure->why);
            m_golden.push_back(std::get<Expectation>(golden));
            m_promises.emplace_back(m_main, m_job, m_golden.back());
        }
        return true;
    }

    // The image op 5 hands over: the file's code, option and data areas one after the
    // other. The areas the seed's file draws are judged (its own bytes where it gives
    // them, else as the writer holds them after a clean download); the option area is
    // the sample's, which a download completes from the IC's settings, and is not.
    struct Image {
        Bytes bytes;
        std::vector<std::pair<std::size_t, std::size_t>> judged; // offset, length
    };
    // Each area the layout names adds the writer's bytes after a clean download, with the file's
    // own bytes laid over its start. For example, a 0x100-byte area whose file gives 0x80 bytes
    // takes those 0x80 and then the writer's 0x80, and all 0x100 are judged.
    Image ImageOf(int file) const {
        const Expectation& golden = m_golden[static_cast<std::size_t>(file)];
        const FileAreas& own = m_files[static_cast<std::size_t>(file)].areas;
        Image image;
        for (const auto& [area, slice] : golden.layout) {
            Bytes bytes = golden.Area(area);
            if (const auto it = own.find(area); it != own.end()) {
                std::copy_n(it->second.begin(), std::min(it->second.size(), bytes.size()), bytes.begin());
                image.judged.emplace_back(image.bytes.size(), bytes.size());
            }
            image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
        }
        return image;
    }

    // The line as the host reads it: op 5's buffer size, now that the image's is known.
    std::string Line(const HostStep& s) const {
        if (s.op != 5)
            return s.step.line;
        const std::size_t size = ImageOf(s.file).bytes.size() - (s.short_ ? 1 : 0);
        std::string line = s.step.line;
        line.replace(2, line.find(' ', 2) - 2, std::to_string(size));
        return line;
    }

    StepRecord RunStep(const Step& step, int index) {
        const HostStep& s = m_plan[static_cast<std::size_t>(index)];
        StepRecord record = RecordOf(step, index);
        // A new chip needs no host: a blank chip goes into the writer, so nothing programmed is
        // held.
        if (s.op == 0) {
            InsertBlankChip(m_main, m_job);
            m_model.chipHolds = false;
            return record;
        }
        const bool quiet = step.fault.kind == FaultKind::None;
        // The host's last download answered 1, was of the file it still holds, and that file's
        // image has not been handed away since.
        const bool ownDownload = m_model.sealed && m_model.downloaded == m_model.opened && m_model.imageHeld;
        switch (s.op) {
        case 1:
        case 5:
            // Whatever the fault, ops 1 and 5 may fail only for a short buffer.
            record.mustSucceed = !s.short_;
            break;
        case 2:
            record.mustSucceed = quiet && m_model.opened >= 0 && m_model.imageHeld;
            break;
        case 3:
            // Programming must succeed after a sealed download of the held file; a verify alone
            // (bits 8) must succeed only once the chip was programmed since; bits 2 never must.
            record.mustSucceed = quiet && ownDownload && ((s.bits & 4) || (s.bits == 8 && m_model.chipHolds));
            break;
        case 4:
            record.mustSucceed = quiet && step.refusal == Refusal::None;
            break;
        default:
            break;
        }
        const bool download = s.op == 2 || s.op == 4;
        // When the seal watch says this sequence must be refused, the chip is read first so
        // HoldRefusal can compare it with the chip afterwards; a restarted simulator drops that
        // reading.
        const bool refuse = s.op == 3 && m_seal.MustRefuse(step, 1);
        const std::optional<ChipImage> before = refuse ? std::optional(ReadChip(m_main)) : std::nullopt;
        // Taken before the host acts, for the check below that ops 1 and 5 leave it unchanged.
        const std::optional<Bytes> information = m_main.Store(writer::DATA_TYPE_FILE_INFORMATION);
        if (download)
            m_seal.Before(m_main);
        for (Promises& p : m_promises)
            p.Before(step);
        // A writer fault is asked of the simulator before the host's line goes out.
        if (step.fault.kind == FaultKind::Writer)
            m_main.Ask(step.fault.request);
        record.command = Line(s);
        const HostAnswer answer = m_host.Serve(m_main, record.command, step.fault);
        record.runSeconds = answer.seconds;
        const bool restarted = SetBackOneWriter(m_main, m_report);
        const std::vector<std::string> texts = Texts(answer.lines);
        record.detail = FirstLines(texts);
        const std::optional<unsigned long> result = Result(answer.lines, s.op);
        if (answer.hang) {
            record.verdict = Verdict::Hang;
        } else if (!answer.done) {
            // Only the planned kill by the planned signal counts as Stopped; any other end of the
            // host is a Crash.
            const bool ours = answer.signal == step.fault.signal && step.fault.kind == FaultKind::KillDolvar;
            record.verdict = ours ? Verdict::Stopped : Verdict::Crash;
            record.detail = "the host ended (signal " + std::to_string(answer.signal) + ")";
        } else if (!result) {
            record.verdict = Verdict::Crash;
        } else if (*result != 0 && restarted && s.op != 1 && s.op != 5) {
            // A success while the simulator was killed: the writer it acted on is gone.
            record.verdict = Verdict::Unverifiable;
        } else {
            record.verdict = Weigh(s, *result, answer.lines, texts, record);
        }
        if (restarted)
            record.mustSucceed = false;
        // The seal watch hears only of downloads, and counts one as sealed only when it is
        // OkAndRight.
        if (download)
            m_seal.After(&m_main, record.verdict == Verdict::OkAndRight);
        if (refuse)
            HoldRefusal(record, restarted ? std::nullopt : before, m_main);
        // Ops 1 and 5 need no writer: whatever they answer, the writer holds the download
        // it held, sealed as it was.
        if ((s.op == 1 || s.op == 5) && !restarted &&
            m_main.Store(writer::DATA_TYPE_FILE_INFORMATION) != information) {
            record.verdict = Verdict::FalseSuccess;
            record.promise = "an operation on a file alone leaves the writer's download as it was";
            record.detail = "the writer's file information changed";
        }
        Demand(record);
        // Learn sees the final verdict, so a success that broke a promise counts as a failure in
        // the model.
        Learn(s, record.verdict == Verdict::OkAndRight, restarted, m_host.Running(), answer.lines);
        return record;
    }

    // An answer that came, held against what it promises.
    Verdict Weigh(const HostStep& s, unsigned long result, const std::vector<std::string>& lines,
                  const std::vector<std::string>& texts, StepRecord& record) {
        const auto broke = [&](std::string promise, std::string detail) {
            record.promise = std::move(promise);
            record.detail = std::move(detail);
            return Verdict::FalseSuccess;
        };
        const std::string done = "REPLY 200 " + std::to_string(s.op);
        // A 0 must not come with DONE, must come with a FAILED reply for the op or for op 0, and
        // for ops 1 and 5 must report the buffer kept; only then does it matter whether a text
        // says why.
        if (result == 0) {
            if (Has(lines, done))
                return broke("a failed operation is announced FAILED",
                             done + " after OP" + std::to_string(s.op) + " 0");
            if (!Has(lines, "REPLY 201 " + std::to_string(s.op)) && !Has(lines, "REPLY 201 0"))
                return Verdict::FailureWithoutText;
            if (s.op == 1 || s.op == 5) {
                if (!Has(lines, "KEPT 1"))
                    return broke("a failed copy leaves the host's buffer alone", "the buffer was written");
            }
            return texts.empty() ? Verdict::FailureWithoutText : Verdict::FailureWithText;
        }
        if (!Has(lines, done))
            return broke("a success is announced DONE",
                         "OP" + std::to_string(s.op) + " " + std::to_string(result) + " without " + done);
        // A status the writer kept from an earlier command is not this operation's error:
        // a success that printed one tells the host two things.
        std::string said;
        for (const std::string& text : texts)
            said += text + "\n";
        if (const std::vector<std::string> telling = TellingLines(said, ""); !telling.empty())
            return broke("a success prints no error", telling.front());
        const std::string save = (m_folder / ("buffer-" + std::to_string(record.index))).string();
        switch (s.op) {
        case 1: {
            // A plain open must answer 1. With a buffer, the answer must lie between the data
            // area's length and the buffer's size, and the buffer must start with the data area; a
            // short buffer may not succeed at all. For a 256-byte area in a 256-byte buffer, only
            // 256 passes.
            if (s.size == 0)
                return result == 1 ? Verdict::OkAndRight
                                   : broke("an open alone answers 1", std::to_string(result));
            const Bytes& data = m_files[static_cast<std::size_t>(s.file)].areas.at(kDataArea);
            const Bytes copied = ReadFile(save);
            if (s.short_ || result > s.size || result < data.size() ||
                !std::equal(data.begin(), data.end(), copied.begin()))
                return broke("op 1 copies the file's data area whole into a buffer that holds it",
                             "answered " + std::to_string(result) + " for a buffer of " +
                                 std::to_string(s.size));
            return Verdict::OkAndRight;
        }
        case 5: {
            if (s.short_)
                return broke("op 5 hands the file's whole image over", "into a buffer a byte short");
            const Image image = ImageOf(s.file);
            const Bytes copied = ReadFile(save);
            // Checked first, so the loop below reads only inside the buffer.
            if (copied.size() < image.bytes.size())
                return broke("op 5 hands the file's whole image over",
                             "the buffer is shorter than the image");
            for (const auto& [offset, length] : image.judged)
                for (std::size_t at = offset; at < offset + length; ++at)
                    if (copied[at] != image.bytes[at])
                        return broke("op 5 hands the file's whole image over",
                                     "the buffer differs from the image at byte " + std::to_string(at) +
                                         " (" + Hex(image.bytes[at]) + " in the image, " + Hex(copied[at]) +
                                         " in the buffer)");
            return Verdict::OkAndRight;
        }
        default:
            break;
        }
        // Only ops 2, 3 and 4 get here, and a refused op 4 that answered nonzero has already
        // broken its promise.
        if (s.step.refusal != Refusal::None)
            return broke("op 4 of a file it cannot open fails", RefusalName(s.step.refusal));
        // Op 4 opens its own file; ops 2 and 3 act on whatever the model says the host holds.
        const int file = s.op == 4 ? s.file : m_model.opened;
        if (file == kNone)
            return broke("a download or a sequence needs a file opened", "no file opened in this host");
        // That file's Promises check the writer after the step against the file's golden data.
        if (auto broken = m_promises[static_cast<std::size_t>(file)].After(s.step, record.index, m_folder))
            return broke(broken->promise, broken->detail);
        return Verdict::OkAndRight;
    }

    void Learn(const HostStep& s, bool ok, bool restarted, bool hostRunning,
               const std::vector<std::string>& lines) {
        switch (s.op) {
        case 1:
        case 5:
            // Opened before any copy is tried: a new image, not downloaded yet.
            m_model.opened = s.file;
            m_model.downloaded = kNone;
            // A successful op 5 takes the image away; a failed one, or any op 1, leaves it held.
            m_model.imageHeld = !(s.op == 5 && ok);
            break;
        case 2:
            // The download is of the opened file and is sealed only when it held; the chip no
            // longer holds it.
            m_model.downloaded = m_model.opened;
            m_model.sealed = ok;
            m_model.chipHolds = false;
            break;
        case 3:
            if (s.bits & 4)
                m_model.chipHolds = ok && m_model.sealed;
            break;
        case 4:
            // What op 4 opened is known: nothing when no writer answered (it failed
            // before it began, "REPLY 201 0"); else its file, unless the file's type is
            // refused (the host keeps the file it held) or its open failed (the host
            // holds none).
            if (!ok && Has(lines, "REPLY 201 0")) {
                m_model.downloaded = kNone;
            } else if (ok || s.step.refusal == Refusal::None) {
                m_model.opened = m_model.downloaded = s.file;
                m_model.imageHeld = true;
            } else if (s.step.refusal != Refusal::WrongType) {
                m_model.opened = m_model.downloaded = kNone;
                m_model.imageHeld = false;
            }
            // Op 4 downloads and programs at once, so both hold exactly when it succeeded.
            m_model.sealed = m_model.chipHolds = ok;
            break;
        default:
            break;
        }
        // A restarted simulator holds neither the download nor the programmed chip.
        if (restarted)
            m_model.sealed = m_model.chipHolds = false;
        if (!hostRunning) // a new host holds nothing and expects nothing
            m_model = {};
    }

    SeedOptions m_options;
    fs::path m_folder;
    std::mt19937_64 m_random;
    const Job& m_job;
    Sim m_main;
    Sim m_reference;
    HostProcess m_host;
    std::vector<ProgrammingFile> m_files;
    std::vector<Expectation> m_golden;
    std::vector<Promises> m_promises;
    std::vector<HostStep> m_plan;
    std::mt19937_64 m_more; // the plan's later draws, beside the seed's own
    HostModel m_model;
    SealWatch m_seal;
    SeedReport m_report;
};

} // namespace

SeedReport RunHostSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    return HostRun(seed, options, folder).Go();
}

// Draws the plan and records its steps with no Prepare and no step run; Draw still makes the
// folder and files A and B.
SeedReport PlanHostSeed(std::uint64_t seed, const SeedOptions& options, const fs::path& folder) {
    HostRun run(seed, options, folder);
    SeedReport report = run.Report();
    for (const Step& step : run.Draw())
        report.steps.push_back(RecordOf(step, static_cast<int>(report.steps.size())));
    return report;
}

} // namespace campaign
