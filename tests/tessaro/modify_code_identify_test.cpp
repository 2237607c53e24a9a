// The code-edit dialog's tabs and editor settings, and the identification-code
// dialog's state, OK checks and countdown, without a window.
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/IdentifyCodeModel.h"
#include "tessaro/settings/ModifyCodeModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace codeedit;

// QZ20M8's facts: 0x1000 program words of 14 bits, 64 option bytes, 256 data bytes,
// partial-lock groups 0.3{0-3}, 0.4{4-7}, 0.5{8-11}, 0.6{12-15}.
struct Qz20m8 {
    // Each entry names a map word, a bit and a first and last group. For example, bit 3 of word 0
    // (0x08) covers groups 0 to 3, which the tests below expect as words 0x000 to 0x3FF, 0x100
    // words per group.
    _stPARTIALLOCK locks[4] = {{0, 3, 0, 3}, {0, 4, 4, 7}, {0, 5, 8, 11}, {0, 6, 12, 15}};
    _stPARTIALLOCKARY list{4, locks};
    _stBODYINFO ic{};
    Qz20m8() {
        ic.nBodyType = BODY_TYPE_MTP;
        ic.nSizeOfCode = 0x1000;
        ic.nSizeOfOpt = 0x20;
        ic.nSizeOfData = 0x100;
        ic.byPROMWidth = 14;
        ic.byProgramIdx = 3;
        ic.pPartialLockAry = &list;
    }
};

// Sets the four buffer lengths and allows the option tab; every other input keeps its default.
CodeEditInput Image(const _stBODYINFO* ic, std::size_t code, std::size_t option, std::size_t data,
                    std::size_t voice) {
    CodeEditInput in;
    in.ic = ic;
    in.lenCode = code;
    in.lenOption = option;
    in.lenData = data;
    in.lenVoice = voice;
    in.showOptionTab = 1;
    return in;
}

// The captions of the tabs TabList chooses, in its order.
std::vector<std::string> Captions(const CodeEditInput& in) {
    std::vector<std::string> out;
    for (TabKind k : TabList(in))
        out.push_back(TabCaption(k, in));
    return out;
}

// An empty buffer drops its tab, and the option tab also needs showOptionTab. Emulation renames
// the data tab. With external flash and no data buffer, the voice buffer is shown under the
// caption "Data".
TEST(CodeEditTabs, OrderAndCaptions) {
    _stBODYINFO voiceIc{};
    voiceIc.bHasMXICFlash = 1;
    const struct {
        const char* what;
        CodeEditInput in;
        std::vector<std::string> captions;
    } cases[] = {
        {"all four", Image(nullptr, 2, 2, 2, 2), {"Code", "Option", "Data", "Voice"}},
        {"no option buffer", Image(nullptr, 2, 0, 2, 0), {"Code", "Data"}},
        {"option not to be modified",
         [] {
             auto in = Image(nullptr, 2, 2, 2, 0);
             in.showOptionTab = 0;
             return in;
         }(),
         {"Code", "Data"}},
        {"emulated",
         [] {
             auto in = Image(nullptr, 2, 2, 2, 0);
             in.emulated = 1;
             return in;
         }(),
         {"Code", "Option", "Emulated EEPROM"}},
        {"external flash", Image(&voiceIc, 2, 2, 0, 2), {"Code", "Option", "Data"}},
        {"voice only", Image(nullptr, 0, 0, 0, 2), {"Voice"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Captions(c.in), c.captions) << c.what;
}

// Every tab shows 8 words per row with addresses, and with no IC the mask is 0xFFFF. Code and
// option use 2-byte words and 4 address digits. Data and voice use 1 byte and 6 digits with ASCII,
// while emulated data keeps 2 bytes and 4 digits with ASCII.
TEST(CodeEditTabs, EditorSettingsPerKind) {
    auto emulated = Image(nullptr, 0x2000, 64, 256, 0x100);
    emulated.emulated = 1;
    const auto plain = Image(nullptr, 0x2000, 64, 256, 0x100);
    const struct {
        const char* what;
        TabKind kind;
        CodeEditInput in;
        int bytes, digits;
        bool ascii;
        std::size_t length;
    } cases[] = {
        {"code", kTabCode, plain, 2, 4, false, 0x2000}, {"option", kTabOption, plain, 2, 4, false, 32},
        {"data", kTabData, plain, 1, 6, true, 256},     {"emulated", kTabData, emulated, 2, 4, true, 256},
        {"voice", kTabVoice, plain, 1, 6, true, 0x100},
    };
    for (const auto& c : cases) {
        const TabSettings s = SetupFor(c.kind, c.in);
        EXPECT_EQ(s.bytesPerWord, c.bytes) << c.what;
        EXPECT_EQ(s.addressDigits, c.digits) << c.what;
        EXPECT_EQ(s.wordsPerRow, 8) << c.what;
        EXPECT_TRUE(s.showAddress) << c.what;
        EXPECT_EQ(s.showAscii, c.ascii) << c.what;
        EXPECT_EQ(s.length, c.length) << c.what;
        EXPECT_EQ(s.maskMax, 0xFFFF) << c.what;
    }
}

// With optSwitch 0, a 64- or 256-byte option buffer shows 32 bytes, while 128 bytes or fewer than
// 32 are shown whole. With optSwitch 1 the whole buffer is shown.
TEST(CodeEditTabs, OptionLengthNeverPassesTheArea) {
    const struct {
        std::size_t option;
        int fullRange;
        std::size_t shown;
    } cases[] = {{64, 0, 32},   {64, 1, 64}, {128, 0, 128}, {256, 0, 32},
                 {256, 1, 256}, {16, 0, 16}, {2, 1, 2}};
    for (const auto& c : cases) {
        auto in = Image(nullptr, 2, c.option, 0, 0);
        in.optSwitch = c.fullRange;
        EXPECT_EQ(SetupFor(kTabOption, in).length, c.shown) << c.option << "/" << c.fullRange;
    }
}

// With flash type 2 and ISP, a 0x200-byte loader shortens the code tab from 0x2000 to 0x1E00 and
// gives 0x100 loader words. A loader of 0x800 in a 0x400 area leaves length 0, not a wrapped
// value, with 0x400 words. BTP types only set the word count.
TEST(CodeEditTabs, BootLoaderShortensTheCodeTab) {
    const struct {
        const char* what;
        int type7;
        int bISP;
        WORD wBLSize;
        BYTE btp;
        std::size_t code;
        std::size_t shown;
        std::uint16_t words;
    } cases[] = {
        {"ISP loader", 2, 1, 0x200, 0, 0x2000, 0x1E00, 0x100},
        {"BTP 0x65", 2, 0, 0, 0x65, 0x2000, 0x2000, 512},
        {"BTP 0x66", 2, 0, 0, 0x66, 0x2000, 0x2000, 512},
        {"BTP 0x71", 2, 0, 0, 0x71, 0x2000, 0x2000, 1024},
        {"other BTP", 2, 0, 0, 0x10, 0x2000, 0x2000, 0},
        {"no loader", 1, 1, 0x200, 0, 0x2000, 0x2000, 0},
        {"loader larger than the area", 2, 1, 0x800, 0, 0x400, 0, 0x400},
    };
    for (const auto& c : cases) {
        auto in = Image(nullptr, c.code, 0, 0, 0);
        in.flashType7 = c.type7;
        in.bISP = c.bISP;
        in.wBLSize = c.wBLSize;
        in.btpType = c.btp;
        const TabSettings s = SetupFor(kTabCode, in);
        EXPECT_EQ(s.length, c.shown) << c.what;
        EXPECT_EQ(s.blWords, c.words) << c.what;
    }
}

// A 14-bit cell caps values at (1<<14)-1 = 0x3FFF, and the code tab shows the warning. A 12-bit
// cell gives 0x0FFF and a 16-bit cell gives no warning. The data tab stays at 0xFFFF.
TEST(CodeEditTabs, NarrowProgramWordsAreCapped) {
    Qz20m8 q;
    const auto in = Image(&q.ic, 0x2000, 64, 256, 0);
    const TabSettings code = SetupFor(kTabCode, in);
    EXPECT_EQ(code.maskMax, 0x3FFF);
    EXPECT_EQ(code.warning,
              "Warning: Current IC storage cell is 14bits, the largest data cannot be more than 3FFF!");
    EXPECT_EQ(SetupFor(kTabData, in).warning, "");
    EXPECT_EQ(SetupFor(kTabData, in).maskMax, 0xFFFF);
    q.ic.byPROMWidth = 12;
    EXPECT_EQ(SetupFor(kTabCode, in).maskMax, 0x0FFF);
    q.ic.byPROMWidth = 16;
    EXPECT_EQ(SetupFor(kTabCode, in).warning, "");
}

// The code is shown encoded when the IC hides its code or the file is encoded.
TEST(CodeEditTabs, HiddenCodeOrEncodedFileIsShownEncoded) {
    _stBODYINFO hidden{};
    hidden.bHideCode = 1;
    hidden.byPROMWidth = 16;
    _stBODYINFO open{};
    open.byPROMWidth = 16;
    auto encodedFile = Image(&open, 2, 0, 0, 0);
    encodedFile.encodedFile = 1;
    EXPECT_TRUE(SetupFor(kTabCode, Image(&hidden, 2, 0, 0, 0)).encoded);
    EXPECT_TRUE(SetupFor(kTabCode, encodedFile).encoded);
    EXPECT_FALSE(SetupFor(kTabCode, Image(&open, 2, 0, 0, 0)).encoded);
}

// The writer's map marks every group it can lock (as a download leaves it); the
// code tab hides only the groups whose lock bit the image's option word sets.
TEST(CodeEditTabs, PartialLockRangesAreTheGroupsTheOptionLocks) {
    // The hidden groups are the bits set in both word 0 of the map and word 0 of the option. For
    // example, 0x78 and 0x48 share bits 3 and 6, so groups 0 to 3 and 12 to 15 give 0x000 to 0x3FF
    // and 0xC00 to 0xFFF.
    Qz20m8 q;
    const struct {
        BYTE mapWord0;
        BYTE optionWord0;
        std::vector<LockRange> hidden;
    } cases[] = {
        {0x78, 0x00, {}},
        {0x78, 0x08, {{0x000, 0x3FF}}},
        {0x78, 0x48, {{0x000, 0x3FF}, {0xC00, 0xFFF}}},
        {0x78, 0x78, {{0x000, 0x3FF}, {0x400, 0x7FF}, {0x800, 0xBFF}, {0xC00, 0xFFF}}},
        {0x08, 0x48, {{0x000, 0x3FF}}}, // a bit the writer's map lacks locks nothing
        {0x00, 0x78, {}},
    };
    for (const auto& c : cases) {
        std::vector<BYTE> map(66, 0);
        map[0] = c.mapWord0;
        std::vector<BYTE> option(0x40, 0);
        option[0] = c.optionWord0;
        auto in = Image(&q.ic, 0x2000, option.size(), 0, 0);
        in.lockMap = map;
        in.option = option;
        EXPECT_EQ(SetupFor(kTabCode, in).lockRanges, c.hidden)
            << std::hex << int{c.mapWord0} << " " << int{c.optionWord0};
        EXPECT_TRUE(SetupFor(kTabData, in).lockRanges.empty());
        // With no map at all, no range is hidden.
        in.lockMap = {};
        EXPECT_TRUE(SetupFor(kTabCode, in).lockRanges.empty());
    }
    // An option image too short to hold the lock word locks nothing.
    std::vector<BYTE> map(66, 0xFF);
    const std::vector<BYTE> shortOption{0xFF};
    EXPECT_TRUE(PartialLockRanges(q.ic, map, shortOption).empty());
}

TEST(CodeEditTabs, Type31FamiliesReadTheirWordWithinTheMap) {
    // Families 19 and 20 keep their lock words from word address 32 on.
    _stPARTIALLOCK locks[] = {{32, 0, 0, 0}, {33, 1, 1, 1}, {0, 0, 2, 2}, {60, 0, 3, 3}};
    _stPARTIALLOCKARY list{4, locks};
    _stBODYINFO ic{};
    ic.byProgramIdx = 19;
    ic.pPartialLockAry = &list;
    std::vector<BYTE> map(64, 0xFF);
    const std::vector<BYTE> option(128, 0xFF); // every lock bit set
    const auto all = PartialLockRanges(ic, map, option);
    EXPECT_EQ(all, (std::vector<LockRange>{{0, 255}, {256, 511}, {768, 1023}}));
    // A shorter map: word 28 (address 60) lies past it and is never read.
    std::vector<BYTE> shortMap(8, 0xFF);
    // Only the two words inside 8 bytes count, so group 3's range drops out.
    EXPECT_EQ(PartialLockRanges(ic, shortMap, option), (std::vector<LockRange>{{0, 255}, {256, 511}}));
    // Family 20 reads the same way and also gives two ranges.
    ic.byProgramIdx = 20;
    EXPECT_EQ(PartialLockRanges(ic, shortMap, option).size(), 2u);
}

// ---- identification code -------------------------------------------------------------

using identify::CIdentifyCodeModel;

// Enabled type 0, or -1, selects the ID field, type 1 enable-password and type 2 disable-password,
// and the password choices show the show-password box. When the dialog is disabled nothing is
// selected and the code is empty. The checked state is compared only where it is visible or the ID
// is chosen.
TEST(IdentifyCode, StateOfEnabledFlagAndType) {
    const struct {
        int enable, type;
        bool id, enablePw, disablePw, codeEnabled, showVisible, showChecked;
    } cases[] = {
        {1, 0, true, false, false, true, false, true},   {1, 1, false, true, false, true, true, false},
        {1, 2, false, false, true, true, true, false},   {1, -1, true, false, false, true, false, true},
        {0, 0, false, false, false, false, false, true}, {0, 2, false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        CIdentifyCodeModel m;
        m.m_bEnable = c.enable;
        m.m_nType = c.type;
        m.m_sIdenty = "AB";
        const auto v = m.State();
        EXPECT_EQ(v.enableId, c.id) << c.enable << c.type;
        EXPECT_EQ(v.enablePassword, c.enablePw) << c.enable << c.type;
        EXPECT_EQ(v.disablePassword, c.disablePw) << c.enable << c.type;
        EXPECT_EQ(v.codeEnabled, c.codeEnabled) << c.enable << c.type;
        EXPECT_EQ(v.code, c.enable ? "AB" : "") << c.enable << c.type;
        EXPECT_EQ(v.showPasswordVisible, c.showVisible) << c.enable << c.type;
        if (c.showVisible || c.id) {
            EXPECT_EQ(v.showPasswordChecked, c.showChecked) << c.enable << c.type;
        }
    }
}

// Open always sets m_bInitial. Only password mode with a type-31 IC and type 1 or 2 clears the
// enable flag and the code.
TEST(IdentifyCode, OpeningHidesAStoredPasswordChoice) {
    const struct {
        int passwordMode, type31, type;
        int enableAfter;
    } cases[] = {{1, 1, 1, 0}, {1, 1, 2, 0}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    for (const auto& c : cases) {
        CIdentifyCodeModel m;
        m.m_bPasswordMode = c.passwordMode;
        m.m_bType31 = c.type31;
        m.m_nType = c.type;
        m.m_bEnable = 1;
        m.m_sIdenty = "ABC";
        m.Open();
        EXPECT_EQ(m.m_bInitial, 1);
        EXPECT_EQ(m.m_bEnable, c.enableAfter);
        EXPECT_EQ(m.m_sIdenty, c.enableAfter ? "ABC" : "");
    }
}

// Each click sets the type and enable flag and clears the code. Unchecking disable-password sets
// type -1 and turns the dialog off.
TEST(IdentifyCode, ClicksChooseOrClear) {
    CIdentifyCodeModel m;
    m.m_sIdenty = "XY";
    const struct {
        int id;
        bool checked;
        int type, enable;
    } steps[] = {
        {identify::IDC_ENABLE_ID, true, 0, 1},
        {identify::IDC_ENABLE_PASSWORD, true, 1, 1},
        {identify::IDC_DISABLE_PASSWORD, true, 2, 1},
        {identify::IDC_DISABLE_PASSWORD, false, -1, 0},
    };
    for (const auto& s : steps) {
        m.Click(s.id, s.checked);
        EXPECT_EQ(m.m_nType, s.type) << s.id;
        EXPECT_EQ(m.m_bEnable, s.enable) << s.id;
        EXPECT_EQ(m.m_sIdenty, "") << s.id;
    }
}

// Accept stores the code even when it is refused. An ID needs 1 to 3 characters with no blank, and
// a password needs 3, so "AB" is refused. "A\xC3\xA9" is three bytes but is refused as a password.
// A disabled dialog accepts an empty code.
TEST(IdentifyCode, OkChecks) {
    const struct {
        int enable, type;
        std::string code;
        std::string message;
    } cases[] = {
        {1, 0, "", identify::kTextIdLength},
        {1, 0, "A", ""},
        {1, 0, "~!~", ""},
        {1, 0, "A B", identify::kTextIdLength},
        {1, 0, "ABCD", identify::kTextIdLength},
        {1, 1, "AB", identify::kTextPasswordLength},
        {1, 2, "ABC", ""},
        {1, 2, "A\xC3\xA9", identify::kTextPasswordLength},
        {0, -1, "", ""},
    };
    for (const auto& c : cases) {
        CIdentifyCodeModel m;
        m.m_bEnable = c.enable;
        m.m_nType = c.type;
        EXPECT_EQ(m.Accept(c.code), c.message) << c.code;
        EXPECT_EQ(m.m_sIdenty, c.code);
    }
}

// A wait of 3 counts down "2s", "1s", "0s" with OK disabled; the fourth Tick returns false and
// restores "OK". With no wait, no countdown starts and OK stays enabled.
TEST(IdentifyCode, CountdownKeepsOkDisabled) {
    CIdentifyCodeModel m;
    m.m_nTimeWait = 3;
    ASSERT_TRUE(m.StartCountdown());
    EXPECT_FALSE(m.OkEnabled());
    for (const char* caption : {"2s", "1s", "0s"}) {
        EXPECT_TRUE(m.Tick());
        EXPECT_EQ(m.OkCaption(), caption);
        EXPECT_FALSE(m.OkEnabled());
    }
    EXPECT_FALSE(m.Tick());
    EXPECT_EQ(m.OkCaption(), "OK");
    EXPECT_TRUE(m.OkEnabled());

    CIdentifyCodeModel none;
    EXPECT_FALSE(none.StartCountdown());
    EXPECT_TRUE(none.OkEnabled());
}

} // namespace
