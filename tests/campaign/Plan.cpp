/*
 * Builds a seeded random plan of writer command lines for a job, each with a fault that may be
 * injected while it runs. MakePlan picks each step's operation from the weighted table kOps.
 * RandomStep writes the dolvar arguments (areas, ranges, auto settings), and DrawFault attaches a
 * fault from weighted families whose at= and frame values scale with Reach for the job and
 * operation. A second generator made by Offshoot lets Vary swap in refused downloads, early kills
 * or a blank-check auto without consuming any draws from the main stream, so plans from one seed
 * keep the same steps whether or not it is used. The job table, names and descriptions serve the
 * rest of the campaign.
 */
#include "tests/campaign/Plan.h"

#include "tests/campaign/Files.h"
#include "tests/campaign/Sim.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterCodes.h"
#include "writer/protocol/WriterProtocol.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <span>
#include <tuple>

namespace campaign {

namespace {

using namespace writer;

// The two jobs: the shipped MTP sample's IC with code and data of the seed's own,
// and the raw-image IC with a voice area, whose chip cannot be erased.
const std::vector<Job> kJobs = {
    {.ic = "QZ20M8",
     .package = "8DIP",
     .form = FileForm::Record,
     .sample = "QZ20M8.MTP",
     .extension = ".MTP",
     .optionAddress = 0x8000,
     .dataAddress = 0x2000,
     .areas = {{"Program", 0, 2, 0x1000, 3, 0x300, true},
               {"Option", 1, 2, 0x20, 0, 0, false},
               // Its driver line gives the data EEPROM the blank value 0 ("256{0}").
               {"Data", 2, 1, 0x100, 0, 0, true, true, 0x00}},
     .partialLock = "Program=0h-7FFh",
     .autoSettings = {"", "/P/VProgram", "/B/P/VProgram", "/EProgram /P/VProgram,Option",
                      "/B/P/VOption,Data /LData"},
     .allAutoSteps = AUTO_OP_ERASE | AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY | AUTO_OP_LOCK,
     .erasable = true,
     .writerKeys = {},
     .frames = {260, 160}},
    {.ic = "QZ64V1",
     .package = "8DIP",
     .form = FileForm::Raw,
     .sample = nullptr,
     .extension = ".V61",
     .optionAddress = 0,
     .dataAddress = 0,
     // Its 0x10 option words: the description gives the option image 0x20 words, the
     // last 0x10 blank, so a program of the option area leaves those blank too.
     .areas = {{"Program", 0, 2, 0x40000, 2, 0, true},
               {"Option", 1, 2, 0x10, 0, 0, false},
               {"Voice", 3, 1, 0x80000, 2, 0, true}},
     .partialLock = "Program=0h-0h",
     .autoSettings = {"", "/P/VProgram", "/B/P/VProgram,Voice"},
     .allAutoSteps = AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY | AUTO_OP_LOCK,
     .erasable = false,
     .writerKeys = {"step=0x4000"},
     .frames = {16600, 220}},
    // The system-in-package IC: a master and a slave chip, each with a code of its own.
    // The commands name the master's areas; a whole operation acts on both chips.
    {.ic = "QZ88S1",
     .package = "14DIP",
     .form = FileForm::Sip,
     .sample = "QZ88S1.MTP",
     .extension = ".MTP",
     .optionAddress = 0x8000,
     .dataAddress = 0,
     .areas = {{"Program", 0, 2, 0x1000, 0, 0, true},
               {"Option", 1, 2, 0x20, 0, 0, false},
               {"Slave program", kSlaveArea, 2, 0x800, 0, 0, true, false},
               {"Slave option", kSlaveArea + 1, 2, 0x20, 0, 0, false, false}},
     .partialLock = "Program=0h-7FFh",
     .autoSettings = {"", "/P/VProgram", "/B/P/VProgram"},
     .allAutoSteps = AUTO_OP_ERASE | AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY | AUTO_OP_LOCK,
     .erasable = true,
     .writerKeys = {},
     .frames = {400, 200}},
};

template <typename T> struct Weighted {
    int weight;
    T value;
};

// Draws an index over the summed weights and walks the rows subtracting each weight: with weights
// 70, 10, 8, 12 a draw of 75 passes the first row (75 - 70 = 5) and returns the second. The
// weights must sum to at least 1.
template <typename T> T Pick(std::mt19937_64& random, std::span<const Weighted<T>> table) {
    int total = 0;
    for (const auto& row : table)
        total += row.weight;
    int at = std::uniform_int_distribution<int>(0, total - 1)(random);
    for (const auto& row : table) {
        if (at < row.weight)
            return row.value;
        at -= row.weight;
    }
    return table.back().value;
}

template <typename T> T OneOf(std::mt19937_64& random, std::span<const T> values) {
    // `values` must not be empty.
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
}

long Uniform(std::mt19937_64& random, long low, long high) {
    return std::uniform_int_distribution<long>(low, high)(random);
}

bool Chance(std::mt19937_64& random, int percent) {
    // A draw from 0 to 99 below `percent`, so 30 means 30 of 100 outcomes.
    return Uniform(random, 0, 99) < percent;
}

std::string Hex(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

std::string RangeHex(DWORD start, DWORD end) {
    char text[48];
    // RangeHex(0, 0x7FF) gives "0h-7FFh", the form the jobs' partial-lock strings use.
    std::snprintf(text, sizeof text, "%Xh-%Xh", start, end);
    return text;
}

// "count=": mostly once, sometimes a few times, now and then for the whole step.
std::string Count(std::mt19937_64& random) {
    static constexpr Weighted<const char*> kCounts[] = {{70, "1"}, {10, "2"}, {8, "5"}, {12, "forever"}};
    return std::string(" count=") + Pick<const char*>(random, kCounts);
}

// The chip commands an operation sends, for faults that name one.
std::vector<int> CommandsOf(Op op) {
    // These feed a run-code fault's cmd= key; operations that send no chip command fall back to
    // the status command.
    switch (op) {
    case Op::BlankCheck:
        return {USB_CMD_BLANK_CHECK_ALL, USB_CMD_BLANK_CHECK};
    case Op::Program:
        return {USB_CMD_WRITE_ALL, USB_CMD_WRITE, USB_CMD_RC_CALIBRATION};
    case Op::Verify:
        return {USB_CMD_VERIFY_ALL, USB_CMD_VERIFY};
    case Op::Read:
        return {USB_CMD_READ_ALL};
    case Op::Erase:
        return {USB_CMD_ERASE_ALL, USB_CMD_ERASE};
    case Op::Lock:
        return {USB_CMD_LOCK_ALL, USB_CMD_WRITE_IC};
    case Op::Auto:
        return {USB_CMD_AUTO};
    case Op::Download:
    case Op::SetAuto:
        return {USB_CMD_DOWNLOAD};
    case Op::Upload:
        return {USB_CMD_UPLOAD};
    default:
        break;
    }
    return {USB_CMD_STATUS};
}

constexpr int kWriterCodes[] = {WRITER_ERROR_CHIP_ID,  WRITER_ERROR_NOT_BLANK, WRITER_ERROR_PROGRAM,
                                WRITER_ERROR_VERIFY,   WRITER_ERROR_LOCK,      WRITER_ERROR_READ,
                                WRITER_ERROR_NO_AUTO,  WRITER_ERROR_DOWNLOAD,  WRITER_ERROR_FLASH_TIMEOUT,
                                WRITER_ERROR_LOCKED,   WRITER_ERROR_CHECKSUM,  WRITER_ERROR_PACKAGE,
                                WRITER_ERROR_HW_POWER, WRITER_INITIALISING};
constexpr int kDataKinds[] = {
    DATA_TYPE_FILE,         DATA_TYPE_FLASH_DATA,       DATA_TYPE_DEVICE_DESCRIPTION,
    DATA_TYPE_AUTO_COMMAND, DATA_TYPE_FILE_INFORMATION, DATA_TYPE_PARTIAL_LOCK_MAP,
    DATA_TYPE_ASIC_DATA_B,  DATA_TYPE_RC_CALIBRATION,   DATA_TYPE_USER_SPECIFIED_DATA};

int WriterCode(std::mt19937_64& random) {
    // Mostly a known writer code; otherwise any value from 1 to 0xFC.
    return Chance(random, 80) ? OneOf<int>(random, kWriterCodes) : static_cast<int>(Uniform(random, 1, 0xFC));
}

// How many exchanges a run of `op` makes, roughly: a fault's at= and a process
// fault's frame are drawn within a little more than that.
long Reach(const Job& job, Op op) {
    // A fifth is added on top: a chip operation of 160 frames gives a reach of 192.
    const long frames = op == Op::Download || op == Op::Upload ? job.frames.transfer : job.frames.chip;
    return frames + frames / 5;
}

enum class Family {
    None,
    UsbFail,
    Busy,
    Code,
    WrongSum,
    Unplug,
    Stall,
    Foreign,
    OpenNull,
    CloseFail,
    ResetAbsent,
    Firmware,
    KillDolvar,
    KillSim,
    FreezeSim
};

// The weights sum to 99, so a step draws no fault with odds of 14 in 99.
constexpr Weighted<Family> kFamilies[] = {
    {14, Family::None},      {14, Family::UsbFail},  {8, Family::Busy},        {10, Family::Code},
    {4, Family::WrongSum},   {6, Family::Unplug},    {7, Family::Stall},       {10, Family::Foreign},
    {2, Family::OpenNull},   {2, Family::CloseFail}, {1, Family::ResetAbsent}, {2, Family::Firmware},
    {8, Family::KillDolvar}, {5, Family::KillSim},   {6, Family::FreezeSim},
};

// The request is built before `family` is moved into the fault, which keeps the string intact.
Fault WriterFault(std::string family, std::string keys) {
    Fault f;
    f.kind = FaultKind::Writer;
    f.request = "fault writer=1 kind=" + family + keys;
    f.family = std::move(family);
    return f;
}

Fault DrawFault(const Job& job, Op op, std::mt19937_64& random) {
    const long reach = Reach(job, op);
    const std::vector<int> commands = CommandsOf(op);
    switch (Pick<Family>(random, kFamilies)) {
    case Family::None:
        return {};
    case Family::UsbFail: {
        static constexpr const char* kCalls[] = {"any", "cmd", "ack", "write", "read"};
        const std::string call = OneOf<const char*>(random, kCalls);
        std::string keys = " call=" + call;
        // "any" may fall anywhere in the reach; a specific call kind falls in the first quarter,
        // but never narrower than 1 to 2. With a reach of 192 that is 1 to 48.
        keys += " at=" + std::to_string(Uniform(random, 1, call == "any" ? reach : std::max(2L, reach / 4)));
        if (Chance(random, 30))
            keys += " datakind=" + std::to_string(OneOf<int>(random, kDataKinds));
        if ((call == "write" || call == "read") && Chance(random, 20))
            keys += " block=" + std::to_string(Uniform(random, 1, 60));
        return WriterFault("usb-fail", keys + Count(random));
    }
    case Family::Busy: {
        static constexpr const char* kPolls[] = {"op", "sum", "status"};
        std::string keys = std::string(" poll=") + OneOf<const char*>(random, kPolls);
        if (Chance(random, 30))
            keys += " value=0x01";
        static constexpr Weighted<const char*> kCounts[] = {
            {40, "1"}, {25, "3"}, {15, "10"}, {20, "forever"}};
        return WriterFault("busy", keys + " at=" + std::to_string(Uniform(random, 1, 10)) +
                                       " count=" + Pick<const char*>(random, kCounts));
    }
    case Family::Code: {
        // 55 in 100 set a code on a status poll at its 1st to 12th occurrence; the rest set one on
        // the run, optionally tied to one of the operation's commands and an address.
        if (Chance(random, 55)) {
            static constexpr const char* kPolls[] = {"op", "sum", "status"};
            return WriterFault("code", std::string(" poll=") + OneOf<const char*>(random, kPolls) +
                                           " value=" + Hex(WriterCode(random)) +
                                           " at=" + std::to_string(Uniform(random, 1, 12)) + Count(random));
        }
        std::string keys = " poll=run value=" + Hex(WriterCode(random));
        if (Chance(random, 70))
            keys += " cmd=" + Hex(OneOf<int>(random, commands));
        if (Chance(random, 40))
            keys += " addr=" + Hex(Uniform(random, 0, 0x20000));
        return WriterFault("code", keys + Count(random));
    }
    case Family::WrongSum:
        return WriterFault("wrong-sum", " at=" + std::to_string(Uniform(random, 1, 12)) + Count(random));
    case Family::Unplug: {
        static constexpr const char* kCalls[] = {"any", "cmd", "write", "read"};
        const std::string call = OneOf<const char*>(random, kCalls);
        // Unplugging falls within the first half of the reach, with at least 1 to 2 to choose
        // from.
        std::string keys =
            " call=" + call + " at=" + std::to_string(Uniform(random, 1, std::max(2L, reach / 2)));
        // Half of them add a replug= value from 5 to 2000.
        if (Chance(random, 50))
            keys += " replug=" + std::to_string(Uniform(random, 5, 2000));
        return WriterFault("unplug", keys);
    }
    case Family::Stall: {
        static constexpr Weighted<const char*> kCounts[] = {
            {35, "1"}, {25, "5"}, {20, "30"}, {20, "forever"}};
        return WriterFault("stall", " at=" + std::to_string(Uniform(random, 1, 40)) +
                                        " count=" + Pick<const char*>(random, kCounts));
    }
    case Family::Foreign: {
        // Mostly a chip command from the list, otherwise any byte value.
        int value = static_cast<int>(Uniform(random, 0, 0xFF));
        if (Chance(random, 60)) {
            static constexpr int kCommands[] = {
                USB_CMD_WRITE_ALL, USB_CMD_VERIFY_ALL, USB_CMD_BLANK_CHECK_ALL, USB_CMD_READ_ALL,
                USB_CMD_AUTO,      USB_CMD_ERASE_ALL,  USB_CMD_LOCK_ALL,        0x55};
            value = OneOf<int>(random, kCommands);
        }
        static constexpr Weighted<const char*> kCounts[] = {{60, "1"}, {20, "2"}, {20, "forever"}};
        return WriterFault("foreign", " value=" + Hex(value) +
                                          " at=" + std::to_string(Uniform(random, 1, 30)) +
                                          " count=" + Pick<const char*>(random, kCounts));
    }
    case Family::OpenNull:
        return WriterFault("open-null", " at=" + std::to_string(Uniform(random, 1, 3)) + Count(random));
    case Family::CloseFail:
        return WriterFault("close-fail", " at=" + std::to_string(Uniform(random, 1, 3)) + Count(random));
    case Family::ResetAbsent:
        return WriterFault("reset-absent", " at=1 absent=" + std::to_string(Uniform(random, 1, 20)));
    case Family::Firmware: {
        // Faults of the firmware commands: an operation never meets them, and must
        // not be disturbed by their being armed.
        static constexpr const char* kKinds[] = {"fw-ack value=0x00", "bad-signature", "erase-fail",
                                                 "readback value=0xFF"};
        // The text before the first space is the family and the rest (with its leading space) the
        // keys; "bad-signature" has no space and so gets empty keys.
        const std::string kind = OneOf<const char*>(random, kKinds);
        Fault f =
            WriterFault(kind.substr(0, kind.find(' ')),
                        kind.find(' ') == std::string::npos ? std::string() : kind.substr(kind.find(' ')));
        // firmwareOnly lets Model::MustSucceed still demand success despite the armed fault.
        f.firmwareOnly = true;
        return f;
    }
    case Family::KillDolvar: {
        static constexpr Weighted<int> kSignals[] = {{50, SIGKILL}, {35, SIGTERM}, {15, SIGINT}};
        Fault f{.kind = FaultKind::KillDolvar, .family = "kill-dolvar"};
        f.signal = Pick<int>(random, kSignals);
        // Process faults fire at a frame from 0 up to the reach, counted from the line's start.
        f.frame = Uniform(random, 0, reach);
        return f;
    }
    case Family::KillSim:
        return {.kind = FaultKind::KillSim, .family = "kill-sim", .frame = Uniform(random, 0, reach)};
    case Family::FreezeSim: {
        static constexpr int kHolds[] = {300, 1500, 4000};
        return {.kind = FaultKind::FreezeSim,
                .family = "freeze-sim",
                .frame = Uniform(random, 0, reach),
                .holdMs = OneOf<int>(random, kHolds)};
    }
    }
    return {};
}

// The weights sum to 97; NewChip is the only drawn operation that sends no command, and unplug,
// plug, swap, open and the modify operations are never drawn here.
constexpr Weighted<Op> kOps[] = {
    {16, Op::Download}, {9, Op::BlankCheck}, {16, Op::Program}, {14, Op::Verify},
    {6, Op::Read},      {6, Op::Upload},     {7, Op::Erase},    {4, Op::Lock},
    {5, Op::SetAuto},   {8, Op::Auto},       {6, Op::NewChip},
};

// A range of `rule` on granules of `granule` elements, as the command writes it,
// and the bytes it names.
std::pair<std::string, Region> RandomRange(const AreaRule& rule, DWORD granule, std::mt19937_64& random) {
    // The number of elements must be at least one granule. For example, 0x1000 elements in
    // granules of 0x100 give 16 granules; first = 3, most = min(13, 0x300 / 0x100 + 1) = 4, and a
    // count of 2 yields "Program=300h-4FFh". With 2-byte elements the region is offset 0x600,
    // length 0x400.
    const long granules = rule.elements / granule;
    const long first = Chance(random, 30) ? 0 : Uniform(random, 0, granules - 1);
    // Four times in five the range stays near 0x300 elements; otherwise it may run to the area's
    // end.
    const long most = std::min<long>(granules - first, Chance(random, 80) ? 0x300 / granule + 1 : granules);
    const long count = Uniform(random, 1, std::max(1L, most));
    const DWORD start = static_cast<DWORD>(first * granule);
    const DWORD end = static_cast<DWORD>((first + count) * granule - 1);
    return {std::string(rule.name) + "=" + RangeHex(start, end),
            Region{rule.simArea, start * rule.elementBytes, (end - start + 1) * rule.elementBytes}};
}

// One to two areas named after `sign` (/B, /P, /V or /E), each whole or as a range.
void NameAreas(const Job& job, Step& step, const std::string& sign, bool erase, std::mt19937_64& random) {
    std::vector<const AreaRule*> rules;
    for (const AreaRule& rule : job.areas)
        if (rule.named)
            rules.push_back(&rule);
    // One or two named areas are chosen at random, then put in area order so the command lists
    // them the same way each time.
    std::shuffle(rules.begin(), rules.end(), random);
    rules.resize(Chance(random, 65) ? 1 : 2);
    std::sort(rules.begin(), rules.end(),
              [](const AreaRule* a, const AreaRule* b) { return a->simArea < b->simArea; });
    std::string items;
    for (const AreaRule* rule : rules) {
        // An erase ranges in erase granules; a granule of 0 means the area can only be named
        // whole.
        const DWORD granule = erase ? rule->eraseGranule : rule->granule;
        std::string item = rule->name;
        Region region{rule->simArea};
        if (granule != 0 && Chance(random, 65))
            std::tie(item, region) = RandomRange(*rule, granule, random);
        items += (items.empty() ? "" : ",") + item;
        step.regions.push_back(region);
    }
    // With `whole` cleared, Model checks only the regions listed.
    step.whole = false;
    step.args.push_back(sign + items);
}

Step RandomStep(const Job& job, const std::string& file, const std::string& folder, int index, Op op,
                std::mt19937_64& random) {
    Step step{.op = op};
    switch (op) {
    case Op::Download:
        // A raw image carries no IC name, so its download adds /M with the job's IC.
        step.args = {"-D", "/F" + file, std::string("/K") + job.package};
        if (job.form == FileForm::Raw)
            step.args.push_back(std::string("/M") + job.ic);
        break;
    case Op::BlankCheck:
    case Op::Program:
    case Op::Verify: {
        const char letter = op == Op::BlankCheck ? 'B' : op == Op::Program ? 'P' : 'V';
        step.args = {std::string("-") + letter};
        if (Chance(random, 50))
            NameAreas(job, step, std::string("/") + letter, false, random);
        break;
    }
    case Op::Erase:
        step.args = {"-E"};
        if (Chance(random, 50))
            NameAreas(job, step, "/E", true, random);
        break;
    case Op::Lock:
        step.args = {"-L"};
        if (Chance(random, 40)) {
            // Either way the lock is partial, and Model demands no outcome of it.
            step.args.push_back(Chance(random, 50) ? std::string("/LProgram")
                                                   : std::string("/L") + job.partialLock);
            step.partialLock = true;
        }
        break;
    case Op::Read:
        step.args = {"-R"};
        break;
    case Op::Upload:
        // Each step's upload gets a file of its own, named by the step index.
        step.args = {"-U", "/F" + folder + "/up-" + std::to_string(index)};
        break;
    case Op::SetAuto: {
        step.args = {"-S"};
        const std::string settings = OneOf<const char*>(random, job.autoSettings);
        // Splits the chosen settings at spaces: "/EProgram /P/VProgram,Option" becomes two
        // arguments, and the empty setting adds none, leaving a bare "-S".
        for (std::size_t at = 0; at < settings.size();) {
            const std::size_t blank = settings.find(' ', at);
            step.args.push_back(settings.substr(at, blank - at));
            at = blank == std::string::npos ? settings.size() : blank + 1;
        }
        break;
    }
    case Op::Auto:
        step.args = {"-A"};
        break;
    default:
        // NewChip, and any operation without a case, returns before a fault is drawn.
        return step; // the operator puts a blank chip into the socket: no command, no fault
    }
    step.fault = DrawFault(job, op, random);
    return step;
}

// What a line's steps may also be, drawn from the seed's second stream: a download
// that the front end refuses, or one killed in its first moments; a set-auto whose
// only step is a blank check.
void Vary(Step& step, int index, const Job& job, const std::string& file, std::mt19937_64& more) {
    // One draw is taken for every step, varied or not, so the second stream advances in step with
    // the plan.
    const long draw = Uniform(more, 0, 99);
    // The first step's download is never varied. Later ones are refused, with their fault cleared,
    // for draws 0 to 19, and killed early for draws 20 to 34.
    if (step.op == Op::Download && index > 0) {
        if (draw < 20) {
            step.refusal = DrawRefusal(job, more);
            step.args = RefusedDownloadArgs(job, file, step.refusal);
            step.fault = {};
        } else if (draw < 35) {
            step.fault = EarlyKill(more);
        }
    } else if (step.op == Op::SetAuto && draw < 20) {
        step.args = {"-S", "/BProgram"};
    }
}

} // namespace

std::mt19937_64 Offshoot(const std::mt19937_64& random) {
    std::mt19937_64 copy = random;
    // Works on a copy, so the caller's generator is not advanced by making the second stream.
    return std::mt19937_64(copy() ^ 0x4F6666u);
}

Fault EarlyKill(std::mt19937_64& random) {
    Fault f{.kind = FaultKind::KillDolvar, .family = "kill-dolvar", .signal = SIGKILL};
    // Half are timed, 20 to 60 ms in; the others fire at frame 15 to 40.
    if (Chance(random, 50))
        f.delayMs = static_cast<int>(Uniform(random, 20, 60));
    else
        f.frame = Uniform(random, 15, 40);
    return f;
}

Fault MomentStop(std::mt19937_64& random) {
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGKILL};
    Fault f{.kind = FaultKind::KillDolvar, .family = "stop-dolvar"};
    f.signal = OneOf<int>(random, kSignals);
    // One in four in the run's first tenth, where the loader, the start-up and the
    // first mark are, which the share of a whole run would rarely meet.
    f.momentPermille = Chance(random, 25) ? static_cast<int>(Uniform(random, 0, 99))
                                          : static_cast<int>(Uniform(random, 0, 1000));
    return f;
}

Refusal DrawRefusal(const Job& job, std::mt19937_64& random) {
    // A raw image has no records to damage, and its download names no package the
    // front end checks.
    static constexpr Refusal kRefusals[] = {Refusal::MissingFile, Refusal::NoPackage, Refusal::WrongType,
                                            Refusal::WrongPackage, Refusal::DamagedFile};
    // A raw-image job draws only from the first three refusals.
    return OneOf<Refusal>(random, std::span(kRefusals).first(job.form == FileForm::Raw ? 3 : 5));
}

const char* RefusalName(Refusal refusal) {
    static constexpr const char* kNames[] = {"none",          "missing-file", "no-package",
                                             "wrong-package", "wrong-type",   "damaged-file"};
    // Indexed by the enumerator's value, so this order must follow Refusal's declaration; the same
    // holds for OpName and Op.
    return kNames[static_cast<int>(refusal)];
}

const std::vector<Job>& Jobs() {
    return kJobs;
}

BYTE BlankValue(const Job& job, BYTE simArea) {
    for (const AreaRule& rule : job.areas)
        if (rule.simArea == simArea)
            return rule.blank;
    // An area the job does not list is taken as blank at 0xFF.
    return 0xFF;
}

Fault RandomFault(const Job& job, Op op, std::mt19937_64& random) {
    return DrawFault(job, op, random);
}

const char* OpName(Op op) {
    static constexpr const char* kNames[] = {"download",   "blank-check",   "program", "verify",   "read",
                                             "upload",     "erase",         "lock",    "set-auto", "auto",
                                             "new-chip",   "unplug",        "plug",    "swap",     "open",
                                             "modify-rom", "modify-all-rom"};
    return kNames[static_cast<int>(op)];
}

std::string Fault::Describe() const {
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::Writer:
        // Drops the "fault writer=1 " head, leaving for example "kind=stall at=3 count=5".
        return request.substr(request.find("kind="));
    case FaultKind::KillDolvar:
        // A nonnegative momentPermille marks the stop drawn by MomentStop, described by its share
        // of the run instead of a frame.
        if (momentPermille >= 0)
            return "stop-dolvar signal=" + std::to_string(signal) + " at=" + std::to_string(momentPermille) +
                   "/1000 of the run" + (delayMs > 0 ? " (" + std::to_string(delayMs) + "ms)" : "");
        return "kill-dolvar signal=" + std::to_string(signal) + " frame=" + std::to_string(frame) +
               (delayMs > 0 ? " after=" + std::to_string(delayMs) + "ms" : "");
    case FaultKind::KillSim:
        return "kill-sim frame=" + std::to_string(frame);
    case FaultKind::FreezeSim:
        return "freeze-sim frame=" + std::to_string(frame) + " hold=" + std::to_string(holdMs) + "ms";
    }
    return {};
}

std::string Step::Command() const {
    // An explicit line takes precedence over one built from `op` and `args`.
    if (!line.empty())
        return line;
    if (op == Op::NewChip)
        return "(a blank chip in the socket)";
    if (op == Op::Unplug || op == Op::Plug)
        return std::string("(writer ") + std::to_string(simWriter) +
               (op == Op::Unplug ? " unplugged)" : " plugged in)");
    if (op == Op::Swap)
        return "(writer 1 unplugged, another writer plugged in)";
    std::string line = "dolvar";
    for (const std::string& a : args)
        line += " " + a;
    return line;
}

std::vector<Step> MakePlan(const Job& job, const std::string& file, const std::string& folder,
                           std::mt19937_64& random, int steps, bool secondStream) {
    std::mt19937_64 more = Offshoot(random);
    std::vector<Step> plan;
    for (int i = 0; i < steps; ++i) {
        Op op = Pick<Op>(random, kOps);
        // The operation is still drawn for the first step before it is forced to a download, so
        // the stream's draws stay the same in either case.
        if (i == 0 && Chance(random, 90))
            op = Op::Download;
        plan.push_back(RandomStep(job, file, folder, i, op, random));
        // A line's first download mostly goes through: the chip operations after it
        // are what most seeds should reach.
        if (i == 0 && Chance(random, 40))
            plan.back().fault = {};
        if (secondStream)
            Vary(plan.back(), i, job, file, more);
    }
    return plan;
}

} // namespace campaign
