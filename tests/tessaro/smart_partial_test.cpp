// The partial-programming preset of the smart-programming dialog: the ranges of
// Program and Erase and the lock map from the IC's partial-lock table.
#include "smart_dialog_fixture.h"

#include "tessaro/Tessaro.h"
#include "tessaro/settings/RangeList.h"

namespace tessaro::test {
namespace {

TEST_F(SmartDialogTest, PartialProgrammingPresetsRangesAndTheLockMap) {
    _stPARTIALLOCKFUN partial{1, 0x100, 0x2FF};
    Open("QZ20M8", {.pPartialFun = &partial});
    const _LAST_OPERATION& set = smart->m_CurOperation;
    const std::vector<BYTE> list{0x01, 0x00, 0x01, 0x00, 0xFF, 0x02, 0x00};
    EXPECT_EQ(set.Program.iCod, 1);
    EXPECT_EQ(set.Program.pbyProgram, list);
    EXPECT_EQ(set.Erase.iCod, 1);
    EXPECT_EQ(set.Erase.pbyProgram, list);
    EXPECT_EQ(rules->m_bIsModified, 0);

    partial = {1, 0x000, 0x3FF};
    Open("QZ20M8", {.pPartialFun = &partial});
    std::vector<BYTE> map(smart::kLockMapSize, 0);
    map[0] = 0x08; // bit 3 of word 0: pages 0 to 3
    EXPECT_EQ(smart->m_CurOperation.Lock.iCod, 1);
    EXPECT_EQ(smart->m_CurOperation.Lock.pbyProgram, map);
}

// Lock words of the families counted from word 32: an entry whose word falls past
// the map is skipped instead of written beyond it.
TEST_F(SmartDialogTest, PartialLockMapNeverWritesPastTheMap) {
    Smart("QZ20M8");
    _stBODYINFO ic = *body;
    std::array<_stPARTIALLOCK, 3> entries{
        {{.byAddrOffset = 0, .byBit = 3, .dwFirstPage = 0, .dwLastPage = 7},
         {.byAddrOffset = 40, .byBit = 1, .dwFirstPage = 0, .dwLastPage = 7},
         {.byAddrOffset = 200, .byBit = 2, .dwFirstPage = 0, .dwLastPage = 7}}};
    _stPARTIALLOCKARY table{static_cast<DWORD>(entries.size()), entries.data()};
    ic.pPartialLockAry = &table;
    ic.byProgramIdx = 19;
    const auto map = PartialLockMap(ic, 0, 0x7FF);
    ASSERT_EQ(map.size(), smart::kLockMapSize);
    std::vector<BYTE> expected(smart::kLockMapSize, 0);
    expected[2 * 8] = 0x02; // word address 40 is map word 8 for these families
    EXPECT_EQ(map, expected);
}

} // namespace
} // namespace tessaro::test
