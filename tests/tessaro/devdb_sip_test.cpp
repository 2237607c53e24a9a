// Slave chips of system-in-package ICs.
#include "devdb_fixture.h"

#include "tessaro/core/SlaveICInfo.h"

using devdb_test::DevDbTest;

namespace {

// Each [Sip Setting] value is a slave name, a flag and a slave file. Flag 1 (QZ88S2) has the user
// pick the file. [SlaveICPinConfig] gives a count, then rows of the slave table: QZ88S5S names row
// 4, which the table lacks, and QZ88S6S counts 3 but lists one row. [Operation] supplies the op
// byte.
const char* kSip = "[Sip Setting]\n"
                   "QZ88S1=QZ88S1S, 0, QZ88S1S.MTP\n"
                   "QZ88S2=QZ88S2S, 1,\n"
                   "QZ88S3=QZ88S3S, 0,\n"
                   "QZ88S4=QZ88S4S, 0, S4.MTP\n"
                   "QZ88S5=QZ88S5S, 0, S5.MTP\n"
                   "QZ88S6=QZ88S6S, 0, S6.MTP\n"
                   "[SlaveICPinConfig]\n"
                   "QZ88S1S=2,3,7\nQZ88S2S=1,1\nQZ88S5S=2,1,4\nQZ88S6S=3,1\n"
                   "[SlaveIC PinConfigTable]\n"
                   "config0=0,STRAY-S,0x100,0\nconfig1=0,8DIP-S,0x101,0\nconfig3=0,20SSOP-S,0x103,0\nconfig7="
                   "0,ICP-S,0x107,0\n"
                   "[Operation]\nQZ88S1S=0x0F,0\nQZ88S2S=7\n";

} // namespace

// Every test starts with SIP/SIP.drv shipped from kSip.
class DevDbSipTest : public DevDbTest {
protected:
    void SetUp() override {
        DevDbTest::SetUp();
        Ship("SIP/SIP.drv", kSip);
    }

    // Outputs are reset first, with the op byte set to 0xEE, so a test can see what the call
    // wrote. Returns seen here: 0 for no entry, 1 for found, -1 for unusable, 2 for cancelled or
    // not asked.
    int Get(const std::string& master) {
        m_slave.clear();
        m_path.clear();
        m_op = 0xEE;
        m_chosen = false;
        return m_info.GetSipSetting(nullptr, m_op, master, m_slave, m_chosen, m_path);
    }

    // Reads one key of the SIP_COMMON section of the temporary ~SIP_COM ini, where GetSipSetting
    // records SLAVE as 1 or 0.
    std::string Com(const char* key) {
        return GetPrivateProfileString("SIP_COMMON", key, "", platform::GetTempIniPath("~SIP_COM"));
    }

    // A slave package area of two packages with a valid checksum.
    void GiveArea() {
        // 18 bytes plus two 256-byte packages is 530, the area size the refusal cases use.
        m_info.m_dwASICSize = 18 + 2 * 256;
        m_info.m_pbyASIC = std::make_unique<BYTE[]>(m_info.m_dwASICSize);
        for (DWORD i = 0; i < m_info.m_dwASICSize; ++i) {
            m_info.m_pbyASIC[i] = static_cast<BYTE>(i * 7);
        }
    }

    // The area is valid when every byte but the last two, plus the little-endian 16-bit word
    // stored in those two, sums to 0 modulo 0x10000. For example, a sum of 0x1234 needs a stored
    // word of 0xEDCC.
    bool ChecksumValid() const {
        const BYTE* a = m_info.m_pbyASIC.get();
        DWORD sum = 0;
        for (DWORD i = 0; i + 2 < m_info.m_dwASICSize; ++i) {
            sum += a[i];
        }
        const DWORD stored = a[m_info.m_dwASICSize - 2] | a[m_info.m_dwASICSize - 1] << 8;
        return ((sum + stored) & 0xFFFF) == 0;
    }

    // A null argument is passed as std::nullopt instead of text, which the refusal cases treat as
    // offsets that are not known.
    void WriteCom(const char* pack, const char* where) {
        const auto com = platform::GetTempIniPath("~SIP_COM");
        WritePrivateProfileString("SIP_COMMON", "Pack",
                                  pack ? std::optional<std::string_view>(pack) : std::nullopt, com);
        WritePrivateProfileString("SIP_COMMON", "ASIC_PACK_OFFSET",
                                  where ? std::optional<std::string_view>(where) : std::nullopt, com);
    }

    CSlaveICInfo m_info{m_host};
    BYTE m_op = 0;
    std::string m_slave;
    std::string m_path;
    bool m_chosen = false;
};

TEST_F(DevDbSipTest, SettingsOfMastersAndTheirSlaves) {
    EXPECT_EQ(Get("QZ20M8"), 0); // no entry
    EXPECT_EQ(Com("SLAVE"), "0");
    EXPECT_TRUE(m_info.m_aryPackAry.empty());

    // The lowercase master name still matches. The slave path is the program folder's SIP
    // subfolder joined to the file name from the entry.
    EXPECT_EQ(Get("qz88s1"), 1);
    EXPECT_EQ(m_slave, "QZ88S1S");
    EXPECT_FALSE(m_chosen);
    EXPECT_EQ(m_path, (m_prog / "SIP" / "QZ88S1S.MTP").string());
    EXPECT_EQ(m_info.m_aryPackAry, (std::vector<std::string>{"20SSOP-S", "ICP-S"})); // config3, then config7
    // 0x0F is the first field of QZ88S1S's [Operation] value.
    EXPECT_EQ(m_op, 0x0F);
    EXPECT_EQ(Com("SLAVE"), "1");

    EXPECT_EQ(Get("QZ88S3"), -1); // no file and nobody asked
    EXPECT_EQ(Com("SLAVE"), "0");
    EXPECT_EQ(Get("QZ88S4"), -1); // no pin configuration
    EXPECT_EQ(Get("QZ88S5"), -1); // a configuration row missing
    EXPECT_EQ(Get("QZ88S6"), -1); // a count beyond the numbers written
    // After each refusal the package list is left empty and no message box appears.
    EXPECT_TRUE(m_info.m_aryPackAry.empty());
    EXPECT_TRUE(m_host.m_boxes.empty());
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

TEST_F(DevDbSipTest, AskingForTheSlaveFile) {
    EXPECT_EQ(Get("QZ88S2"), 2); // cancelled
    EXPECT_TRUE(m_chosen);
    // Flag 1 opens one file dialog. With no answer set, the dialog counts as cancelled and a
    // warning box follows.
    EXPECT_EQ(m_host.m_nDialogCalls, 1);
    EXPECT_EQ(m_host.m_boxes, (std::vector<std::string>{"Warning|Open File for Slave IC"}));

    // Now the dialog answers: its path becomes m_path, and QZ88S2S=7 gives the op byte.
    m_host.m_dialogAnswer = Root() / "mine.MTP";
    EXPECT_EQ(Get("QZ88S2"), 1);
    EXPECT_EQ(m_path, (Root() / "mine.MTP").string());
    EXPECT_EQ(m_op, 7);

    // Window-less callers are never asked: an unattended run must not wait.
    for (DWORD caller : {CALLER_TYPE_DOS_CMD, CALLER_TYPE_WIN_APP}) {
        _GLOBAL_INFO info{};
        info.dwCallerType = caller;
        m_host.m_pInfo = &info;
        EXPECT_EQ(Get("QZ88S2"), 2);
        m_host.m_pInfo = nullptr;
    }
    // Only the answered call above added a dialog; neither window-less call did.
    EXPECT_EQ(m_host.m_nDialogCalls, 2);
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

TEST_F(DevDbSipTest, MissingSipFileIsQuiet) {
    // Without SIP.drv the call fails with -1 and shows no box.
    std::filesystem::remove(m_prog / "SIP" / "SIP.drv");
    EXPECT_EQ(Get("QZ88S1"), -1);
    // A file that is not readable driver text fails the same quiet way.
    WriteFile(m_prog / "SIP" / "SIP.drv", "CFG\x31garbage");
    EXPECT_EQ(Get("QZ88S1"), -1);
    EXPECT_TRUE(m_host.m_boxes.empty());
    EXPECT_TRUE(LeftoverTempFiles().empty());
}

TEST_F(DevDbSipTest, UpdatePackWritesTheOffsetAndChecksum) {
    ASSERT_EQ(Get("QZ88S1"), 1);
    GiveArea();
    // ICP-S is QZ88S1's second package, so the second Pack value, 0x110, is written little-endian
    // at byte 3 over two bytes. The first two ASIC_PACK_OFFSET numbers give that place and width.
    WriteCom("0x10,0x110,,", "0x3,0x2,0x10");
    ASSERT_TRUE(m_info.UpdatePack("ICP-S"));
    EXPECT_EQ(m_info.m_pbyASIC[3], 0x10);
    EXPECT_EQ(m_info.m_pbyASIC[4], 0x01);
    EXPECT_TRUE(ChecksumValid());
    EXPECT_TRUE(m_host.m_boxes.empty());
}

TEST_F(DevDbSipTest, UpdatePackRefusesWhatItCannotWriteSafely) {
    ASSERT_EQ(Get("QZ88S1"), 1);
    struct Case {
        const char* package;
        const char* pack;
        const char* where;
        DWORD areaSize; // 0: no area
        const char* text;
    };
    // Refused cases: an unknown package, and a missing Pack or offset key. Also refused: only one
    // Pack value for the second package, a width of 5, a field at 0x210 that reaches the last two
    // checksum bytes of 530, no area, and a one-byte area.
    const Case cases[] = {
        {"44QFP", "0x10,0x110", "0x3,0x2,0x10", 530, "Error|Package not defined for Slave IC!"},
        {"ICP-S", nullptr, "0x3,0x2,0x10", 530, "Error|Package offsets of the Slave IC are not known!"},
        {"ICP-S", "0x10,0x110", nullptr, 530, "Error|Package offsets of the Slave IC are not known!"},
        {"ICP-S", "0x10", "0x3,0x2,0x10", 530, "Error|Package offsets of the Slave IC are not known!"},
        {"ICP-S", "0x10,0x110", "0x3,0x5,0x10", 530, "Error|Package area of the Slave IC is invalid!"},
        {"ICP-S", "0x10,0x110", "0x210,0x2,0x10", 530, "Error|Package area of the Slave IC is invalid!"},
        {"ICP-S", "0x10,0x110", "0x3,0x2,0x10", 0, "Error|Package area of the Slave IC is invalid!"},
        {"ICP-S", "0x10,0x110", "0x0,0x2,0x10", 1, "Error|Package area of the Slave IC is invalid!"},
    };
    for (const Case& c : cases) {
        m_host.m_boxes.clear();
        WriteCom(c.pack, c.where);
        m_info.m_pbyASIC.reset();
        m_info.m_dwASICSize = 0;
        std::vector<BYTE> before;
        if (c.areaSize) {
            GiveArea();
            // The size is shrunk after GiveArea, so the buffer is larger than the size the code is
            // told.
            m_info.m_dwASICSize = c.areaSize;
            before.assign(m_info.m_pbyASIC.get(), m_info.m_pbyASIC.get() + c.areaSize);
        }
        EXPECT_FALSE(m_info.UpdatePack(c.package)) << c.text;
        EXPECT_EQ(m_host.m_boxes, (std::vector<std::string>{c.text}));
        // A refusal must leave every byte of the area as it was.
        if (c.areaSize) {
            EXPECT_EQ(std::vector<BYTE>(m_info.m_pbyASIC.get(), m_info.m_pbyASIC.get() + c.areaSize), before);
        }
    }
    // ReleaseDesource frees the area and zeroes its size.
    m_info.ReleaseDesource();
    EXPECT_EQ(m_info.m_pbyASIC, nullptr);
    EXPECT_EQ(m_info.m_dwASICSize, 0u);
}

TEST(DevDbSipText, NumbersAndChecksums) {
    // A "0x" prefix or an "H" suffix reads hex; anything else reads decimal. That is why "1F"
    // reads as 1: parsing stops at F.
    EXPECT_EQ(CSlaveICInfo::String2Data("0x1F"), 31u);
    EXPECT_EQ(CSlaveICInfo::String2Data("1FH"), 31u);
    EXPECT_EQ(CSlaveICInfo::String2Data("31"), 31u);
    EXPECT_EQ(CSlaveICInfo::String2Data("1F"), 1u);
    const BYTE data[] = {1, 2, 3};
    // With 1 the result is the byte sum 6. With 0 it is that sum negated in 32 bits, 0xFFFFFFFA,
    // which added to 6 gives 0.
    EXPECT_EQ(CSlaveICInfo::CalCheckSum(1, data), 6u);
    EXPECT_EQ(CSlaveICInfo::CalCheckSum(0, data), 0xFFFFFFFAu);
}
