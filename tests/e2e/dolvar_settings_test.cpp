// The console's Set Writer with user-specified data, against the writer simulator:
// the record the writer stores names its target area by the converter's slot of
// that area on the downloaded IC, as the smart-programming dialog's records do.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

class DolvarUserData : public WriterChain {
protected:
    // The user-specified-data block the writer holds, or nothing.
    std::vector<BYTE> StoredUserData() {
        const std::string reply =
            Control("store writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_USER_SPECIFIED_DATA}));
        if (reply.find("not stored") != std::string::npos)
            return {};
        return ParseHexText(reply);
    }
};

// QZ20M8's slots: 1 code, 2 data EEPROM, 3 option; the raw ROM types differ (data 3).
TEST_F(DolvarUserData, RecordsNameTheConvertersSlotOfTheirArea) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(RunDolvar({"-D", "/F" + sample, "/K8DIP"}).status, 0);
    struct Case {
        const char* text;
        BYTE area; // byte 1 of the record
    };
    const Case cases[] = {
        {"/Udata=0-10H-1-0-1-0-5", 2},
        {"/Uprogram=0-10H-1-0-1-0-5", 1},
        {"/U0-10H-1-0-1-0-5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DolvarRun set = RunDolvar({"-S", c.text});
        ASSERT_EQ(set.status, 0) << set.out;
        const std::vector<BYTE> block = StoredUserData();
        ASSERT_GE(block.size(), 34u);
        EXPECT_EQ(block[0], 0xC5);
        EXPECT_EQ(block[1], 1); // one entry
        const BYTE* record = &block[16];
        EXPECT_EQ(record[0], 4); // "N+1"
        EXPECT_EQ(record[1], c.area);
        EXPECT_EQ(record[8], 5); // the start value
    }
}

} // namespace
