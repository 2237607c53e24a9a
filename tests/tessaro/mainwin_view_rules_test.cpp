// The main window's view rules and menu model as tables, without a window.
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/ViewRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace {

using namespace mainui;

// ---- the locale's code page -------------------------------------------------------

struct LocaleCase {
    // Each row pairs a locale string with the code page expected for it.
    const char* locale;
    const char* codePage;
};
class CodePageTest : public ::testing::TestWithParam<LocaleCase> {};
TEST_P(CodePageTest, MapsTheLanguage) {
    EXPECT_EQ(CodePageForLocale(GetParam().locale), GetParam().codePage);
}
// The language part decides the code page, whatever encoding or @modifier follows. pl, cs and hu
// give 1250; ru gives 1251; en, de and fr give 1252; ja gives 932. Chinese splits by territory:
// 936 for CN and 950 for TW. C, POSIX, an empty string and an unknown locale all give 1252.
INSTANTIATE_TEST_SUITE_P(
    Locales, CodePageTest,
    ::testing::Values(LocaleCase{"pl_PL.UTF-8", "1250"}, LocaleCase{"cs_CZ", "1250"},
                      LocaleCase{"hu_HU.UTF-8", "1250"}, LocaleCase{"ru_RU.KOI8-R", "1251"},
                      LocaleCase{"en_US.UTF-8", "1252"}, LocaleCase{"de_DE@euro", "1252"},
                      LocaleCase{"fr", "1252"}, LocaleCase{"ja_JP.UTF-8", "932"},
                      LocaleCase{"zh_CN.GB18030", "936"}, LocaleCase{"zh_TW.Big5", "950"},
                      LocaleCase{"C", "1252"}, LocaleCase{"POSIX", "1252"}, LocaleCase{"", "1252"},
                      LocaleCase{"xx_YY", "1252"}));

// ---- tabs and the hex view ----------------------------------------------------------

TEST(ViewRulesTest, TabsFollowTheMemoriesPresent) {
    // Each row sets which memories exist and the flags for emulated EEPROM and external flash.
    // With external flash, a Voice memory shows under a Data tab. With emulation, the Data tab is
    // captioned "Emulated EEPROM". No memories means no tabs.
    struct Case {
        bool code, option, data, voice, emulated, mxic;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {
        {true, true, false, false, false, false, {"Code", "Option"}},         // QZ12S5
        {true, true, true, false, false, false, {"Code", "Option", "Data"}},  // QZ20M8
        {true, true, false, true, false, false, {"Code", "Option", "Voice"}}, // QZ64V1
        {true, true, false, true, false, true, {"Code", "Option", "Data"}},   // VOICE (external flash)
        {true, true, true, false, true, false, {"Code", "Option", "Emulated EEPROM"}},
        {false, false, false, false, false, false, {}},
    };
    for (const Case& c : cases) {
        const auto contents = HexContents(c.code, c.option, c.data, c.voice);
        // HexContents ends with kContentNone in every row, including the row with no memory at
        // all.
        EXPECT_EQ(contents.back(), kContentNone);
        EXPECT_EQ(TabCaptions(contents, c.emulated, c.mxic), c.tabs);
    }
}

// Code and Option show 4 address digits over 2-byte words without ASCII. Data and Voice show 6
// digits over single bytes with ASCII. Emulated Data keeps ASCII but takes the 4-digit, 2-byte
// layout. Every row has 8 words per row, and white-on-black ASCII goes together with showing
// ASCII.
TEST(ViewRulesTest, HexViewSettingsByContent) {
    struct Case {
        DWORD content;
        bool emulated;
        int digits, bytesPerWord;
        bool ascii;
    };
    const Case cases[] = {
        {kContentCode, false, 4, 2, false}, {kContentOption, false, 4, 2, false},
        {kContentData, false, 6, 1, true},  {kContentData, true, 4, 2, true},
        {kContentVoice, false, 6, 1, true},
    };
    for (const Case& c : cases) {
        HexViewInput in;
        in.content = c.content;
        in.emulated = c.emulated;
        in.imageLength = 64;
        const HexViewSettings v = ViewForContent(in);
        EXPECT_EQ(v.addressDigits, c.digits) << c.content;
        EXPECT_EQ(v.bytesPerWord, c.bytesPerWord) << c.content;
        EXPECT_EQ(v.wordsPerRow, 8);
        EXPECT_EQ(v.showAscii, c.ascii);
        EXPECT_EQ(v.asciiWhiteOnBlack, c.ascii);
    }
}

// Among these rows, only a 64-byte image without full range is cut, to 32. Full range and lengths
// of 128, 16, 20 and 0 are shown as given.
TEST(ViewRulesTest, OptionImageShownLengthIsClamped) {
    struct Case {
        std::size_t length;
        bool fullRange;
        std::size_t shown;
    };
    for (const Case c : {Case{64, false, 32}, Case{64, true, 64}, Case{128, false, 128}, Case{16, false, 16},
                         Case{0, false, 0}, Case{20, true, 20}}) {
        EXPECT_EQ(OptionShownLength(c.length, c.fullRange), c.shown) << c.length << " " << c.fullRange;
    }
}

// A bootloader tail of 0x800 bytes exceeds the 0x200 image, yet the shown length stops at 0 rather
// than wrapping as an unsigned subtraction would. With a 0x1000 image the length is 0x1000 - 0x800
// = 0x800.
TEST(ViewRulesTest, BootLoaderTailLargerThanTheImageNeverUnderflows) {
    HexViewInput in;
    in.content = kContentCode;
    in.imageLength = 0x200;
    in.bootloaderIc = true;
    in.bootloaderBytes = 0x800;
    const HexViewSettings v = ViewForContent(in);
    EXPECT_EQ(v.length, 0u);
    EXPECT_EQ(v.blSizeWords, 0x100);
    in.imageLength = 0x1000;
    EXPECT_EQ(ViewForContent(in).length, 0x800u);
}

TEST(ViewRulesTest, PartialLockRangesFollowTheLockBits) {
    // QZ20M8's entry 0.3{0-7}: word 0, bit 3, pages 0..7.
    const std::vector<PartialLockEntry> table = {{0, 3, 0, 7}, {1, 0, 8, 9}, {40, 0, 10, 11}};
    // Each entry names an option word, a bit, and a first and last page. Setting option[0] = 0x08
    // sets bit 3 of word 0, which locks pages 0..7 as bytes 0 to 0x7FF. Word 1 lies at byte 2, so
    // option[2] = 0x01 adds pages 8..9 as 0x800 to 0x9FF. An all-zero image locks nothing.
    std::vector<BYTE> option(64, 0);
    EXPECT_TRUE(GetPLDefinition(table, option).empty());
    option[0] = 0x08;
    EXPECT_EQ(GetPLDefinition(table, option), (std::vector<LockRange>{{0, 0x7FF}}));
    option[2] = 0x01;
    EXPECT_EQ(GetPLDefinition(table, option), (std::vector<LockRange>{{0, 0x7FF}, {0x800, 0x9FF}}));
    // A word the image does not hold (40) is skipped; a short image reads nothing past its end.
    EXPECT_EQ(GetPLDefinition(table, std::span<const BYTE>(option.data(), 1)).size(), 0u);
    // Bit numbers count modulo 32.
    const std::vector<PartialLockEntry> wide = {{0, 35, 0, 0}};
    // Bit 35 is taken as bit 3, which option[0] sets, so exactly one range results.
    EXPECT_EQ(GetPLDefinition(wide, option).size(), 1u);
}

// Of states 0 through 3, only writer states 1 and 2 colour the hex view blue.
TEST(ViewRulesTest, HexColoursFollowTheState) {
    for (DWORD state : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(HexBlue(state), state == 1 || state == 2) << state;
    }
}

// Body type 2 enables Blank, Program, Lock and Erase. Partial programming then greys Program and
// Erase. Body type 4 greys Blank and Lock, and body type 5 leaves only Program.
TEST(ViewRulesTest, BodyTypesAndPartialProgrammingInTheButtonRules) {
    struct Case {
        const char* name;
        DWORD bodyType;
        bool partial;
        bool blank, program, lock, erase;
    };
    const Case cases[] = {
        {"QZ20M8 MTP", 2, false, true, true, true, true},
        {"partial programming", 2, true, true, false, true, false},
        {"QZ24E2 body type 4", 4, false, false, true, false, true},
        {"QZ9407 body type 5", 5, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        UiStateSnapshot s;
        s.swState = 1;
        s.hasIc = s.fileOpened = true;
        s.bodyType = c.bodyType;
        s.partialProgramming = c.partial;
        // The list becomes a map so each control can be read by id. at() throws if the rules left
        // a control out, and that fails the test.
        std::map<int, bool> on;
        for (const auto& [id, enabled] : EnableMenuAndOpButtons(s)) {
            on[id] = enabled;
        }
        EXPECT_EQ(on.at(1001), c.blank) << c.name;
        EXPECT_EQ(on.at(1002), c.program) << c.name;
        EXPECT_EQ(on.at(1006), c.lock) << c.name;
        EXPECT_EQ(on.at(1019), c.erase) << c.name;
    }
}

// ---- check boxes and captions ---------------------------------------------------------

TEST(ViewRulesTest, CheckBoxesAndCaptions) {
    // Check ID is set only for the body-type-1 row without voice memory. Erase-before is set for
    // body type 2 and for external flash. The range caption names Voice only when voice memory
    // exists without external flash. External flash changes the erase caption to erasing Data.
    struct Case {
        const char* ic;
        DWORD bodyType;
        bool mxic;
        DWORD data, voice;
        bool checkId, eraseBefore;
        const char* rangeAll;
        const char* erase;
    };
    const Case cases[] = {
        {"QZ12S5", 1, false, 0, 0, true, false, "Code+Option+Data", "Auto Erase Before Program"},
        {"QZ64V1", 1, false, 0, 0x8000, false, false, "Code+Option+Voice", "Auto Erase Before Program"},
        {"QZ20M8", 2, false, 256, 0, false, true, "Code+Option+Data", "Auto Erase Before Program"},
        {"VOICE", 1, true, 0, 0x10000, false, true, "Code+Option+Data", "Erase Data Before Program"},
    };
    for (const Case& c : cases) {
        CheckBoxInput in;
        in.hasIc = true;
        in.icName = c.ic;
        in.bodyType = c.bodyType;
        in.mxicFlash = c.mxic;
        in.hasDataMemory = c.data != 0;
        in.hasVoiceMemory = c.voice != 0;
        in.swState = 1;
        const CheckBoxStates s = UpdateAutoEraseCheckIDRules(in);
        EXPECT_TRUE(s.autoUpload) << c.ic;
        EXPECT_EQ(s.checkId, c.checkId) << c.ic;
        EXPECT_EQ(s.eraseBefore, c.eraseBefore) << c.ic;
        EXPECT_EQ(s.rangeAllCaption, c.rangeAll) << c.ic;
        EXPECT_EQ(s.eraseCaption, c.erase) << c.ic;
    }
    // A v61 file turns auto upload off. noCheckId turns Check ID off even for body type 1.
    CheckBoxInput v61;
    v61.hasIc = true;
    v61.v61File = true;
    EXPECT_FALSE(UpdateAutoEraseCheckIDRules(v61).autoUpload);
    CheckBoxInput noCheck;
    noCheck.hasIc = true;
    noCheck.bodyType = 1;
    noCheck.noCheckId = true;
    EXPECT_FALSE(UpdateAutoEraseCheckIDRules(noCheck).checkId);
}

// For an ordinary body, the given names are listed as they are. The "VOICE" body lists "Voice
// Data", or the alias when the flag is set. A null body lists nothing. ChangeDlgText joins a
// nonempty title after the base with "  -  ", and an empty title leaves the base alone.
TEST(ViewRulesTest, IcListAndCaption) {
    _stBODYINFO body{};
    std::snprintf(body.szBody, sizeof body.szBody, "QZ20M8");
    EXPECT_EQ(IcListEntries(&body, {"QZ20M8", "QZ20M9"}, false, ""),
              (std::vector<std::string>{"QZ20M8", "QZ20M9"}));
    std::snprintf(body.szBody, sizeof body.szBody, "VOICE");
    EXPECT_EQ(IcListEntries(&body, {}, false, ""), (std::vector<std::string>{"Voice Data"}));
    EXPECT_EQ(IcListEntries(&body, {}, true, "Alias"), (std::vector<std::string>{"Alias"}));
    EXPECT_TRUE(IcListEntries(nullptr, {}, false, "").empty());
    EXPECT_EQ(ChangeDlgText("", "Quillon"), "Quillon");
    EXPECT_EQ(ChangeDlgText("T", "Quillon"), "Quillon  -  T");
}

// The returned control id follows the memories present: code only, code with option, and code with
// option and data each give a different one. A null body gives 0.
TEST(ViewRulesTest, ChecksumRangeFollowsTheMemories) {
    _stBODYINFO body{};
    body.nSizeOfCode = 0x1000;
    EXPECT_EQ(ChecksumRangeButton(&body), 1201);
    body.nSizeOfOpt = 32;
    EXPECT_EQ(ChecksumRangeButton(&body), 1202); // QZ12S5
    body.nSizeOfData = 256;
    EXPECT_EQ(ChecksumRangeButton(&body), 1203); // QZ20M8
    EXPECT_EQ(ChecksumRangeButton(nullptr), 0);
}

// ---- menus ---------------------------------------------------------------------------

std::map<UINT, bool> Commands(const std::vector<MenuState>& states) {
    std::map<UINT, bool> out;
    for (const MenuState& s : states) {
        if (!s.target.popup) {
            out[s.target.command] = s.enabled;
        }
    }
    return out;
}
// Collects the same for popup entries, keyed by which popup each one is.
std::map<Popup, bool> Popups(const std::vector<MenuState>& states) {
    std::map<Popup, bool> out;
    for (const MenuState& s : states) {
        if (s.target.popup) {
            out[*s.target.popup] = s.enabled;
        }
    }
    return out;
}

// With no connection, every writer command and the Download Setting, Buzzer and Lcm popups are
// grey. Save stays available.
TEST(MenuRulesTest, WithoutAWriterTheWriterCommandsAreGrey) {
    MenuSnapshot s;
    s.ui.fileOpened = true;
    s.ui.swState = 1;
    const auto states = EnableMenuRules(s);
    const auto commands = Commands(states);
    for (UINT id :
         {ID_FILE_SELECT_IC, ID_FILE_OPEN_DOWNLOAD, ID_FILE_DOWNLOAD, ID_FILE_UPLOAD, ID_SETTING_PACKAGE,
          ID_SETTING_ID_CODE, ID_SETTING_LOCK_UPLOAD, ID_TOOL_LOCKED_CHECKSUM}) {
        EXPECT_FALSE(commands.at(id)) << id;
    }
    const auto popups = Popups(states);
    for (Popup p : {Popup::DownloadSetting, Popup::Buzzer, Popup::Lcm}) {
        EXPECT_FALSE(popups.at(p));
    }
    EXPECT_TRUE(commands.at(ID_FILE_SAVE));
}

TEST(MenuRulesTest, ConnectedWithAFile) {
    MenuSnapshot s;
    s.connected = true;
    s.ui.fileOpened = true;
    s.ui.swState = 1;
    // Lock upload is on at start: Upload grey.
    EXPECT_FALSE(Commands(EnableMenuRules(s)).at(ID_FILE_UPLOAD));
    // Clearing lockUpload enables Upload, next to Download and Select IC.
    s.lockUpload = 0;
    auto commands = Commands(EnableMenuRules(s));
    EXPECT_TRUE(commands.at(ID_FILE_UPLOAD));
    EXPECT_TRUE(commands.at(ID_FILE_DOWNLOAD));
    EXPECT_TRUE(commands.at(ID_FILE_SELECT_IC));
    // Security mode without the engineering mode: Download grey, Select IC grey.
    s.ui.securityMode = true;
    commands = Commands(EnableMenuRules(s));
    EXPECT_FALSE(commands.at(ID_FILE_DOWNLOAD));
    EXPECT_FALSE(commands.at(ID_FILE_SELECT_IC));
    EXPECT_FALSE(commands.at(ID_FILE_UPLOAD));
    // Engineering mode brings Download back while security mode is on.
    s.ui.engineeringMode = true;
    EXPECT_TRUE(Commands(EnableMenuRules(s)).at(ID_FILE_DOWNLOAD));
}

// During an access, every command in the list is grey, and the list includes the language and RFID
// commands. Afterwards, Open, Upload and the last language slot are enabled again.
TEST(MenuRulesTest, AroundAWriterAccess) {
    MenuSnapshot s;
    s.connected = true;
    s.lockUpload = 0;
    s.hasNewEntries = true;
    const auto during = Commands(AccessWriterMenuRules(s, true));
    for (const auto& [id, enabled] : during) {
        EXPECT_FALSE(enabled) << id;
    }
    EXPECT_EQ(during.count(ID_LANG_FIRST), 1u);
    EXPECT_EQ(during.count(ID_FILE_NEW_RFID_CMD), 1u);
    const auto after = Commands(AccessWriterMenuRules(s, false));
    EXPECT_TRUE(after.at(ID_FILE_OPEN));
    EXPECT_TRUE(after.at(ID_FILE_UPLOAD));
    EXPECT_TRUE(after.at(ID_LANG_LAST));
}

// A Config.ini as a map; missing keys read their defaults.
struct FakeConfig {
    // Keys join section and key with a slash, as in "Main_Menu/&File".
    std::map<std::string, std::string> values; // "section/key"
    // Reads the switches through two lookups, one for numbers and one for strings. Each returns
    // the default when the key is absent. std::stoi throws on a value that is not a number.
    MenuSwitches Read() const {
        return ReadMenuSwitches(
            [this](const char* section, const char* key, int def) {
                const auto it = values.find(std::string(section) + "/" + key);
                return it != values.end() ? std::stoi(it->second) : def;
            },
            [this](const char* section, const char* key, const char* def) {
                const auto it = values.find(std::string(section) + "/" + key);
                return it != values.end() ? it->second : std::string(def);
            });
    }
};

// Translation returns each key unchanged, so menu texts compare equal to their keys. There are
// three speed names, with Normal current.
MenuContext Context() {
    MenuContext ctx;
    ctx.translate = [](const std::string& key) { return key; };
    ctx.speedNames = {"Normal", "Fast", "Safe"};
    ctx.curSpeedIdx = 0;
    return ctx;
}

// Lists a menu's item texts in order, writing "-" for each separator.
std::vector<std::string> Titles(const tessaro::CMenuModel& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
        out.push_back(menu.GetItem(i)->separator ? "-" : menu.GetItem(i)->text);
    }
    return out;
}

// Only the File switch is given. Every other switch takes its default, which keeps all five
// top-level popups and the help guide texts.
TEST(MenuModelTest, ShippedSwitchesKeepEverything) {
    FakeConfig config{{{"Main_Menu/&File", "1"}}};
    const MenuSwitches sw = config.Read();
    auto bar = BuildMainMenuTemplate();
    ASSERT_TRUE(ApplyMenuSwitches(*bar, sw, Context()));
    EXPECT_EQ(Titles(*bar), (std::vector<std::string>{"&File", "&Language", "&Setting", "&Tool", "&Help"}));
    const auto* help = FindPopup(*bar, sw, Popup::Help);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->FindItem(ID_HELP_GUIDE)->text, "Ostrel User's Guide");
    EXPECT_EQ(help->FindItem(ID_HELP_GUIDE2)->text, "Tallow User's Guide");
    // The Programming Speed popup: three named speeds, the mark on Normal.
    const auto* speed = FindPopup(*bar, sw, Popup::Speed);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(Titles(*speed), (std::vector<std::string>{"Normal", "Fast", "Safe"}));
    EXPECT_TRUE(speed->FindItem(ID_SPEED_FIRST)->checked);
    EXPECT_FALSE(speed->FindItem(ID_SPEED_FIRST + 1)->checked);
}

// ApplyMenuSwitches fails both when the File switch is absent and when it is 0.
TEST(MenuModelTest, MissingFileSwitchIsAConfigurationError) {
    FakeConfig config;
    auto bar = BuildMainMenuTemplate();
    EXPECT_FALSE(ApplyMenuSwitches(*bar, config.Read(), Context()));
    config.values["Main_Menu/&File"] = "0";
    EXPECT_FALSE(ApplyMenuSwitches(*bar, config.Read(), Context()));
}

// Removing top-level popups shifts the remaining ones left, yet FindPopup still finds each kept
// popup, checked by its first command. Switching off Identification Code Setting and Buzzer, or
// Download Setting and LCM, inside Setting leaves the top level unchanged.
TEST(MenuModelTest, PopupsAreFoundAtTheirShiftedPositions) {
    struct Case {
        std::map<std::string, std::string> values;
        std::vector<std::string> top;
    };
    const Case cases[] = {
        {{{"Main_Menu/&Language", "0"}}, {"&File", "&Setting", "&Tool", "&Help"}},
        {{{"Main_Menu/&Setting", "0"}, {"Main_Menu/&Tool", "0"}}, {"&File", "&Language", "&Help"}},
        {{{"Setting/Identification Code Setting", "0"}, {"Setting/Buzzer", "0"}},
         {"&File", "&Language", "&Setting", "&Tool", "&Help"}},
        {{{"Setting/Download Setting", "0"}, {"Setting/LCM", "0"}},
         {"&File", "&Language", "&Setting", "&Tool", "&Help"}},
    };
    for (const Case& c : cases) {
        FakeConfig config{c.values};
        // The File switch is forced on in every row, since without it ApplyMenuSwitches fails.
        config.values["Main_Menu/&File"] = "1";
        const MenuSwitches sw = config.Read();
        auto bar = BuildMainMenuTemplate();
        ASSERT_TRUE(ApplyMenuSwitches(*bar, sw, Context()));
        EXPECT_EQ(Titles(*bar), c.top);
        struct Expect {
            Popup popup;
            UINT firstCommand;
            bool kept;
        };
        // Security is kept whenever Setting is, while Lcm and Buzzer also need their own switch.
        // Setting has no first command to compare, so 0 skips that check.
        for (const Expect& e :
             {Expect{Popup::Setting, 0, sw.setting}, Expect{Popup::Tool, ID_TOOL_FW_UPDATE, sw.tool},
              Expect{Popup::Help, ID_HELP_GUIDE, sw.help},
              Expect{Popup::Security, ID_SECURITY_ON, sw.setting},
              Expect{Popup::Lcm, ID_LCM_DEFAULT, sw.setting && sw.lcm},
              Expect{Popup::Buzzer, ID_BUZZER_GREAT, sw.setting && sw.buzzer},
              Expect{Popup::Language, ID_LANG_FIRST, sw.language}}) {
            tessaro::CMenuModel* popup = FindPopup(*bar, sw, e.popup);
            EXPECT_EQ(popup != nullptr, e.kept) << static_cast<int>(e.popup);
            if (popup != nullptr && e.firstCommand != 0) {
                EXPECT_EQ(popup->GetItem(0)->command, e.firstCommand) << static_cast<int>(e.popup);
            }
        }
        if (sw.setting) {
            // The Setting menu's entry for the Security popup carries the text "Security Mode".
            auto* item = FindPopupItem(*bar, sw, Popup::Security);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text, "Security Mode");
        }
    }
}

TEST(MenuModelTest, LanguageMenuShowsAtMostNineteenEntries) {
    for (int count : {2, 19, 21}) {
        auto bar = BuildMainMenuTemplate();
        // Index 1 of the template bar is Language. FillLanguageMenu lists at most 19 of the names,
        // drops the stray slot, and marks the entry at the given index, here 1.
        tessaro::CMenuModel& language = *bar->GetSubMenu(1);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("L" + std::to_string(i));
        }
        FillLanguageMenu(language, names, 1);
        EXPECT_EQ(language.GetMenuItemCount(), std::min(count, 19)) << count;
        EXPECT_EQ(language.FindCommand(ID_LANG_STRAY_SLOT), -1);
        EXPECT_TRUE(language.FindItem(ID_LANG_FIRST + 1)->checked);
        EXPECT_FALSE(language.FindItem(ID_LANG_FIRST)->checked);
    }
}

TEST(MenuModelTest, PopupUpdateRunsCommandsAndPopupsThroughTheirFirstEntry) {
    auto bar = BuildMainMenuTemplate();
    // Index 2 is Setting. The result holds each plain command plus the first command of each
    // nested popup, so Buzzer, Security and Lcm appear through their first entries.
    const auto commands = PopupUpdateCommands(*bar->GetSubMenu(2)); // Setting
    EXPECT_EQ(commands, (std::vector<UINT>{ID_SETTING_PACKAGE, ID_SETTING_ID_CODE, ID_BUZZER_GREAT,
                                           ID_SECURITY_ON, ID_LCM_DEFAULT}));
}

// The keys a user has for the menu's commands, each naming a command the menu holds.
TEST(MenuModelTest, AcceleratorsNameMenuCommands) {
    // The expected key table is compared whole at the end, so no key can be missing or extra.
    const std::map<std::string_view, UINT> keys = {
        {"Ctrl+O", ID_FILE_OPEN},          {"Ctrl+S", ID_FILE_SAVE},   {"Ctrl+D", ID_FILE_DOWNLOAD},
        {"Ctrl+L", ID_FILE_OPEN_DOWNLOAD}, {"Ctrl+U", ID_FILE_UPLOAD}, {"Ctrl+I", ID_FILE_SELECT_IC},
        {"Ctrl+E", ID_FILE_EXPORT_HEX},    {"F1", ID_HELP_GUIDE},
    };
    auto bar = BuildMainMenuTemplate();
    std::map<std::string_view, UINT> table;
    for (const Accelerator& a : AcceleratorTable()) {
        // emplace returns false for a key already seen, which flags a key bound twice.
        EXPECT_TRUE(table.emplace(a.keys, a.command).second) << a.keys << " twice";
        // Every accelerator must name a command present in the built menu.
        EXPECT_NE(bar->FindItem(a.command), nullptr) << a.keys << " names no menu command: " << a.command;
    }
    EXPECT_EQ(table, keys);
}

} // namespace
