// The driver files the build ships: every IC the program treats by name is there,
// and the demo IC is fully described.
#include "devdb_fixture.h"

#include "tessaro/core/DevDbInit.h"
#include "tessaro/core/SlaveICInfo.h"

#include <algorithm>
#include <filesystem>

using devdb_test::DevDbTest;

class DevDbShippedTest : public DevDbTest {
protected:
    void SetUp() override {
        DevDbTest::SetUp();
        m_host.m_programFolder = QUILLON_TEST_BIN_DIR;
    }
};

TEST_F(DevDbShippedTest, ListsEveryIcTheProgramTreatsByName) {
    CBodyInfo db(m_host);
    ASSERT_EQ(InitDeviceDatabase(db, m_host, ""), 1);
    for (const char* name :
         {"QZ20M8", "QZ20M9", "QZ12S5", "QZ12S6", "QZ64V1", "VOICE",  "QZ71K3", "QZ27W5", "QZ30G3",
          "QZ45L2", "QZ83C2", "QX31D7", "QY40L9", "QZ33B4", "QZ88S1", "QZ88S2", "QZ16N4", "QZ20M4",
          "QZ90N1", "QZ10A1", "QZ62D2", "QZ9407", "QZ24E2", "QZ5H1",  "QZ5H2",  "QZ5H7",  "QZ38T6"}) {
        EXPECT_NE(db.GetOneBaseInfo(name), nullptr) << name;
    }
    EXPECT_EQ(db.GetOneBaseInfo("QZ00000"), nullptr);
    EXPECT_EQ(db.GetOneBaseInfo("QZ44W1"), nullptr);
    EXPECT_EQ(FormatDriverVersion(*db.GetDriverInfo()), "DRV: 20241212-1200 ");
    EXPECT_EQ(m_host.m_aryProgSpeed.size(), 4u);
    EXPECT_TRUE(m_host.m_warnings.empty());

    // An IC read back from a writer is found by its one-byte product id and its option id;
    // the voice IC by the fixed pair voice-data files carry, and by its name as written.
    for (const auto& entry : *db.GetBodyIDMap()) {
        const _stBODYINFOBASE* base = entry.base.get();
        EXPECT_LE(base->nPID, 0xFF) << entry.key;
        if (base->nBodyType == BODY_TYPE_OTP) {
            EXPECT_LT(base->nOID, 0x400) << entry.key;
        }
        int old = 0;
        EXPECT_EQ(db.GetBodyInfoFromIDEx(base->nPID, base->nOID, 1, 0, &old), base) << entry.key;
    }
    const auto* voice = static_cast<_stBODYINFOBASE*>(db.GetBodyInfoFromIDEx(0xEE, 0x5555, 1, 0, nullptr));
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(voice->szBody, "VOICE");

    // Every listed IC that can be described is, with its packages inside the tables.
    for (const auto& entry : *db.GetBodyIDMap()) {
        std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)> rec(db.GetOneBodyInfoEx(std::string(entry.key)),
                                                                 CBodyInfo::ReleaseBodyInfo);
        if (entry.key == "QZ90N1") {
            EXPECT_FALSE(rec);
            continue;
        }
        ASSERT_TRUE(rec) << entry.key;
        // Partial-lock units are pages of 256 code words, all inside the code memory:
        // the lock-map dialog offers each as a cell.
        for (DWORD i = 0; i < rec->pPartialLockAry->dwCount; ++i) {
            const _stPARTIALLOCK& unit = rec->pPartialLockAry->pPartialLock[i];
            EXPECT_LE(unit.dwFirstPage, unit.dwLastPage) << entry.key;
            EXPECT_LE((std::uint64_t{unit.dwLastPage} + 1) * 256, rec->nSizeOfCode)
                << entry.key << " unit " << i;
        }
        for (DWORD i = 0; i < rec->stPackList.dwCount; ++i) {
            EXPECT_NE(db.GetPackNameFromPackIdx(rec->stPackList.pdwPackList[i], 0), "") << entry.key;
        }
        for (DWORD i = 0; i < rec->stLDOPackList.dwCount; ++i) {
            EXPECT_NE(db.GetPackNameFromPackIdx(rec->stLDOPackList.pdwPackList[i], 1), "") << entry.key;
        }
    }

    db.SetCurBodyInfo(db.GetOneBodyInfoEx(std::string("QZ20M8")));
    const _stBODYINFO* demo = db.GetCurBodyInfo();
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->nBodyType, BODY_TYPE_MTP);
    EXPECT_EQ(demo->nSizeOfCode, 0x1000u);
    EXPECT_EQ(demo->nSizeOfData, 256u);
    EXPECT_EQ(demo->pPartialLockAry->dwCount, 4u);
    EXPECT_EQ(demo->pIgnoreAry->dwCount, 7u);
    EXPECT_EQ(demo->stPackList.dwCount, 4u);
    EXPECT_EQ(db.GetPackNameFromPackIdx(demo->stPackList.pdwPackList[2], 0), "16SOP-A");
    EXPECT_EQ(db.GetDIPFromPackIdx(demo->stPackList.pdwPackList[2], 0), 1);
    // Its stand-in has the partial-lock flag (body field 16) too, so it needs the same groups.
    std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)> twin(db.GetOneBodyInfoEx(std::string("QZ20M9")),
                                                              CBodyInfo::ReleaseBodyInfo);
    ASSERT_TRUE(twin);
    EXPECT_EQ(twin->pPartialLockAry->dwCount, 4u);

    db.SetCurBodyInfo(db.GetOneBodyInfoEx(std::string("QZ45L2")));
    std::string ldo;
    EXPECT_EQ(db.HasTrimLDO(ldo), 1);
    EXPECT_EQ(db.GetAnVal("20SSOP-L"), 0x22); // index 1 after 0xFB00
    EXPECT_EQ(db.GetCurBodyInfo()->stLDOPackList.dwCount, 3u);

    CSlaveICInfo sip(m_host);
    BYTE op = 0;
    std::string slave, path;
    bool chosen = false;
    EXPECT_EQ(sip.GetSipSetting(nullptr, op, "QZ88S1", slave, chosen, path), 1);
    EXPECT_EQ(slave, "QZ88S1S");
    EXPECT_EQ(sip.m_aryPackAry, (std::vector<std::string>{"14DIP", "ICP-6"}));
    // One package choice serves master and slave: each package of a system-in-package
    // IC is one its slave lists by the same name.
    for (const char* master : {"QZ88S1", "QZ88S2"}) {
        std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)> rec(db.GetOneBodyInfoEx(std::string(master)),
                                                                 CBodyInfo::ReleaseBodyInfo);
        ASSERT_TRUE(rec) << master;
        CSlaveICInfo slaveInfo(m_host);
        std::string slaveName, slavePath;
        bool asks = false;
        // QZ88S2 asks the user for its slave file, which any path answers here.
        m_host.m_dialogAnswer = std::filesystem::path(QUILLON_TEST_BIN_DIR) / "SIP" / "QZ88S1S.MTP";
        ASSERT_EQ(slaveInfo.GetSipSetting(nullptr, op, master, slaveName, asks, slavePath), 1) << master;
        ASSERT_FALSE(slaveInfo.m_aryPackAry.empty()) << master;
        for (DWORD i = 0; i < rec->stPackList.dwCount; ++i) {
            const std::string name = db.GetPackNameFromPackIdx(rec->stPackList.pdwPackList[i], 0);
            EXPECT_NE(std::find(slaveInfo.m_aryPackAry.begin(), slaveInfo.m_aryPackAry.end(), name),
                      slaveInfo.m_aryPackAry.end())
                << master << " " << name;
        }
    }
    EXPECT_TRUE(LeftoverTempFiles().empty());
}
