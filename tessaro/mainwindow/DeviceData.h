// The device data the writer needs besides the converter's areas: the partial-lock
// map, the ignore list of the option area, the rule that keeps or drops the RC area
// for old writers, and the code fix of one IC. Pure functions over plain records,
// so that CMainUI's device-data step and its tests share one definition.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "writer/protocol/WriterModels.h"

#include <array>
#include <span>
#include <vector>

namespace devicedata {

// The partial-lock map: 64 bytes of lock bits and their 16-bit checksum.
inline constexpr DWORD PARTIAL_LOCK_MAP_LEN = 66;
using PartialLockMap = std::array<BYTE, PARTIAL_LOCK_MAP_LEN>;

// Byte 2 × offset has bit `byBit` set for each group with an offset below 32 and a
// bit below 8; bytes 64..65 are the two's complement of the byte sum of 0..63.
PartialLockMap BuildPartialLockMap(std::span<const _stPARTIALLOCK> groups);

// How many option words the ignore list covers for an IC with `optionWords`
// option words: all of them (at most 65,536, the reach of a word number), or 32
// for an IC with 16 or fewer.
DWORD IgnoreWordCount(DWORD optionWords);

// One entry per word with ignored bits, in ascending word order. A later entry
// for a word replaces an earlier one; entries past the word count are skipped.
// An IC outside the four program classes also ignores words 0x10..0x14 wholly
// and the high bytes of words 0x15..0x1F.
std::vector<_stIGNORE> BuildIgnoreList(std::span<const _stIGNORE> entries, DWORD wordCount,
                                       bool inProgramClass);

// Whether the RC area is kept: always when the caller insists, else when the
// writer holds one.
inline bool KeepRcArea(int bMustGetRC, DWORD writerType, DWORD fwVer) {
    return bMustGetRC != 0 || writer::HasRcArea(writerType, fwVer);
}

// The RC area the writer takes from an IC without RC calibration when it is sent on
// its own: two zero bytes, the form the whole download sequence sends for kind 16.
inline constexpr DWORD NO_RC_AREA_LEN = 2;

// The code fix of QZ27W5 on a little-endian code image: a word 0x0Fxx followed by
// 0x008E gets its low four bits set to 0xA, except across a boundary of 8,192
// words. Never reads or writes past `code` or past `sizeWords` words.
void FixQZ27W5Code(std::span<BYTE> code, DWORD sizeWords);

// The name of the IC whose code gets that fix.
inline constexpr const char* kQZ27W5 = "QZ27W5";

} // namespace devicedata
