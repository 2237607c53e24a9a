// The console commands' parameters and ROM ranges, without a writer: the
// parameter reader, writer numbers, range syntax and checks, the lock map, the
// merge into the writer's stand-alone operation set, the write-IC value and the
// checksum report line. Every check answers the text it would print (empty when
// it passes), so the command processor prints and tests compare.
//
// Parameters follow the path rule of common/ConsoleParams.h, so they may come in
// any order and a value may hold "/". Letters match in any case; values keep theirs.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/Operation.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One ROM kind of an operation's range.
struct _CMD_ROM_RANGE {
    int bHasSet = 0;     // the kind is selected
    int bIsRangeAll = 0; // the whole kind
    DWORD dwStart = 0;   // element addresses, both inclusive
    DWORD dwEnd = 0;
};

// One operation's range: the kinds in the order Program, Option, Data, Voice.
struct _CMD_RANGE {
    int bHasSet = 0;   // the operation was given
    int bIsAllROM = 0; // no range at all: the whole IC
    std::array<_CMD_ROM_RANGE, 4> stRomRange{};
};

namespace cmdline {

// Operations of the chip commands, also FunOperate's FUN_ERASE ... FUN_LOCK_ALL.
inline constexpr int OP_ERASE = 0, OP_BLANK = 1, OP_PROGRAM = 2, OP_VERIFY = 3, OP_LOCK = 4;
inline constexpr int OP_COUNT = 5;
// The user-specified data of the set-writer command.
inline constexpr int OP_SPECIAL_DATA = 56;
// ROM kinds.
inline constexpr int KIND_PROGRAM = 0, KIND_OPTION = 1, KIND_DATA = 2, KIND_VOICE = 3;

// The letter of an operation's range parameter ('E' ... 'L', 'U'), 0 for none.
char OpSign(int op);

// A console line split into its parameters.
class ParamLine {
public:
    explicit ParamLine(std::string_view text);

    // Takes the first parameter with `letter` (any case): its value, trimmed; nothing
    // when the line has none. A taken parameter is gone from the line.
    std::optional<std::string> Take(char letter);
    bool Has(char letter) const;
    // What is left, as typed (text before the first parameter and every parameter
    // not taken), trimmed; empty when everything was taken.
    std::string Rest() const;

private:
    struct Param {
        char letter; // upper case
        std::string value;
        std::string raw; // "/x" and the value as typed
        bool taken = false;
    };
    std::string m_lead;
    std::vector<Param> m_params;
};

// The text of a refused left-over: "Invalid parameter : \"...\" !".
std::string InvalidParameterText(const std::string& rest);

// The writer number of a /W value: absent, empty or 0 mean 1; anything but
// decimal digits (blanks around them allowed) is refused.
std::optional<int> ParseWriterNumber(const std::optional<std::string>& value);

// A number typed in a parameter (common/TypedNumber.h): "" with `value` set, or the
// refusal naming the field, its owner and what was typed ("The address \"zz\" of
// Program is not a number !"). A number too large for 32 bits reads 0xFFFFFFFF,
// which every range check refuses with its own text.
std::string ReadNumber(std::string_view typed, std::string_view field, std::string_view owner, DWORD& value);

// A switch of a console command: a number that picks one of a few settings.
struct SwitchRule {
    const char* field;  // "buzzer level"
    const char* owner;  // "/B"
    const char* values; // what it takes, in its range text: "0 to 3"
    DWORD last;         // the largest value it names
    bool mapsLarger;    // a larger value (within 32 bits) has a setting of its own
};
// A switch's number: "" with `value` set, or the refusal. No number gets ReadNumber's
// text; a number past 32 bits, or past `last` where the rule gives it no setting,
// the switch's range text ("The IC protection \"2\" of /P must be 0 or 1 !"): a
// number cut to 32 bits, or a value no setting has, would stand for a setting
// nobody chose.
std::string ReadSwitch(std::string_view typed, const SwitchRule& rule, DWORD& value);

// The IC's size of a kind in elements (words for Program and Option, bytes else).
DWORD KindSize(const _stBODYINFO& ic, int kind);
// The Program programming unit in words: wDataClk / 4, or wAddrShift * 4 without one.
DWORD ProgrammingUnit(const _stBODYINFO& ic);

// Whether the IC supports the operation: "" or the refusal.
std::string CheckOp(int op, const _stBODYINFO* ic);
// The range value of an operation (empty: the whole IC) into `range`, checked
// against the IC's kinds and sizes.
std::string ParseROMRange(std::string_view value, const _stBODYINFO* ic, _CMD_RANGE& range);
// The operation-specific checks of a parsed range.
std::string AdvancedCheckRange(int op, const _stBODYINFO* ic, const _CMD_RANGE& range);
// Marks every kind that the operation may touch as selected in whole. Kinds
// already selected keep their ranges; the added ones cover 0 ... size - 1.
void ConvertAllRangeTable(int op, const _stBODYINFO& ic, _CMD_RANGE& range);
// The pages of one kind that an erase sends (the writer erases whole pages of
// writer::kErasePageElements elements). A kind smaller than a page, or a range
// that ends at the end of its kind, rounds up to the page that holds its end; the
// writer stops at the area's end. Any other range must start and end on a page,
// else the refusal text: never a page count of 0.
struct ErasePages {
    DWORD first = 0;
    DWORD count = 0;
};
std::string ErasePagesOf(const _CMD_ROM_RANGE& kind, DWORD kindSize, ErasePages& pages);
// The 64-byte lock map of a lock range (32 little-endian words by lock-word number).
// A range that would set no lock bit (a Program range on an IC without a
// partial-lock table, or lock words the map cannot hold) is refused with a text.
std::string MakeLockMap(const _CMD_RANGE& range, const _stBODYINFO& ic, std::span<BYTE, 64> map);
// Blank check, program and verify share one range: at most one may carry explicit ranges.
std::string GetBlankProgramVerifyRange(std::span<const _CMD_RANGE, OP_COUNT> ranges, _CMD_RANGE& merged);
// The five operations' ranges into the smart-programming operation set (cleared
// first; the user-data mark bCheckSpecialData is kept).
std::string ConvertRomRangeToSmartProgram(std::span<const _CMD_RANGE, OP_COUNT> ranges, const _stBODYINFO& ic,
                                          _LAST_OPERATION& set);

// A write-IC request: kind=address:value with a hexadecimal value.
struct WriteIcRequest {
    int kind = KIND_PROGRAM;
    DWORD address = 0;
    DWORD length = 0;        // bytes to send (Program: a multiple of 8)
    std::vector<BYTE> block; // zeroed, at least 64 bytes, the value least significant byte first
};
std::string ParseWriteIC(std::string_view value, const _stBODYINFO* ic, WriteIcRequest& request);

// The checksum report line of a block of 16-bit little-endian words (at least 60
// bytes; type 20/21 ICs read bytes 2, 4 and 6). "no checksum" has no line end.
std::string ChecksumReportLine(std::span<const BYTE> block, bool type20or21);

// The files of a download's /F value: split at blanks; a double-quoted piece is
// one file and may hold blanks.
std::vector<std::string> SplitFileList(std::string_view value);

} // namespace cmdline
