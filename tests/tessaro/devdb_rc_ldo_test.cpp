// The shipped IC that programming calibrates twice: QZ46R2 is RC-trimmed and has
// an LDO, and the device database gives it both halves.
#include "devdb_fixture.h"

#include "tessaro/core/DevDbInit.h"

using devdb_test::DevDbTest;

TEST_F(DevDbTest, ShippedRcAndLdoIc) {
    m_host.m_programFolder = QUILLON_TEST_BIN_DIR;
    CBodyInfo db(m_host);
    ASSERT_EQ(InitDeviceDatabase(db, m_host, ""), 1);
    db.SetCurBodyInfo(db.GetOneBodyInfoEx(std::string("QZ46R2")));
    const _stBODYINFO* ic = db.GetCurBodyInfo();
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(ic->nBodyType, BODY_TYPE_MTP); // erasable: "erase before program" applies
    EXPECT_EQ(ic->bEnableLDO, 1);
    EXPECT_EQ(ic->dwCustomizedFWVersion, 0u); // the writer's standard firmware
    EXPECT_EQ(ic->stLDOPackList.dwCount, 2u);
    // The RC trim codes' option addresses, from its [Trim_RC] line.
    EXPECT_EQ(ic->wRProgramAddr, 0x03);
    EXPECT_EQ(ic->wCProgramAddr, 0x04);

    std::string entry;
    ASSERT_EQ(db.HasTrimLDO(entry), 1);
    std::array<BYTE, TRIM_LDO_RECORD_SIZE> record{};
    EXPECT_EQ(db.GetTrimLDO(entry, record, 0, std::vector<BYTE>(64, 0)), 1);
    EXPECT_EQ(record[0], TRIM_LDO_RECORD_SIZE);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}
