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

// Each chip the writer's stand-alone sequence programs gets the next user-specified
// value: the first chip the start value, the second the one after it, written where
// the record says, least significant first (a program address is a word of two bytes
// on QZ20M8, which holds one byte of a value packed by byte and two packed by word;
// the data EEPROM counts bytes).
TEST_F(DolvarUserData, TwoProgrammedChipsGetConsecutiveValues) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(RunDolvar({"-D", "/F" + sample, "/K8DIP"}).status, 0);
    struct Case {
        const char* text;
        int area; // the simulator's area number
        std::vector<int> offsets;
        std::vector<BYTE> first, second; // the bytes there after each chip
    };
    const Case cases[] = {
        {"/U0-100H-1-0-1-0-20", 0, {0x200}, {20}, {21}},                           // binary byte, N+1
        {"/Udata=0-10H-2-0-1-1-300", 2, {0x10, 0x11}, {0x2C, 0x01}, {0x2B, 0x01}}, // N-1
        {"/U2-80H-2-0-1-0-255", 0, {0x100, 0x101}, {0xFF, 0x00}, {0x00, 0x01}},    // binary word
        {"/U1-90H-2-0-1-0-99", 0, {0x120, 0x122}, {0x99, 0x00}, {0x00, 0x01}},     // BCD byte
        {"/U0-100H-1-0-1-N+3-7", 0, {0x200}, {7}, {10}},                           // N+k
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DolvarRun set = RunDolvar({"-S", "/P", c.text});
        ASSERT_EQ(set.status, 0) << set.out;
        for (const auto& expected : {c.first, c.second}) {
            const DolvarRun run = RunDolvar({"-A"});
            ASSERT_EQ(run.status, 0) << run.out;
            std::vector<BYTE> got;
            for (int offset : c.offsets) {
                const auto byte = ParseHexText(Control("chip writer=1 area=" + std::to_string(c.area) +
                                                       " offset=" + std::to_string(offset) + " length=1"));
                got.push_back(byte.empty() ? 0 : byte[0]);
            }
            EXPECT_EQ(got, expected) << Control("state");
        }
    }
}

// A user-data parameter with something the parser would drop (a field past the
// source's, a word after a blank, a stray switch) or with nothing at all is refused
// by name: the writer keeps the programme and the block it held, and the console
// never says the set went in.
TEST_F(DolvarUserData, ATextWithMoreOrLessThanTheSettingsIsRefusedByName) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(RunDolvar({"-D", "/F" + sample, "/K8DIP"}).status, 0);
    ASSERT_EQ(RunDolvar({"-S", "/P/V", "/U0-100H-1-0-1-0-20"}).status, 0);
    const std::vector<BYTE> held = StoredUserData();
    const std::string programme =
        Control("store writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_AUTO_COMMAND}));
    ASSERT_FALSE(held.empty());
    struct Case {
        std::vector<std::string> args;
        const char* cause;
    };
    const Case cases[] = {
        {{"/U0-100H-2-0-1-0-20-junk"}, "Unexpected text \"junk\" after the fields of the entry"},
        {{"/U0-100H-2-0-1-0-20", "/Zjunk"}, "Unexpected text \"/Zjunk\" after the user-specified data"},
        {{"/U0-100H-2-0-1-0-20", "junk"}, "Unexpected text \"junk\" after the user-specified data"},
        {{"/U"}, "No user-specified data is given"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-S", "/P/V"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const DolvarRun set = RunDolvar(args);
        EXPECT_NE(set.status, 0) << set.out;
        EXPECT_NE(set.out.find(c.cause), std::string::npos) << set.out;
        EXPECT_EQ(set.out.find("Complete and ok"), std::string::npos) << set.out;
        EXPECT_EQ(StoredUserData(), held);
        EXPECT_EQ(Control("store writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_AUTO_COMMAND})),
                  programme);
    }
}

// Every field of an entry with junk, a number past its range, a sign, or left out:
// refused, and the writer keeps what it held.
TEST_F(DolvarUserData, AFieldThatIsNoNumberOfItsRangeIsRefused) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(RunDolvar({"-D", "/F" + sample, "/K8DIP"}).status, 0);
    ASSERT_EQ(RunDolvar({"-S", "/P/V", "/U0-100H-1-0-1-0-20"}).status, 0);
    const std::vector<BYTE> held = StoredUserData();
    ASSERT_FALSE(held.empty());
    const char* const texts[] = {
        "/Uzz-100H-2-0-1-0-20",
        "/U0-zzH-2-0-1-0-20",
        "/U0-100H-zz-0-1-0-20",
        "/U0-100H-2-zz-1-0-20",
        "/U0-100H-2-0-zz-0-20",
        "/U0-100H-2-0-1-zz-20",
        "/U0-100H-2-0-1-0-zz",
        "/U9-100H-2-0-1-0-20",
        "/U0-FFFFFFFFFFFFFFFFFFFFH-2-0-1-0-20",
        "/U0-100H-99999999999999999999-0-1-0-20",
        "/U0-100H-2-0-1-0-99999999999999999999",
        "/U0--100H-2-0-1-0-20",
        "/U0-100H--2-0-1-0-20",
        "/U0-100H-2-0-1-0--20",
        "/U0-100H-2-0-1-0",
        "/U0-100H-2-0-1",
        "/U0-100H",
        "/U0",
        "/U-",
        "/U0-100H-2-0-1--20",
        "/U0-100H-0-0-1-0-20",
        "/U0-100H-2-0-1-0-",
        "/U0-100H-2-0-1-0-20-",
        "/U0-100H-2-0-1-0-20,zz",
        "/U-0-100H-2-0-1-0-20",
        "/U0-+100H-2-0-1-0-20",
        "/U0-100H-+2-0-1-0-20",
        "/U0-100H- 2-0-1-0-20",
        "/U0-100H-5-0-1-0-20",
        "/U0-100H-2-2-1-0-20",
        "/U0-100H-2-0-1-9-20",
        "/U0-100H-2-0-1-0-4294967296",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const DolvarRun set = RunDolvar({"-S", "/P/V", text});
        EXPECT_NE(set.status, 0) << set.out;
        EXPECT_EQ(set.out.find("Complete and ok"), std::string::npos) << set.out;
        EXPECT_EQ(StoredUserData(), held);
    }
}

} // namespace
