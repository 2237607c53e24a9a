// The operation set and the auto-command block (build and parse).
#include "tessaro/settings/SmartProgramming.h"

#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/RangeList.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace writer;
using namespace writer::autocmd;

namespace {

// Area numbers of the converter.
constexpr BYTE kRomProgram = 1;
constexpr BYTE kRomOption = 2;
constexpr BYTE kRomData = 3;
constexpr BYTE kRomVoice = 4;

// The areas this IC description gives a non-zero size, plus its MXIC-flash flag and body type. A
// null description yields all false and body type 0, so every area test below fails for it.
struct Areas {
    bool code = false, opt = false, data = false, voice = false, mxic = false;
    DWORD bodyType = 0;
};

Areas AreasOf(const _stBODYINFO* ic) {
    if (ic == nullptr)
        return {};
    return {ic->nSizeOfCode != 0,  ic->nSizeOfOpt != 0,    ic->nSizeOfData != 0,
            ic->nSizeOfVoice != 0, ic->bHasMXICFlash != 0, ic->nBodyType};
}

// Gives one area's size from the IC description. Any type other than program, data and voice falls
// to the option size, and a null description gives 0. MakeAreaRecords then skips its clamp, while
// ParseAutoCommandFormat1 refuses every range of a zero-sized area.
DWORD AreaSize(const _stBODYINFO* ic, BYTE romType) {
    if (ic == nullptr)
        return 0;
    switch (romType) {
    case kRomProgram:
        return ic->nSizeOfCode;
    case kRomData:
        return ic->nSizeOfData;
    case kRomVoice:
        return ic->nSizeOfVoice;
    default:
        return ic->nSizeOfOpt;
    }
}

} // namespace

// With no IC passed, the shared record's body is used instead; both may stay null, and the methods
// below test for that before reading either.
CSmartProgramming::CSmartProgramming(_GLOBAL_INFO* info, const _stBODYINFO* ic, SmartHost host)
    : m_pInfo(info), m_pCurMCUInfo(ic != nullptr ? ic : (info != nullptr ? info->pBody : nullptr)),
      m_host(host) {}

// Empties both blocks in the shared record, so whatever this object built does not outlive it;
// callers copy the blocks out before dropping the object.
CSmartProgramming::~CSmartProgramming() {
    if (m_pInfo != nullptr) {
        smart::ReplaceAutoCommand(*m_pInfo, {});
        smart::ReplaceSpecialData(*m_pInfo, {});
    }
}

// Keeps the reason for LastError and returns false, so callers can write `return Fail(...)`.
bool CSmartProgramming::Fail(std::string text) {
    m_strError = std::move(text);
    return false;
}

// ---- the operation set ------------------------------------------------------------

void CSmartProgramming::InitializeOperation(const std::string& name, int remove) {
    // After the clear, each user-data record's high-byte check is set to 1.
    if (name.empty()) {
        m_CurOperation.Clear();
        for (auto& record : m_CurOperation.spSpecialData.spRecord)
            record.byCheckHighByte = 1;
        return;
    }
    // Only the three fixed names are matched; any other non-empty name selects whichever of Blank
    // Check, Program or Verify m_sCurOperation holds.
    if (name == m_strErase)
        InitializeOperation(SmartOp::Erase, remove);
    else if (name == m_strLock)
        InitializeOperation(SmartOp::Lock, remove);
    else if (name == m_strSpecialData)
        InitializeOperation(SmartOp::SpecialData, remove);
    else
        InitializeOperation(m_sCurOperation, remove);
}

void CSmartProgramming::InitializeOperation(SmartOp op, int remove) {
    const Areas a = AreasOf(m_pCurMCUInfo);
    _LAST_OPERATION& set = m_CurOperation;
    switch (op) {
    case SmartOp::Erase: {
        // Only body types 2 to 4 or ICs with MXIC flash take an erase; for others even a removal
        // leaves the set untouched.
        if (!(a.bodyType >= 2 && a.bodyType <= 4) && !a.mxic)
            return;
        _OPERATION& e = set.Erase;
        if (remove) {
            e.Clear();
            return;
        }
        e.bSel = 1;
        e.bCheckVoice = a.voice ? 1 : 0;
        // An MXIC-flash IC of body type 1 gets only the voice check. Its program, option and data
        // checks keep whatever they held before.
        if (a.mxic && a.bodyType == 1)
            return;
        e.bCheckProgram = a.code ? 1 : 0;
        // The option area is erased only when the host has partial programming off.
        e.bCheckOption = a.opt && !m_host.bPartialEnabled ? 1 : 0;
        e.bCheckData = a.data ? 1 : 0;
        return;
    }
    case SmartOp::Lock: {
        // Body type 5 takes no lock, and a removal is ignored for it too.
        if (a.bodyType == 5)
            return;
        _OPERATION& l = set.Lock;
        if (remove) {
            l.Clear();
            return;
        }
        l.bSel = 1;
        l.bCheckProgram = a.code ? 1 : 0;
        // The data lock stays off when the host emulates the data area in code memory.
        l.bCheckData = a.data && !m_host.bEmulated ? 1 : 0;
        return;
    }
    case SmartOp::SpecialData:
        if (remove) {
            set.bCheckSpecialData = 0;
            set.spSpecialData.Clear();
        } else {
            set.bCheckSpecialData = 1;
        }
        return;
    case SmartOp::BlankCheck:
    case SmartOp::Program:
    case SmartOp::Verify:
        break;
    }
    // Only the three programming operations update this, so a later unmatched name means the last
    // one added or removed.
    m_sCurOperation = op;
    // The three entries keep their own bSel, but the build reads their areas from set.Program
    // alone, so the area defaults below always go there.
    _OPERATION& named = op == SmartOp::BlankCheck ? set.BlankCheck
                        : op == SmartOp::Verify   ? set.Verify
                                                  : set.Program;
    // Without a dialog there is no chosen list, so no other programming operation is chosen.
    if (remove) {
        // Removing any of the three clears the shared areas in set.Program but restores its bSel.
        // Removing Verify while Program is chosen therefore leaves Program chosen with no areas
        // checked.
        named.bSel = 0;
        const int keep = set.Program.bSel;
        set.Program.Clear();
        set.Program.bSel = keep;
        return;
    }
    named.bSel = 1;
    // Choosing Program chooses Verify as well; removing Program does not unchoose it.
    if (op == SmartOp::Program)
        set.Verify.bSel = 1;
    _OPERATION& p = set.Program;
    // The area checks are overwritten from the IC sizes, dropping earlier per-area choices.
    p.bCheckProgram = a.code ? 1 : 0;
    p.bCheckOption = a.opt ? 1 : 0;
    p.bCheckData = a.data ? 1 : 0;
    p.bCheckVoice = a.voice ? 1 : 0;
}

// ---- building ---------------------------------------------------------------------

bool CSmartProgramming::CalcDataActualSize(DWORD* size) const {
    // Counts back from the end past bytes equal to the IC's blank value. With 8 loaded bytes whose
    // last 3 equal byDataNULL, the size is 5; an all-blank or absent buffer gives 0 and false.
    // Without an IC, 0 is the blank value.
    DWORD n = 0;
    if (m_pInfo != nullptr && m_pInfo->FileBuf.pBufOfDat != nullptr) {
        const BYTE blank = m_pCurMCUInfo != nullptr ? m_pCurMCUInfo->byDataNULL : 0;
        n = m_pInfo->FileBuf.nSizeOfDat;
        while (n > 0 && m_pInfo->FileBuf.pBufOfDat[n - 1] == blank)
            --n;
    }
    if (size != nullptr)
        *size = n;
    return n != 0;
}

// Choice 1 turns the encoded range list into records. Any other choice calls the converter with a
// zeroed buffer, which asks for the whole area. The records made are appended to `out`.
bool CSmartProgramming::MakeAreaRecords(BYTE romType, int choice, const std::vector<BYTE>& list,
                                        DWORD areaSize, bool raiseEnds, std::vector<BYTE>& out) {
    if (m_host.MakeROMRangedFormat == nullptr)
        return Fail("the converter is not bound");
    std::array<BYTE, kRangeBufferSize> buf{};
    const bool ranged = choice == 1;
    if (ranged) {
        if (list.empty() || list[0] == 0)
            return true; // a partial choice without ranges makes no record
        // Empty when the list is shorter than its own count byte.
        auto ranges = smart::DecodeRangeList(list);
        if (!ranges)
            return Fail("a range list of area " + std::to_string(romType) + " is shorter than its count");
        if (ranges->size() > kMaxRanges)
            return Fail("area " + std::to_string(romType) + " has more than 64 ranges");
        if (raiseEnds) {
            // The boot loader sits before the code: the writer's ranges end half its size later,
            // but never beyond the area.
            for (auto& r : *ranges) {
                // Example: wBLSize 1024 raises each end by 512. In an area of 4096, an end of 3800
                // becomes 4312 and is clamped to 4095. Area size 0 skips the clamp, so `areaSize -
                // 1` never wraps.
                r.end += m_host.wBLSize / 2;
                if (areaSize != 0 && r.end > areaSize - 1)
                    r.end = areaSize - 1;
            }
        }
        // Refused when any raised end no longer fits 24 bits.
        const auto bytes = smart::EncodeRangeList(*ranges);
        if (!bytes)
            return Fail("a range of area " + std::to_string(romType) + " does not fit 24 bits");
        std::copy(bytes->begin(), bytes->end(), buf.begin());
    }
    const ULONG made = m_host.MakeROMRangedFormat(romType, 1, buf.data(), static_cast<WORD>(buf.size()));
    // A count of zero, one larger than the buffer or not a whole number of records is unusable.
    if (made == 0 || made > buf.size() || made % kRecordSize != 0) {
        if (!ranged)
            return true; // the IC description has no ranged slot for the whole area
        return Fail("the ranges of area " + std::to_string(romType) + " cannot be made into records");
    }
    // Each ranged voice record of a DSP IC that is not a slave chip gets its chip address lowered
    // by three quarters of its flash address. For example, flash 400 and chip 1000 give 1000 + 100
    // - 400 = 700. ReadDspVoiceRecords adds it back.
    if (ranged && romType == kRomVoice && !m_bSIP && m_host.bHasDspInfo) {
        for (std::size_t r = 0; r < made; r += kRecordSize) {
            const DWORD flash = quillon::Le24(&buf[r + kRecFlash]);
            const DWORD chip = quillon::Le24(&buf[r + kRecChip]);
            quillon::PutLe24(&buf[r + kRecChip], chip + flash / 4 - flash);
        }
    }
    out.insert(out.end(), buf.begin(), buf.begin() + made);
    return true;
}

// ORs each checked area's bit into the caller's header byte without clearing it first. It builds
// the records in the order program, data, voice, option, and sets `count` to the number of whole
// records made.
bool CSmartProgramming::MakeAutoCommandFormat1(BYTE& areaBits, std::vector<BYTE>& segment, BYTE& count,
                                               const _OPERATION& op, bool forErase) {
    segment.clear();
    if (op.bCheckProgram)
        areaBits |= AUTO_AREA_PROGRAM;
    if (op.bCheckOption)
        areaBits |= AUTO_AREA_OPTION;
    if (op.bCheckData)
        areaBits |= AUTO_AREA_DATA;
    if (op.bCheckVoice)
        areaBits |= AUTO_AREA_VOICE;

    // Only the program area's ranges are raised, and only for a non-slave IC with a boot loader.
    const bool raise = !m_bSIP && m_host.wBLSize != 0;
    if (op.bCheckProgram && !MakeAreaRecords(kRomProgram, op.iCod, op.pbyProgram,
                                             AreaSize(m_pCurMCUInfo, kRomProgram), raise, segment))
        return false;
    if (op.bCheckData) {
        // Data records are built apart so the first one's size field can be bounded before joining
        // the segment.
        std::vector<BYTE> data;
        if (!MakeAreaRecords(kRomData, op.iDat, op.pbyData, AreaSize(m_pCurMCUInfo, kRomData), false, data))
            return false;
        const DWORD caller = m_pInfo != nullptr ? m_pInfo->dwCallerType : CALLER_TYPE_UI;
        if (!forErase && !m_bSaveConfig && caller != CALLER_TYPE_DOS_CMD && !m_bOutsideHost &&
            !data.empty()) {
            // Only the loaded data up to its trailing blank bytes is programmed.
            DWORD actual = 0;
            // Example: a record size of 2048 with loaded data trimmed to 1500 is written as 1500.
            // No loaded data, or all blank, drops the data records while the data area bit stays
            // set; the parse then reads that area back as whole.
            if (!CalcDataActualSize(&actual))
                data.clear();
            else if (quillon::Le24(&data[kRecSize]) > actual)
                quillon::PutLe24(&data[kRecSize], actual);
        }
        segment.insert(segment.end(), data.begin(), data.end());
    }
    if (op.bCheckVoice &&
        !MakeAreaRecords(kRomVoice, op.iVoc, op.pbyVoice, AreaSize(m_pCurMCUInfo, kRomVoice), false, segment))
        return false;
    // The option area is always sent as a whole area, never as ranges.
    if (op.bCheckOption && !MakeAreaRecords(kRomOption, 0, {}, 0, false, segment))
        return false;
    count = static_cast<BYTE>(segment.size() / kRecordSize);
    return true;
}

// Writes into the lock map slice of the caller's header. A partial program lock copies the first
// kLockMapSize bytes of the program list as the map, and only when the list is that long. A whole
// program lock and the data lock each OR their mask into the byte holding the IC's lock word. A
// word outside the map adds a warning and is not an error.
void CSmartProgramming::MakeAutoCommandFormat2(std::span<BYTE> lockMap, const _OPERATION& lock,
                                               const _stBODYINFO* ic) {
    if (ic == nullptr)
        ic = m_pCurMCUInfo;
    if (lock.bCheckProgram) {
        if (lock.iCod != 0) {
            if (lock.pbyProgram.size() >= kLockMapSize)
                std::copy_n(lock.pbyProgram.begin(), kLockMapSize, lockMap.begin());
        } else if (ic != nullptr) {
            if (const auto at = smart::lockByteIndex(*ic, ic->nLockProAddr))
                lockMap[*at] |= static_cast<BYTE>(ic->nLockProMask);
            else
                m_warnings.push_back("program lock word " + std::to_string(ic->nLockProAddr) +
                                     " lies outside the lock map");
        }
    }
    if (lock.bCheckData && ic != nullptr) {
        if (const auto at = smart::lockByteIndex(*ic, ic->nLockDatAddr))
            lockMap[*at] |= static_cast<BYTE>(ic->nLockDatMask);
        else
            m_warnings.push_back("data lock word " + std::to_string(ic->nLockDatAddr) +
                                 " lies outside the lock map");
    }
}

// Lays out the header, the erase segment, the program segment and a checksum tail, and places the
// result in the shared record. The segment offsets in the header are filled as the segments are
// built, so erase always comes first.
bool CSmartProgramming::MakeAutoCommandData(int /*unused*/) {
    m_strError.clear();
    const _LAST_OPERATION& set = m_CurOperation;
    const _stBODYINFO* ic = m_pCurMCUInfo;
    const Areas a = AreasOf(ic);
    std::array<BYTE, kHeaderSize> head{};
    // The security dialog hands in its burn-limit field; without it the default holds.
    quillon::PutLe32(&head[kBurnLimit], m_dwBurnLimitTimes != 0 ? m_dwBurnLimitTimes : kDefaultBurnLimit);

    BYTE config = 0;
    if (set.bCheckID)
        config |= AUTO_CFG_CHECK_ID;
    if (set.bCheckPlugAndBurn)
        config |= AUTO_CFG_PLUG_AND_BURN;
    const _OPERATION& e = set.Erase;
    // True when every area the IC has is checked in the erase as a whole area. An IC with code and
    // data, erasing code whole but data by ranges, gives false and so no whole-chip flag.
    const bool everyAreaWhole = (!a.code || (e.bCheckProgram && e.iCod == 0)) && (!a.opt || e.bCheckOption) &&
                                (!a.data || (e.bCheckData && e.iDat == 0)) &&
                                (!a.voice || (e.bCheckVoice && e.iVoc == 0));
    const DWORD writerType = m_pInfo != nullptr ? m_pInfo->dwWriterType : writer::WRITER_OSTREL;
    // Writer models that carry voice in the ROM image never get the whole-chip flag for body types
    // 2 and 3 with MXIC flash.
    const bool noWholeErase =
        writer::ModelOf(writerType).voiceInRomImage && (a.bodyType == 2 || a.bodyType == 3) && a.mxic;
    if (e.bSel && everyAreaWhole && !noWholeErase)
        config |= AUTO_CFG_ERASE_WHOLE_CHIP;
    if (ic != nullptr && ic->byPowerOnReset == 1)
        config |= AUTO_CFG_POWER_ON_RESET;
    if (m_pInfo != nullptr) {
        // RC calibration needs both an RC data area in the record and Program chosen; the LDO and
        // temperature flags depend on the record alone.
        if (m_pInfo->dwRCDataAreaLen != 0 && set.Program.bSel)
            config |= AUTO_CFG_RC_CALIBRATION;
        if (m_pInfo->pbyTrimLDO != nullptr)
            config |= AUTO_CFG_LDO_CALIBRATION;
        if (m_pInfo->pbyRCTempDataArea != nullptr)
            config |= AUTO_CFG_TEMP_CALIBRATION;
    }
    head[kConfig] = config;
    BYTE operation = set.bCheckSpecialData ? AUTO_OP_USER_DATA : 0;
    BYTE romConfig = 0;

    // Running end of the block's body; each segment built moves it past its records.
    std::size_t offset = kHeaderSize;
    std::vector<BYTE> eraseSegment;
    std::vector<BYTE> programSegment;
    bool ok = true;
    if (e.bSel) {
        // The erase segment always starts right after the header. Its whole-area flags follow the
        // choices, even for areas left unchecked.
        ok = MakeAutoCommandFormat1(head[kEraseDataType], eraseSegment, head[kEraseAddrCount], e, true);
        quillon::PutLe16(&head[kEraseRomAddr], kHeaderSize);
        operation |= AUTO_OP_ERASE;
        if (e.iCod == 0)
            romConfig |= AUTO_WHOLE_ERASE_PROGRAM;
        if (e.iVoc == 0)
            romConfig |= AUTO_WHOLE_ERASE_VOICE;
        offset += eraseSegment.size();
    }
    // Blank Check, Program and Verify share one segment built from set.Program's areas. It starts
    // after the erase segment, e.g. kHeaderSize plus three records when the erase made three.
    if (ok && (set.BlankCheck.bSel || set.Program.bSel || set.Verify.bSel)) {
        const _OPERATION& p = set.Program;
        ok =
            MakeAutoCommandFormat1(head[kProgramDataType], programSegment, head[kProgramAddrCount], p, false);
        // The program segment's offset is written even if its build has just failed, but the block
        // is then thrown away below.
        quillon::PutLe16(&head[kProgramRomAddr], static_cast<DWORD>(offset));
        if (set.BlankCheck.bSel)
            operation |= AUTO_OP_BLANK_CHECK;
        if (set.Program.bSel)
            operation |= AUTO_OP_PROGRAM;
        if (set.Verify.bSel)
            operation |= AUTO_OP_VERIFY;
        if (p.iCod == 0)
            romConfig |= AUTO_WHOLE_PROGRAM;
        if (p.iVoc == 0)
            romConfig |= AUTO_WHOLE_VOICE;
        if (p.iDat == 0)
            romConfig |= AUTO_WHOLE_DATA;
        offset += programSegment.size();
    }
    if (!ok) {
        // Nothing stale may reach the writer in place of the programme that failed.
        if (m_pInfo != nullptr)
            smart::ReplaceAutoCommand(*m_pInfo, {});
        return false;
    }
    // The lock map is written straight into `head`, which is why this runs before the header is
    // copied into the block.
    if (set.Lock.bSel) {
        MakeAutoCommandFormat2(std::span<BYTE>(head).subspan(kLockMap, kLockMapSize), set.Lock, ic);
        operation |= AUTO_OP_LOCK;
    }
    head[kOperation] = operation;
    head[kRomConfig] = romConfig;

    // Zero-filled so the checksum tail starts empty before sealing.
    std::vector<BYTE> block(offset + kChecksumSize, 0);
    std::copy(head.begin(), head.end(), block.begin());
    std::copy(eraseSegment.begin(), eraseSegment.end(), block.begin() + kHeaderSize);
    std::copy(programSegment.begin(), programSegment.end(),
              block.begin() + kHeaderSize + eraseSegment.size());
    writer::SealAutoCommand(block);
    if (m_pInfo != nullptr)
        smart::ReplaceAutoCommand(*m_pInfo, block);
    return true;
}

// ---- parsing ----------------------------------------------------------------------

// A DSP IC's ranged voice records carry chip addresses moved for the writer (see
// MakeAreaRecords); the list comes from the addresses the user chose, so that a
// block saved or uploaded reads back as it was set.
bool CSmartProgramming::ReadDspVoiceRecords(std::span<const BYTE> records, std::vector<BYTE>& work) {
    // Adds back what MakeAreaRecords took off the chip address: chip 700 with flash 400 reads as
    // 700 + 400 - 100 = 1000. All records go to the converter at once, and they must all be used
    // as one voice list.
    work.assign(records.begin(), records.end());
    for (std::size_t r = 0; r + kRecordSize <= work.size(); r += kRecordSize) {
        const DWORD flash = quillon::Le24(&work[r + kRecFlash]);
        const DWORD chip = quillon::Le24(&work[r + kRecChip]);
        quillon::PutLe24(&work[r + kRecChip], chip + flash - flash / 4);
    }
    BYTE romType = 0;
    const ULONG consumed = m_host.ParseROMRangedFormat(static_cast<BYTE>(work.size() / kRecordSize), &romType,
                                                       work.data(), static_cast<WORD>(work.size()));
    return consumed == records.size() && romType == kRomVoice;
}

bool CSmartProgramming::ParseAutoCommandFormat1(BYTE areaBits, std::span<const BYTE> segment, BYTE count,
                                                _OPERATION& op, bool wholeProgram, bool wholeVoice,
                                                bool wholeData) {
    op.bCheckProgram = (areaBits & AUTO_AREA_PROGRAM) ? 1 : 0;
    op.bCheckOption = (areaBits & AUTO_AREA_OPTION) ? 1 : 0;
    op.bCheckData = (areaBits & AUTO_AREA_DATA) ? 1 : 0;
    op.bCheckVoice = (areaBits & AUTO_AREA_VOICE) ? 1 : 0;
    // The converter is needed only when the segment holds records.
    if (count != 0 && m_host.ParseROMRangedFormat == nullptr)
        return Fail("the converter is not bound");
    bool seenProgram = false, seenData = false, seenVoice = false;
    std::size_t used = 0;
    const std::size_t total = std::size_t{count} * kRecordSize;
    // Each call reads the records of one area from `used` onward, returning how many bytes it
    // used, until all `count` records are read.
    while (used < total) {
        // The converter turns the records into a list in place: it works on a copy.
        std::vector<BYTE> work(segment.begin() + used, segment.begin() + total);
        const auto left = static_cast<BYTE>(work.size() / kRecordSize);
        BYTE romType = 0;
        const ULONG consumed =
            m_host.ParseROMRangedFormat(left, &romType, work.data(), static_cast<WORD>(work.size()));
        // Zero, a partial record or more than was handed in means the records cannot be trusted.
        if (consumed == 0 || consumed % kRecordSize != 0 || consumed > work.size())
            return Fail("a segment's records cannot be read");
        // Only ranged voice records of a DSP IC that is not a slave chip carry moved addresses; a
        // whole-voice segment is read as it is.
        if (romType == kRomVoice && !wholeVoice && !m_bSIP && m_host.bHasDspInfo &&
            !ReadDspVoiceRecords(segment.subspan(used, consumed), work))
            return Fail("a segment's records cannot be read");
        used += consumed;
        // Option records keep no list; the area bit alone records the choice.
        if (romType == kRomOption)
            continue;
        const std::size_t n = work[0];
        const auto ranges = smart::DecodeRangeList(work); // refuses a count the buffer cannot hold
        if (!ranges || ranges->empty())
            return Fail("a segment's records cannot be read");
        const DWORD size = AreaSize(m_pCurMCUInfo, romType);
        bool whole = false;
        int* choice = nullptr;
        std::vector<BYTE>* list = nullptr;
        switch (romType) {
        case kRomProgram:
            whole = wholeProgram, choice = &op.iCod, list = &op.pbyProgram, seenProgram = true;
            break;
        case kRomData:
            whole = wholeData, choice = &op.iDat, list = &op.pbyData, seenData = true;
            break;
        case kRomVoice:
            whole = wholeVoice, choice = &op.iVoc, list = &op.pbyVoice, seenVoice = true;
            break;
        default:
            return Fail("a record names no known area");
        }
        // A single range covering the whole area counts as whole only when the header's whole flag
        // agrees. Example: data size 2048, range {0, 2047} and the whole-data flag set give iDat 0
        // with no list.
        if (ranges->size() == 1 && size != 0 && ranges->front() == smart::Range{0, size - 1} && whole) {
            *choice = 0;
            list->clear();
            continue;
        }
        for (const auto& r : *ranges) {
            // Every range must run forwards and end inside the area; a zero-sized area refuses
            // all.
            if (r.start > r.end || size == 0 || r.end > size - 1)
                return Fail("a range runs backwards or past the end of area " + std::to_string(romType));
        }
        *choice = 1;
        // The stored list is the count byte followed by `n` entries, the form MakeAreaRecords
        // reads back.
        list->assign(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(1 + kRangeEntrySize * n));
    }
    // Areas flagged without records: program and voice become partial with empty lists, while data
    // becomes whole, matching a build that dropped unloaded data.
    if (op.bCheckProgram && !seenProgram)
        op.iCod = 1, op.pbyProgram.clear();
    if (op.bCheckVoice && !seenVoice)
        op.iVoc = 1, op.pbyVoice.clear();
    if (op.bCheckData && !seenData)
        op.iDat = 0;
    return true;
}

// Works on a copy of the map. A set program mask means a whole program lock. Otherwise the data
// mask is cleared from the copy first, so a data-only lock is not read as a partial program lock;
// any byte left non-zero makes the map the partial program list.
void CSmartProgramming::ParseAutoCommandFormat2(std::span<const BYTE> lockMap, _OPERATION& lock) {
    std::array<BYTE, kLockMapSize> map{}; // the caller's block stays as it is
    std::copy_n(lockMap.begin(), kLockMapSize, map.begin());
    lock.bSel = 1;
    const _stBODYINFO* ic = m_pCurMCUInfo;
    if (ic == nullptr)
        return;
    const auto dataAt = smart::lockByteIndex(*ic, ic->nLockDatAddr);
    const auto dataMask = static_cast<BYTE>(ic->nLockDatMask);
    if (dataAt && (map[*dataAt] & dataMask) != 0)
        lock.bCheckData = 1;
    const auto proAt = smart::lockByteIndex(*ic, ic->nLockProAddr);
    if (proAt && (map[*proAt] & static_cast<BYTE>(ic->nLockProMask)) != 0) {
        lock.bCheckProgram = 1;
        lock.iCod = 0;
        return;
    }
    if (dataAt)
        map[*dataAt] &= static_cast<BYTE>(~dataMask);
    if (std::any_of(map.begin(), map.end(), [](BYTE b) { return b != 0; })) {
        lock.bCheckProgram = 1;
        lock.iCod = 1;
        lock.pbyProgram.assign(map.begin(), map.end());
    }
}

// Returns 0 with the reason in LastError. The set is cleared only after the header and segment
// bounds pass, so a refused block leaves the set unchanged; a failure in a segment's records
// leaves it partly filled.
int CSmartProgramming::ParseAutoCommand(std::span<const BYTE> block) {
    m_strError.clear();
    const auto fields = writer::ReadAutoCommand(block);
    if (!fields || !fields->checksumOk) {
        Fail("the auto-command block is too short, longer than its buffer or fails its sum");
        return 0;
    }
    // The body excludes the checksum tail, so segments may not reach into it.
    const auto body = block.first(fields->length - kChecksumSize);
    struct Segment {
        std::size_t offset;
        BYTE count;
    };
    const Segment erase{quillon::Le16(&block[kEraseRomAddr]), block[kEraseAddrCount]};
    const Segment program{quillon::Le16(&block[kProgramRomAddr]), block[kProgramAddrCount]};
    // Example: offset kHeaderSize with 2 records needs a body of at least kHeaderSize + 2 ×
    // kRecordSize bytes. A segment is checked only when its operation bit is set.
    auto inside = [&](const Segment& s) {
        return s.offset >= kHeaderSize && s.offset + kRecordSize * s.count <= body.size();
    };
    if (((fields->operation & AUTO_OP_ERASE) && !inside(erase)) ||
        ((fields->operation & (AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY)) &&
         !inside(program))) {
        Fail("a segment of the auto-command block lies outside it");
        return 0;
    }
    auto records = [&](const Segment& s) { return body.subspan(s.offset, kRecordSize * s.count); };

    _LAST_OPERATION& set = m_CurOperation;
    set.Clear();
    const BYTE op = fields->operation;
    const BYTE rc = fields->romConfig;
    set.bCheckID = (fields->config & AUTO_CFG_CHECK_ID) ? 1 : 0;
    set.bCheckPlugAndBurn = (fields->config & AUTO_CFG_PLUG_AND_BURN) ? 1 : 0;
    set.bCheckSpecialData = (op & AUTO_OP_USER_DATA) ? 1 : 0;
    if (op & AUTO_OP_ERASE) {
        set.Erase.bSel = 1;
        // The erase's data area is always taken as whole, since the build never narrows erased
        // data.
        if (!ParseAutoCommandFormat1(fields->eraseAreas, records(erase), erase.count, set.Erase,
                                     rc & AUTO_WHOLE_ERASE_PROGRAM, rc & AUTO_WHOLE_ERASE_VOICE, true))
            return 0;
    }
    // Every step the block names is selected before its areas are read, so a parse
    // that ends part-way still tells which steps the block holds.
    for (auto [bit, entry] :
         {std::pair{AUTO_OP_PROGRAM, &set.Program}, std::pair{AUTO_OP_BLANK_CHECK, &set.BlankCheck},
          std::pair{AUTO_OP_VERIFY, &set.Verify}}) {
        if (op & bit)
            entry->bSel = 1;
    }
    if ((op & (AUTO_OP_PROGRAM | AUTO_OP_BLANK_CHECK | AUTO_OP_VERIFY)) &&
        !ParseAutoCommandFormat1(fields->programAreas, records(program), program.count, set.Program,
                                 rc & AUTO_WHOLE_PROGRAM, rc & AUTO_WHOLE_VOICE, rc & AUTO_WHOLE_DATA))
        return 0;
    // The lock map is read only when the lock bit is set; its bytes lie in the header itself.
    if (op & AUTO_OP_LOCK)
        ParseAutoCommandFormat2(block.subspan(kLockMap, kLockMapSize), set.Lock);
    return 1;
}
