// What the user-data editor offers and stores for an entry: the Field items of an
// IC and the one that shows a stored record, and the record an expression makes.
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/UserDataFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A converter whose program ROM is data-type slot 3 and data ROM slot 4.
BYTE RomIndex(BYTE romType) {
    return romType == 1 ? 3 : romType == 3 ? 4 : 0;
}

std::string Names(const std::vector<userdata::FieldItem>& items) {
    std::string out;
    for (const auto& item : items)
        out += item.name + "=" + std::to_string(item.byDataType) + " ";
    return out;
}

TEST(UserDataFields, ItemsFollowTheIcAndTheStoredTypeChoosesTheItem) {
    const struct {
        const char* what;
        DWORD bodyType;
        DWORD code;
        DWORD data;
        std::string items;
        BYTE stored;   // byDataType of the stored record
        int selection; // the item shown
    } cases[] = {
        {"code and data, Program stored", 2, 0x1000, 256, "Program=3 EEData=2 ", 3, 0},
        {"code and data, EEData stored", 2, 0x1000, 256, "Program=3 EEData=2 ", 2, 1},
        // Without a code area the first item is EEData: a position taken from the data
        // type (2 - 1) would point past the list.
        {"no code area, EEData stored", 2, 0, 256, "EEData=2 ", 2, 0},
        {"code only", 1, 0x800, 0, "Program=3 ", 3, 0},
        {"memory IC", 4, 0, 0x8000, "Data=4 ", 4, 0},
        {"second memory kind", 5, 0, 2048, "Data=4 ", 4, 0},
        {"a type no item stores", 2, 0x1000, 256, "Program=3 EEData=2 ", 9, 0},
    };
    for (const auto& c : cases) {
        _stBODYINFO ic{};
        ic.nBodyType = c.bodyType;
        ic.nSizeOfCode = c.code;
        ic.nSizeOfData = c.data;
        const auto items = userdata::FieldItems(ic, &RomIndex);
        EXPECT_EQ(Names(items), c.items) << c.what;
        EXPECT_EQ(userdata::FieldSelection(items, c.stored), c.selection) << c.what;
    }
    _stBODYINFO ic{};
    ic.nBodyType = 2;
    ic.nSizeOfCode = 1;
    EXPECT_EQ(Names(userdata::FieldItems(ic, {})), "Program=1 "); // no converter: the ROM type
}

TEST(UserDataFields, OnlyCounterFormsAreCounters) {
    const struct {
        const char* text;
        BYTE type;
        BYTE step;
    } cases[] = {
        {"N+1", 4, 0}, {"N-1", 5, 0},   {"N+3", 6, 3},     {"N-3", 7, 3},   {"N+255", 6, 255},
        {"N+0", 6, 0}, {"N+256", 2, 0}, {"N*2+1", 2, 0},   {"N-2*3", 2, 0}, {"N+1*2", 2, 0},
        {"N+", 2, 0},  {"N-x", 2, 0},   {"(N-1)*2", 2, 0}, {"n+3", 2, 0},   {"", 2, 0},
    };
    for (const auto& c : cases) {
        const auto kind = userdata::ClassifyExpression(c.text);
        EXPECT_EQ(kind.byRecType, c.type) << c.text;
        EXPECT_EQ(kind.byStep, c.step) << c.text;
    }
}

TEST(UserDataFields, ExpressionRecordsCarryTheirOwnFields) {
    _SP_RECORD r;
    std::array<char, 65> exp{};
    exp.fill('x');
    userdata::FillExpressionRecord(r, "N-7", 0x01020304, 50, exp);
    EXPECT_EQ(r.byRecType, 7);
    EXPECT_EQ(std::vector<BYTE>(std::begin(r.byReserved), std::end(r.byReserved)),
              (std::vector<BYTE>{0x04, 0x03, 0x02, 0x01, 7, 0, 0}));
    EXPECT_EQ(std::string(exp.data()), "");
    // A calculator expression: value count, then start value, and its text.
    userdata::FillExpressionRecord(r, "N*2+1", 0x01020304, 0x0150, exp);
    EXPECT_EQ(r.byRecType, 2);
    EXPECT_EQ(std::vector<BYTE>(std::begin(r.byReserved), std::end(r.byReserved)),
              (std::vector<BYTE>{0x50, 0x01, 0x04, 0x03, 0x02, 0x01, 0}));
    EXPECT_EQ(std::string(exp.data()), "N*2+1");
    userdata::FillExpressionRecord(r, std::string(80, 'N'), 1, 1, exp);
    EXPECT_EQ(std::string(exp.data()), std::string(64, 'N'));
}

} // namespace
