/*
 * Builds the Field list an IC offers for a user-data entry, finds the list position that shows a
 * stored data type, and turns an expression entry's text into its record. The list depends on the
 * IC's body type and areas, so FieldSelection searches by data type, not by position.
 * ClassifyExpression picks the record type that FillExpressionRecord then writes: counters store a
 * start value and a step, while other expressions store a value count, a start value and their
 * text in a separate buffer.
 */
#include "tessaro/settings/UserDataFields.h"

#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <cstring>

namespace userdata {

using namespace writer::userdata;

namespace {

constexpr BYTE kRomProgram = 1;
constexpr BYTE kRomData = 3;
constexpr BYTE kEEDataType = 2; // stored without asking the converter

} // namespace

std::vector<FieldItem> FieldItems(const _stBODYINFO& ic,
                                  const std::function<BYTE(BYTE romType)>& GetROMIndex) {
    // With no converter, Program stores 1 and Data stores 3; EEData never passes through here.
    auto index = [&](BYTE romType) { return GetROMIndex ? GetROMIndex(romType) : romType; };
    // Memory ICs offer Data alone, whatever their code and data sizes.
    if (ic.nBodyType == BODY_TYPE_MEMORY || ic.nBodyType == BODY_TYPE_MEMORY2)
        return {{"Data", index(kRomData)}};
    std::vector<FieldItem> items;
    if (ic.nSizeOfCode != 0)
        items.push_back({"Program", index(kRomProgram)});
    if (ic.nSizeOfData != 0)
        items.push_back({"EEData", kEEDataType});
    return items;
}

int FieldSelection(std::span<const FieldItem> items, BYTE byDataType) {
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const FieldItem& item) { return item.byDataType == byDataType; });
    // Returns 0 both when nothing matches and when the list is empty, so a caller must not index
    // an empty list with it.
    return it != items.end() ? static_cast<int>(it - items.begin()) : 0;
}

ExpressionKind ClassifyExpression(std::string_view text) {
    if (text == "N+1")
        return {REC_COUNT_UP, 0};
    if (text == "N-1")
        return {REC_COUNT_DOWN, 0};
    // Lengths 3 to 5 allow one to three digits after the sign. For example, "N+12" becomes an
    // up-step counter with step 12. "N+256" passes the digit test but fails the 255 limit and
    // becomes an expression record, as do "N+" and lower-case "n+1".
    if (text.size() >= 3 && text.size() <= 5 && text[0] == 'N' && (text[1] == '+' || text[1] == '-')) {
        const std::string_view digits = text.substr(2);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            unsigned step = 0;
            // At most three digits, so the sum stays at or below 999 and cannot overflow.
            for (char c : digits)
                step = step * 10 + static_cast<unsigned>(c - '0');
            if (step <= 255)
                return {static_cast<BYTE>(text[1] == '+' ? REC_COUNT_UP_STEP : REC_COUNT_DOWN_STEP),
                        static_cast<BYTE>(step)};
        }
    }
    return {REC_EXPRESSION, 0};
}

void FillExpressionRecord(_SP_RECORD& record, std::string_view text, DWORD seed, WORD valueCount,
                          std::array<char, 65>& exp) {
    const ExpressionKind kind = ClassifyExpression(text);
    record.byRecType = kind.byRecType;
    // Parameter bytes and exp are zeroed first, so a counter carries no stale count or text and a
    // short text stays NUL-terminated.
    std::fill(std::begin(record.byReserved), std::end(record.byReserved), BYTE{0});
    exp.fill('\0');
    BYTE* params = record.byReserved; // bytes 8..14 of the record
    if (kind.byRecType == REC_EXPRESSION) {
        // The kRec constants are record byte positions, so each is rebased onto params, which
        // starts at kRecParams.
        quillon::PutLe16(params + (kRecCount - kRecParams), valueCount);
        quillon::PutLe32(params + (kRecExprStart - kRecParams), seed);
        // Longer text is cut to kExprSize characters.
        const std::size_t n = std::min(text.size(), kExprSize);
        std::memcpy(exp.data(), text.data(), n);
        return;
    }
    // Plain N+1 and N-1 keep a step of 0.
    quillon::PutLe32(params + (kRecStart - kRecParams), seed);
    params[kRecStep - kRecParams] = kind.byStep;
}

} // namespace userdata
