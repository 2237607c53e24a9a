// The command-line text form of the user-specified-data settings: the records it
// gives (bytes and sums worked by hand), the quoting of paths and count-down kinds,
// and the texts refused with the editor's messages.
#include "tests/support/file_test.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/DigitText.h"
#include "tessaro/settings/SpecialData.h"
#include "tessaro/settings/UserDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillon_test::Bytes;

// Each test gets a new fixture from gtest. Parse reads a text into sp with the IC sizes set in
// SetUp, and collects the refusal texts in messages.
class UserDataText : public quillon_test::FileTest {
protected:
    // The IC sizes set the limits the refusals report. Code 0x1000 gives a start address of 0H ~
    // FFFH, and data 0x100 gives FFH for "data=" entries. Voice 0x8000 gives a sum address of 0 ~
    // 7FFFH for sum area 1, while sum area 0 keeps FFFH.
    void SetUp() override {
        FileTest::SetUp();
        ic.nSizeOfCode = 0x1000;
        ic.nSizeOfData = 0x100;
        ic.nSizeOfVoice = 0x8000;
        ctx.ic = &ic;
        // The missing-file message comes from the context, so RefusedTextsSayWhy can look for this
        // exact prefix followed by the path.
        ctx.FileNotFoundText = [](const std::string& p) { return "Cannot find file: " + p; };
        // The name holds '-' and ',', the field and entry separators of the text form, so it is
        // read whole only when quoted. Its lines give two values, 1 and 2, the second written with
        // an H suffix.
        Write(Path("a-b,c.txt"), Bytes{'1', '\n', '2', 'h', '\n'});
    }
    // Returns 1 when the text is taken and 0 when it is refused; a refusal leaves byTypeCnt at 0.
    int Parse(const std::string& text) { return userdata::SaveOperation(text, sp, ctx, messages); }
    // The record as its stored bytes, so whole records can be compared with the sums worked by
    // hand.
    Bytes Rec(std::size_t k) const {
        const auto b = smart::RecordBytes(sp.spRecord[k]);
        return Bytes(b.begin(), b.end());
    }
    std::string Quoted() const { return "\"" + Path("a-b,c.txt").string() + "\""; }

    _stBODYINFO ic{};
    userdata::UserDataContext ctx;
    _SPECIAL_DATA sp;
    std::string messages;
};

TEST_F(UserDataText, CounterEntryGivesOneSealedRecord) {
    // The fields are pack 0, start 100H, length 2, check blank 1, source 1 (counter), kind 0 (N+1,
    // record type 4) and seed 20. The seed shows as 0x14 at byte 8.
    ASSERT_EQ(Parse("program=0-100H-2-1-1-0-20"), 1) << messages;
    EXPECT_EQ(sp.byTypeCnt, 1);
    EXPECT_EQ(Rec(0), (Bytes{0x04, 0x01, 0x00, 0x01, 0x00, 0x10, 0x01, 0x33, 0x14, 0, 0, 0, 0, 0, 0, 0xA2}));
    const auto h = smart::HeaderBytes(sp);
    EXPECT_EQ(Bytes(h.begin(), h.end()), (Bytes{0xC5, 0x01, 0, 0, 0, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0x18}));
    EXPECT_TRUE(messages.empty());
}

// Kind 0 gives record type 4 and kind 1 gives type 5. N+k gives type 6 and N-k gives type 7, each
// with step k in byReserved[4]; a step above 255, any other number and any other form are refused.
TEST_F(UserDataText, KindsGiveTheirRecordTypeAndStep) {
    const struct {
        std::string kind;
        int result;
        BYTE type;
        BYTE step;
    } cases[] = {
        {"0", 1, 4, 0},       {"1", 1, 5, 0},     {"N+3", 1, 6, 3},       {"\"N-3\"", 1, 7, 3},
        {"N+255", 1, 6, 255}, {"N+256", 0, 0, 0}, {"\"N-256\"", 0, 0, 0}, {"2", 0, 0, 0},
        {"N*2", 0, 0, 0},     {"N+", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Pack 0, start 0, length 1, check blank 0, source 1, then the kind, then seed 5. A
        // refused text leaves record 0 with type and step 0, so those are checked in both
        // outcomes.
        EXPECT_EQ(Parse("0-0-1-0-1-" + c.kind + "-5"), c.result) << c.kind;
        EXPECT_EQ(sp.spRecord[0].byRecType, c.type) << c.kind;
        EXPECT_EQ(sp.spRecord[0].byReserved[4], c.step) << c.kind;
        // A refusal names the entry it belongs to, here "[First]" because it is the only entry.
        if (c.result == 0) {
            EXPECT_NE(messages.find("[First]"), std::string::npos) << c.kind;
        }
    }
    // Unquoted, "N-3" splits into the kind "N" and the start value "3".
    EXPECT_EQ(Parse("0-0-1-0-1-N-3-5"), 0);
}

TEST_F(UserDataText, QuotedPreloadPathIsReadWholeAndStoredPacked) {
    // With length 4 each value takes 4 little-endian bytes, so two values fill 8 bytes at offset
    // 32. The total length is 32 + 8 + 2.
    ASSERT_EQ(Parse("0-100H-4-1-0-" + Quoted()), 1) << messages;
    EXPECT_EQ(sp.spRecord[0].byRecType, 1);
    EXPECT_EQ(sp.spRecord[0].byReserved[0], 2); // two values
    EXPECT_EQ(sp.pbyDataBuf[0], (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(sp.wAddr[0], 32);
    EXPECT_EQ(sp.wSPLens, 32 + 8 + 2);
    EXPECT_EQ(std::string(sp.szPreload[0].data()), Path("a-b,c.txt").string());

    // Pack 1 with length 2 stores each value in 2 bytes (1,0 then 2,0), with data type 3 and pack
    // byte 0xC3.
    ASSERT_EQ(Parse("data=1-10-2-0-0-" + Quoted()), 1) << messages;
    EXPECT_EQ(sp.spRecord[0].byDataType, 3);
    EXPECT_EQ(sp.spRecord[0].byPack, 0xC3);
    EXPECT_EQ(sp.pbyDataBuf[0], (Bytes{1, 0, 2, 0})); // 2 bytes per value

    // Unquoted, the path splits at its '-' and ',' and the text is refused with no record counted.
    EXPECT_EQ(Parse("0-100H-4-1-0-" + Path("a-b,c.txt").string()), 0);
    EXPECT_EQ(sp.byTypeCnt, 0);
}

// Each message is matched as a part of messages. The 250-character path passes the 199 limit, and
// four entries pass the limit of three.
TEST_F(UserDataText, RefusedTextsSayWhy) {
    const std::string big = std::string(250, 'x');
    const struct {
        std::string text;
        std::string message; // a part of the messages
    } cases[] = {
        {"0-0-1-0-0-\"" + Path("none.txt").string() + "\"", "Cannot find file: " + Path("none.txt").string()},
        {"0-0-1-0-0-\"" + Path(big).string() + "\"", "longer than 199 characters"},
        {"0-0-1-0-1-0-1,0-1-1-0-1-0-1,0-2-1-0-1-0-1,0-3-1-0-1-0-1", "At most three entries"},
        {"0-0-5-0-1-0-1", "- Value of \"Length\" must be between 1 ~ 4\n"},
        {"0-0-0-0-1-0-1", "- Value of \"Length\" must be between 1 ~ 4\n"},
        {"0-0-1-0-1-0-256", "\n[First]\nValue of \"N\" must be between 0 - 255\n"},
        {"0-0-2-0-1-0-65536", "Value of \"N\" must be between 0 - 65535\n"},
        {"0-0-1-0-1-0-", "- No seed value or group number\n"},
        {"0-0-1-0-1-0-1,4-0-1-0-1-0-1", "\n[Second]\n- Unknown pack \"4\"\n"},
        {"0-0-1-0-3", "- Unknown source \"3\"\n"},
        {"0-FFFH-2-0-1-0-1", "- Value of \"Start Address\" must be between  0H ~ FFFH\n"},
        {"data=0-100H-1-0-1-0-1", "- Value of \"Start Address\" must be between  0H ~ FFH\n"},
        {"0-0-1-0-2-1-0-0-8000H", "- Value of \"Address of Sum\" must be between 0 ~ 7FFFH\n"},
        {"0-0-1-0-2-0-0-20H-10H", "- End address must be larger than or equal to the start address"},
        {"0-0-1-0-0-\"" + Path("a.txt").string(), "double quote"},
        // A typed number is a number or the entry is refused by it: never 0, never a
        // part of it, never the other of two choices.
        {"0-zz-1-0-1-0-1", "\n[First]\n- The start address \"zz\" is not a number !\n"},
        {"0--1-0-1-0-1", "- The start address is missing !\n"},
        {"0-1000100H-1-0-1-0-1", "- Value of \"Start Address\" must be between  0H ~ FFFH\n"},
        {"0-0-q-0-1-0-1", "- The length \"q\" is not a number !\n"},
        {"0-0-1-x-1-0-1", "- The check blank \"x\" is not a number !\n"},
        {"0-0-1-2-1-0-1", "- Value of \"CheckBlank\" must be 0 or 1, not \"2\"\n"},
        {"0-0-1-0-1-0-q", "- The seed value \"q\" is not a number !\n"},
        {"0-0-1-0-1-0-5 6", "- The seed value \"5 6\" is not a number !\n"},
        {"0-0-4-0-1-0-4294967296", "Value of \"N\" must be between 0 - 4294967295\n"},
        {"0-0-1-0-2-5-0-0H-FFH", "- The sum area \"5\" must be 0 (Program ROM) or 1 (Voice ROM)\n"},
        {"0-0-1-0-2-0-x-0H-FFH", "- The sum unit \"x\" is not a number !\n"},
        {"0-0-1-0-2-0-2-0H-FFH", "- The sum unit \"2\" must be 0 (by byte) or 1 (by word)\n"},
        {"0-0-1-0-2-0-0-zz-FFH", "- The start address of the sum \"zz\" is not a number !\n"},
        {"0-0-1-0-2-0-0-0H-", "- The end address of the sum is missing !\n"},
        {"0-0-1-0-2-0-0-0H-10000FFH", "- Value of \"Address of Sum\" must be between 0 ~ FFFH\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.text), 0) << c.text;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.text << "\n got: " << messages;
        EXPECT_EQ(sp.byTypeCnt, 0) << c.text;
    }
}

TEST_F(UserDataText, BootLoaderAndWordPackSetTheOffsetLimit) {
    // 0x1000 - 0x200 = 0xE00. DFFH plus one byte ends at 0xE00 and is taken, while E00H itself is
    // refused.
    ctx.wBLSize = 0x200;
    EXPECT_EQ(Parse("0-DFFH-1-0-1-0-1"), 1) << messages;
    EXPECT_EQ(Parse("0-E00H-1-0-1-0-1"), 0);
    ctx.wBLSize = 0;
    EXPECT_EQ(Parse("2-FFFH-2-0-1-0-1"), 1) << messages; // one 16-bit word: span 1
    EXPECT_EQ(Parse("0-FFFH-2-0-1-0-1"), 0);             // two bytes reach 0x1000
}

TEST_F(UserDataText, SumEntryKeepsThePrefixAreaForTheOthers) {
    // The converter adds 0x10, so the preload entry's data type 0x11 shows that it went through
    // it.
    ctx.GetROMIndex = [](BYTE t) { return static_cast<BYTE>(t + 0x10); };
    ASSERT_EQ(Parse("program=0-0-1-0-2-1-1-10H-20H,0-4-1-0-0-" + Quoted()), 1) << messages;
    // The sum entry's byte 8 and the 48 where the second entry's data starts (32 for a lone
    // preload above) are what the other entries keep from it.
    EXPECT_EQ(Rec(0)[8], 0x14 | 0xC0);
    EXPECT_EQ(sp.spRecord[1].byDataType, 0x11);
    EXPECT_EQ(sp.wAddr[1], 48);
}

TEST_F(UserDataText, TooManyValuesOverflowTheGroup) {
    std::string lines;
    // Three entries of 1500 values each give 4500 values, more than the 4079 that the message
    // names.
    for (int i = 0; i < 1500; ++i)
        lines += "7\n";
    Write(Path("v.txt"), Bytes(lines.begin(), lines.end()));
    const std::string e = "0-0-1-0-0-\"" + Path("v.txt").string() + "\"";
    EXPECT_EQ(Parse(e + "," + e + "," + e), 0);
    EXPECT_NE(
        messages.find("\n[All]\n- The total groups of preload and expression is overflow (Maximum:4079)"),
        std::string::npos)
        << messages;
}

TEST(UserDataConversions, StoredAndWorkingFormsRoundTrip) {
    // With width 2 only the low two bytes of each value are stored, least significant first, so
    // reading back gives 0x3344 and 0x7788. With width 4 the values come back unchanged.
    const std::vector<DWORD> values{0x11223344, 0x55667788};
    EXPECT_EQ(userdata::LocalDataToRealData(values, 2), (Bytes{0x44, 0x33, 0x88, 0x77}));
    EXPECT_EQ(userdata::RealDataToLocalData(Bytes{0x44, 0x33, 0x88, 0x77}, 2),
              (std::vector<DWORD>{0x3344, 0x7788}));
    EXPECT_EQ(userdata::RealDataToLocalData(userdata::LocalDataToRealData(values, 4), 4), values);
}

// The one digit reader of the user-data text form, the user-data editor and the
// range lists: which texts each form takes, "H" suffix and digit limits included.
TEST(DigitText, SuffixFormsAndLimits) {
    using settingstext::HexSuffix;
    // A value of nullopt means the text is refused; maxDigits limits the digits, not counting the
    // H.
    struct Case {
        const char* text;
        int base;
        std::size_t maxDigits;
        HexSuffix suffix;
        std::optional<std::uint64_t> value;
    };
    // The H suffix is taken only when Allowed and only in base 16, in either case, once and only
    // at the end. FFFFFFFFH passes with 8 digits. A leading space, a sign, an empty text, or a
    // lone H is refused, as is one digit more than maxDigits.
    const Case cases[] = {
        {"1F", 16, 16, HexSuffix::Refused, 0x1F},
        {"1f", 16, 16, HexSuffix::Refused, 0x1F},
        {"1FH", 16, 16, HexSuffix::Refused, std::nullopt},
        {"1FH", 16, 16, HexSuffix::Allowed, 0x1F},
        {"1fh", 16, 16, HexSuffix::Allowed, 0x1F},
        {"H", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"h", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"1FHH", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"H1F", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"10H", 10, 16, HexSuffix::Allowed, std::nullopt},
        {"", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"19", 10, 16, HexSuffix::Refused, 19},
        {"1A", 10, 16, HexSuffix::Refused, std::nullopt},
        {"G", 16, 16, HexSuffix::Allowed, std::nullopt},
        {" 1", 16, 16, HexSuffix::Allowed, std::nullopt},
        {"-1", 10, 16, HexSuffix::Refused, std::nullopt},
        {"FFFFFFFF", 16, 8, HexSuffix::Allowed, 0xFFFFFFFFu},
        {"FFFFFFFFH", 16, 8, HexSuffix::Allowed, 0xFFFFFFFFu},
        {"100000000", 16, 8, HexSuffix::Allowed, std::nullopt},
        {"FFFFFFFFFFFFFFFF", 16, 16, HexSuffix::Refused, 0xFFFFFFFFFFFFFFFFu},
        {"10000000000000000", 16, 16, HexSuffix::Refused, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settingstext::ParseDigits(c.text, c.base, c.maxDigits, c.suffix), c.value)
            << '"' << c.text << "\" base " << c.base;
}

} // namespace
