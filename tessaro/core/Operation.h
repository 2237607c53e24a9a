// The smart-programming operation set: which operations the writer's stand-alone
// programme runs, on which areas and ranges, and the user-specified data it writes.
// The records own their buffers (range lists, lock map, data areas); the byte
// layouts that go to the writer are built from them field by field, never copied
// from memory, so the 32-bit sizes below are those of the stored layout, not sizeof.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstddef>
#include <vector>

// One operation kind. An empty vector stands for an absent list.
struct _OPERATION {
    int bSel = 0;                 // the operation is in the set
    int iCod = 0;                 // program ROM: 0 whole area, 1 the range list pbyProgram
    int iOpt = 0;                 // option (always handled whole)
    int iDat = 0;                 // data: 0 whole area, 1 the range list pbyData
    int iVoc = 0;                 // voice: 0 whole area, 1 the range list pbyVoice
    int bCheckData = 0;           // the data area takes part
    int bCheckOption = 0;         // the option area takes part
    int bCheckProgram = 0;        // the program ROM takes part
    int bCheckVoice = 0;          // the voice area takes part
    std::vector<BYTE> pbyProgram; // range list; for Lock the 64-byte lock map
    std::vector<BYTE> pbyOption;  // not used by the block
    std::vector<BYTE> pbyData;
    std::vector<BYTE> pbyVoice;

    void Clear() { *this = _OPERATION{}; }
};
inline constexpr std::size_t kOperationStoredSize = 9 * 4 + 4 * 4; // 52: nine ints, four 32-bit pointers

// One user-data entry as it goes to the writer (16 bytes, all single bytes).
struct _SP_RECORD {
    BYTE byRecType = 0;
    BYTE byDataType = 0;
    BYTE byOffset[3] = {};
    BYTE byDataSize = 0;
    BYTE byCheckHighByte = 0;
    BYTE byPack = 0;
    BYTE byReserved[7] = {};
    BYTE byCheckSum = 0;
};
static_assert(sizeof(_SP_RECORD) == 16);

// The user-specified-data settings: the group header as the editor fills it, three
// fixed entry slots, their data areas and expression texts.
struct _SPECIAL_DATA {
    BYTE byRecHead = 0;
    BYTE byTypeCnt = 0;
    std::array<WORD, 3> wAddr{};
    WORD wSPLens = 0;
    std::array<BYTE, 5> byReserved{};
    BYTE byCheckSum = 0;

    std::array<_SP_RECORD, 3> spRecord{};
    std::array<std::vector<BYTE>, 3> pbyDataBuf; // empty: no data area
    std::array<std::array<char, 65>, 3> pbyExp{};
    WORD wCheckSum = 0; // the 16-bit sum of the last group built
    std::array<WORD, 3> wDataLens{};
    std::array<std::array<char, 200>, 3> szPreload{};
    int bTransOffset = 0;

    void Clear() { *this = _SPECIAL_DATA{}; }
};
inline constexpr std::size_t kSpecialDataStoredSize =
    16 + 3 * 16 + 3 * 4 + 3 * 65 + 2 + 3 * 2 + 3 * 200 + 4; // 883

struct _LAST_OPERATION {
    int bCheckPlugAndBurn = 0;
    int bCheckID = 0;
    int bCheckSpecialData = 0;
    _OPERATION Erase;
    _OPERATION BlankCheck;
    _OPERATION Verify;
    _OPERATION Program;
    _OPERATION Lock;
    _SPECIAL_DATA spSpecialData;

    // Empties the set and frees every range list, lock map and data area.
    void Clear() { *this = _LAST_OPERATION{}; }
};
inline constexpr std::size_t kLastOperationStoredSize =
    3 * 4 + 5 * kOperationStoredSize + kSpecialDataStoredSize;
static_assert(kOperationStoredSize == 52 && kSpecialDataStoredSize == 883 &&
              kLastOperationStoredSize == 1155);
