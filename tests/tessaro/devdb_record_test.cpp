// Description records: body-line fields, detail sections, lookups and packages.
#include "devdb_fixture.h"

using devdb_test::BodyLine;
using devdb_test::DevDbTest;

namespace {

using RecordPtr = std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)>;

// Wraps a raw record from the database so CBodyInfo::ReleaseBodyInfo frees it when the owner
// leaves scope, even when an ASSERT returns early. A null record gives an empty owner, which still
// compares equal to nullptr.
RecordPtr Own(void* record) {
    return RecordPtr(static_cast<_stBODYINFO*>(record), CBodyInfo::ReleaseBodyInfo);
}

} // namespace

// Each test ships only the body lines it lists, then builds a main-window database over those
// drivers, so no other IC can answer its lookups.
class DevDbRecordTest : public DevDbTest {
protected:
    // Builds the map of `bodies` (main-window mode) and returns the database.
    std::unique_ptr<CBodyInfo> Build(const std::vector<std::string>& bodies, const std::string& extra = {}) {
        // The driver files are written before the database is made, and InitalMCUNameMaptoID then
        // maps them.
        ShipDrivers(bodies, extra);
        auto db = std::make_unique<CBodyInfo>(m_host);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_EQ(db->InitalMCUNameMaptoID(""), 1);
        return db;
    }
};

// An IC name is the first comma field of a body line, so a name that still carries a
// comma (a field split one character too far) is no IC's: the list, the description
// by name and the console's cached road all refuse it rather than describe the IC it
// begins with.
TEST_F(DevDbTest, NameWithATrailingCommaNamesNoIc) {
    // QZ12S5 is listed too, so the console cases can cache one IC and be asked about another.
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZ12S5")});
    struct Case {
        const char* consoleIc; // "" builds the main window's whole list
        const char* asked;
        const char* described; // null: nothing
    };
    // The cases cover an exact name and a lowercase one. Matching ignores case, so "qz20m8" still
    // describes QZ20M8. They also cover a trailing comma, a comma followed by more text, and a
    // lone comma. The last two rows cache a console IC whose own name ends in a comma: that name
    // is refused, but the clean name is still described.
    const Case cases[] = {
        {"", "QZ20M8", "QZ20M8"},
        {"", "qz20m8", "QZ20M8"},
        {"", "QZ20M8,", nullptr},
        {"", "QZ20M8,0x1234", nullptr},
        {"", ",", nullptr},
        {"QZ20M8", "QZ20M8", "QZ20M8"},
        {"QZ20M8", "QZ20M8,", nullptr},
        {"QZ12S5,", "QZ12S5,", nullptr},
        {"QZ12S5,", "QZ12S5", "QZ12S5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("list for \"") + c.consoleIc + "\", asked \"" + c.asked + "\"");
        // A fresh database for each case, so one case's cached console entry cannot answer another
        // case's question.
        CBodyInfo db(m_host);
        db.InitalMCUNameMaptoID(c.consoleIc);
        // With 1 as the second argument the lookup returns a base entry that the test never frees.
        // With 0 it returns a full record, which the test takes ownership of through Own.
        const auto* base = static_cast<const _stBODYINFOBASE*>(db.GetBodyInfoFromNameEx(c.asked, 1, 0));
        RecordPtr listed = Own(db.GetBodyInfoFromNameEx(c.asked, 0, 0));
        // This is a third route to a description, and all three routes must agree in every case.
        RecordPtr byName(db.GetOneBodyInfoEx(c.asked), CBodyInfo::ReleaseBodyInfo);
        // For a refused name all three routes must give null, never a record of the IC the name
        // starts with.
        if (c.described == nullptr) {
            EXPECT_EQ(base, nullptr);
            EXPECT_EQ(listed, nullptr);
            EXPECT_EQ(byName, nullptr);
            continue;
        }
        ASSERT_NE(base, nullptr);
        ASSERT_NE(listed, nullptr);
        ASSERT_NE(byName, nullptr);
        EXPECT_STREQ(base->szBody, c.described);
        EXPECT_STREQ(listed->szBody, c.described);
        EXPECT_STREQ(byName->szBody, c.described);
    }
}

// Sets chosen comma fields of each body line and checks that each value lands in its record field.
TEST_F(DevDbRecordTest, BodyLineFieldsReachTheRecord) {
    // QZ20M8's data field "128{0}" gives 128 data bytes with an empty value of 0. QZ12S5's plain
    // "128" gives 0xFF instead, as the checks below show.
    auto db = Build({BodyLine("QZ20M8", {{9, "128{0}"},
                                         {10, "0xF0000000"},
                                         {11, "0x200000"},
                                         {17, "1"},
                                         {23, "14"},
                                         {24, "3"},
                                         {25, "2"},
                                         {26, "1"},
                                         {28, "0x13"},
                                         {30, "0xC8"}}),
                     BodyLine("QZ12S5", {{9, "128"}, {19, "0"}, {22, "2"}, {20, "21"}, {30, "0x30"}})});
    // Asked in lowercase, the record still carries the name as the driver lists it.
    RecordPtr a = Own(db->GetBodyInfoFromNameEx("qz20m8", 0, 0));
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->szBody, "QZ20M8");
    EXPECT_EQ(a->nBodyType, BODY_TYPE_MTP);
    EXPECT_EQ(a->nPID, 0x1234u);
    EXPECT_EQ(a->nSizeOfData, 128u);
    EXPECT_EQ(a->byDataNULL, 0);
    EXPECT_EQ(a->bHasMXICFlash, 1);
    EXPECT_EQ(a->bReset, 1);
    EXPECT_EQ(a->byPROMWidth, 14);
    EXPECT_EQ(a->byPowerOnReset, 1);
    EXPECT_EQ(a->byNoDetectIC, 1);
    EXPECT_EQ(a->byProgramSet, 0x13);
    EXPECT_EQ(a->bEnableLDO, 1);
    EXPECT_EQ(a->bHideCode, 1);
    EXPECT_EQ(a->bForceLockAfterProgram, 1);
    EXPECT_EQ(a->bDetect12BitOID, 1);
    EXPECT_EQ(a->byMTPCheckID, 0);
    EXPECT_EQ(a->dwDataPage, 64u); // [EEData] key 2
    EXPECT_EQ(a->stProgramming.wDataClk, 4);
    EXPECT_EQ(a->stProgramming.wAddrShift, 1);
    EXPECT_EQ(a->bProgMode, 1);
    EXPECT_EQ(a->wProgramVDD, 0x0500);
    EXPECT_STREQ(a->szVersion, "V1.0");
    ASSERT_NE(a->pPartialLockAry, nullptr);
    EXPECT_EQ(a->pPartialLockAry->dwCount, 0u);
    EXPECT_EQ(a->pIgnoreAry, nullptr);

    RecordPtr b = Own(db->GetBodyInfoFromNameEx("QZ12S5", 0, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->byDataNULL, 0xFF);
    EXPECT_EQ(b->dwDataPage, 16u); // field 19 = 0 reads key "1"
    EXPECT_EQ(b->stProgramming.wDataClk, 2);
    EXPECT_EQ(b->bProgMode, 0);
    EXPECT_EQ(b->wProgramVDD, 0x0303); // "3.3"
    EXPECT_EQ(b->byMTPCheckID, 3);
    // IsType8 is a static check on a program index: it accepts the index QZ12S5's body line yields
    // and rejects 20.
    EXPECT_TRUE(CBodyInfo::IsType8(b->byProgramIdx));
    EXPECT_FALSE(CBodyInfo::IsType8(20));
}

// 0x201 needs ten bits. The IC stays in the base list, where GetOneBaseInfo finds it, but no full
// record is built, and the failed attempt leaves no temporary file behind.
TEST_F(DevDbRecordTest, TypeCodesBeyondNineBitsAreListedButNotDescribed) {
    auto db = Build({BodyLine("QZ90N1", {{1, "0x201"}})});
    EXPECT_NE(db->GetOneBaseInfo("QZ90N1"), nullptr);
    EXPECT_EQ(db->GetBodyInfoFromNameEx("QZ90N1", 0, 0), nullptr);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

// Both ICs carry option id 0x56 and differ only in product id, so a lookup must match both numbers
// of the pair.
TEST_F(DevDbRecordTest, SharedOptionIdFindsEachIcByItsExactPair) {
    auto db = Build(
        {BodyLine("QZ20M8", {{2, "0x100"}, {3, "0x56"}}), BodyLine("QZ20M9", {{2, "0x200"}, {3, "0x56"}})});
    struct Case {
        DWORD pid, oid;
        const char* name; // null: not found
        int oldFile;
    };
    // An unknown product id with a known option id finds nothing but sets the flag passed by
    // pointer to 1. An unknown option id finds nothing and leaves it 0.
    const Case cases[] = {{0x100, 0x56, "QZ20M8", 0},
                          {0x200, 0x56, "QZ20M9", 0},
                          {0x300, 0x56, nullptr, 1},
                          {0x100, 0x57, nullptr, 0}};
    for (const Case& c : cases) {
        int old = 0;
        auto* base = static_cast<_stBODYINFOBASE*>(db->GetBodyInfoFromIDEx(c.pid, c.oid, 1, 0, &old));
        EXPECT_EQ(base ? std::string(base->szBody) : "", c.name ? c.name : "") << c.pid;
        EXPECT_EQ(old, c.oldFile) << c.pid;
    }
    // In full-record mode a null flag pointer is accepted.
    RecordPtr full = Own(db->GetBodyInfoFromIDEx(0x200, 0x56, 0, 0, nullptr));
    ASSERT_TRUE(full);
    EXPECT_STREQ(full->szBody, "QZ20M9");
}

// The [ISPData] value gives QZ33B4 a boot-loader size of 8 and a name. The spaces around the name
// are trimmed.
TEST_F(DevDbRecordTest, CurrentRecordAndIspData) {
    auto db = Build({BodyLine("QZ33B4", {{20, "22"}})}, "[ISPData]\nQZ33B4=0x08, QZ33B4 Boot Loader V2 \n");
    _stISPDATA isp{};
    // bISP is preset to 7 so the test can see SetCurBodyInfo rewrite it to 0.
    isp.bISP = 7;
    db->SetCurBodyInfo(db->GetOneBodyInfoEx(std::string("QZ33B4")), &isp);
    ASSERT_NE(db->GetCurBodyInfo(), nullptr);
    EXPECT_EQ(db->GetCurBodyInfo()->bISPType7, 1);
    EXPECT_EQ(db->GetCurBodyInfo()->byISPBLSize, 8);
    EXPECT_STREQ(isp.cISIPName, "QZ33B4 Boot Loader V2");
    EXPECT_EQ(isp.bISP, 0);
    // With 1 as the last argument the name lookup hands back the current record itself, the same
    // pointer, not a new one.
    EXPECT_EQ(db->GetBodyInfoFromNameEx("QZ33B4", 0, 1), db->GetCurBodyInfo());
    // Passing null clears the current record.
    db->SetCurBodyInfo(nullptr);
    EXPECT_EQ(db->GetCurBodyInfo(), nullptr);
}

// QZ9407 has no body line here, yet it is described as a memory chip with product id 0x9407.
// QZ99X9 has no driver at all and gives null.
TEST_F(DevDbRecordTest, OtherChipsAreDescribedFromTheirOwnDriver) {
    auto db = Build({BodyLine("QZ20M8")});
    RecordPtr mem = Own(db->GetBodyInfoFromNameEx("QZ9407", 0, 0));
    ASSERT_TRUE(mem);
    EXPECT_EQ(mem->nBodyType, BODY_TYPE_MEMORY2);
    EXPECT_EQ(mem->nPID, 0x9407u);
    EXPECT_EQ(db->GetBodyInfoFromNameEx("QZ99X9", 0, 0), nullptr);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

// Rows keep their driver config numbers. Row 2 is absent from both tables, and QZ20M8's field 28
// value makes it the only IC that reads an LDO list.
TEST_F(DevDbRecordTest, PackageTablesKeepDriverRowNumbers) {
    const std::string extra =
        "[PinConfigTable]\ncount=10\n"
        "config1=x,8DIP,0x01,1\nconfig3=x,16SOP-A,0x12,1\nconfig4=x,SOP4,4,1\n"
        "config5=x,SOP5,5,1\nconfig6=x,SOP6,6,1\nconfig7=x,SOP7,7,1\nconfig8=x,SOP8,8,1\n"
        "config9=x,SOP9,9,1\nconfig10=x,SOP10,10,1\n"
        "[LDOPinConfigTable]\ncount=3\nconfig1=x,L1,0x50,1\nconfig3=x,L3,0x12,1\n"
        "[ConvertToDIP]\n0x00000012=2,1,2,5,6\n"
        "[BodyPinConfig]\nQZ20M8=3,1,7,99\nQZ20M9=5,3,2\n"
        "[LDOBodyPinConfig]\nQZ20M8=3,3,2,4\n";
    auto db = Build({BodyLine("QZ20M8", {{28, "0x10"}}), BodyLine("QZ20M9")}, extra);

    // A missing row stays an empty row: the rows after it keep their numbers, and the
    // LDO table is untouched by a gap in the normal one.
    EXPECT_EQ(db->GetPackTableSize(0), 10u);
    // Row 2 was never written, so it reads empty, while row 3 keeps its number.
    EXPECT_EQ(db->GetPackNameFromPackIdx(2, 0), "");
    EXPECT_EQ(db->GetPackNameFromPackIdx(3, 0), "16SOP-A");
    EXPECT_EQ(db->GetDIPFromPackIdx(3, 0), 1); // id 18 at key 0x00000012
    EXPECT_EQ(db->GetDIPFromPackIdx(1, 0), 0);
    // Rows start at 1, so index 0 reads empty, and so does 11, which is past count=10.
    EXPECT_EQ(db->GetPackNameFromPackIdx(0, 0), "");
    EXPECT_EQ(db->GetPackNameFromPackIdx(11, 0), "");
    EXPECT_EQ(db->GetPackTableSize(1), 3u);
    EXPECT_EQ(db->GetPackNameFromPackIdx(3, 1), "L3");
    EXPECT_EQ(db->GetDIPFromPackIdx(3, 1), 1);
    EXPECT_EQ(db->GetPackNameFromPackIdx(2, 1), "");
    EXPECT_EQ(m_host.m_warnings.size(), 2u);

    RecordPtr a = Own(db->GetBodyInfoFromNameEx("QZ20M8", 0, 0));
    ASSERT_TRUE(a);
    // "3,1,7,99" is a count of 3 followed by rows 1, 7 and 99. Row 99 is past the ten rows and is
    // stored as 0.
    ASSERT_EQ(a->stPackList.dwCount, 3u);
    EXPECT_EQ(std::vector<DWORD>(a->stPackList.pdwPackList, a->stPackList.pdwPackList + 3),
              (std::vector<DWORD>{1, 7, 0}));
    // "3,3,2,4" keeps 3 and the gap row 2. Row 4 lies past the LDO table's three rows and becomes
    // 0.
    ASSERT_EQ(a->stLDOPackList.dwCount, 3u);
    EXPECT_EQ(std::vector<DWORD>(a->stLDOPackList.pdwPackList, a->stLDOPackList.pdwPackList + 3),
              (std::vector<DWORD>{3, 2, 0}));
    RecordPtr b = Own(db->GetBodyInfoFromNameEx("QZ20M9", 0, 0));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->stPackList.dwCount, 2u);    // a count beyond the rows written adds nothing
    EXPECT_EQ(b->stLDOPackList.dwCount, 0u); // no LDO: its LDO list is not read
}

// In console mode the table size is known at once, but rows are filled only when a record that
// uses them is built.
TEST_F(DevDbRecordTest, ConsoleModeLoadsRowsOnDemandAndEmptySlotsReadEmpty) {
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZ71K3")},
                "[PinConfigTable]\ncount=3\nconfig1=x,8DIP,1,1\nconfig2=x,8SOP,2,1\nconfig3=x,14DIP,0x12,1\n"
                "[ConvertToDIP]\n0x00000012=1,1,1\n[BodyPinConfig]\nQZ20M8=2,3,1\n");
    CBodyInfo db(m_host);
    // QZ20M8 is the cached console IC.
    ASSERT_EQ(db.InitalMCUNameMaptoID("QZ20M8"), 1);
    EXPECT_EQ(db.GetPackTableSize(0), 3u);
    EXPECT_EQ(db.GetPackNameFromPackIdx(3, 0), ""); // not loaded yet: empty, never a null entry
    EXPECT_EQ(db.GetDIPFromPackIdx(3, 0), 0);
    RecordPtr a = Own(db.GetBodyInfoFromNameEx("QZ20M8", 0, 0));
    ASSERT_TRUE(a);
    // QZ20M8's "2,3,1" lists rows 3 and 1, so describing it fills row 3. Row 2 is written in the
    // driver but not listed, so it stays empty.
    EXPECT_EQ(db.GetPackNameFromPackIdx(3, 0), "14DIP");
    EXPECT_EQ(db.GetDIPFromPackIdx(3, 0), 1);
    EXPECT_EQ(db.GetPackNameFromPackIdx(2, 0), "");
}

TEST_F(DevDbRecordTest, ProgrammingSpeeds) {
    const std::string longName(60, 'S');
    // Count=4 but only entries 0 and 2 are written. Entry 2 keeps only the low byte of 0x102
    // (0x02) and the low 16 bits of 0x12345 (0x2345). Its 60-character name is cut to 49.
    ShipDrivers({BodyLine("QZ20M8")},
                "[ProgSpeed]\nCount=4\n0=Normal,1,3;\n2=" + longName + ",0x102,0x12345;\n");
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    ASSERT_EQ(m_host.m_aryProgSpeed.size(), 3u); // two MCU speeds, then the other chips' one
    EXPECT_STREQ(m_host.m_aryProgSpeed[0]->szSpeedName, "Normal");
    EXPECT_EQ(m_host.m_aryProgSpeed[0]->byParType, 1);
    EXPECT_EQ(m_host.m_aryProgSpeed[0]->wValue, 3);
    EXPECT_EQ(std::string(m_host.m_aryProgSpeed[1]->szSpeedName), longName.substr(0, 49));
    EXPECT_EQ(m_host.m_aryProgSpeed[1]->byParType, 0x02);
    EXPECT_EQ(m_host.m_aryProgSpeed[1]->wValue, 0x2345);
    EXPECT_STREQ(m_host.m_aryProgSpeed[2]->szSpeedName, "Memory");
    // The current speed starts at the first listed one.
    EXPECT_EQ(m_host.m_nCurSpeedIdx, 0);
}
