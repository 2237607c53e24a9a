// The chip in the socket: the plan of a chip command, its run as the host polls the
// status block, and its effect once it ends well.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/UserData.h"

#include <algorithm>

namespace sim {

namespace ly = lathom::layout;

using namespace writer;

std::vector<BYTE>& VirtualWriter::Area(BYTE area) {
    return Cur().chip.areas[area];
}

std::size_t VirtualWriter::AreaSize(BYTE area) const {
    const auto it = Cur().chip.areas.find(area);
    return it == Cur().chip.areas.end() ? 0 : it->second.size();
}

std::optional<DdfImage> VirtualWriter::ImageOf(BYTE area) const {
    if (!Cur().ddf)
        return std::nullopt;
    switch (area) {
    case kAreaProgram:
        return Cur().ddf->code;
    case kSimAreaOption:
        return Cur().ddf->option;
    case kSimAreaData:
        return Cur().ddf->data;
    case kAreaVoice:
        return Cur().ddf->voice;
    default:
        return std::nullopt;
    }
}

namespace {

// The simulator's area of an image the description names.
std::optional<BYTE> SimAreaOf(DdfRom kind) {
    switch (kind) {
    case DdfRom::Code:
        return kAreaProgram;
    case DdfRom::Option:
        return kSimAreaOption;
    case DdfRom::Data:
        return kSimAreaData;
    case DdfRom::Voice:
        return kAreaVoice;
    case DdfRom::None:
        break;
    }
    return std::nullopt;
}

} // namespace

// A ranged command names its image by the description's record number (1-4); before
// any description came, the number is taken as the simulator's own area number.
BYTE VirtualWriter::AreaOfRecord(BYTE record) const {
    if (!Cur().ddf || record >= Cur().ddf->recordKinds.size())
        return record;
    return SimAreaOf(Cur().ddf->recordKinds[record]).value_or(record);
}

// Bytes per element of a ranged command: the code and option images count 16-bit
// words, the others bytes. Before any description came, the numbers are bytes.
DWORD VirtualWriter::RangeUnit(BYTE area) const {
    return Cur().ddf && (area == kAreaProgram || area == kSimAreaOption) ? 2 : 1;
}

// Voice data comes as flash data of its own, or (on a writer that keeps it in the
// ROM image) inside the ROM store where the description places it.
const std::vector<BYTE>* VirtualWriter::Source(BYTE area) const {
    if (area == kAreaVoice) {
        if (!Kinds().flashData)
            return nullptr;
        if (auto it = m_stores.find(*Kinds().flashData); it != m_stores.end())
            return &it->second;
        const auto img = ImageOf(kAreaVoice);
        if (!img || img->flash < kProgramAddressBase)
            return nullptr;
    }
    if (Cur().romKind < 0)
        return nullptr;
    const auto rom = m_stores.find(static_cast<BYTE>(Cur().romKind));
    return rom == m_stores.end() ? nullptr : &rom->second;
}

// The ROM store holds the writer's flash from 0x10000 on: the code image first, the
// others where the description's records put them.
DWORD VirtualWriter::SourceBase(BYTE area) const {
    if (area == kAreaVoice && Kinds().flashData && m_stores.count(*Kinds().flashData))
        return 0;
    const auto img = ImageOf(area);
    return img && img->flash >= kProgramAddressBase ? img->flash - kProgramAddressBase : 0;
}

namespace {

// How far a chip command reaches: a range the block gives, the whole program area, or one
// 64-byte block of its own.
enum class Reach { Range, Whole, Block, None };

struct ChipCommand {
    BYTE code;
    Reach reach;
};

constexpr ChipCommand kChipCommands[] = {
    {USB_CMD_WRITE, Reach::Range},       {USB_CMD_WRITE_ALL, Reach::Whole},
    {USB_CMD_VERIFY, Reach::Range},      {USB_CMD_VERIFY_ALL, Reach::Whole},
    {USB_CMD_READ, Reach::Range},        {USB_CMD_READ_ALL, Reach::Whole},
    {USB_CMD_BLANK_CHECK, Reach::Range}, {USB_CMD_BLANK_CHECK_ALL, Reach::Whole},
    {USB_CMD_ERASE, Reach::Range},       {USB_CMD_ERASE_ALL, Reach::Whole},
    {USB_CMD_AUTO, Reach::Whole},        {USB_CMD_LOCK_ALL, Reach::Whole},
    {USB_CMD_RUB_AWAY, Reach::Whole},    {USB_CMD_WRITE_IC, Reach::Block},
};

Reach ReachOf(BYTE code) {
    for (const ChipCommand& c : kChipCommands)
        if (c.code == code)
            return c.reach;
    return Reach::None; // the calibrations: no area of their own
}

} // namespace

// The area, offset and size a chip command acts on.
VirtualWriter::ChipTarget VirtualWriter::TargetOf(const Block& b) const {
    ChipTarget t;
    switch (ReachOf(b[0])) {
    case Reach::Range: {
        const auto r = ReadRange(b);
        t.area = AreaOfRecord(r.area);
        const DWORD scale = RangeUnit(t.area) * (b[0] == USB_CMD_ERASE ? kErasePageElements : 1);
        t.offset = r.offset * scale, t.size = r.size * scale;
        break;
    }
    case Reach::Block: {
        const auto w = ReadWriteIc(b);
        t.area = AreaOfRecord(w.type);
        t.offset = w.offset * RangeUnit(t.area), t.size = std::min<DWORD>(w.size, kDataBlockSize);
        break;
    }
    case Reach::Whole:
        t.whole = true;
        t.size = static_cast<DWORD>(AreaSize(kAreaProgram));
        break;
    case Reach::None:
        break;
    }
    t.base = t.area == kAreaProgram ? kProgramAddressBase : 0;
    return t;
}

// The byte the writer holds for an area's position: 0xFF where it holds nothing.
BYTE VirtualWriter::SourceByte(BYTE area, DWORD i) const {
    const std::vector<BYTE>* s = Source(area);
    const std::size_t at = std::size_t{SourceBase(area)} + i;
    return s && at < s->size() ? (*s)[at] : 0xFF;
}

// A failing run stops at the failing address and changes nothing on the chip.
void VirtualWriter::Fail(Run& run, const ChipTarget& t, BYTE code, DWORD at) {
    run.result = code;
    run.stop = t.base + at;
    run.dies = {};
}

void VirtualWriter::ProgramEffect(Run& run, BYTE area, DWORD offset, DWORD size) {
    std::vector<BYTE> img = Area(area);
    for (DWORD i = offset; i < offset + size && i < img.size(); ++i)
        img[i] = SourceByte(area, i);
    On(run).effect.emplace_back(area, std::move(img));
}

void VirtualWriter::EraseEffect(Run& run, BYTE area, DWORD offset, DWORD size) {
    std::vector<BYTE> img = Area(area);
    const BYTE blank = Cur().chip.BlankOf(area);
    for (DWORD i = offset; i < offset + size && i < img.size(); ++i)
        img[i] = blank;
    On(run).effect.emplace_back(area, std::move(img));
}

// The first position where the chip differs from what the writer holds, or -1.
long VirtualWriter::FirstDifference(BYTE area, DWORD offset, DWORD size) {
    const auto& img = Area(area);
    for (DWORD i = offset; i < offset + size && i < img.size(); ++i)
        if (img[i] != SourceByte(area, i))
            return i;
    return -1;
}

// With a description taken, a whole-chip Write or Verify covers its option and data images too.
std::vector<BYTE> VirtualWriter::DescribedAreas(const ChipTarget& t) const {
    std::vector<BYTE> areas;
    if (t.whole && Cur().ddf)
        for (BYTE a : {kSimAreaOption, kSimAreaData})
            if (ImageOf(a) && Cur().chip.areas.count(a))
                areas.push_back(a);
    return areas;
}

void VirtualWriter::PlanWrite(Run& run, const ChipTarget& t) {
    if (Cur().chip.locked)
        return Fail(run, t, WRITER_ERROR_LOCKED, t.offset);
    // A locked page takes no programming: the writer finds its bytes unchanged.
    if (const auto at = FirstLockedByte(t.area, t.offset, t.size))
        return Fail(run, t, WRITER_ERROR_PROGRAM, *at);
    ProgramEffect(run, t.area, t.offset, t.size);
    for (BYTE a : DescribedAreas(t))
        ProgramEffect(run, a, 0, static_cast<DWORD>(Area(a).size()));
    if (const auto* voice = Source(kAreaVoice); t.whole && voice) {
        // Flash data goes to the voice area, which is as large as the scenario, the
        // description or the data says.
        auto& img = Area(kAreaVoice);
        if (!ImageOf(kAreaVoice) && img.size() < voice->size())
            img.resize(voice->size(), Cur().chip.BlankOf(kAreaVoice));
        ProgramEffect(run, kAreaVoice, 0, static_cast<DWORD>(img.size()));
    }
}

// A failure outside the program area names where it lies as the writer walks its
// flash: the option and data images, which have no area number on the bus, by their
// address in the flash (the ROM store, from 0x10000 on, where the description puts
// them); any other area by its number, its address counted from 0.
void VirtualWriter::FailIn(Run& run, const ChipTarget& t, BYTE code, BYTE area, DWORD at) const {
    Fail(run, t, code, at);
    if (area == kAreaProgram)
        return;
    if (const auto img = ImageOf(area);
        (area == kSimAreaOption || area == kSimAreaData) && img && img->flash >= kProgramAddressBase) {
        run.stop = img->flash + at;
        return;
    }
    run.area = area;
    run.address = 0;
    run.stop = at;
}

void VirtualWriter::PlanVerify(Run& run, const ChipTarget& t) {
    if (long at = FirstDifference(t.area, t.offset, t.size); at >= 0)
        return Fail(run, t, WRITER_ERROR_VERIFY, static_cast<DWORD>(at));
    std::vector<BYTE> areas = DescribedAreas(t);
    // The voice area is compared when the writer holds voice data, as Write programs it then.
    if (t.whole && Source(kAreaVoice) && Cur().chip.areas.count(kAreaVoice))
        areas.push_back(kAreaVoice);
    for (BYTE a : areas)
        if (long at = FirstDifference(a, 0, static_cast<DWORD>(Area(a).size())); at >= 0)
            return FailIn(run, t, WRITER_ERROR_VERIFY, a, static_cast<DWORD>(at));
}

// A whole-chip Read brings every area of the chip in: code, option and data into
// the ROM store, the voice area as flash data.
void VirtualWriter::PlanRead(Run& run, const ChipTarget& t) {
    if (Cur().chip.locked)
        return Fail(run, t, WRITER_ERROR_LOCKED, t.offset);
    // A locked page gives nothing away, as a locked chip does not.
    if (const auto at = FirstLockedByte(t.area, t.offset, t.size))
        return Fail(run, t, WRITER_ERROR_LOCKED, *at);
    DieEffect& read = On(run);
    read.readBack = t.area;
    read.readOffset = t.offset;
    read.readSize = t.size;
    read.readAlso = DescribedAreas(t);
    if (t.whole && AreaSize(kAreaVoice) != 0)
        read.readAlso.push_back(kAreaVoice);
}

// The first position from `offset` within `size` where an area holds other than its
// blank value, or -1.
long VirtualWriter::FirstNotBlank(const std::vector<BYTE>& image, BYTE area, DWORD offset, DWORD size) const {
    const BYTE blank = Cur().chip.BlankOf(area);
    for (DWORD i = offset; i < offset + size && i < image.size(); ++i)
        if (image[i] != blank)
            return i;
    return -1;
}

// A whole-chip Blank Check checks every area the chip has but the option area, whose
// words carry what the chip keeps of its own (trim values, the ignore list's bits).
void VirtualWriter::PlanBlankCheck(Run& run, const ChipTarget& t) {
    if (const long at = FirstNotBlank(Area(t.area), t.area, t.offset, t.size); at >= 0)
        return Fail(run, t, WRITER_ERROR_NOT_BLANK, static_cast<DWORD>(at));
    if (!t.whole)
        return;
    for (BYTE a : {kSimAreaData, kAreaVoice}) {
        const auto& img = Area(a);
        if (const long at = FirstNotBlank(img, a, 0, static_cast<DWORD>(img.size())); at >= 0)
            return FailIn(run, t, WRITER_ERROR_NOT_BLANK, a, static_cast<DWORD>(at));
    }
}

void VirtualWriter::PlanEraseAll(Run& run) {
    for (auto& [a, img] : Cur().chip.areas)
        EraseEffect(run, a, 0, static_cast<DWORD>(img.size()));
    On(run).unlock = true;
}

namespace {

// The areas of a segment's area bits.
struct AutoArea {
    BYTE bit;
    BYTE area;
};
constexpr AutoArea kAutoAreas[] = {{AUTO_AREA_PROGRAM, kAreaProgram},
                                   {AUTO_AREA_OPTION, kSimAreaOption},
                                   {AUTO_AREA_DATA, kSimAreaData},
                                   {AUTO_AREA_VOICE, kAreaVoice}};

bool InSegment(BYTE bits, BYTE area) {
    for (const AutoArea& a : kAutoAreas)
        if (a.area == area)
            return (bits & a.bit) != 0;
    return false;
}

// Whether a step takes an area whole by the block's byROMConfig (the option area always).
bool TakenWhole(BYTE romConfig, BYTE area, bool erase) {
    if (area == kSimAreaOption)
        return true;
    if (erase)
        return area == kAreaProgram ? (romConfig & AUTO_WHOLE_ERASE_PROGRAM) != 0
               : area == kAreaVoice ? (romConfig & AUTO_WHOLE_ERASE_VOICE) != 0
                                    : false;
    return area == kAreaProgram ? (romConfig & AUTO_WHOLE_PROGRAM) != 0
           : area == kAreaVoice ? (romConfig & AUTO_WHOLE_VOICE) != 0
                                : (romConfig & AUTO_WHOLE_DATA) != 0;
}

} // namespace

// A segment's ROM ranged records name the area by its image's data type and each range
// by its place in the writer's flash, which is its place in the image.
VirtualWriter::Spans VirtualWriter::AutoSpans(std::span<const BYTE> block, std::size_t segmentAt,
                                              std::size_t countAt, BYTE area, bool whole,
                                              DWORD areaSize) const {
    namespace ac = autocmd;
    const auto img = ImageOf(area);
    Spans spans;
    if (!whole && img) {
        const std::size_t end = block.size() - ac::kChecksumSize;
        std::size_t at = Le16(&block[segmentAt]);
        for (BYTE k = 0; k < block[countAt] && at != 0 && at + ac::kRecordSize <= end;
             ++k, at += ac::kRecordSize) {
            const BYTE* r = &block[at];
            const DWORD flash = Le24(r + ac::kRecFlash);
            if (r[ac::kRecDataType] != img->dataType || flash < img->flash || flash - img->flash >= areaSize)
                continue;
            const DWORD offset = flash - img->flash;
            spans.emplace_back(offset, std::min<DWORD>(Le24(r + ac::kRecSize), areaSize - offset));
        }
    }
    if (spans.empty())
        spans.emplace_back(0, areaSize);
    return spans;
}

// The stored auto-command block decides the steps, each on the images the step
// before left: Erase clears the areas of its segment (every area for a whole-chip
// erase or a segment that names none) and unlocks; Blank Check, Program and Verify
// act on the areas of the program segment (the program area alone when it names
// none); each step takes an area's ranges from its segment's records unless the
// block takes that area whole. The user-specified values go in after Verify, and
// Lock sets the block's lock words at the end (a block that names none locks the
// whole chip). Without a block that names a chip step there is no sequence to run.
void VirtualWriter::PlanAuto(Run& run, const ChipTarget& t) {
    namespace ac = autocmd;
    const auto stored = m_stores.find(Kinds().autoCommand);
    const auto block = stored == m_stores.end() ? std::nullopt : ReadAutoCommand(stored->second);
    if (!block || !(block->operation & kAutoChipSteps))
        return Fail(run, t, WRITER_ERROR_NO_AUTO, t.offset); // its sum was checked when it came
    const BYTE op = block->operation;
    const std::span<const BYTE> bytes = std::span<const BYTE>(stored->second).first(block->length);
    auto spansOf = [&](BYTE area, bool erase, const std::vector<BYTE>& img) {
        return AutoSpans(bytes, erase ? ac::kEraseRomAddr : ac::kProgramRomAddr,
                         erase ? ac::kEraseAddrCount : ac::kProgramAddrCount, area,
                         TakenWhole(block->romConfig, area, erase), static_cast<DWORD>(img.size()));
    };

    std::map<BYTE, std::vector<BYTE>> images = Cur().chip.areas;
    bool locked = Cur().chip.locked;
    if (op & AUTO_OP_ERASE) {
        const bool whole = (block->config & AUTO_CFG_ERASE_WHOLE_CHIP) || block->eraseAreas == 0;
        for (auto& [a, img] : images) {
            const BYTE blank = Cur().chip.BlankOf(a);
            if (whole) {
                std::fill(img.begin(), img.end(), blank);
            } else if (InSegment(block->eraseAreas, a)) {
                for (const auto& [offset, size] : spansOf(a, true, img))
                    std::fill_n(img.begin() + offset, size, blank);
            }
        }
        On(run).unlock = true;
        locked = false;
    }
    std::vector<BYTE> areas;
    for (const auto& [a, img] : images)
        if (block->programAreas == 0 ? a == kAreaProgram : InSegment(block->programAreas, a))
            areas.push_back(a);
    auto fail = [&](BYTE code, BYTE area, DWORD at) { FailIn(run, t, code, area, at); };
    std::map<BYTE, Spans> spans;
    for (BYTE a : areas)
        spans[a] = spansOf(a, false, images[a]);
    for (BYTE a : areas) {
        const std::vector<BYTE>& img = images[a];
        if (op & AUTO_OP_BLANK_CHECK)
            for (const auto& [offset, size] : spans[a])
                if (const long at = FirstNotBlank(img, a, offset, size); at >= 0)
                    return fail(WRITER_ERROR_NOT_BLANK, a, static_cast<DWORD>(at));
    }
    for (BYTE a : areas) {
        std::vector<BYTE>& img = images[a];
        for (const auto& [offset, size] : spans[a]) {
            if (op & AUTO_OP_PROGRAM) {
                if (locked)
                    return Fail(run, t, WRITER_ERROR_LOCKED, t.offset);
                // The erase step before has cleared every lock bit.
                if (!(op & AUTO_OP_ERASE))
                    if (const auto at = FirstLockedByte(a, offset, size))
                        return fail(WRITER_ERROR_PROGRAM, a, *at);
                for (DWORD i = offset; i < offset + size; ++i)
                    img[i] = SourceByte(a, i);
            }
            if (op & AUTO_OP_VERIFY)
                for (DWORD i = offset; i < offset + size; ++i)
                    if (img[i] != SourceByte(a, i))
                        return fail(WRITER_ERROR_VERIFY, a, i);
        }
    }
    // The user-specified data are the master's: no stage-B kind carries any.
    if ((op & AUTO_OP_USER_DATA) && m_die == Die::Master)
        WriteUserData(run, images);
    On(run).effect.assign(std::make_move_iterator(images.begin()), std::make_move_iterator(images.end()));
    if (op & AUTO_OP_LOCK) {
        const auto map = bytes.subspan(ac::kLockMap, ac::kLockMapSize);
        if (std::all_of(map.begin(), map.end(), [](BYTE b) { return b == 0; }))
            On(run).lock = true;
        else
            AddLockBits(run, map, 0);
    }
}

// The area a user-specified-data record writes: 2 is the data EEPROM, any other value
// the image record of that number in the description (without one, 1 is the program
// area).
std::optional<BYTE> VirtualWriter::UserDataArea(BYTE dataType) const {
    if (dataType == userdata::kDataEEPROM)
        return kSimAreaData;
    const DdfRom kind =
        Cur().ddf
            ? (dataType < Cur().ddf->recordKinds.size() ? Cur().ddf->recordKinds[dataType] : DdfRom::None)
            : (dataType == 1 ? DdfRom::Code : DdfRom::None);
    return SimAreaOf(kind);
}

// Each record's next value goes into the chip after the programme, at its address in
// its area (one unit per address: a byte or, packed by word, two bytes; BCD as two
// decimal digits a byte), least significant first. Verify has checked the
// programme before. The blank check a record may ask for is not modelled.
void VirtualWriter::WriteUserData(Run& run, std::map<BYTE, std::vector<BYTE>>& images) {
    namespace ud = userdata;
    const auto stored = m_stores.find(DATA_TYPE_USER_SPECIFIED_DATA);
    if (stored == m_stores.end())
        return;
    const std::vector<BYTE>& block = stored->second;
    for (std::size_t k = 0; k < UserDataRecords(block); ++k) {
        const BYTE* record = &block[ud::kHeaderSize + ud::kRecordSize * k];
        const auto area = UserDataArea(record[ud::kRecDataType]);
        const auto found = area ? images.find(*area) : images.end();
        if (found == images.end())
            continue;
        std::vector<BYTE>* image = &found->second;
        DWORD value = UserDataValue(block, k, m_userDataChips);
        const std::size_t width = std::min<std::size_t>(record[ud::kRecDataSize] / 8, 4);
        const BYTE pack = record[ud::kRecPack];
        std::vector<BYTE> bytes(width);
        for (BYTE& b : bytes) {
            if ((pack & ud::kPackFormMask) == ud::kPackBcd) {
                b = static_cast<BYTE>(value % 10 | (value / 10 % 10) << 4);
                value /= 100;
            } else {
                b = static_cast<BYTE>(value);
                value >>= 8;
            }
        }
        const std::size_t perAddress = (pack & ud::kPackUnitMask) == ud::kPackWord ? 2 : 1;
        const auto img = ImageOf(*area);
        const std::size_t unit = std::size_t{1} << (img ? img->shift : 0);
        const std::size_t address = Le24(&record[ud::kRecOffset]);
        for (std::size_t j = 0; j < bytes.size(); ++j) {
            const std::size_t at = (address + j / perAddress) * unit + j % perAddress;
            if (at < image->size())
                (*image)[at] = bytes[j];
        }
    }
    On(run).userData = true;
}

// The 64-byte block that came with the command goes to the chip as it is.
void VirtualWriter::PlanWriteIc(Run& run, const ChipTarget& t) {
    // Lock bits are added to those the chip keeps, never taken away.
    if (t.area == kAreaLockMap)
        return AddLockBits(
            run, std::span<const BYTE>(m_ex.buffer).first(std::min<std::size_t>(t.size, m_ex.buffer.size())),
            t.offset);
    if (Cur().chip.locked)
        return Fail(run, t, WRITER_ERROR_LOCKED, t.offset);
    if (const auto at = FirstLockedByte(t.area, t.offset, t.size))
        return Fail(run, t, WRITER_ERROR_PROGRAM, *at);
    std::vector<BYTE> img = Area(t.area);
    for (DWORD i = 0; i < t.size; ++i)
        img[t.offset + i] = i < m_ex.buffer.size() ? m_ex.buffer[i] : 0;
    On(run).effect.emplace_back(t.area, std::move(img));
}

// An armed writer code for this operation, at an address or at its end.
void VirtualWriter::PlanArmedCode(Run& run, const ChipTarget& t) {
    for (auto& f : m_faults) {
        if (f.kind != FaultKind::Code || f.poll != Poll::Run || (f.cmd >= 0 && f.cmd != run.code) ||
            (f.area >= 0 && f.area != t.area))
            continue;
        if (!f.Trigger())
            continue;
        const DWORD at = f.addr >= 0 ? static_cast<DWORD>(f.addr) : t.offset + t.size;
        Fail(run, t, static_cast<BYTE>(f.value >= 0 ? f.value : WRITER_ERROR_PROGRAM),
             at >= t.base ? at - t.base : at);
        return;
    }
}

namespace {

// The chip commands that act on the image the writer holds: they program it, compare
// the chip with it, or check the areas it describes.
bool UsesHeldData(BYTE code) {
    switch (code) {
    case USB_CMD_WRITE:
    case USB_CMD_WRITE_ALL:
    case USB_CMD_VERIFY:
    case USB_CMD_VERIFY_ALL:
    case USB_CMD_BLANK_CHECK:
    case USB_CMD_BLANK_CHECK_ALL:
    case USB_CMD_AUTO:
        return true;
    default:
        return false;
    }
}

} // namespace

// Whether the stored auto-command block programs or verifies the voice area.
bool VirtualWriter::AutoActsOnVoice() const {
    const auto stored = m_stores.find(Kinds().autoCommand);
    const auto block = stored == m_stores.end() ? std::nullopt : ReadAutoCommand(stored->second);
    return block && (block->operation & (AUTO_OP_PROGRAM | AUTO_OP_VERIFY)) &&
           (block->programAreas & AUTO_AREA_VOICE);
}

// A whole-chip command needs the ROM image; a ranged one the source of its own area.
// The voice area is programmed from the flash data when the host sent some: a file
// without voice sends none, and the rest of the chip is programmed all the same. But
// voice data whose download broke off, or an Auto whose programme names the voice
// area with none held, leaves the writer without what the command acts on. So does
// any part of the programme or of the socket's pin tables whose download broke off,
// whatever the command's range: the writer holds no complete download.
// A system-in-package IC's whole-chip commands need the slave's programme and operation
// set as well.
bool VirtualWriter::HoldsDataFor(const Block& b) const {
    if (std::any_of(m_brokenOff.begin(), m_brokenOff.end(),
                    [](BYTE kind) { return IsNeededByChipOperations(kind); }))
        return false;
    const ChipTarget t = TargetOf(b);
    if (!t.whole)
        return Source(t.area) != nullptr;
    if (!Source(kAreaProgram))
        return false;
    if (m_dies[static_cast<std::size_t>(Die::Slave)].ddf) {
        // A described slave is programmed from its own programme by its own operation
        // set: without both the writer cannot take the package's chips whole.
        const OnDie slave(*this, Die::Slave);
        if (!Source(kAreaProgram) || !m_stores.count(Kinds().autoCommand))
            return false;
    }
    if (b[0] == USB_CMD_BLANK_CHECK_ALL || !ImageOf(kAreaVoice) || Source(kAreaVoice))
        return true;
    return b[0] != USB_CMD_AUTO || !AutoActsOnVoice();
}

BYTE VirtualWriter::Refusal(const Block& b) const {
    // A writer without the image a command acts on (none came, or its download never
    // ended) does not run the command on nothing: it asks for the file again.
    if (UsesHeldData(b[0]) && !HoldsDataFor(b))
        return WRITER_ERROR_USER_DATA;
    // The file information of the download can keep the programme's data in the writer.
    if (b[0] == USB_CMD_UPLOAD && IsProgrammeData(ReadTransfer(b).kind) && UploadLocked())
        return WRITER_ERROR_UPLOAD;
    return ACK_DONE;
}

namespace {

// The step of an operation set that a whole-chip command is; 0 for a Read, which is no
// step of one and reads every chip.
struct SlaveStep {
    BYTE code;
    BYTE step;
};
constexpr SlaveStep kSlaveSteps[] = {
    {USB_CMD_WRITE_ALL, AUTO_OP_PROGRAM},
    {USB_CMD_VERIFY_ALL, AUTO_OP_VERIFY},
    {USB_CMD_BLANK_CHECK_ALL, AUTO_OP_BLANK_CHECK},
    {USB_CMD_ERASE_ALL, AUTO_OP_ERASE},
    {USB_CMD_RUB_AWAY, AUTO_OP_ERASE},
    {USB_CMD_LOCK_ALL, AUTO_OP_LOCK},
    {USB_CMD_AUTO, kAutoChipSteps},
    {USB_CMD_READ_ALL, 0},
};

const SlaveStep* SlaveStepRow(BYTE code) {
    for (const SlaveStep& s : kSlaveSteps)
        if (s.code == code)
            return &s;
    return nullptr;
}

} // namespace

// The steps of the slave's operation set that the command runs on the slave (for an
// Auto, every chip step its own automatic command names).
BYTE VirtualWriter::SlaveStepOf(BYTE code) const {
    const SlaveStep* row = SlaveStepRow(code);
    const auto stored = m_stores.find(KindsOf(Die::Slave).autoCommand);
    const auto block = stored == m_stores.end() ? std::nullopt : ReadAutoCommand(stored->second);
    return row && block ? static_cast<BYTE>(block->operation & row->step) : 0;
}

// The ranged commands name the master's images; a whole-chip one goes on to a slave
// the writer was given when the slave's operation set names its step, or when it reads.
bool VirtualWriter::SlaveTakes(BYTE code) const {
    const SlaveStep* row = SlaveStepRow(code);
    if (!row || !m_dies[static_cast<std::size_t>(Die::Slave)].ddf)
        return false;
    return row->step == 0 || SlaveStepOf(code) != 0;
}

VirtualWriter::Run VirtualWriter::PlanChip(const Block& b) {
    const ChipTarget t = TargetOf(b);
    Run run;
    run.code = b[0];
    run.area = t.area;
    run.address = t.base + t.offset;
    run.stop = t.base + t.offset + t.size;
    if (t.area != kAreaLockMap)
        if (auto& image = Area(t.area); image.size() < t.offset + t.size)
            image.resize(t.offset + t.size, Cur().chip.BlankOf(t.area));
    // A whole-chip Write or Verify runs through the whole image the description gives
    // (its data size: code, option and data where the records place them, and the
    // image's checksum), so its address climbs to the end of that, not only to the end
    // of the code: the host's bar counts the whole ROM image.
    if (Cur().ddf && (b[0] == USB_CMD_WRITE_ALL || b[0] == USB_CMD_VERIFY_ALL)) {
        run.stop = std::max(run.stop, kProgramAddressBase + Cur().ddf->dataSize);
        for (BYTE a : DescribedAreas(t))
            if (const auto img = ImageOf(a); img && img->flash >= kProgramAddressBase)
                run.stop = std::max(run.stop, img->flash + img->size);
    }

    PlanOn(run, b, t);
    // The master first, then the slave of a system-in-package IC; either's failure fails
    // the command and leaves both chips as they were.
    if (run.result == 0 && SlaveTakes(b[0])) {
        const OnDie slave(*this, Die::Slave);
        PlanOn(run, b, TargetOf(b));
    }
    PlanArmedCode(run, t);
    return run;
}

void VirtualWriter::PlanOn(Run& run, const Block& b, const ChipTarget& t) {
    switch (b[0]) {
    case USB_CMD_WRITE:
    case USB_CMD_WRITE_ALL:
        PlanWrite(run, t);
        break;
    case USB_CMD_VERIFY:
    case USB_CMD_VERIFY_ALL:
        PlanVerify(run, t);
        break;
    case USB_CMD_READ:
    case USB_CMD_READ_ALL:
        PlanRead(run, t);
        break;
    case USB_CMD_BLANK_CHECK:
    case USB_CMD_BLANK_CHECK_ALL:
        PlanBlankCheck(run, t);
        break;
    case USB_CMD_ERASE:
        EraseEffect(run, t.area, t.offset, t.size);
        break;
    case USB_CMD_ERASE_ALL:
    case USB_CMD_RUB_AWAY:
        PlanEraseAll(run);
        break;
    case USB_CMD_LOCK_ALL:
        On(run).lock = true;
        break;
    case USB_CMD_AUTO:
        PlanAuto(run, t);
        break;
    case USB_CMD_WRITE_IC:
        PlanWriteIc(run, t);
        break;
    default: // the calibrations
        break;
    }
}

void VirtualWriter::StartChip(const Block& b) {
    m_run = PlanChip(b);
    m_running = true;
    m_ex = {};
}

Block VirtualWriter::RunStatus() {
    Block s{};
    s[status::kCommand] = m_run.code;
    s[status::kArea] = m_run.area;
    if (auto* f = Fire(FaultKind::Foreign, Poll::Run)) {
        s[status::kCommand] =
            static_cast<BYTE>(f->value >= 0 ? f->value : 0x55); // any command but the one running
        // The other command's own status (its end, or its error): this poll tells
        // nothing of the running operation, which neither moves nor ends.
        if (f->status >= 0) {
            PutLe24(&s[status::kAddress], m_run.address);
            s[status::kCode] = static_cast<BYTE>(f->status);
            return s;
        }
    }
    const bool stalled = Fire(FaultKind::Stall, Poll::Run) != nullptr;
    if (!stalled && m_run.address < m_run.stop)
        m_run.address = std::min(m_run.stop, m_run.address + m_config.step);
    PutLe24(&s[status::kAddress], m_run.address);
    if (stalled || m_run.address < m_run.stop) {
        s[status::kCode] = ACK_BUSY;
        return s;
    }
    s[status::kCode] = m_run.result;
    if (m_run.result == 0)
        ApplyRun();
    m_running = false;
    m_run = {};
    return s;
}

void VirtualWriter::FinishRun() {
    if (!m_running)
        return;
    if (m_run.result == 0)
        ApplyRun();
    m_running = false;
    m_run = {};
}

void VirtualWriter::ApplyRun() {
    for (std::size_t d = 0; d < kDies; ++d) {
        const OnDie die(*this, static_cast<Die>(d));
        ApplyOn(m_run.dies[d]);
    }
}

void VirtualWriter::ApplyOn(DieEffect& effect) {
    for (auto& [area, image] : effect.effect)
        Cur().chip.areas[area] = std::move(image);
    ApplyLockBits(effect);
    if (effect.unlock)
        Cur().chip.locked = false;
    if (effect.lock)
        Cur().chip.locked = true;
    if (effect.userData)
        ++m_userDataChips;
    if (effect.readBack >= 0) {
        Cur().romFromChip = true;
        ReadIntoStore(static_cast<BYTE>(effect.readBack), effect.readOffset, effect.readSize);
        for (BYTE a : effect.readAlso)
            ReadIntoStore(a, 0, 0);
        RefreshRomChecksum();
    }
}

// The ROM image ends in a 16-bit word that makes the sums of the image (that word
// left out) and of the flash data add up to 0, which the host checks before it
// takes an uploaded image. What a read put into the image changes the sum, so the
// writer writes the word again, as it does for an image it was given.
void VirtualWriter::RefreshRomChecksum() {
    if (Cur().romKind < 0)
        return;
    auto& rom = m_stores[static_cast<BYTE>(Cur().romKind)];
    // The word lies beyond every image of the chip; an image read into a store that
    // never had room for it gets none.
    DWORD imagesEnd = 0;
    for (const auto& [area, img] : Cur().chip.areas)
        if (area != kAreaVoice)
            imagesEnd = std::max<DWORD>(imagesEnd, SourceBase(area) + static_cast<DWORD>(img.size()));
    if (rom.size() < std::size_t{imagesEnd} + 2)
        return;
    const std::size_t at = rom.size() - 2;
    std::uint32_t sum = bytesum::Complement(std::span<const BYTE>(rom.data(), at));
    if (const auto voice = Kinds().flashData ? m_stores.find(*Kinds().flashData) : m_stores.end();
        voice != m_stores.end())
        sum += bytesum::Complement(voice->second);
    PutLe16(&rom[at], sum);
}

// A read chip area goes where the writer keeps it: the voice area as flash data, the
// others in the die's ROM store at their description's place (size 0: to the area's
// end).
void VirtualWriter::ReadIntoStore(BYTE area, DWORD offset, DWORD size) {
    const auto& img = Area(area);
    if (area == kAreaVoice && !Kinds().flashData)
        return;
    const BYTE kind = area == kAreaVoice
                          ? *Kinds().flashData
                          : static_cast<BYTE>(Cur().romKind >= 0 ? Cur().romKind : Kinds().readInto);
    auto& store = m_stores[kind];
    const DWORD end = size ? offset + size : static_cast<DWORD>(img.size());
    const DWORD base = SourceBase(area);
    if (store.size() < std::size_t{base} + end)
        store.resize(std::size_t{base} + end, 0xFF);
    for (DWORD i = offset; i < end && i < img.size(); ++i)
        store[base + i] = img[i];
    if (area != kAreaVoice)
        Cur().romKind = kind;
}

} // namespace sim
