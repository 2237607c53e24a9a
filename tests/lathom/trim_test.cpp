// Trim records built from the trim table against the option words.
#include "LathomTestUtil.h"

namespace lathom::test {
namespace {

class TrimRecords : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        ASSERT_EQ(app.InitialAreaInfo("QZCLEAN", 0, 0, 0, ""), 1);
        // ModifyINIValue(6, …) sets the base offset that GetTrimData adds to addresses; the last
        // test section sets it to 0x100 through the same call.
        ASSERT_EQ(app.ModifyINIValue(6, 0, 0), 1); // base offset 0
    }
    // Builds an entry that tests option word 1 under mask 0x00F0 against 0x0030. With words[1] =
    // 0x1234, 0x1234 & 0x00F0 is 0x0030, so the entry matches. It has four addresses and one data
    // byte.
    TrimEntry Entry() const {
        TrimEntry e;
        e.wordIndex = 1;
        e.mask = 0x00F0;
        e.value = 0x0030;
        e.addresses = "0x10,0x20,0x30,0x40";
        e.bytes = "0x5A";
        return e;
    }
    // Copies the buffer GetTrimData hands back and checks that a failed call returns no buffer. It
    // also checks that ReleaseTrimData sets the pointer to null, so every call releases its own
    // buffer.
    int Get(std::vector<BYTE>& out) {
        BYTE* p = nullptr;
        ULONG len = 99;
        const int r = app.GetTrimData(words, sizeof words, &p, &len);
        out.assign(p, p + len);
        if (!r) {
            EXPECT_EQ(p, nullptr);
        }
        CLathomApp::ReleaseTrimData(&p);
        EXPECT_EQ(p, nullptr);
        return r;
    }
    // Option words as the call receives them. sizeof words is 8 bytes, so word indexes 0 to 3
    // exist and index 4 lies past the data.
    WORD words[4] = {0, 0x1234, 0, 0};
};

TEST_F(TrimRecords, OneMatchingEntryMakesOneRecord) {
    app.Area().Trims().push_back(Entry());
    std::vector<BYTE> out;
    ASSERT_EQ(Get(out), 1);
    // Each address appears as three bytes, low byte first (0x10 as 10 00 00), followed by the data
    // byte 0x5A: 17 bytes for one entry.
    const std::vector<BYTE> record = {0x01, 0x11, 0x10, 0, 0, 0x20, 0,    0,   0x30,
                                      0,    0,    0x40, 0, 0, 0x5A, 0x0C, 0x01};
    EXPECT_EQ(out, record);

    // 0x1204 & 0x00F0 is 0x0000, which differs from 0x0030.
    words[1] = 0x1204; // no match: nothing, still success
    ASSERT_EQ(Get(out), 1);
    EXPECT_TRUE(out.empty());

    words[1] = 0x1234;
    app.Area().Trims().push_back(Entry());
    ASSERT_EQ(Get(out), 1);
    // Two matching entries give two 17-byte records back to back.
    EXPECT_EQ(out.size(), 34u);

    // The base offset is added to addresses, not to values or bytes.
    app.Area().Trims().resize(1);
    // One pair: address 0x50, value 0x1234.
    app.Area().Trims()[0].pairs = "0x50.0x1234";
    ASSERT_EQ(app.ModifyINIValue(6, 0x100, 0), 1);
    ASSERT_EQ(Get(out), 1);
    // The 17-byte record plus five bytes for the pair.
    ASSERT_EQ(out.size(), 22u);
    // 0x10 + 0x100 = 0x110, stored low byte first.
    EXPECT_EQ(out[2], 0x10);
    EXPECT_EQ(out[3], 0x01);
    // The pair address 0x50 + 0x100 = 0x150.
    EXPECT_EQ(out[14], 0x50);
    EXPECT_EQ(out[15], 0x01);
    // The pair value 0x1234 stays as given, low byte first, and the data byte follows it.
    EXPECT_EQ(out[17], 0x34);
    EXPECT_EQ(out[18], 0x12);
    EXPECT_EQ(out[19], 0x5A);
}

TEST_F(TrimRecords, MalformedEntriesFailTheCall) {
    struct Case {
        const char* what;
        void (*change)(TrimEntry&);
    };
    const Case cases[] = {
        {"three addresses", [](TrimEntry& e) { e.addresses = "1,2,3"; }},
        {"word beyond the option data", [](TrimEntry& e) { e.wordIndex = 4; }},
        {"pair without a point", [](TrimEntry& e) { e.pairs = "0x50"; }},
        {"record longer than 255 bytes",
         [](TrimEntry& e) {
             // 250 copies of "1," alone make 250 data bytes, which with the addresses pass the
             // 255-byte limit.
             e.bytes.clear();
             for (int i = 0; i < 250; ++i)
                 e.bytes += "1,";
         }},
    };
    for (const Case& c : cases) {
        // The table starts empty for each case, so only the spoiled entry decides the result.
        app.Area().Trims().clear();
        TrimEntry e = Entry();
        c.change(e);
        app.Area().Trims().push_back(e);
        std::vector<BYTE> out;
        EXPECT_EQ(Get(out), 0) << c.what;
    }
    // A bad word index fails even when another entry would not match.
    app.Area().Trims().clear();
    TrimEntry far = Entry();
    far.wordIndex = 9;
    // No word masked with 0x00F0 can equal 0xFFFF, so index 9 is the only cause of the failure.
    far.value = 0xFFFF;
    app.Area().Trims().push_back(far);
    std::vector<BYTE> out;
    EXPECT_EQ(Get(out), 0);
}

TEST_F(TrimRecords, NeedtoTrimAnswersForTheFirstEntryOfAKind) {
    int needed = 7;
    // needed starts at 7 so the test shows NeedtoTrim writes 0 rather than leaving it untouched.
    EXPECT_EQ(app.NeedtoTrim(1, words, sizeof words, &needed), 1);
    EXPECT_EQ(needed, 0); // no entry
    app.Area().Trims().push_back(Entry());
    EXPECT_EQ(app.NeedtoTrim(1, words, sizeof words, &needed), 1);
    EXPECT_EQ(needed, 1);
    EXPECT_EQ(app.NeedtoTrim(0x101, words, sizeof words, &needed), 1); // low byte is the kind
    EXPECT_EQ(app.NeedtoTrim(2, words, sizeof words, &needed), 1);
    EXPECT_EQ(needed, 0);
    // Two bytes hold only word 0, short of the entry's word 1; the call returns 0.
    EXPECT_EQ(app.NeedtoTrim(1, words, 2, &needed), 0);
}

} // namespace
} // namespace lathom::test
