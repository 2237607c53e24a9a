#include "tests/campaign/Model.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <algorithm>

namespace campaign {

namespace {

using namespace writer;

bool LockMapSet(Sim& writer) {
    const auto map = writer.Chip(kLockMapArea);
    return map && std::any_of(map->begin(), map->end(), [](BYTE b) { return b != 0; });
}

// The bytes of `region` in an area of `size` bytes: [begin, end), or nothing past it.
std::optional<std::pair<std::size_t, std::size_t>> Span(const Region& region, std::size_t size) {
    if (region.length == 0)
        return std::pair<std::size_t, std::size_t>{0, size};
    const std::size_t end = std::size_t{region.offset} + region.length;
    if (end > size)
        return std::nullopt;
    return std::pair<std::size_t, std::size_t>{region.offset, end};
}

} // namespace

Model::Model(Road road, const Job& job, Layout layout, Stores kinds)
    : m_road(road), m_job(job), m_layout(std::move(layout)), m_kinds(std::move(kinds)) {}

bool Model::MustSucceed(const Step& step, Sim& writer, bool plugged) const {
    // A fault of the firmware commands is armed, but no operation meets it.
    // A download the front end refuses by its own checks is refused rightly.
    if ((step.fault.kind != FaultKind::None && !step.fault.firmwareOnly) || !plugged ||
        step.refusal != Refusal::None)
        return false;
    const Held held = m_held[static_cast<std::size_t>(std::clamp(writer.Writer(), 1, 2))];
    switch (step.op) {
    case Op::Download:
        return !WindowRoad() || m_frontEndFile;
    case Op::Open:
    case Op::ModifyROM:
    case Op::ModifyAllROM:
        return false; // the window's own work: the campaign judges no chip by them
    default:
        break;
    }
    // The window's chip operations act on its own last download.
    if (WindowRoad() && !m_frontEndReady)
        return false;
    return ChipOperationValid(step, held, writer);
}

bool Model::ChipOperationValid(const Step& step, Held held, Sim& writer) const {
    if (held == Held::Unsure)
        return false;
    const bool download = held == Held::Download;
    switch (step.op) {
    case Op::BlankCheck:
        return download && !ChipLocked(writer) && Blank(step, writer);
    case Op::Program:
        // A chip that cannot be erased takes the image only where it is blank or
        // holds it already; a locked chip, or one with locked ranges, refuses.
        return download && !ChipLocked(writer) && !LockMapSet(writer) &&
               (m_job.erasable || HoldsImage(step, writer, true));
    case Op::Verify:
        return download && !ChipLocked(writer) && HoldsImage(step, writer, false);
    case Op::Erase:
        return m_job.erasable;
    case Op::Lock:
        // A lock map is the IC's own: only the whole chip's lock is sure.
        return !step.partialLock && !ChipLocked(writer);
    case Op::Read:
        return !ChipLocked(writer) && !LockMapSet(writer);
    case Op::Upload:
        // The window's download may forbid the upload ("Lock Upload" ticked).
        return !WindowRoad();
    case Op::SetAuto:
        return true;
    case Op::Auto:
        // The window's Auto sends its own sequence first: the one held now says
        // nothing of what runs.
        return download && m_road != Road::Window && AutoValid(writer);
    default:
        return false;
    }
}

// Auto runs the steps the writer holds: demanded when none of them can fail on
// this chip (a blank check only of a blank chip or after the erase, the program and
// verify on an unlocked chip that takes the image).
bool Model::AutoValid(Sim& writer) const {
    const auto block = writer.Store(DATA_TYPE_AUTO_COMMAND);
    const auto fields = block ? ReadAutoCommand(*block) : std::nullopt;
    if (!fields || !fields->checksumOk || (fields->operation & kAutoChipSteps) == 0)
        return false;
    const BYTE steps = fields->operation;
    if (ChipLocked(writer) || LockMapSet(writer))
        return false;
    const bool erases = (steps & AUTO_OP_ERASE) != 0;
    if (erases && !m_job.erasable)
        return false;
    const Step whole{.op = Op::Auto};
    if ((steps & AUTO_OP_BLANK_CHECK) && !erases && !Blank(whole, writer))
        return false;
    if ((steps & AUTO_OP_PROGRAM) && !erases && !m_job.erasable && !HoldsImage(whole, writer, true))
        return false;
    if ((steps & AUTO_OP_VERIFY) && !(steps & AUTO_OP_PROGRAM) && !HoldsImage(whole, writer, false))
        return false;
    return true;
}

bool Model::Blank(const Step& step, Sim& writer) const {
    std::vector<Region> regions = step.regions;
    if (step.whole)
        for (BYTE area : ChipAreas(writer.State()))
            regions.push_back({area});
    for (const Region& region : regions) {
        const auto chip = writer.Chip(region.area);
        if (!chip)
            return false;
        const auto span = Span(region, chip->size());
        const BYTE blank = BlankValue(m_job, region.area);
        if (!span || std::any_of(chip->begin() + static_cast<long>(span->first),
                                 chip->begin() + static_cast<long>(span->second),
                                 [blank](BYTE b) { return b != blank; }))
            return false;
    }
    return true;
}

bool Model::HoldsImage(const Step& step, Sim& writer, bool orBlank) const {
    const Expectation held{ReadStores(writer, m_kinds), m_layout};
    std::vector<Region> regions = step.regions;
    if (step.whole)
        for (const auto& [area, slice] : m_layout)
            regions.push_back({area});
    for (const Region& region : regions) {
        const auto chip = writer.Chip(region.area);
        const Bytes image = held.Area(region.area);
        if (!chip || image.empty())
            return false;
        const auto span = Span(region, std::min(chip->size(), image.size()));
        if (!span)
            return false;
        for (std::size_t i = span->first; i < span->second; ++i)
            if ((*chip)[i] != image[i] && !(orBlank && (*chip)[i] == BlankValue(m_job, region.area)))
                return false;
    }
    return true;
}

void Model::Note(const Step& step, int writer, Verdict verdict) {
    const bool ok = verdict == Verdict::OkAndRight;
    const auto lose = [&] {
        // On the road with two writers a download that broke off may have marked
        // every writer (none could be told apart): none is sure any more.
        if (m_road == Road::Writers)
            m_held = {Held::Unsure, Held::Unsure, Held::Unsure};
        else
            m_held[static_cast<std::size_t>(writer)] = Held::Unsure;
    };
    switch (step.op) {
    case Op::Download:
        if (ok)
            m_held[static_cast<std::size_t>(writer)] = Held::Download;
        else
            lose();
        m_frontEndReady = ok;
        break;
    case Op::Read:
        if (ok)
            m_held[static_cast<std::size_t>(writer)] = Held::ReadBack;
        else
            lose();
        break;
    case Op::Open:
    case Op::ModifyROM:
    case Op::ModifyAllROM:
    case Op::Unplug:
    case Op::Plug:
    case Op::Swap:
    case Op::Upload:
        m_frontEndReady = false;
        break;
    default:
        break;
    }
    // A fault that may have cost the window its writer for a moment (a poll that
    // failed): found again, it waits for a download. A status the writer answered
    // wrongly loses no writer.
    static constexpr const char* kLosing[] = {"usb-fail",   "unplug",       "stall",      "open-null",
                                              "close-fail", "reset-absent", "freeze-sim", "kill-sim"};
    if (std::find(std::begin(kLosing), std::end(kLosing), step.fault.family) != std::end(kLosing))
        m_frontEndReady = m_frontEndReady && step.op == Op::Download && ok;
}

void Model::WriterLost() {
    m_held = {Held::Unsure, Held::Unsure, Held::Unsure};
}

} // namespace campaign
