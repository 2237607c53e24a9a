// What the user-data editor shows and stores for an entry, beyond the text form:
// the Field items an IC offers with the data type each stores, and how an entry's
// expression text becomes its record.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/settings/Operation.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _stBODYINFO;

namespace userdata {

// One item of an entry's Field list and the byDataType a record stores for it.
struct FieldItem {
    std::string name; // "Program", "EEData" or "Data"
    BYTE byDataType = 0;
};

// The Field list of an IC: "Data" alone for memory ICs (body types 4 and 5);
// otherwise "Program" when it has a program area and "EEData" when it has a data
// area. An empty GetROMIndex stands for the ROM type itself.
std::vector<FieldItem> FieldItems(const _stBODYINFO& ic,
                                  const std::function<BYTE(BYTE romType)>& GetROMIndex);

// The item that shows a stored record: the one whose data type is the record's.
// The list's items depend on the IC, so a position taken from the data type would
// show (and save back) another area. 0 when no item matches.
int FieldSelection(std::span<const FieldItem> items, BYTE byDataType);

// The record an expression text makes.
struct ExpressionKind {
    BYTE byRecType = 0; // 4 "N+1", 5 "N-1", 6 "N+k", 7 "N-k", 2 any other expression
    BYTE byStep = 0;    // k of types 6 and 7
};
// Only the exact counter forms are counters ("N+k" and "N-k" with a decimal k of
// 0 to 255); anything else (a calculator expression such as "N*2+1") is an
// expression record, never read as a counter.
ExpressionKind ClassifyExpression(std::string_view text);

// Fills type and bytes 8 and on of an expression entry's record: counters take the
// start value (and step); an expression record takes its number of values and start
// value, and its text (at most 64 characters) goes into `exp`.
void FillExpressionRecord(_SP_RECORD& record, std::string_view text, DWORD seed, WORD valueCount,
                          std::array<char, 65>& exp);

} // namespace userdata
