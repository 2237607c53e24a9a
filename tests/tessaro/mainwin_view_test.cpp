// The main window's data view, language, menus, writer texts and window
// switching through CMainUI, with a recording view and the shipped device data.
#include "mainview_recorder.h"
#include "mainwin_fixture.h"

#include "platform/profile.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/mainwindow/MainView.h"

#include <atomic>
#include <functional>
#include <semaphore>
#include <thread>
#include <utility>

namespace tessaro::test {
namespace {

using namespace mainui;

// Exercises CMainUI's main window against a RecordingMainView that records tabs, hex settings,
// control states, texts, output lines and menu changes, using the shipped device data and, in some
// cases, the shipped Config.ini. MainViewTest builds a fresh window per case through ViewWindow,
// selects an IC with the fixture's SelectIc and fills the memory buffer with LoadImages. It then
// drives UpdateUI, OnSelchangeTabData, CommMessage, the language calls or the multi-UI hooks, and
// reads back what reached mview. mview outlives each window and is shared by all of them, so cases
// that count changes reset it first. Two cases run a second thread against the window, and the
// window-switching cases pump messages so the posted switch and hand-back run in order.
class MainViewTest : public MainWindowTest {
protected:
    CMainUI& ViewWindow() {
        // The old window is destroyed before the new one is built, so anything its destructor does
        // to shared records happens first; CommandCallersNeverTouchTheView therefore sets the
        // caller type only after this call.
        main.reset();
        // Every change the window makes to its view goes to mview, which is the only thing the
        // cases inspect.
        main = std::make_unique<CMainUI>(app(), &mview);
        main->Create();
        // Each case needs driver 1 loaded before it selects an IC or builds menus; a return other
        // than 1 is reported but the case goes on.
        EXPECT_EQ(main->LoadCorrespondingDLL(1), 1);
        return *main;
    }
    // The shipped Config.ini's menu switches in the test's own copy.
    void UseShippedConfig() {
        // Later WritePrivateProfileString edits touch only this copy. Because the copy overwrites,
        // each call also undoes the previous case's edits.
        std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Loads images as an opened file would leave them, for the selected IC.
    void LoadImages(const _stBODYINFO& body, std::size_t optionBytes) {
        // The sizes come from the selected body, so SelectIc must run before this.
        CMemBuffer& m = main->m_oMemBuffer;
        // The code image is twice the body's code size in bytes; for example, a code size of
        // 0x1000 gives a 0x2000-byte image. The fixed fill bytes make any shown slice non-zero.
        m.m_pMemCode.assign(2 * body.nSizeOfCode, 0x5A);
        m.m_nLenCode = static_cast<DWORD>(m.m_pMemCode.size());
        // Option bytes are zero, so no option bit, such as the partial-lock bit, starts set.
        m.m_pMemOption.assign(optionBytes, 0);
        m.m_nLenOption = static_cast<DWORD>(optionBytes);
        m.m_pMemData.assign(body.nSizeOfData, 0x41);
        m.m_nLenData = body.nSizeOfData;
        m.m_pMemVoice.assign(body.nSizeOfVoice, 0x42);
        m.m_nLenVoice = body.nSizeOfVoice;
        // Set last, so the view treats the buffers as an opened file from the next update onward.
        main->m_bHasFileOpened = 1;
    }

    // Shared by every window the fixture builds. Assigning RecordingMainView{} empties it between
    // sub-cases that count changes.
    RecordingMainView mview;
};

// ---- data view ---------------------------------------------------------------------------

TEST_F(MainViewTest, TabsAndHexViewOfTheNamedIcs) {
    // One IC name and the tab captions its data view is expected to list, in order.
    struct Case {
        const char* ic;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {{"QZ12S5", {"Code", "Option"}},
                          {"QZ20M8", {"Code", "Option", "Data"}},
                          {"QZ64V1", {"Code", "Option", "Voice"}},
                          {"VOICE", {"Code", "Option", "Data"}}};
    // Each IC gets a new window, so tabs from an earlier IC cannot leak into its list.
    for (const Case& c : cases) {
        ViewWindow();
        const _stBODYINFO* body = SelectIc(c.ic);
        ASSERT_NE(body, nullptr);
        // The option image is twice the body's option size when that size exceeds 16, else 32
        // bytes; for example, an option size of 20 gives 40 and one of 8 gives 32.
        LoadImages(*body, body->nSizeOfOpt > 16 ? 2 * body->nSizeOfOpt : 32);
        // Tab 0 is selected before the update so the hex settings checked below are those of the
        // code tab.
        mview.current = 0;
        // Only the second update flag is set, as in every data-view case in this file.
        main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
        EXPECT_EQ(mview.tabs, c.tabs) << c.ic;
        EXPECT_EQ(mview.hex.settings.bytesPerWord, 2) << c.ic;
        EXPECT_EQ(mview.hex.settings.wordsPerRow, 8);
        EXPECT_EQ(mview.hex.settings.addressDigits, 4);
    }
    // QZ20M8's Data tab: 1-byte words, 6 address digits, the character column white on black.
    mview.current = 2;
    // The loop's last window is still selected; tab 2 is the third entry of its list, Data, and
    // its hex settings replace the code tab's.
    main->OnSelchangeTabData();
    EXPECT_EQ(mview.hex.settings.bytesPerWord, 1);
    EXPECT_EQ(mview.hex.settings.addressDigits, 6);
    EXPECT_TRUE(mview.hex.settings.asciiWhiteOnBlack);
}

// With the switch off, the option tab shows at most 32 bytes; with it on, it shows the whole
// image. A 20-byte image is shorter than the limit and shows whole.
TEST_F(MainViewTest, OptionTabShowsThirtyTwoBytesUnlessTheFullRangeSwitchIsSet) {
    ViewWindow();
    const _stBODYINFO* body = SelectIc("QZ20M8");
    struct Case {
        std::size_t image;
        int fullRange;
        std::size_t shown;
    };
    // Each case is image length, switch and expected count; for example, 64 bytes with the switch
    // off gives 32.
    for (const Case c : {Case{64, 0, 32}, Case{64, 1, 64}, Case{20, 0, 20}}) {
        LoadImages(*body, c.image);
        // The switch is read when the tab is drawn, so it must be set before the update and the
        // tab change.
        app().m_stHideParam.m_OptSwitch = c.fullRange;
        mview.current = 1;
        main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
        // Selected again so the tab change reads tab 1 whatever the update left selected.
        mview.current = 1;
        main->OnSelchangeTabData();
        EXPECT_EQ(mview.bytes.size(), c.shown) << c.image << " " << c.fullRange;
    }
}

// The code tab leaves out the boot loader's tail of an ISP or boot-loader-file
// IC; other code images show whole.
TEST_F(MainViewTest, CodeTabLeavesOutTheBootLoaderTail) {
    ViewWindow();
    const _stBODYINFO* body = SelectIc("QZ20M8");
    // The full code image in bytes, matching LoadImages; the expected count below subtracts the
    // hidden tail from it.
    const std::size_t code = 2 * body->nSizeOfCode;
    struct Case {
        int isp, type, blSize, btpEnable, btpType;
        std::size_t hidden; // bytes
    };
    // Each row is ISP flag, ISP type, boot-loader size, boot-loader-file switch and file type,
    // then the hidden bytes.
    const Case cases[] = {
        {0, 0, 0x200, 0, 0, 0},       // no boot loader
        {1, 0, 0x200, 0, 0, 0},       // ISP without a boot-loader type
        {1, 7, 0x200, 0, 0, 0x200},   // ISP boot loader: its own size
        {0, 0, 0x200, 1, 101, 0x400}, // boot-loader file 'e': 0x400
        {0, 0, 0x200, 1, 113, 0x800}, // boot-loader file 'q': 0x800
    };
    for (const Case& c : cases) {
        // Fresh images each case, so the earlier case's view cannot shape the next.
        LoadImages(*body, 64);
        // Both the ISP and boot-loader-file records are set in every case, so no value is left
        // over from the row before.
        main->m_stISP.bISP = c.isp;
        main->m_stISP.nType = c.type;
        main->m_stISP.wBLSize = static_cast<WORD>(c.blSize);
        main->m_stBtp.bEnable = c.btpEnable;
        main->m_stBtp.byType = static_cast<BYTE>(c.btpType);
        mview.current = 0;
        main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
        EXPECT_EQ(mview.bytes.size(), code - c.hidden) << c.isp << " " << c.btpType;
        // The tail is also passed in words; for example, 0x400 hidden bytes give 0x200 words.
        EXPECT_EQ(mview.hex.settings.blSizeWords, c.hidden / 2);
        EXPECT_TRUE(mview.hex.ignore.empty()) << "no ignore marks on the code tab";
    }
}

// The option tab carries the IC's ignore list as marks; the other tabs none.
TEST_F(MainViewTest, OptionTabCarriesTheIgnoreList) {
    ViewWindow();
    const _stBODYINFO* body = SelectIc("QZ20M8");
    LoadImages(*body, 64);
    // Each pair is a tab-independent ignore entry; the view is expected to carry them unchanged,
    // but only on the option tab.
    main->m_ignoreArray = {{1, 0x00F0}, {3, 0xF000}};
    main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
    const std::vector<std::pair<WORD, WORD>> marks{{1, 0x00F0}, {3, 0xF000}};
    // Tabs 0, 1 and 2 in turn, with the marks each should carry: none, the list, none.
    for (const auto& [tab, expected] :
         {std::pair{0, std::vector<std::pair<WORD, WORD>>{}}, std::pair{1, marks},
          std::pair{2, std::vector<std::pair<WORD, WORD>>{}}}) {
        mview.current = tab;
        // Re-selecting the tab redraws it, so the ignore marks are read for that tab alone.
        main->OnSelchangeTabData();
        EXPECT_EQ(mview.hex.ignore, expected) << "tab " << tab;
    }
}

TEST_F(MainViewTest, PartialLockMarksFollowTheOptionBit) {
    ViewWindow();
    const _stBODYINFO* body = SelectIc("QZ20M8");
    LoadImages(*body, 64);
    mview.current = 0;
    main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
    // All option bytes are zero, so no lock range is drawn at first.
    EXPECT_TRUE(mview.hex.lockRanges.empty());
    main->m_oMemBuffer.m_pMemOption[0] = 0x08; // bit 3 of option word 0
    // The tab is redrawn without reloading the images, so the range comes from rereading the
    // changed option byte; tab 0 is still selected.
    main->OnSelchangeTabData();
    ASSERT_EQ(mview.hex.lockRanges.size(), 1u);
    // A single range covering addresses 0 to 0x3FF is expected.
    EXPECT_EQ(mview.hex.lockRanges[0], (LockRange{0, 0x3FF})); // pages 0 to 3
    EXPECT_TRUE(mview.hex.settings.partialLock);
}

TEST_F(MainViewTest, HiddenCodeIsShownEncoded) {
    ViewWindow();
    const _stBODYINFO* body = SelectIc("QZ83C2");
    // The case depends on the shipped data marking this IC's code as hidden.
    ASSERT_TRUE(body->bHideCode);
    LoadImages(*body, 32);
    mview.current = 0;
    main->UpdateUI(0, 1, 0, 0, 0, 0, 0, 0, "");
    // The view is expected to get the code flagged as encoded rather than as plain hex.
    EXPECT_TRUE(mview.hex.encoded);
}

TEST_F(MainViewTest, IcListCheckBoxesChecksumRangeAndCaption) {
    ViewWindow();
    struct Case {
        const char* ic;
        std::vector<std::string> list;
        // checkId and autoErase are the expected check-box states; range is the radio button
        // expected checked.
        int checkId, autoErase, range;
        const char* rangeAll;
    };
    const Case cases[] = {
        {"QZ20M8", {"QZ20M8", "QZ20M9"}, 1, 1, IDC_RANGE_ALL, "Code+Option+Data"}, // an MTP checking its ID
        {"QZ12S5", {"QZ12S5"}, 1, 0, IDC_RANGE_CODE_OPT, "Code+Option+Data"},
        {"QZ64V1", {"QZ64V1"}, 0, 0, IDC_RANGE_ALL, "Code+Option+Voice"},
        {"VOICE", {"Voice Data"}, 0, 1, IDC_RANGE_ALL, "Code+Option+Data"},
    };
    // All cases share one window; each SelectIc replaces the IC before the update.
    for (const Case& c : cases) {
        SelectIc(c.ic);
        // The writer state is set before every update so each IC is judged in the same state.
        app().m_dwSWState = 1;
        // Only the third, fourth and seventh flags are set, which refresh the IC list, check boxes
        // and range captions checked below.
        main->UpdateUI(0, 0, 1, 1, 0, 0, 1, 0, "");
        EXPECT_EQ(mview.icList, c.list) << c.ic;
        EXPECT_EQ(mview.icSelected, 0);
        EXPECT_EQ(mview.base.checks[IDC_CHK_CHECK_ID], c.checkId) << c.ic;
        EXPECT_EQ(mview.base.checks[IDC_CHK_ERASE_BEFORE], c.autoErase) << c.ic;
        EXPECT_EQ(mview.base.checks[c.range], 1) << c.ic;
        EXPECT_EQ(mview.base.texts[IDC_RANGE_ALL], c.rangeAll) << c.ic;
    }
    // Only the last flag is set, which rebuilds the caption; an empty text gives the application
    // name alone.
    main->UpdateUI(0, 0, 0, 0, 0, 0, 0, 1, "");
    EXPECT_EQ(mview.base.title, app().m_strAPName);
    app().m_strAPName = "Quillon";
    main->UpdateUI(0, 0, 0, 0, 0, 0, 0, 1, "T");
    // A non-empty text follows the name after two spaces, a dash and two spaces.
    EXPECT_EQ(mview.base.title, "Quillon  -  T");
}

TEST_F(MainViewTest, HexColoursFollowTheWriterState) {
    ViewWindow();
    // States 1 and 2 turn the hex colours blue; states 0 and 3 do not.
    for (DWORD state : {0u, 1u, 2u, 3u}) {
        app().m_dwSWState = state;
        main->UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
        EXPECT_EQ(mview.blue, state == 1 || state == 2) << state;
    }
}

// A worker (the writer poll, an operation's end) updates the buttons while the window's
// own thread is busy opening a file. What the worker asked for is shown only once the
// window serves it, after the file is open: it must show the state of then, not of
// when it asked.
TEST_F(MainViewTest, AWorkersUpdateShownAfterTheWindowsOwnShowsTheStateOfThen) {
    // Both ways a worker updates the window are run through the same sequence.
    const std::pair<const char*, std::function<void(CMainUI&)>> updates[] = {
        {"UpdateUI", [](CMainUI& w) { w.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, ""); }},
        {"UpdateUIWhenAccessWriter", [](CMainUI& w) { w.UpdateUIWhenAccessWriter(0); }},
    };
    for (const auto& [name, update] : updates) {
        SCOPED_TRACE(name);
        UseShippedConfig();
        // The shipped menu must be built so the Save item exists for the checks below.
        ASSERT_EQ(ViewWindow().SetMenuLang(), 1);
        // With no file open and m_UploadBLFile set, the first update disables the smart button and
        // Save, giving a state the later update must overturn.
        main->m_bHasFileOpened = 0;
        main->m_UploadBLFile = 1;
        update(*main);
        ASSERT_FALSE(mview.base.enabled[IDC_BTN_SMART]);
        const auto saveEnabled = [&] {
            const CMenuModel::Item* save = main->GetMenu()->FindItem(ID_FILE_SAVE);
            return save != nullptr && save->enabled;
        };
        ASSERT_FALSE(saveEnabled());

        // Starts at zero, so the main thread blocks until the worker has sent its first request.
        std::counting_semaphore<1 << 16> asked{0}; // one release per request the worker sends
        // The hook runs once per request a worker sends to the window thread, releasing the
        // semaphore.
        platform::SetWakeHook([&] { asked.release(); });
        std::atomic<bool> done{false};
        std::thread worker([&] {
            update(*main);
            done.store(true);
        });
        // After this, the worker's request is pending and unserved, since this thread has not
        // pumped messages yet.
        asked.acquire(); // the worker waits for this thread
        // The file is opened on this thread while the worker's request waits.
        main->m_bHasFileOpened = 1;
        main->m_UploadBLFile = 0;
        // The window's own update sees the open file and enables Save.
        main->UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
        ASSERT_TRUE(saveEnabled());
        // Pumping serves the pending request; the worker's update returns only then, so done
        // becomes true only after it is served.
        while (!done.load())
            WaitAndPumpMessages(50);
        worker.join();
        // The hook is cleared because it captures the loop-local semaphore, which ends with this
        // iteration.
        platform::SetWakeHook({});
        // Each of these checks fails if the served update reused the state from before the file
        // was opened.
        EXPECT_TRUE(mview.base.enabled[IDC_BTN_SMART])
            << "the worker put back the state from before the file";
        EXPECT_TRUE(mview.base.enabled[IDC_IC_COMBO]);
        EXPECT_TRUE(saveEnabled()) << "the worker put back the menu from before the file";
    }
}

// A console command's open replaces the IC on a worker while the window, serving its
// messages, shows its state. The window must never read a description being freed:
// under the sanitizers such a read ends the case.
TEST_F(MainViewTest, TheWindowShowsItsStateWhileAWorkerReplacesTheIc) {
    ViewWindow();
    ASSERT_NE(SelectIc("QZ20M8"), nullptr);
    std::atomic<bool> replaced{false};
    // The opener swaps the IC 3000 times while this thread keeps reading it; the last pass, i =
    // 2999, is odd, so QZ12S5 remains.
    std::thread opener([&] {
        for (int i = 0; i < 3000; ++i) {
            auto* fresh = static_cast<_stBODYINFO*>(
                app().m_oBodyInfo.GetBodyInfoFromNameEx(i % 2 != 0 ? "QZ12S5" : "QZ20M8", 0, 0));
            main->SetCurrentIc(fresh);
        }
        replaced.store(true);
    });
    // The state the buttons and menus are made of, read as often as the machine allows.
    int shown = 0;
    // The loop reads at least once even if the opener has already finished, so the read path runs
    // in every run.
    while (!replaced.load() || shown == 0) {
        // The full update runs on every 64th pass; the menu snapshot runs on every pass.
        if (shown++ % 64 == 0)
            main->UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
        static_cast<void>(main->MenuSnapshot());
    }
    opener.join();
    ASSERT_NE(main->m_pInfo->pBody, nullptr);
    EXPECT_STREQ(main->m_pInfo->pBody->szBody, "QZ12S5");
    // SetCurrentIc is expected to leave the window's body and the body table's current entry the
    // same.
    EXPECT_EQ(app().m_oBodyInfo.GetCurBodyInfo(), main->m_pInfo->pBody);
}

TEST_F(MainViewTest, CommandCallersNeverTouchTheView) {
    // Both command callers are expected to leave the view untouched and closing allowed.
    for (DWORD caller : {DWORD{CALLER_TYPE_DOS_CMD}, DWORD{CALLER_TYPE_WIN_APP}}) {
        ViewWindow();
        info.dwCallerType = caller; // after the previous object emptied the record
        // The record is emptied after the window is built, so only the calls below can fill it.
        mview = RecordingMainView{};
        // Every flag is set and a caption is given, so any view write would show.
        main->UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "T");
        main->UpdateUIWhenAccessWriter(1);
        EXPECT_TRUE(mview.base.enabled.empty());
        EXPECT_TRUE(mview.tabs.empty());
        EXPECT_EQ(mview.menuChanges, 0);
        // The update must not leave the program held open for a command caller.
        EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    }
    // Nor while another window owns the user interface.
    ViewWindow();
    mview = RecordingMainView{};
    RecordingView other;
    // Another view holds control, so the main window must not draw its own.
    app().m_pwndControl = &other;
    main->UpdateUIWhenAccessWriter(1);
    EXPECT_TRUE(mview.base.enabled.empty());
    EXPECT_EQ(app().m_bCanCloseProgram.load(), 1);
    // Control goes back to the main window before other leaves scope, so m_pwndControl never
    // points at a destroyed view.
    app().m_pwndControl = main.get();
}

// ---- writer texts --------------------------------------------------------------------------

TEST_F(MainViewTest, WriterTextsAreListedDecorated) {
    ViewWindow();
    SelectIc("QZ20M8");
    struct Case {
        const char* text;
        const char* line;
    };
    // The expected texts are split where three question marks meet a closing parenthesis, so no
    // trigraph is formed. A text without the @@@ or $$$ markers passes through unchanged.
    const Case cases[] = {
        {"Program Error@@@12005@@@ROM", "Program Error (Data:Address->5H)"},
        {"Program Error@@@12104@@@ROM", "Program Error (Option:Address->2H)"},
        {"Program Error@@@12140@@@ROM", "Program Error (Unknown:Address->12140H)"},
        {"Program Error@@@FFFF@@@ROM", "Program Error (Unknown:Address->FFFFH)"},
        {"a$$$12", "a(ERR_????,SEL_???"
                   "?)"},
        {"Connected to writer", "Connected to writer"},
    };
    for (const Case& c : cases) {
        // The text is passed as a pointer in LPARAM and must outlive the call; each case's string
        // literal does.
        main->CommMessage(FUN_MSG_TEXT, reinterpret_cast<LPARAM>(c.text));
        ASSERT_FALSE(mview.base.lines.empty());
        EXPECT_EQ(mview.base.lines.back(), c.line) << c.text;
    }
}

TEST_F(MainViewTest, SocketCodeComesFromTheKeptPackageArea) {
    ViewWindow();
    SelectIc("QZ20M8");
    main->m_bHasFileOpened = 1;
    // A package area: the selected row's offset (8) at byte 3, its socket code one byte after it.
    std::vector<BYTE> area(16, 0);
    area[3] = 8;
    area[9] = 0x12;
    main->KeepPackageArea(area.data(), static_cast<DWORD>(area.size()));
    const std::string mismatch = "The selected IC package is not matched to the Pellick";
    struct Case {
        std::size_t areaLength;
        const char* code;
        const char* note;
    };
    // A length of 16 covers index 9. Lengths 9 and 0 do not, so the SEL part is unknown and ERR is
    // unknown too, even for code 1234; code FFFF alone makes ERR unknown.
    for (const Case c : {Case{16, "1234", "(ERR_1234,SEL_0012)"}, Case{16, "FFFF", "(ERR_????,SEL_0012)"},
                         Case{9, "1234",
                              "(ERR_????,SEL_???"
                              "?)"},
                         Case{0, "1234",
                              "(ERR_????,SEL_???"
                              "?)"}}) {
        // The kept area is replaced each case, so only this length decides what is read.
        main->KeepPackageArea(area.data(), static_cast<DWORD>(c.areaLength));
        const std::string text = mismatch + "($$$" + c.code + "$$$0000H)";
        main->CommMessage(FUN_MSG_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
        EXPECT_EQ(mview.base.lines.back(), mismatch + c.note) << c.areaLength << " " << c.code;
    }
    // With no file open, the kept area is not used and both parts are unknown.
    main->m_bHasFileOpened = 0;
    const std::string text = mismatch + "($$$1234$$$0000H)";
    main->CommMessage(FUN_MSG_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
    EXPECT_EQ(mview.base.lines.back(), mismatch + "(ERR_????,SEL_???"
                                                  "?)");
}

// ---- language -----------------------------------------------------------------------------

TEST_F(MainViewTest, LanguageFromTheLocaleWhenNoneIsStored) {
    CMainUI& w = ViewWindow();
    // Language files are looked up in the sandbox's languages folder, which each case rewrites.
    app().m_strLangPath = (m_sandbox->Program() / "languages").string();
    struct Case {
        const char* locale;
        // Each file's name and the ACP value written into its descriptor; an empty value writes no
        // ACP line.
        std::vector<std::pair<std::string, std::string>> files; // name, ACP ("" none)
        const char* stored;
        const char* chosen;
    };
    // The locale picks the file when none is stored: pl gives Polski, C gives English, and ja
    // gives Polski when only Polski and an ACP-less Zeta exist. A stored name is kept over the
    // locale.
    const Case cases[] = {
        {"pl_PL.UTF-8", {{"English.lang", "1252"}, {"Polski.lang", "1250"}}, "", "Polski.lang"},
        {"C", {{"English.lang", "1252"}, {"Polski.lang", "1250"}}, "", "English.lang"},
        {"ja_JP.UTF-8", {{"Polski.lang", "1250"}, {"Zeta.lang", ""}}, "", "Polski.lang"},
        {"pl_PL.UTF-8", {{"English.lang", "1252"}, {"Polski.lang", "1250"}}, "English.lang", "English.lang"},
    };
    for (const Case& c : cases) {
        // The folder is emptied first, so files from the previous case do not take part.
        std::filesystem::remove_all(app().m_strLangPath);
        for (const auto& [name, acp] : c.files) {
            m_sandbox->Write(std::filesystem::path("prog") / "languages" / name,
                             "[descriptor]\n" + (acp.empty() ? std::string{} : "ACP=" + acp + "\n") +
                                 "langname=" + name + "\n");
        }
        // The locale holds only for this iteration.
        const ScopedLocale locale(c.locale);
        // Cases with an empty stored name test the locale choice.
        app().m_sCurLang = c.stored;
        ASSERT_EQ(w.InitLanguage(), 1);
        EXPECT_EQ(app().m_sCurLang, c.chosen) << c.locale << " " << c.stored;
    }
}

TEST_F(MainViewTest, ShippedConfigBuildsTheWholeMenuAndLanguagesTranslateIt) {
    UseShippedConfig();
    CMainUI& w = ViewWindow();
    app().m_sCurLang = "English.lang";
    ASSERT_EQ(w.InitLanguage(), 1);
    ASSERT_EQ(w.SetMenuLang(), 1);
    w.SetUILang();
    CMenuModel* bar = w.GetMenu();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> top;
    // Captions of the top-level items, in order.
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        top.push_back(bar->GetItem(i)->text);
    }
    EXPECT_EQ(top, (std::vector<std::string>{"&File", "&Language", "&Setting", "&Tool", "&Help"}));
    EXPECT_EQ(bar->FindItem(ID_HELP_GUIDE)->text, "Ostrel User's Guide");
    EXPECT_EQ(bar->FindItem(ID_HELP_GUIDE2)->text, "Tallow User's Guide");
    // The Language menu: the files' names, the mark on the current one.
    CMenuModel* language = bar->GetSubMenu(1);
    // One entry per language file, named without the extension; the current one is checked.
    ASSERT_EQ(language->GetMenuItemCount(), 2);
    EXPECT_EQ(language->GetItem(0)->text, "English");
    EXPECT_EQ(language->GetItem(1)->text, "Polski");
    EXPECT_TRUE(language->GetItem(0)->checked);
    EXPECT_EQ(mview.base.texts[IDC_BTN_PROGRAM], "Program");

    // The second entry of the Language menu selects Polski.lang.
    w.OnLangMenuCommand(ID_LANG_FIRST + 1);
    EXPECT_EQ(app().m_sCurLang, "Polski.lang");
    EXPECT_EQ(mview.base.texts[IDC_BTN_PROGRAM], "Programuj");
    EXPECT_EQ(w.GetMenu()->GetItem(0)->text, "&Plik");
    // The check mark moves to the chosen language.
    EXPECT_TRUE(w.GetMenu()->GetSubMenu(1)->GetItem(1)->checked);
    EXPECT_FALSE(w.GetMenu()->GetSubMenu(1)->GetItem(0)->checked);
    const std::string connected = "Connected to writer";
    w.CommMessage(FUN_MSG_TEXT, reinterpret_cast<LPARAM>(connected.c_str()));
    // Output lines are translated as well as buttons and menus.
    EXPECT_EQ(mview.base.lines.back(), "Połączono z programatorem");
}

TEST_F(MainViewTest, ConfigWithoutFileIsAnError) {
    // This edits the fixture's own config without copying the shipped one, turning off the File
    // menu.
    WritePrivateProfileString("Main_Menu", "&File", "0", app().m_strConfigINI);
    CMainUI& w = ViewWindow();
    // SetMenuLang is expected to refuse the config and report the error box below.
    EXPECT_EQ(w.SetMenuLang(), 0);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, "Config.ini Error!");
    EXPECT_EQ(m_boxes.back().caption, "Error");
}

TEST_F(MainViewTest, MenuSwitchesFromConfig) {
    UseShippedConfig();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        std::vector<std::string> top;
    };
    // Turning off the Language menu removes it from the bar; turning off Buzzer leaves the top
    // level as it was.
    const Case cases[] = {
        {"Main_Menu", "&Language", "0", {"&File", "&Setting", "&Tool", "&Help"}},
        {"Setting", "Buzzer", "0", {"&File", "&Language", "&Setting", "&Tool", "&Help"}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the previous case's edit does not carry over.
        UseShippedConfig();
        WritePrivateProfileString(c.section, c.key, c.value, app().m_strConfigINI);
        // Turning this switch off is expected to remove the identification-code item from the
        // Setting menu.
        WritePrivateProfileString("Setting", "Identification Code Setting", "0", app().m_strConfigINI);
        CMainUI& w = ViewWindow();
        ASSERT_EQ(w.SetMenuLang(), 1);
        CMenuModel* bar = w.GetMenu();
        std::vector<std::string> top;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            top.push_back(bar->GetItem(i)->text);
        }
        EXPECT_EQ(top, c.top);
        // The Security and Lcm popups stay in both cases.
        EXPECT_NE(FindPopup(*bar, w.m_menuSwitches, Popup::Security), nullptr);
        EXPECT_NE(FindPopup(*bar, w.m_menuSwitches, Popup::Lcm), nullptr);
        EXPECT_EQ(bar->FindItem(ID_SETTING_ID_CODE), nullptr);
        EXPECT_EQ(FindPopupItem(*bar, w.m_menuSwitches, Popup::Security)->text, "Security Mode");
    }
}

TEST_F(MainViewTest, WithoutAWriterTheWriterCommandsAreGreyAndNewStaysGrey) {
    UseShippedConfig();
    // Both flags are set so the New RFID and New P-Timer items exist and can be checked.
    app().m_bHasRFID = 1;
    app().m_bHasPTimer = 1;
    CMainUI& w = ViewWindow();
    ASSERT_EQ(w.SetMenuLang(), 1);
    w.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
    CMenuModel* bar = w.GetMenu();
    // Each of these items is expected to be disabled after the update with no writer.
    for (UINT id : {ID_FILE_SELECT_IC, ID_FILE_OPEN_DOWNLOAD, ID_FILE_DOWNLOAD, ID_FILE_UPLOAD,
                    ID_SETTING_PACKAGE, ID_SETTING_ID_CODE, ID_SETTING_LOCK_UPLOAD, ID_TOOL_LOCKED_CHECKSUM,
                    ID_FILE_NEW_RFID_CMD, ID_FILE_NEW_PTIMER_CMD}) {
        EXPECT_FALSE(bar->FindItem(id)->enabled) << id;
    }
    EXPECT_FALSE(FindPopupItem(*bar, w.m_menuSwitches, Popup::DownloadSetting)->enabled);
    // Opening a file does not need a writer and stays enabled.
    EXPECT_TRUE(bar->FindItem(ID_FILE_OPEN)->enabled);
}

TEST_F(MainViewTest, OpeningAPopupRunsTheUpdateHandlers) {
    UseShippedConfig();
    CMainUI& w = ViewWindow();
    ASSERT_EQ(w.SetMenuLang(), 1);
    std::vector<UINT> seen;
    // The hook records each command ID whose update handler runs.
    w.m_onUpdateCommand = [&](UINT id) { seen.push_back(id); };
    // Opening the Setting popup runs the handlers in menu order.
    w.OnInitMenuPopup(*FindPopup(*w.GetMenu(), w.m_menuSwitches, Popup::Setting));
    EXPECT_EQ(seen, (std::vector<UINT>{ID_SETTING_PACKAGE, ID_SETTING_ID_CODE, ID_BUZZER_GREAT,
                                       ID_SECURITY_ON, ID_LCM_DEFAULT}));
}

TEST_F(MainViewTest, DriverSpeedsAndTheNewPopupFromTheShippedDrivers) {
    UseShippedConfig();
    // Initlize loads the shipped drivers, which fill the speed list and the RFID and P-Timer
    // flags.
    ASSERT_EQ(app().Initlize(1, ""), 1);
    ASSERT_TRUE(app().m_bHasRFID && app().m_bHasPTimer) << "the other-chip driver has both";
    CMainUI& w = ViewWindow();
    ASSERT_EQ(w.SetMenuLang(), 1);
    w.UpdateUI(1, 0, 0, 0, 0, 0, 0, 0, "");
    CMenuModel* bar = w.GetMenu();
    CMenuModel* fileNew = FindPopup(*bar, w.m_menuSwitches, Popup::FileNew);
    ASSERT_NE(fileNew, nullptr);
    EXPECT_EQ(bar->GetSubMenu(0)->GetItem(0)->text, "New");
    // With both flags set, the New popup holds two entries.
    EXPECT_EQ(fileNew->GetMenuItemCount(), 2);
    CMenuModel* speed = FindPopup(*bar, w.m_menuSwitches, Popup::Speed);
    ASSERT_NE(speed, nullptr);
    // One entry per speed the drivers declare (the MCU driver's three come first).
    ASSERT_EQ(speed->GetMenuItemCount(), static_cast<int>(app().m_aryProgSpeed.size()));
    ASSERT_GE(speed->GetMenuItemCount(), 3);
    EXPECT_EQ(speed->GetItem(0)->text, "Normal");
    EXPECT_EQ(speed->GetItem(1)->text, "Fast");
    EXPECT_EQ(speed->GetItem(2)->text, "Safe");
    // Normal is checked and Fast enabled; every speed from index 2 onward is disabled.
    EXPECT_TRUE(speed->GetItem(0)->checked);
    EXPECT_TRUE(speed->GetItem(1)->enabled);
    for (int i = 2; i < speed->GetMenuItemCount(); ++i) {
        EXPECT_FALSE(speed->GetItem(i)->enabled) << i;
    }
}

// ---- window switching ---------------------------------------------------------------------

// A stand-in for the RFID or P-Timer window: takes the user interface, records
// what reaches its handle, and hands an operation back.
class StandInWindow : public RecordingView {
public:
    // The handle's procedure handles position and text messages by recording them; it returns 1
    // for every message.
    StandInWindow() {
        hwnd = CreateWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_FUN_MESSAGE) {
                if (wParam == FUN_MSG_POS) {
                    SetProgressPos(static_cast<int>(lParam));
                } else if (wParam == FUN_MSG_TEXT) {
                    AddOutputLine(reinterpret_cast<const char*>(lParam));
                }
            }
            return 1;
        });
    }
    // The handle is destroyed with the object, so no message can reach a destroyed recorder.
    ~StandInWindow() override { DestroyWindow(hwnd); }
    // Forwarded messages are sent to this handle.
    HWND GetSafeHwnd() const override { return hwnd; }
    HWND hwnd;
};

TEST_F(MainViewTest, StandInWindowReceivesForwardedMessages) {
    UseShippedConfig();
    CMainUI& w = ViewWindow();
    app().m_sCurLang = "English.lang";
    ASSERT_EQ(w.InitLanguage(), 1);
    ASSERT_EQ(w.SetMenuLang(), 1);
    w.SetUILang();
    StandInWindow standIn;
    // Called by ToOtherUI while the switch is served; it takes control as the other window would.
    w.m_multiUI.runWindow = [&](CMainUI& m, int type) {
        EXPECT_EQ(type, 7);
        app().m_pwndControl = &standIn;
        // The main view must already be hidden when the other window runs.
        EXPECT_FALSE(mview.visible);
        // Sent to the main window's handle; the checks below show it reaching both windows.
        SendMessage(m.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_POS, 42);
        const std::string text = "Connected to writer";
        SendMessage(m.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
        // A language chosen now changes the language, not the main window's texts.
        m.OnLangMenuCommand(ID_LANG_FIRST + 1);
        EXPECT_EQ(app().m_sCurLang, "Polski.lang");
        EXPECT_EQ(mview.base.texts[IDC_BTN_PROGRAM], "Program");
        // Op 16 hands control back with no further operation.
        m.m_nMultiUIOp = 16;
    };
    // The switch is only posted here; nothing runs until messages are pumped.
    w.ToOtherUI(7);
    PumpMessages(); // the switch; it posts the hand-back
    // The second pump serves the hand-back that the first one posted.
    PumpMessages();
    EXPECT_EQ(standIn.position, 42);
    // The main window also keeps the position it forwarded.
    EXPECT_EQ(mview.base.position, 42);
    EXPECT_EQ(standIn.lines, (std::vector<std::string>{"Connected to writer"}));
    ASSERT_FALSE(mview.base.lines.empty());
    // The main window took the user interface back and translated itself.
    EXPECT_EQ(app().m_pwndControl, &w);
    EXPECT_TRUE(mview.visible);
    EXPECT_EQ(mview.base.texts[IDC_BTN_PROGRAM], "Programuj");
}

TEST_F(MainViewTest, OperationsHandedBack) {
    UseShippedConfig();
    struct Case {
        int windowType;
        int op;
        std::string param;
        const char* ic;
        bool restored;
        DWORD state;
        int fileOpened;
        std::vector<std::string> calls;
    };
    // Each row is window type, op, parameter, IC to select, whether the main view comes back, then
    // the expected writer state, file flag and calls.
    const Case cases[] = {
        {7, 16, "", nullptr, true, 0, 0, {}},
        {7, 1, "sample.mtp", nullptr, true, 0, 0, {"open sample.mtp"}},
        {7, 2, "sample.mtp", nullptr, true, 0, 0, {"open sample.mtp", "download"}},
        {6, 3, "QZ12S5", nullptr, true, 0, 0, {"select QZ12S5"}},
        {7, 6, "", "QZ20M8", true, 1, 1, {}},
        {7, 17, "", nullptr, false, 0, 0, {}},
        {5, 1, "never.mtp", nullptr, true, 0, 0, {}}, // no such window: op 16
    };
    for (const Case& c : cases) {
        CMainUI& w = ViewWindow();
        ASSERT_EQ(w.SetMenuLang(), 1);
        if (c.ic != nullptr) {
            SelectIc(c.ic);
        }
        // State 3 is a value no handler sets, so a change, or its absence for op 17, shows.
        app().m_dwSWState = 3;
        std::vector<std::string> calls;
        // Each hook records its call and reports success, so the expected call list shows which
        // hooks each op ran and in what order.
        w.m_multiUI.openMainFile = [&](const std::string& path) {
            calls.push_back("open " + path);
            return 1;
        };
        w.m_multiUI.menuDownload = [&] {
            calls.push_back("download");
            return 1;
        };
        w.m_multiUI.downloadSelectICData = [&](const std::string& ic) {
            calls.push_back("select " + ic);
            return 1;
        };
        // The other window's run is replaced by setting the op and parameter it hands back.
        w.m_multiUI.runWindow = [&](CMainUI& m, int) {
            m.m_nMultiUIOp = c.op;
            m.m_strMultiUIParam = c.param;
        };
        // Reset so op 6 setting it to 1 is observable.
        w.m_bDlPromptToSelectPack = 0;
        // Set visible so a case that does not restore the view shows false.
        mview.visible = true;
        w.JumpToMultiUI(c.windowType);
        // Serves the posted switch and its hand-back.
        PumpMessages();
        EXPECT_EQ(calls, c.calls) << c.op;
        EXPECT_EQ(mview.visible, c.restored) << c.op;
        if (c.op != 17) {
            EXPECT_EQ(app().m_dwSWState, c.state) << c.op;
            EXPECT_EQ(w.m_bHasFileOpened, c.fileOpened) << c.op;
        } else {
            EXPECT_EQ(app().m_dwSWState, 3u); // the handler never ran
        }
        if (c.op == 6) {
            EXPECT_EQ(w.m_bDlPromptToSelectPack, 1);
        }
        // Every case ends with control back to the main window, including op 17.
        EXPECT_EQ(app().m_pwndControl, &w);
    }
}

} // namespace
} // namespace tessaro::test
