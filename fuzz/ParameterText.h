// What Tessaro does with a console command's parameter text, without a writer: every
// reader of tessaro/mainwindow/CmdLineParams.h over the same text, against a stand-in
// IC chosen by a byte of the input. A reader may refuse with a text, never crash, hang
// or hand back a range, a page or a value outside the IC; such a result aborts, which
// the fuzzer reports.
#pragma once

#include "tessaro/mainwindow/CmdLineParams.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fuzzparams {

// Stand-in ICs of every body type the range rules tell apart, with and without a
// partial-lock table, a data or a voice area, and MXIC flash.
struct StandInIc {
    _stBODYINFO ic{};
    std::array<_stPARTIALLOCK, 2> units{};
    _stPARTIALLOCKARY locks{};

    explicit StandInIc(std::uint8_t choice) {
        std::strcpy(ic.szBody, (choice & 0x40) != 0 ? "QZ20M8" : "QZFUZZ");
        ic.nBodyType = 1 + choice % 7;
        ic.nSizeOfCode = (choice & 0x08) != 0 ? 0x1000 : 0x40000;
        ic.nSizeOfOpt = 0x20;
        ic.nSizeOfData = (choice & 0x10) != 0 ? 0x100 : 0;
        ic.nSizeOfVoice = (choice & 0x20) != 0 ? 0x80000 : 0;
        ic.bHasMXICFlash = (choice & 0x80) != 0;
        ic.stProgramming.wDataClk = (choice & 0x04) != 0 ? 0x400 : 0;
        ic.stProgramming.wAddrShift = 2;
        ic.nLockProAddr = 1;
        ic.nLockProMask = 0x01;
        ic.nLockDatAddr = 2;
        ic.nLockDatMask = 0x02;
        units[0] = {1, 3, 0, 7};
        units[1] = {1, 4, 8, 15};
        locks.dwCount = (choice & 0x01) != 0 ? 2 : 0;
        locks.pPartialLock = locks.dwCount != 0 ? units.data() : nullptr;
        ic.pPartialLockAry = &locks;
    }
};

inline void Require(bool holds) {
    if (!holds)
        std::abort();
}

// Every kind a taken range selects lies inside the IC.
inline void RequireInside(const _CMD_RANGE& range, const _stBODYINFO& ic) {
    if (!range.bHasSet || range.bIsAllROM)
        return;
    for (int kind = cmdline::KIND_PROGRAM; kind <= cmdline::KIND_VOICE; ++kind) {
        const _CMD_ROM_RANGE& r = range.stRomRange[static_cast<std::size_t>(kind)];
        if (!r.bHasSet)
            continue;
        const DWORD size = cmdline::KindSize(ic, kind);
        Require(size != 0 && r.dwStart <= r.dwEnd && r.dwEnd < size);
    }
}

// Reads `text` as the parameters of every chip operation, the set-writer command,
// the write-IC command, a download's file list and the writer number.
inline void ReadParameterText(std::string_view text, const _stBODYINFO& ic) {
    // The text split into its parameters once: every reader below takes from a copy
    // of the same split, which reads the same whatever the reader.
    const cmdline::ParamLine parsed(text);
    // Each reader's copy holds every parameter of the text, whatever the readers
    // before it took: a reader handed what another left would read another text.
    const std::string whole = parsed.Rest();
    const auto copy = [&parsed, &whole] {
        cmdline::ParamLine line = parsed;
        Require(line.Rest() == whole);
        return line;
    };
    std::array<_CMD_RANGE, cmdline::OP_COUNT> ranges{};
    for (int op = cmdline::OP_ERASE; op < cmdline::OP_COUNT; ++op) {
        cmdline::ParamLine line = copy();
        const std::optional<std::string> value = line.Take(cmdline::OpSign(op));
        (void)cmdline::InvalidParameterText(line.Rest());
        if (!cmdline::CheckOp(op, &ic).empty())
            continue;
        _CMD_RANGE range;
        if (!cmdline::ParseROMRange(value.value_or(std::string()), &ic, range).empty())
            continue;
        RequireInside(range, ic);
        if (!cmdline::AdvancedCheckRange(op, &ic, range).empty())
            continue;
        if (op == cmdline::OP_ERASE && !range.bIsAllROM) {
            for (int kind = cmdline::KIND_PROGRAM; kind <= cmdline::KIND_VOICE; ++kind) {
                const _CMD_ROM_RANGE& r = range.stRomRange[static_cast<std::size_t>(kind)];
                cmdline::ErasePages pages;
                if (r.bHasSet && cmdline::ErasePagesOf(r, cmdline::KindSize(ic, kind), pages).empty())
                    Require(pages.count != 0);
            }
        }
        if (op == cmdline::OP_LOCK) {
            std::array<BYTE, 64> map{};
            (void)cmdline::MakeLockMap(range, ic, map);
        }
        ranges[static_cast<std::size_t>(op)] = range;
    }
    _CMD_RANGE merged;
    (void)cmdline::GetBlankProgramVerifyRange(ranges, merged);
    RequireInside(merged, ic);
    _LAST_OPERATION set;
    (void)cmdline::ConvertRomRangeToSmartProgram(ranges, ic, set);

    cmdline::ParamLine line = copy();
    if (const std::optional<std::string> value = line.Take('P')) {
        cmdline::WriteIcRequest request;
        if (cmdline::ParseWriteIC(*value, &ic, request).empty())
            Require(request.length <= request.block.size() && request.block.size() >= 64);
    }
    (void)cmdline::ParseWriterNumber(line.Take('W'));
    if (const std::optional<std::string> files = line.Take('F'))
        (void)cmdline::SplitFileList(*files);
    DWORD number = 0;
    (void)cmdline::ReadNumber(text, "number", "", number);
    Require(parsed.Rest() == whole);
}

} // namespace fuzzparams
