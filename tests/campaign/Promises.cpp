#include "tests/campaign/Promises.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace campaign {

namespace {

namespace fs = std::filesystem;
using namespace writer;

constexpr BYTE kOptionArea = 1;

// The chip steps a -S line names by its signs ("/B/P/VProgram": blank, program,
// verify); nothing for a bare -S, which takes every step the IC has.
std::optional<BYTE> NamedAutoSteps(const std::vector<std::string>& args) {
    static const std::map<char, BYTE> kSteps{{'E', AUTO_OP_ERASE},
                                             {'B', AUTO_OP_BLANK_CHECK},
                                             {'P', AUTO_OP_PROGRAM},
                                             {'V', AUTO_OP_VERIFY},
                                             {'L', AUTO_OP_LOCK}};
    BYTE steps = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        for (std::size_t at = 0; at + 1 < a.size() && a[at] == '/' && kSteps.count(a[at + 1]); at += 2)
            steps |= kSteps.at(a[at + 1]);
    }
    return steps ? std::optional<BYTE>(steps) : std::nullopt;
}

// The simulator's areas of an auto-command segment's area bits.
std::vector<BYTE> SegmentAreas(BYTE bits) {
    static constexpr std::pair<BYTE, BYTE> kBits[] = {
        {AUTO_AREA_PROGRAM, 0}, {AUTO_AREA_OPTION, 1}, {AUTO_AREA_DATA, 2}, {AUTO_AREA_VOICE, 3}};
    std::vector<BYTE> areas;
    for (const auto& [bit, area] : kBits)
        if (bits & bit)
            areas.push_back(area);
    return areas;
}

} // namespace

Promises::Promises(Sim& writer, const Job& job, Expectation golden, DownloadAgain downloadAgain)
    : m_writer(writer), m_job(job), m_golden(std::move(golden)), m_expect(m_golden),
      m_downloadAgain(std::move(downloadAgain)) {}

void Promises::Before(const Step& step) {
    m_lockedBefore = ChipLocked(m_writer);
    m_downloadSince = m_downloadSince || step.op == Op::Download;
}

std::optional<Broken> Promises::After(const Step& step, int index, const fs::path& uploads) {
    switch (step.op) {
    case Op::Download:
        return Download();
    case Op::BlankCheck:
        return BlankCheck(step);
    case Op::Program:
    case Op::Verify:
        if (auto broken = HoldsUserData())
            return broken;
        return ChipHolds(step, step.op == Op::Program ? "a program's success leaves the file in the chip"
                                                      : "a verify's success means the chip holds the file");
    case Op::Erase:
        return Erase(step);
    case Op::Lock:
        return Lock(step);
    case Op::Read:
        return Read();
    case Op::Upload:
        return Upload(index, uploads);
    case Op::SetAuto:
        return SetAuto(step);
    case Op::Auto:
        return Auto();
    default:
        break;
    }
    return std::nullopt;
}

// The data expected, or the file's own when a download that did not report its
// end (stopped by a signal after the writer had it whole) has since sealed it there.
std::optional<Broken> Promises::HoldsUserData() {
    const std::string promise = "the writer holds the user's complete data";
    auto broken = CompareStores(ReadStores(m_writer, m_expect.stores), m_expect.stores, promise);
    if (broken && m_downloadSince &&
        !CompareStores(ReadStores(m_writer, m_golden.stores), m_golden.stores, promise)) {
        m_expect = m_golden;
        m_downloadSince = false;
        return std::nullopt;
    }
    return broken;
}

// Each area named whole, or each region named, holds the writer's data.
std::optional<Broken> Promises::ChipHolds(const Step& step, const std::string& promise) {
    std::vector<Region> regions = step.regions;
    if (step.whole)
        for (const auto& [area, slice] : m_expect.layout)
            regions.push_back({area});
    for (const Region& region : regions)
        if (auto broken =
                CompareRegion(region.area, Chip(region.area), m_expect.Area(region.area), region, promise))
            return broken;
    return std::nullopt;
}

std::optional<Broken> Promises::ChipBlank(const std::vector<Region>& regions, const std::string& promise) {
    for (const Region& region : regions)
        if (auto broken =
                BlankRegion(region.area, Chip(region.area), region, BlankValue(m_job, region.area), promise))
            return broken;
    return std::nullopt;
}

std::optional<Broken> Promises::Download() {
    auto broken = CompareStores(ReadStores(m_writer, m_golden.stores), m_golden.stores,
                                "a download's success leaves the file in the writer");
    if (!broken) {
        m_expect = m_golden;
        m_downloadSince = false;
    }
    return broken;
}

// A blank check compares against the user's data: it needs them too.
std::optional<Broken> Promises::BlankCheck(const Step& step) {
    if (auto broken = HoldsUserData())
        return broken;
    std::vector<Region> regions = step.regions;
    if (step.whole)
        for (const AreaRule& rule : m_job.areas)
            if (rule.blankChecked)
                regions.push_back({rule.simArea});
    return ChipBlank(regions, "a blank check's success leaves the area blank");
}

std::optional<Broken> Promises::Erase(const Step& step) {
    const std::string promise = "an erase's success leaves the chip blank and unlocked";
    std::vector<Region> regions = step.regions;
    if (step.whole) {
        const std::string state = m_writer.State();
        for (BYTE area : ChipAreas(state))
            regions.push_back({area});
        if (ChipLocked(m_writer))
            return Broken{promise, "still locked"};
    }
    return ChipBlank(regions, promise);
}

std::optional<Broken> Promises::Lock(const Step& step) {
    const std::string promise = "a lock's success leaves the lock in the chip";
    if (step.partialLock) {
        // An IC may lock a range by locking the chip: then all of it is locked.
        const auto map = Chip(kLockMapArea);
        if ((!map || std::all_of(map->begin(), map->end(), [](BYTE b) { return b == 0; })) &&
            !ChipLocked(m_writer))
            return Broken{promise, "no lock map in the chip"};
        return std::nullopt;
    }
    if (!ChipLocked(m_writer))
        return Broken{promise, "the chip is not locked"};
    return std::nullopt;
}

// The writer now holds the chip it read; what it read is the data from here on.
std::optional<Broken> Promises::Read() {
    const std::string promise = "a read's success leaves the chip in the writer";
    if (m_lockedBefore)
        return Broken{promise, "the chip was locked"};
    const Expectation read{ReadStores(m_writer, m_expect.stores), m_expect.layout};
    std::optional<Broken> first;
    std::set<int> brokenKinds;
    for (const auto& [area, slice] : read.layout)
        if (auto broken = CompareRegion(area, Chip(area), read.Area(area), Region{area}, promise)) {
            brokenKinds.insert(slice.kind);
            if (!first)
                first = std::move(broken);
        }
    // What the read did bring in is the writer's data from here on, even when another
    // area did not come: the later steps are judged against it, not blamed for it.
    for (const auto& [area, slice] : read.layout)
        if (!brokenKinds.count(slice.kind))
            m_expect.stores[slice.kind] = read.stores.at(slice.kind);
    m_downloadSince = false;
    return first;
}

// The upload needs the user's data, and its file, downloaded again into a clean
// writer, gives that writer the same data.
std::optional<Broken> Promises::Upload(int index, const fs::path& uploads) {
    if (auto broken = HoldsUserData())
        return broken;
    std::optional<fs::path> saved;
    const std::string stem = "up-" + std::to_string(index) + ".";
    for (const auto& entry : fs::directory_iterator(uploads))
        if (entry.path().filename().string().rfind(stem, 0) == 0)
            saved = entry.path();
    if (!saved)
        return Broken{"an upload's success saves the writer's data", "no file saved"};
    if (!m_downloadAgain)
        return std::nullopt;
    auto again = m_downloadAgain(*saved, m_expect.stores);
    if (auto* broken = std::get_if<Broken>(&again))
        return *broken;
    // The images of code, data and voice come back as they were; the options do
    // not: a download sets some option words of its own (the checksum words), so
    // options read from a chip come back with those words reset. Nor does a
    // system-in-package IC's slave chip: its file carries the master alone, and every
    // download takes the slave's code from the slave's shipped file.
    const Expectation taken{std::get<Stores>(again), m_expect.layout};
    const Expectation held{ReadStores(m_writer, m_expect.stores), m_expect.layout};
    for (const auto& [area, slice] : m_expect.layout)
        if (area != kOptionArea && !OnSlave(area))
            if (auto broken = CompareRegion(area, taken.Area(area), held.Area(area), Region{area},
                                            "an upload's file holds the writer's data"))
                return broken;
    return std::nullopt;
}

std::optional<Broken> Promises::SetAuto(const Step& step) {
    const std::string promise = "a set-auto's success leaves the steps in the writer";
    const auto block = m_writer.Store(DATA_TYPE_AUTO_COMMAND);
    const auto fields = block ? ReadAutoCommand(*block) : std::nullopt;
    if (!fields || !fields->checksumOk)
        return Broken{promise, "no sound auto-command block stored"};
    // A bare -S takes every step the IC has.
    const BYTE named = NamedAutoSteps(step.args).value_or(m_job.allAutoSteps);
    if ((fields->operation & kAutoChipSteps) != named) {
        char text[64];
        std::snprintf(text, sizeof text, "steps 0x%02X stored, 0x%02X named", fields->operation, named);
        return Broken{promise, text};
    }
    return std::nullopt;
}

// Auto ran the stored steps: what it programmed holds the data, what it erased and
// did not program is blank, and a locking sequence left the chip locked. A
// system-in-package IC's slave chip runs the steps of its own block.
std::optional<Broken> Promises::Auto() {
    const std::string promise = "an auto's success leaves the chip as its steps say";
    struct AutoChip {
        int block;
        BYTE firstArea;
    };
    static constexpr AutoChip kChips[] = {{DATA_TYPE_AUTO_COMMAND, 0},
                                          {DATA_TYPE_AUTO_COMMAND_STAGE_B, kSlaveArea}};
    const std::string state = m_writer.State();
    for (const AutoChip& chip : kChips) {
        const bool master = chip.firstArea == 0;
        const auto block = m_writer.Store(chip.block);
        if (!block && !master)
            continue;
        const auto fields = block ? ReadAutoCommand(*block) : std::nullopt;
        if (!fields || (fields->operation & kAutoChipSteps) == 0) {
            if (!master)
                continue;
            return Broken{promise, "no chip step stored"};
        }
        const BYTE steps = fields->operation;
        if (master && (steps & (AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY)))
            if (auto broken = HoldsUserData())
                return broken;
        const auto ofChip = [&](std::vector<BYTE> areas) {
            for (BYTE& area : areas)
                area = static_cast<BYTE>(area + chip.firstArea);
            return areas;
        };
        // Blank Check, Program and Verify act on the program segment's areas (the
        // programme alone when it names none), whole: the campaign's -S lines name no
        // ranges.
        std::vector<BYTE> programmed = ofChip(SegmentAreas(fields->programAreas));
        if (programmed.empty())
            programmed = {chip.firstArea};
        if ((steps & AUTO_OP_BLANK_CHECK) && !(steps & AUTO_OP_PROGRAM))
            for (BYTE area : programmed)
                if (auto broken =
                        BlankRegion(area, Chip(area), Region{area}, BlankValue(m_job, area), promise))
                    return broken;
        if (!(steps & (AUTO_OP_PROGRAM | AUTO_OP_VERIFY)))
            programmed.clear();
        for (BYTE area : programmed)
            if (auto broken = CompareRegion(area, Chip(area), m_expect.Area(area), Region{area}, promise))
                return broken;
        if (steps & AUTO_OP_ERASE) {
            std::vector<BYTE> erased = ofChip(SegmentAreas(fields->eraseAreas));
            if (erased.empty() || (fields->config & AUTO_CFG_ERASE_WHOLE_CHIP)) {
                erased.clear();
                for (BYTE area : ChipAreas(state))
                    if (OnSlave(area) != master)
                        erased.push_back(area);
            }
            for (BYTE area : erased)
                if (std::find(programmed.begin(), programmed.end(), area) == programmed.end())
                    if (auto broken =
                            BlankRegion(area, Chip(area), Region{area}, BlankValue(m_job, area), promise))
                        return broken;
        }
    }
    const auto block = m_writer.Store(DATA_TYPE_AUTO_COMMAND);
    const auto fields = block ? ReadAutoCommand(*block) : std::nullopt;
    if (fields && (fields->operation & AUTO_OP_LOCK) && !ChipLocked(m_writer))
        return Broken{promise, "the chip is not locked"};
    return std::nullopt;
}

} // namespace campaign
