// Text rules, driver choice, the IC name map and its cache.
#include "devdb_fixture.h"

#include "tessaro/core/DevDbInit.h"
#include "tests/support/child_process.h"

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using devdb_test::BodyLine;
using devdb_test::DevDbTest;

// A "0x" prefix or a trailing H, even after spaces and in either case, means hex. Otherwise only
// the leading decimal digits count, so "1F" is 1 and "12AB" is 12. Text with no digits gives 0,
// and values past 32 bits stay at 0xFFFFFFFF.
TEST(DevDbText, String2DataReadsBothBases) {
    const std::pair<const char*, DWORD> cases[] = {
        {"0x1F", 31},
        {"1FH", 31},
        {"1F h", 31},
        {"31", 31},
        {"1F", 1},
        {"", 0},
        {"abc", 0},
        {"ZZ", 0},
        {"12AB", 12},
        {"ECH", 0xEC},
        {" 0X10 ", 16},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF},
        {"0x123456789", 0xFFFFFFFF}, // too large: the largest, never wrapped
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(CBodyInfo::String2Data(text), value) << text;
    }
}

TEST(DevDbText, GetTokenSplitsAtWholeDelimiter) {
    std::string s = "a},b";
    // The delimiter is matched whole, so "}," splits "a},b" into "a" and "b" rather than stopping
    // at the brace.
    EXPECT_EQ(CBodyInfo::GetToken(s, "},"), "a");
    EXPECT_EQ(s, "b");
    s = "  x ,  y ";
    // The token and the rest are both trimmed. With no delimiter left, the whole rest is returned
    // and s becomes empty.
    EXPECT_EQ(CBodyInfo::GetToken(s, ","), "x");
    EXPECT_EQ(s, "y");
    EXPECT_EQ(CBodyInfo::GetToken(s, ","), "y");
    EXPECT_EQ(s, "");
    EXPECT_EQ(CBodyInfo::GetToken(s, ","), "");
}

// Files to create, the driver kind asked for (0 for the MCU names, 1 for the other-chip names) and
// the file name expected, or empty for none.
struct NewestCase {
    std::vector<std::string> files;
    int kind;
    std::string chosen;
};

TEST_F(DevDbTest, NewestDriverByNumbersInTheName) {
    // The numbers are compared by value: 1200 beats 900 and any 2024 beats 2023. "1AH" reads as
    // hex 26 and beats 20. The prefix matches in any case but must be followed by "_". A name
    // whose numbers are both zero is never chosen.
    const NewestCase cases[] = {
        {{"DriverMCU_2024_900.DRV", "DriverMCU_2024_1200.DRV", "DriverMCU_2023_2359.DRV"},
         0,
         "DriverMCU_2024_1200.DRV"},
        {{"DriverMCU_0_0.DRV"}, 0, ""},
        {{"DriverMCU_2024_1AH.DRV", "DriverMCU_2024_20.DRV"}, 0, "DriverMCU_2024_1AH.DRV"},
        {{"drivermcu_5_1.drv", "DriverMCUX_9_9.DRV", "DriverOtherChip_9_9.DRV"}, 0, "drivermcu_5_1.drv"},
        {{"DriverMCU_9_9.DRV", "DriverOtherChip_3_4.DRV"}, 1, "DriverOtherChip_3_4.DRV"},
    };
    for (const NewestCase& c : cases) {
        // Each case starts from an empty program folder, so no earlier case's files can win.
        std::filesystem::remove_all(m_prog);
        std::filesystem::create_directories(m_prog);
        for (const std::string& f : c.files) {
            WriteFile(m_prog / f, "x");
        }
        CBodyInfo db(m_host);
        const std::string got = db.GetNewestDriver(c.kind, m_prog);
        // Only the file name is compared, because the full path includes the test's temporary
        // root.
        EXPECT_EQ(got.empty() ? "" : std::filesystem::path(got).filename().string(), c.chosen);
    }
}

TEST_F(DevDbTest, LoadNeedsADriverAndShowsItsDateAndTime) {
    WriteFile(m_prog / "DriverMCU_0_0.DRV", "x");
    CBodyInfo none(m_host);
    // The only driver has the all-zero name, so nothing can be loaded.
    EXPECT_FALSE(FindDriverForLoad(none, m_host));

    ShipDrivers({BodyLine("QZ20M8")}, {}, "DriverMCU_20241212_0930.DRV");
    CBodyInfo db(m_host);
    ASSERT_TRUE(FindDriverForLoad(db, m_host));
    EXPECT_EQ(std::filesystem::path(m_host.m_strDriverPathName).filename(), "DriverMCU_20241212_0930.DRV");
    // The two numbers of the chosen name come out as date and time, joined by a dash and followed
    // by a space.
    EXPECT_EQ(FormatDriverVersion(*db.GetDriverInfo()), "DRV: 20241212-0930 ");
}

// Without an other-chip driver the build is incomplete (0), yet the MCU driver's ICs
// are listed and the start-up takes them; nothing is decoded for the missing file.
TEST_F(DevDbTest, WithoutAnOtherChipDriverTheBuildIsIncompleteButListsTheMcus) {
    Ship("DriverMCU_20241212_1200.DRV", "[Version]\nVersionCode=7\n" +
                                            devdb_test::BodySection({BodyLine("QZ20M8")}) +
                                            devdb_test::CommonSections());
    CBodyInfo db(m_host);
    // With no other-chip driver the result is 0, yet QZ20M8 is listed and no other-chip path is
    // recorded.
    EXPECT_EQ(db.InitalMCUNameMaptoID(""), 0);
    EXPECT_NE(db.GetOneBaseInfo("QZ20M8"), nullptr);
    EXPECT_EQ(m_host.m_strOtherPathName, "");
    CBodyInfo started(m_host);
    // Start-up still reports success on the MCU list alone.
    EXPECT_EQ(InitDeviceDatabase(started, m_host, ""), 1);
    EXPECT_EQ(LeftoverTempFiles(), std::vector<std::string>{});
}

TEST_F(DevDbTest, MainWindowMapSkipsHiddenWithdrawnAndDuplicateLines) {
    // Four of the six MCU lines are dropped: QZ00000, QZ12P2 (whose PID field holds a name),
    // QZ44W1 (field 30 set) and the second, lower-case spelling of QZ20M8.
    ShipDrivers({BodyLine("QZ20M8", {{2, "0x1111"}}), BodyLine("QZ00000"),
                 BodyLine("QZ12P2", {{3, "0x77"}, {2, "QZ00000"}}), BodyLine("QZ44W1", {{30, "0x04"}}),
                 BodyLine("qz20m8", {{2, "0x2222"}}), BodyLine("QZ33B4")},
                "[ProgSpeed]\nCount=2\n0=Normal,1,3;\n1=Fast,1,5;\n");
    CBodyInfo db(m_host);
    EXPECT_EQ(InitDeviceDatabase(db, m_host, ""), 1);
    CBodyIDMap* map = db.GetBodyIDMap();
    std::vector<std::string> names;
    for (const auto& e : *map) {
        names.push_back(e.base->szBody);
    }
    // MCU lines keep their driver order, and the other chip's body follows them.
    EXPECT_EQ(names, (std::vector<std::string>{"QZ20M8", "QZ33B4", "QZ9407"}));
    // Lookup ignores case, and the first of two same-named lines is kept, with PID 0x1111.
    EXPECT_EQ(db.GetOneBaseInfo("qz20M8")->nPID, 0x1111); // the first of two lines counts
    EXPECT_EQ(m_host.m_aryProgSpeed.size(), 3u);          // the MCU speeds, then the other chips'
    EXPECT_EQ(m_host.m_nCurSpeedIdx, 0);
    // A start-up with no name skips the cache file entirely.
    EXPECT_FALSE(std::filesystem::exists(CacheFile())); // the main window neither reads nor writes it
    EXPECT_TRUE(LeftoverTempFiles().empty());
    EXPECT_TRUE(m_host.m_boxes.empty());
}

TEST_F(DevDbTest, OutdatedOrEmptyDriverIsReportedWhereTheCallerLooks) {
    _GLOBAL_INFO info{};
    // A console caller gets errors on standard output; a UI caller, further down, gets them as
    // message boxes recorded in m_boxes.
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    m_host.m_pInfo = &info;

    // VersionCode 6 makes the MCU driver outdated, while the other-chip driver ships with 7.
    ShipDrivers({BodyLine("QZ20M8")}, {}, "DriverMCU_20241212_1200.DRV", 6);
    {
        CBodyInfo db(m_host);
        testing::internal::CaptureStdout();
        EXPECT_EQ(InitDeviceDatabase(db, m_host, ""), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR43:Driver is outdated!\n");
        EXPECT_EQ(db.GetOneBaseInfo("QZ20M8"), nullptr);
        EXPECT_NE(db.GetOneBaseInfo("QZ9407"), nullptr); // other chips still listed
    }

    info.dwCallerType = CALLER_TYPE_UI;
    // These newer names are the ones chosen. Both lists are empty, so the load fails and a single
    // box reports it.
    Ship("DriverMCU_20241213_1200.DRV", "[Version]\nVersionCode=7\n[Body]\ncount=0\n");
    Ship("DriverOtherChip_20241213_1200.DRV", "[Version]\nVersionCode=7\n[OtherChip]\ncount=0\n");
    CBodyInfo db(m_host);
    EXPECT_EQ(InitDeviceDatabase(db, m_host, ""), 0);
    EXPECT_EQ(m_host.m_boxes, (std::vector<std::string>{"Error|ERR_0030: Find or Load Driver Failed !"}));
}

TEST_F(DevDbTest, OutdatedDriverListsNoMcuEvenThroughTheCache) {
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZ71K3")}, {}, "DriverMCU_20241212_1200.DRV", 6);
    std::filesystem::create_directories(CacheFile().parent_path());
    // The cache names both ICs for the same driver file, but an outdated driver must not get them
    // back through it.
    WriteFile(CacheFile(),
              "[Body]\nQZ20M8 = body1\nQZ71K3 = body2\n[Driver]\nFile = DriverMCU_20241212_1200.DRV\n");
    CBodyInfo db(m_host);
    EXPECT_EQ(db.InitalMCUNameMaptoID("QZ20M8"), 0);
    EXPECT_EQ(db.isOutDate(), 1);
    EXPECT_EQ(db.GetOneBaseInfo("QZ20M8"), nullptr);
    EXPECT_EQ(db.GetOneBaseInfo("QZ71K3"), nullptr);
    EXPECT_NE(db.GetOneBaseInfo("QZ9407"), nullptr);
}

TEST_F(DevDbTest, ConsoleMissRebuildsTheCacheOnceWithoutRepeatingSpeedsOrRows) {
    const std::string extra =
        "[ProgSpeed]\nCount=1\n0=Normal,1,3;\n"
        "[PinConfigTable]\ncount=2\nconfig1=x,DIP8,0x01,1000\nconfig2=x,SOP8,0x02,1000\n"
        "[LDOPinConfigTable]\ncount=1\nconfig1=x,SOP16,0x03,1000\n";
    // The cache lists only QZ20M8, so asking for QZ12S5 misses and the whole list is rebuilt from
    // the driver.
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZ71K3"), BodyLine("QZ12S5")}, extra);
    std::filesystem::create_directories(CacheFile().parent_path());
    WriteFile(CacheFile(), "[Body]\nQZ20M8 = body1\n[Driver]\nFile = DriverMCU_20241212_1200.DRV\n");

    CBodyInfo db(m_host);
    EXPECT_EQ(db.InitalMCUNameMaptoID("QZ12S5"), 1);
    // 0 means the IC was not found through the cache.
    EXPECT_EQ(db.GetFindIC(), 0);
    EXPECT_EQ(m_host.m_aryProgSpeed.size(), 2u); // MCU and other chip, once each
    // Size 1 comes from the one-row LDO pin table and size 0 from the two-row plain table, each
    // filled once despite the miss.
    EXPECT_EQ(db.GetPackTableSize(1), 1u);
    EXPECT_EQ(db.GetPackTableSize(0), 2u);
    EXPECT_NE(db.GetOneBaseInfo("QZ12S5"), nullptr);
    // The rebuilt cache lists every body with its key, in driver order, followed by the driver
    // file it was made from.
    EXPECT_EQ(ReadFile(CacheFile()), "[Body]\nQZ20M8 = body1\nQZ71K3 = body2\nQZ12S5 = body3\n[Driver]\nFile "
                                     "= DriverMCU_20241212_1200.DRV\n");
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

// Console runs started together each rebuild the cache; none may see or leave
// half a cache, nor a temporary file beside it.
TEST_F(DevDbTest, CacheIsReplacedWholeWhileOthersRebuildIt) {
    std::vector<std::string> lines;
    std::string expected = "[Body]\n";
    for (int i = 1; i <= 300; ++i) {
        lines.push_back(BodyLine("QZ" + std::to_string(1000 + i)));
        expected += "QZ" + std::to_string(1000 + i) + " = body" + std::to_string(i) + "\n";
    }
    expected += "[Driver]\nFile = DriverMCU_20241212_1200.DRV\n";
    ShipDrivers(lines);
    std::vector<quillon_test::ChildProcess> children;
    // Four processes each run five rebuilds at once. QZ9999 is not in the driver, yet the call
    // still returns 1, so every round rewrites the cache.
    for (int p = 0; p < 4; ++p) {
        children.push_back(quillon_test::ChildProcess::Run([&] {
            bool ok = true;
            for (int round = 0; round < 5; ++round) {
                CBodyInfo db(m_host);
                ok = db.InitalMCUNameMaptoID("QZ9999") == 1 && ok; // never in the cache: a rebuild
            }
            return ok ? 0 : 1;
        }));
        ASSERT_GT(children.back().Pid(), 0);
    }
    for (quillon_test::ChildProcess& child : children) {
        // A child that runs longer than 60 seconds counts as hung.
        const auto end = child.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(end.has_value()) << "a rebuild never ended";
        EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    }
    // The file that remains equals one complete rebuild, never a mix of two.
    EXPECT_EQ(ReadFile(CacheFile()), expected);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(CacheFile().parent_path()))
        names.push_back(e.path().filename().string());
    // The cache folder holds only the cache itself, with no temporary file left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"MCUMap.ini"});
}

TEST_F(DevDbTest, ConsoleHitReadsOnlyTheNamedIcAndTheDisplayController) {
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZ71K3"), BodyLine("QZ12S5")});
    {
        CBodyInfo first(m_host);
        // No cache exists yet, so this lookup builds the list and writes the cache.
        ASSERT_EQ(first.InitalMCUNameMaptoID("QZ12S5"), 1); // no cache yet: written
    }
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID("qz20m8"), 1);
    // 1 means this lookup was answered from the cache; QZ20M8 matches despite the lower-case name.
    EXPECT_EQ(db.GetFindIC(), 1);
    std::vector<std::string> names;
    for (const auto& e : *db.GetBodyIDMap()) {
        names.push_back(e.base->szBody);
    }
    // Only QZ20M8, QZ71K3 and the other chip QZ9407 were read, so QZ12S5 is absent from the map.
    EXPECT_EQ(names, (std::vector<std::string>{"QZ20M8", "QZ71K3", "QZ9407"}));
}

TEST_F(DevDbTest, StaleCacheIsNeverTrusted) {
    // Same driver file, but the cached key names another IC's line.
    ShipDrivers({BodyLine("QZ20M8", {{2, "0x20"}}), BodyLine("QZ12S5", {{2, "0x12"}})});
    std::filesystem::create_directories(CacheFile().parent_path());
    // The keys are swapped, so each name points at the other IC's line.
    WriteFile(CacheFile(),
              "[Body]\nQZ20M8 = body2\nQZ12S5 = body1\n[Driver]\nFile = DriverMCU_20241212_1200.DRV\n");
    {
        CBodyInfo db(m_host);
        ASSERT_EQ(db.InitalMCUNameMaptoID("QZ20M8"), 1);
        // The PID comes from QZ20M8's real line, and GetFindIC reports 0, so the swapped cache was
        // not used for the answer.
        EXPECT_EQ(db.GetOneBaseInfo("QZ20M8")->nPID, 0x20);
        EXPECT_EQ(db.GetFindIC(), 0);
    }
    // A driver update: the cache made for the old file is rebuilt, not used.
    const std::string before = ReadFile(CacheFile());
    // A newer driver file name makes the cache made for the old file stale.
    ShipDrivers({BodyLine("QZ12S5", {{2, "0x12"}}), BodyLine("QZ20M8", {{2, "0x21"}})}, {},
                "DriverMCU_20250101_0001.DRV");
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID("QZ20M8"), 1);
    EXPECT_EQ(db.GetOneBaseInfo("QZ20M8")->nPID, 0x21);
    EXPECT_NE(ReadFile(CacheFile()), before);
    EXPECT_NE(ReadFile(CacheFile()).find("DriverMCU_20250101_0001.DRV"), std::string::npos);
    // Later descriptions by name follow the same rule.
    std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)> rec(db.GetOneBodyInfoEx(std::string("QZ20M8")),
                                                             CBodyInfo::ReleaseBodyInfo);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->nPID, 0x21u);
}

TEST_F(DevDbTest, CorruptCountStopsAtTheKeysPresent) {
    // Every count is far larger than the keys that follow. Reading stops at the keys present,
    // giving 2 bodies and 1 pin row, both for a full build and for a named lookup.
    Ship("DriverMCU_20241212_1200.DRV",
         "[Version]\nVersionCode=7\n[Body]\ncount=4000000000\nbody1=" + BodyLine("QZ20M8") +
             "\nbody2=" + BodyLine("QZ12S5") + "\n[PinConfigTable]\ncount=4000000000\nconfig1=x,DIP8,1,1\n");
    Ship("DriverOtherChip_20241212_1200.DRV", "[OtherChip]\ncount=4000000000\n");
    for (const char* name : {"", "QZ12S5"}) {
        CBodyInfo db(m_host);
        EXPECT_EQ(db.InitalMCUNameMaptoID(name), 1);
        EXPECT_EQ(db.GetBodyIDMap()->GetCount(), 2u);
        EXPECT_EQ(db.GetPackTableSize(0), 1u);
    }
}

TEST_F(DevDbTest, LongAndCollidingNamesAreReported) {
    // The two long names agree in their first 15 characters.
    ShipDrivers({BodyLine("QZ20M8"), BodyLine("QZLONGNAME1234567"), BodyLine("QZLONGNAME1234599")});
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    // Names are cut to 15 characters, so the short form finds the body.
    EXPECT_NE(db.GetOneBaseInfo("QZLONGNAME12345"), nullptr);
    // Three warnings are expected: the first about a name longer than 15 characters and the third
    // about the shared first 15.
    ASSERT_EQ(m_host.m_warnings.size(), 3u);
    EXPECT_NE(m_host.m_warnings[0].find("longer than 15"), std::string::npos);
    EXPECT_NE(m_host.m_warnings[2].find("share their first 15 characters"), std::string::npos);
}

// Records every range and position the database sends to the splash screen.
struct SplashRecorder : ISplashProgress {
    void SetRange(int lower, int upper) override { ranges.emplace_back(lower, upper); }
    void SetPos(int pos) override { positions.push_back(pos); }
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
};

TEST_F(DevDbTest, SplashProgressFollowsTheLines) {
    ShipDrivers({BodyLine("A1"), BodyLine("A2"), BodyLine("A3"), BodyLine("A4")});
    SplashRecorder splash;
    m_host.m_pSplash = &splash;
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    EXPECT_EQ(splash.ranges, (std::vector<std::pair<int, int>>{{0, 100}}));
    // The range is set once to 0-100. Each line reports the share already done, i·100/4, giving 0,
    // 25, 50 and 75.
    EXPECT_EQ(splash.positions, (std::vector<int>{0, 25, 50, 75}));
}

TEST_F(DevDbTest, SplashProgressReportsEachPercentageOnce) {
    // More lines than the bar has steps: 250 lines give every percentage from 0 to 99 once.
    std::vector<std::string> lines;
    // i·100/250 repeats most values, so only changes are reported and the list is exactly 0 to 99.
    for (int i = 0; i < 250; ++i) {
        lines.push_back(BodyLine("QZ" + std::to_string(10000 + i)));
    }
    ShipDrivers(lines);
    SplashRecorder splash;
    m_host.m_pSplash = &splash;
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(splash.positions, expected);
}

TEST_F(DevDbTest, ReplaceableIcsMustHaveTheSameSizes) {
    // A hexadecimal blank value in braces leaves the data size decimal.
    ShipDrivers({BodyLine("QZ20M8", {{9, "512{0xFF}"}}), BodyLine("QZ20M9", {{9, "512"}}),
                 BodyLine("QZ20M4", {{5, "0x800"}, {9, "512"}})},
                "[DriverChangeable]\nQZ20M8=3,QZ20M4,QZ20M9,QZ99X9\n");
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    EXPECT_EQ(db.GetOneBaseInfo("QZ20M8")->nSizeOfData, 512u);
    const _stDRIVERCHANGEARY& list = db.GetOneBaseInfo("QZ20M8")->stDriverChangeAry;
    ASSERT_EQ(list.dwCount, 1u);
    EXPECT_EQ(list.pstrMCUlist[0], "QZ20M9");
    // The list is not mirrored: QZ20M9 gets no entry back to QZ20M8.
    EXPECT_EQ(db.GetOneBaseInfo("QZ20M9")->stDriverChangeAry.dwCount, 0u);
}

TEST_F(DevDbTest, UndecodableDriversLeaveNoWorkingCopies) {
    ShipDrivers({BodyLine("QZ20M8")});
    CBodyInfo db(m_host);
    ASSERT_EQ(db.InitalMCUNameMaptoID(""), 1);
    // The driver goes bad after the list was built: its whole body decodes, but the sum is wrong.
    std::string bytes = ReadFile(m_host.m_strDriverPathName);
    // Flipping a byte of the scrambled file keeps the body decodable but breaks its sum.
    bytes[10] = static_cast<char>(bytes[10] ^ 0x5A);
    WriteFile(m_host.m_strDriverPathName, bytes);
    EXPECT_EQ(db.GetOneBodyInfoEx(std::string("QZ20M8")), nullptr);
    db.SetCurBodyInfo(nullptr);
    std::string entry;
    // With no current body both queries return 0.
    EXPECT_EQ(db.HasTrimLDO(entry), 0);
    EXPECT_EQ(db.CheckBlankOptionIgnore(std::vector<WORD>(32, 0)), 0);
    CBodyInfo again(m_host);
    // A new build over the broken file fails, and no working copies are left behind.
    EXPECT_EQ(again.InitalMCUNameMaptoID(""), 0);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}
