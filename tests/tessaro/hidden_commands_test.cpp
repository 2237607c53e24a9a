// The main window's engineering commands through the dialog interface (scripted):
// what each changed switch announces and does, the manual poll, the voltage and
// trim dialogs, the command-mode console and About, against the writer simulator
// and the real converter.
#include "mainview_recorder.h"
#include "mainwin_fixture.h"
#include "tooldlg_fixture.h"

#include "cfgcodec/CfgCodec.h"

#include "platform/registry.h"
#include "tessaro/mainwindow/HiddenCommands.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/settings/AboutDlg.h"
#include "tessaro/settings/ExtraFunction.h"
#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/ModifyParamDlg.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace tessaro::test {
namespace {

// Fixture for the main window's hidden commands. Prepare leaves a connected window with
// m_dwSWState at 1 and an empty log, so each test sees only what its own command changes.
class HiddenCommandTest : public MainWindowTest {
protected:
    // The main window on QZ20M8 with the default writer connected; downloads counted.
    CMainUI& Prepare(const std::string& ic = "QZ20M8") {
        AddWriter();
        // withMainView selects a window built over the recording main view (mview) instead of the
        // plain window.
        CMainUI& w = withMainView ? MainViewWindow() : Window();
        SelectIc(ic);
        // InitialAreaInfo must answer 1 for the IC to be set up; Tick then lets the connection
        // come up, as m_bIsConnect confirms.
        EXPECT_EQ(w.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1);
        Tick();
        EXPECT_EQ(app().m_bIsConnect, 1);
        // Every menu download is counted in `downloads` instead of reaching the writer.
        w.m_multiUI.menuDownload = [this] { return ++downloads; };
        // State 1 is the starting point; tests expect changes that need a new download to drop it
        // to 0.
        app().m_dwSWState = 1;
        view.lines.clear();
        return w;
    }
    // Runs Ctrl+Alt+Shift+T with the dialog scripted: `change` edits it, then OK.
    void Switches(const std::function<void(CHideFunction&)>& change, int answer = IDOK) {
        ToolDialogHandlers handlers;
        // The handler keeps a copy of the dialog as it opened, before applying the edit, so tests
        // can read the values it was given.
        handlers.hideFunction = [&](CHideFunction& d) {
            opened = d;
            change(d);
            return answer;
        };
        ScopedToolDialogs scoped(std::move(handlers));
        // The handlers stay installed while `scoped` lives, which is for this one command.
        EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_HIDE_FUNCTION));
    }

    // The main window over a view with the hex view and tabs.
    CMainUI& MainViewWindow() {
        // The old window is destroyed first, then one is built over mview; LoadCorrespondingDLL
        // must answer 1.
        main.reset();
        main = std::make_unique<CMainUI>(app(), &mview);
        main->Create();
        EXPECT_EQ(main->LoadCorrespondingDLL(1), 1);
        return *main;
    }

    // Downloads started through the menu hook since a test last set this to zero.
    int downloads = 0;
    // The hide-function dialog as it last opened, before the script's change.
    std::optional<CHideFunction> opened;
    bool withMainView = false;
    RecordingMainView mview;
};

TEST_F(HiddenCommandTest, TheDialogOpensWithTheSwitchesAndTheWritersProtection) {
    Prepare();
    Switches([](CHideFunction&) {}, IDCANCEL);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->m_nICProtection, 0); // type 3, firmware 0x012D: FunMap1's bit 2
    EXPECT_EQ(opened->m_OptSize, 32u);
    EXPECT_EQ(opened->m_bHasVoice, 1);
    EXPECT_EQ(opened->m_nWriteIdentify, 1);
    EXPECT_TRUE(view.lines.empty()); // Cancel: nothing listed, nothing changed
    EXPECT_EQ(app().m_dwSWState, 1u);
}

TEST_F(HiddenCommandTest, EachSwitchAnnouncesAndActs) {
    struct Row {
        const char* name;
        std::function<void(CHideFunction&)> change;
        std::vector<std::string> lines;
        int downloads;
        DWORD swState;
    };
    // Each row starts from hide params with only Write Identify and IC Lock Detect on, so the row
    // that turns lock detect off makes a real change.
    const Row rows[] = {
        {"debug", [](CHideFunction& d) { d.m_nSWMode = 1; }, {"S/W Debug Mode"}, 0, 1},
        {"modify option", [](CHideFunction& d) { d.m_nModifyOption = 1; }, {"Can modify option"}, 0, 1},
        {"no check ID", [](CHideFunction& d) { d.m_nNoCheckID = 1; }, {"Check ID: close"}, 1, 0},
        {"range", [](CHideFunction& d) { d.m_nRange = 1; }, {"Partial Programming is by Page"}, 0, 1},
        {"detect IC", [](CHideFunction& d) { d.m_nNoDetectIC = 1; }, {"Close Detect IC Function"}, 0, 1},
        {"lock detect", [](CHideFunction& d) { d.m_nICLockDetect = 0; }, {"IC Lock Detect : off"}, 0, 1},
        {"parallel", [](CHideFunction& d) { d.m_nProgMode = 0; }, {"Set Programming Mode to Parallel"}, 0, 0},
        {"trim R code", [](CHideFunction& d) { d.m_bTrimRCode = 1; }, {"LDO Trim RCode: yes!"}, 1, 0},
        {"several",
         [](CHideFunction& d) {
             d.m_bK770Mode = 1;
             d.m_nSWMode = 1;
             d.m_nModifyOption = 1;
         },
         {"S/W Debug Mode", "Can modify option", "Enter K770 engineering mode!"},
         0,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app().m_stHideParam = {};
        app().m_stHideParam.m_nWriteIdentify = 1;
        app().m_stHideParam.m_nICLockDetect = 1;
        // Prepare inside the loop clears the log and sets the state back to 1 for each row.
        Prepare();
        // The description's detect byte before the command; only the "detect IC" row may change
        // it.
        const BYTE detect = info.pBody->byNoDetectIC;
        downloads = 0;
        Switches(row.change);
        // Lines are compared as a whole list. The "several" row expects debug and modify option
        // announced before K770, which is not the order its script set them.
        EXPECT_EQ(view.lines, row.lines);
        EXPECT_EQ(downloads, row.downloads);
        EXPECT_EQ(app().m_dwSWState, row.swState);
        if (std::string(row.name) == "debug") {
            EXPECT_EQ(info.bIsDebugMode, 1);
        }
        if (std::string(row.name) == "detect IC") {
            EXPECT_EQ(info.pBody->byNoDetectIC, 1);
        } else {
            EXPECT_EQ(info.pBody->byNoDetectIC, detect);
        }
    }
}

TEST_F(HiddenCommandTest, WriteIdentifyOffClearsOnlyTheBytesTheImageHolds) {
    // Option images of 64, 48 and 32 bytes. Turning Write Identify off zeroes every byte from
    // index 32 to the end (e.g. indices 32..47 of 48) and clears nothing at 32; the size never
    // changes.
    for (std::size_t size : {64u, 48u, 32u}) {
        app().m_stHideParam.m_nWriteIdentify = 1;
        CMainUI& w = Prepare();
        // 0x5A marks every byte so a cleared one reads 0.
        w.m_oMemBuffer.m_pMemOption.assign(size, 0x5A);
        Switches([](CHideFunction& d) { d.m_nWriteIdentify = 0; });
        const auto& option = w.m_oMemBuffer.m_pMemOption;
        ASSERT_EQ(option.size(), size);
        for (std::size_t i = 0; i < size; ++i) {
            EXPECT_EQ(option[i], i < 32 ? 0x5A : 0) << size << " " << i;
        }
        EXPECT_EQ(view.lines, std::vector<std::string>{"Write Identify : off"});
        // The writer holds the bytes from before: Program waits for a download.
        EXPECT_EQ(app().m_dwSWState, 0u) << size;
    }
}

TEST_F(HiddenCommandTest, ManualConnectionStopsThePollAndCtrlShiftCPollsOnce) {
    Prepare();
    // Automatic: Ctrl+Shift+C does nothing.
    ClearTrace();
    // With automatic polling, the manual poll sends nothing; CommandCodes lists the writer
    // requests traced since ClearTrace.
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_MANUAL_CONNECT));
    WaitIdle();
    EXPECT_TRUE(CommandCodes().empty());

    Switches([](CHideFunction& d) { d.m_nConnect = 1; });
    EXPECT_EQ(view.lines, std::vector<std::string>{"Non-Auto Connect Mode"});
    EXPECT_EQ(app().m_stHideParam.m_nConnect, 1);
    ClearTrace();
    // Set to 1 so the check below shows that the manual poll resets it.
    main->m_dwFiltRepeatMsg = 1;
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_MANUAL_CONNECT));
    WaitIdle();
    EXPECT_EQ(main->m_dwFiltRepeatMsg, 0);
    EXPECT_FALSE(CommandCodes().empty()); // one poll's requests

    view.lines.clear();
    Switches([](CHideFunction& d) { d.m_nConnect = 0; });
    EXPECT_EQ(view.lines, std::vector<std::string>{"Auto Connect Mode"});
    // Back to automatic: the window drops its connected state and restarts the poll timer.
    EXPECT_EQ(app().m_bIsConnect, 0);
    EXPECT_NE(main->m_nTimer.load(), 0u); // polling again
}

TEST_F(HiddenCommandTest, RequestsOpenTheirDialogsAndTools) {
    Prepare();
    ShellRecorder shell;
    int icParams = 0;
    int voltages = 0;
    ToolDialogHandlers handlers;
    std::function<void(CHideFunction&)> change;
    // The handler calls `change` through a reference, so assigning `change` before each command
    // scripts the next dialog.
    handlers.hideFunction = [&](CHideFunction& d) {
        change(d);
        return IDOK;
    };
    handlers.modifyICParam = [&](CModifyICParamDlg& d) {
        ++icParams;
        EXPECT_TRUE(d.OnInitDialog());
        // The IC parameter dialog fills its fields in OnInitDialog; a write pulse of 100 is
        // expected for QZ20M8.
        EXPECT_EQ(d.m_dwWritePulse, 100u);
        return IDOK;
    };
    handlers.modifyVdd = [&](CModifyVDDDlg& d) {
        ++voltages;
        EXPECT_TRUE(d.OnInitDialog());
        return IDOK;
    };
    ScopedToolDialogs scoped(std::move(handlers));
    change = [](CHideFunction& d) { d.m_bModifyICParam = 1; };
    main->OnHiddenCommand(mainui::ID_HIDE_FUNCTION);
    EXPECT_EQ(icParams, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
    // Each tool dialog's OK clears the state, so it is set back to 1 before the next request to
    // see each one separately.
    app().m_dwSWState = 1;
    change = [](CHideFunction& d) { d.m_bModifyVdd = 1; };
    main->OnHiddenCommand(mainui::ID_HIDE_FUNCTION);
    EXPECT_EQ(voltages, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
    // Ctrl+Alt+M opens the same voltage dialog.
    app().m_dwSWState = 1;
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_MODIFY_VDD));
    EXPECT_EQ(voltages, 2);
    EXPECT_EQ(app().m_dwSWState, 0u);
    // Command mode: the console from the program folder, with no arguments.
    change = [](CHideFunction& d) { d.m_bCmdMode = 1; };
    main->OnHiddenCommand(mainui::ID_HIDE_FUNCTION);
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_COMMAND_MODE));
    // The switch and the Ctrl command each start the console, giving two starts. The first is
    // checked: sollum in the program folder, with no arguments.
    ASSERT_EQ(shell.started.size(), 2u);
    EXPECT_EQ(shell.started[0].first, (std::filesystem::path(app().m_sCurPath) / "sollum").string());
    EXPECT_TRUE(shell.started[0].second.empty());
}

// The voltage dialog's OK writes the voltages it accepts and stays open over one it
// refuses; cancelled then, the IC's description has changed all the same, and the
// window no longer takes the writer to hold it. A plain Cancel changes nothing.
TEST_F(HiddenCommandTest, AVoltageDialogCancelledAfterAPartialOkClearsTheWriterState) {
    Prepare();
    for (const bool partialOk : {false, true}) {
        ToolDialogHandlers handlers;
        handlers.modifyVdd = [&](CModifyVDDDlg& d) {
            EXPECT_TRUE(d.OnInitDialog());
            using V = CModifyVDDDlg;
            // Every field keeps the dialog's initial text and the last two are empty, so the one
            // edit below is the only difference.
            CModifyVDDDlg::Edits e{d.InitialText(V::IDC_PROGRAM_VDD_INT),
                                   d.InitialText(V::IDC_PROGRAM_VDD_DEC),
                                   d.InitialText(V::IDC_PROGRAM_VPP_INT),
                                   d.InitialText(V::IDC_PROGRAM_VPP_DEC),
                                   d.InitialText(V::IDC_VERIFY_VDD_INT),
                                   d.InitialText(V::IDC_VERIFY_VDD_DEC),
                                   d.InitialText(V::IDC_VERIFY_VPP_INT),
                                   d.InitialText(V::IDC_VERIFY_VPP_DEC),
                                   "",
                                   ""};
            if (partialOk) {
                e.programVddInt = "9"; // refused, while the others are written
                EXPECT_FALSE(d.OnOK(e));
            }
            return IDCANCEL;
        };
        ScopedToolDialogs scoped(std::move(handlers));
        // Both passes run over the same window, with the state set back to 1 each time.
        app().m_dwSWState = 1;
        EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_MODIFY_VDD));
        EXPECT_EQ(app().m_dwSWState, partialOk ? 0u : 1u)
            << (partialOk ? "after a partial OK" : "plain Cancel");
    }
}

TEST_F(HiddenCommandTest, TheTrimSwitch) {
    int opened = 0;
    int shown = -2;
    ToolDialogHandlers handlers;
    handlers.extraFunction = [&](CExtraFunction& d) {
        ++opened;
        shown = d.m_bTrimIC;
        d.m_bTrimIC = 1; // "no"
        return IDOK;
    };
    ScopedToolDialogs scoped(std::move(handlers));

    Prepare("QZ20M8"); // no RC: nothing to switch
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_TRIM_IC_SWITCH));
    EXPECT_EQ(view.lines, std::vector<std::string>{"The IC has no Trim IC function!"});
    EXPECT_EQ(opened, 0);

    // QZ12S5 starts with m_bSwitchTrimIC at -1. The dialog opens on 0, and OK with 1 stores 0 in
    // m_bSwitchTrimIC and clears the state.
    Prepare("QZ12S5");
    ASSERT_EQ(main->m_bSwitchTrimIC, -1);
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_TRIM_IC_SWITCH));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown, 0); // the converter's switch 0: "yes"
    EXPECT_EQ(main->m_bSwitchTrimIC, 0);
    EXPECT_EQ(app().m_dwSWState, 0u);
    // Opened again on "no", OK without a change: nothing.
    app().m_dwSWState = 1;
    // The dialog now opens on the stored choice (1), and OK with no change leaves the state at 1.
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_TRIM_IC_SWITCH));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(app().m_dwSWState, 1u);
}

TEST_F(HiddenCommandTest, AboutGetsTheConnectedWriter) {
    Prepare();
    std::optional<About> seen;
    ToolDialogHandlers handlers;
    handlers.about = [&](About& d) {
        // Copies the dialog as the window filled it before showing.
        seen.emplace(d);
        return IDOK;
    };
    ScopedToolDialogs scoped(std::move(handlers));
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_APP_ABOUT));
    ASSERT_TRUE(seen.has_value());
    // Values of the default simulated writer: hardware version 0x012D, minor 0, type Kestrane, and
    // the same writer ID bytes the window holds.
    EXPECT_EQ(seen->m_dwHWVer, 0x012Du);
    EXPECT_EQ(seen->m_byMinVer, 0);
    EXPECT_EQ(seen->m_strWriterType, "Kestrane");
    EXPECT_TRUE(std::equal(std::begin(main->m_byWriterID), std::end(main->m_byWriterID), seen->m_byWriterID));
}

TEST_F(HiddenCommandTest, TheWindowlessObjectNeverOpensADialog) {
    // No dialog handlers are installed, so the commands below must finish without opening any
    // dialog.
    ScopedToolDialogs none({});
    CMainUI& w = Windowless(CALLER_TYPE_DOS_CMD);
    SelectIc("QZ20M8");
    const _HIDE_PARAM before = app().m_stHideParam;
    // Both commands report handled while changing nothing.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_HIDE_FUNCTION));
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_MODIFY_VDD));
    // Without a writer the protection cannot be changed: the choice made stays.
    EXPECT_EQ(std::memcmp(&before, &app().m_stHideParam, sizeof before), 0);
    EXPECT_TRUE(m_boxes.empty());
    // Loading a bootloader is reported as not handled here.
    EXPECT_FALSE(w.OnHiddenCommand(mainui::ID_LOAD_BOOTLOADER));
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// A shortcut to mainui::GuidePath, which builds the path the help commands are expected to open
// for a guide and code page.
class HelpCommandTest : public HiddenCommandTest {
protected:
    std::string Guide(const std::string& folder, const char* base, const char* codePage) {
        return mainui::GuidePath(folder, base, codePage);
    }
};

TEST_F(HelpCommandTest, GuidesFollowTheLanguagesCodePage) {
    CMainUI& w = Window();
    const std::string shipped = app().m_sCurPath;
    ShellRecorder shell;
    // English (1252) opens each guide's 1252 file. Polski (1250) has no guide of its own, so the
    // 1252 file is opened again.
    app().m_sCurLang = "English.lang"; // ACP 1252
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_HELP_GUIDE));
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_HELP_GUIDE2));
    app().m_sCurLang = "Polski.lang"; // ACP 1250, no guide of its own
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_HELP_GUIDE));
    EXPECT_EQ(shell.opened, (std::vector<std::string>{Guide(shipped, mainui::kOstrelGuide, "1252"),
                                                      Guide(shipped, mainui::kTallowGuide, "1252"),
                                                      Guide(shipped, mainui::kOstrelGuide, "1252")}));
    // The shipped guides are PDF files.
    for (const char* base : {mainui::kOstrelGuide, mainui::kTallowGuide}) {
        std::ifstream in(Guide(shipped, base, "1252"), std::ios::binary);
        // Five zeroed bytes keep the four bytes read a terminated string for EXPECT_STREQ.
        char head[5] = {};
        in.read(head, 4);
        EXPECT_STREQ(head, "%PDF") << base;
    }

    // A language without ACP: "(English)" first, then "(1252)".
    const std::filesystem::path prog = m_sandbox->Program();
    // A language file with a descriptor but no ACP entry.
    m_sandbox->Write("prog/languages/Plain.lang", "[descriptor]\nlangname=Plain\n[Plain.lang]\n");
    app().m_sCurPath = prog.string();
    app().m_strLangPath = (prog / "languages").string();
    app().m_sCurLang = "Plain.lang";
    shell.opened.clear();
    // Before the (English) guide exists, the 1252 one is chosen; once that file is written, the
    // English one is.
    w.OnHiddenCommand(mainui::ID_HELP_GUIDE);
    m_sandbox->Write("prog/Manual/OrvaneOstrelUsersGuide(English).pdf", "%PDF-1.4\n");
    w.OnHiddenCommand(mainui::ID_HELP_GUIDE);
    EXPECT_EQ(shell.opened,
              (std::vector<std::string>{Guide(prog.string(), mainui::kOstrelGuide, "1252"),
                                        Guide(prog.string(), mainui::kOstrelGuide, "English")}));
    // Restores the shipped program folder for later commands on the same app.
    app().m_sCurPath = shipped;
}

TEST_F(HelpCommandTest, ShellFailuresAreToldInABox) {
    CMainUI& w = Window();
    struct {
        int result;
        const char* text; // empty: no box
    } const cases[] = {{31, "Unable to open '/m/g.pdf'.\nPlease install Acrobat Reader."},
                       {2, "Error Code:2"},
                       {tessaro::SHELL_RESULT_OK, ""}};
    // 31 gets the reader message, 2 gets the bare error code, and success raises no box.
    for (const auto& c : cases) {
        m_boxes.clear();
        ShellRecorder shell(c.result);
        EXPECT_EQ(w.ShellExecuteFW("/m/g.pdf"), c.result);
        if (*c.text == '\0') {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, c.text);
            EXPECT_EQ(m_boxes[0].caption, "Warning");
            // The low four bits of a box type select its buttons; they must be MB_OK.
            EXPECT_EQ(m_boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
        }
    }
}

TEST_F(HelpCommandTest, SpeedAndProgrammingInterface) {
    Prepare();
    app().m_nCurSpeedIdx = 0;
    // Speed index 0 is already current, so there is no box and the state stays 1.
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_SPEED_FIRST)); // the current speed: nothing
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(app().m_dwSWState, 1u);
    // Choosing another speed stores it, clears the state and warns that a download is needed.
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_SPEED_FIRST + 1));
    EXPECT_EQ(app().m_nCurSpeedIdx, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "You need to execute 'Menu/File/Download' to download your setting to writer");
    EXPECT_EQ(m_boxes[0].caption, "Warning");

    // Mode 0 is parallel, so asking for parallel changes nothing; the serial handler sets 1 and
    // clears the state.
    info.pBody->bProgMode = 0;
    app().m_dwSWState = 1;
    EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_PROGMODE_PARALLEL)); // already parallel
    EXPECT_EQ(app().m_dwSWState, 1u);
    main->OnSettingProgmodeSerial();
    EXPECT_EQ(info.pBody->bProgMode, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(HiddenCommandTest, IcProtectionIsWrittenIntoTheDescriptionAndDownloaded) {
    Prepare();
    // Reads FunMap1 from the description; the lookup must succeed.
    const auto funMap1 = [this] {
        ULONG value = 0;
        EXPECT_EQ(main->GetDDFParamValue("FunMap1", value), 1);
        return value;
    };
    // Bit 0x04 is the protection bit; it starts clear for QZ20M8.
    ASSERT_EQ(funMap1() & 0x04, 0u);
    downloads = 0;
    Switches([](CHideFunction& d) { d.m_nICProtection = 1; });
    EXPECT_EQ(view.lines, std::vector<std::string>{"Support Write IC Protection!"});
    EXPECT_NE(funMap1() & 0x04, 0u);
    EXPECT_EQ(app().m_stHideParam.m_nICProtection, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
    EXPECT_EQ(downloads, 1);

    // A writer that cannot change it: the dialog gets 2, and nothing is applied.
    app().m_dwSWState = 1;
    view.lines.clear();
    // With this writer type, protection cannot be changed: the dialog opens on 2 and its answer is
    // ignored.
    info.dwWriterType = writer::WRITER_OSTREL;
    Switches([](CHideFunction& d) { d.m_nICProtection = 0; });
    EXPECT_EQ(opened->m_nICProtection, 2);
    EXPECT_EQ(app().m_stHideParam.m_nICProtection, 1) << "the choice made before stays";
    EXPECT_TRUE(view.lines.empty());
    EXPECT_EQ(downloads, 1);
    EXPECT_NE(funMap1() & 0x04, 0u);
}

TEST_F(HiddenCommandTest, BootloaderFileOnlyForAnIspIc) {
    CMainUI& w = Prepare();
    std::vector<OpenFileRequest> requests;
    std::optional<std::string> answer;
    const auto previous = SetOpenFileDialogHandler([&](const OpenFileRequest& r) {
        requests.push_back(r);
        return answer;
    });
    // QZ20M8 has no ISP, so the command is handled without asking for a file.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_LOAD_BOOTLOADER)); // QZ20M8: no ISP, nothing asked
    EXPECT_TRUE(requests.empty());
    w.m_stISP.bISP = 1;
    w.m_stISP.wBLSize = 8;
    // With ISP set on the window the file dialog opens; answering nothing (nullopt) leaves the
    // command unhandled.
    EXPECT_FALSE(w.OnHiddenCommand(mainui::ID_LOAD_BOOTLOADER)); // cancelled: not handled
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Open File");
    EXPECT_EQ(requests[0].filter, "OTP/MTP Files (*.mtp)|*.mtp|(*.otp)|*.otp|");
    // A path to a file that does not exist is still stored as the bootloader path.
    answer = (m_sandbox->Root() / "missing.mtp").string();
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_LOAD_BOOTLOADER));
    EXPECT_EQ(app().m_strBclPathName, *answer);
    // Puts the previous open-file handler back.
    SetOpenFileDialogHandler(previous);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

class VarroweCommandTest : public HiddenCommandTest {
protected:
    void SetUp() override {
        HiddenCommandTest::SetUp();
        // Each test starts with no machine key file, whatever an earlier test left.
        machine = platform::registry::MachineKeyFile();
        std::filesystem::remove(machine);
    }
    void TearDown() override {
        // Each test also leaves no machine key file behind.
        std::filesystem::remove(machine);
        HiddenCommandTest::TearDown();
    }
    // Writes the machine key file and flushes the profile cache so the next registry read sees the
    // new text.
    void WriteMachine(const std::string& text) {
        std::filesystem::create_directories(machine.parent_path());
        std::ofstream(machine) << text;
        platform::FlushProfileCache();
    }
    // Boxes as "caption: text", for comparing whole lists.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const BoxCall& b : m_boxes) {
            out.push_back(b.caption + ": " + b.text);
        }
        return out;
    }
    std::filesystem::path machine;
};

TEST_F(VarroweCommandTest, AnIcWithoutOptionsEndsBeforeTheRegistry) {
    CMainUI& w = Prepare();
    ShellRecorder shell;
    WriteMachine("[Tamberlin\\7.7]\nDir=/nowhere\n");
    const DWORD size = info.pBody->nSizeOfOpt;
    // Option size is 0 for this one command and is restored before the checks, so later use of the
    // description sees the real size.
    info.pBody->nSizeOfOpt = 0;
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_TOOL_VARROWE));
    info.pBody->nSizeOfOpt = size;
    // The warning comes before the machine key is used: its Dir is never followed and nothing
    // starts.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Warning: Option no exist!"});
    EXPECT_TRUE(shell.started.empty());
}

TEST_F(VarroweCommandTest, TheWalkSkipsAVersionWithoutDirAndStartsVarroweWithTheFile) {
    CMainUI& w = Prepare();
    const auto tam = m_sandbox->Root() / "Tamberlin 7.7";
    const auto program = m_sandbox->Write("Tamberlin 7.7/bin/varrowe", "#!/bin/sh\n");
    // 7.6 has no Dir and is passed over; 7.7's Dir points at the sandbox program; Other is a
    // separate key.
    WriteMachine("[Tamberlin\\7.6]\nOther=sz:x\n[Tamberlin\\7.7]\nDir=" + tam.string() +
                 "\n[Other\\1.0]\nDir=/x\n");
    // A file name with spaces and quotes, expected to reach the program unchanged as one argument.
    app().m_strFileName = "/srv/job files/my \"board\".MTP";
    {
        ShellRecorder shell;
        EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_TOOL_VARROWE));
        // A box with the text of error 2 is expected alongside the start.
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Error: The system cannot find the file specified."});
        ASSERT_EQ(shell.started.size(), 1u);
        EXPECT_EQ(shell.started[0].first, program.string());
        EXPECT_EQ(shell.started[0].second, std::vector<std::string>{app().m_strFileName});
    }
    m_boxes.clear();
    // A failing start (result 31) adds a warning naming the program after the same error box.
    ShellRecorder failing(31);
    w.OnHiddenCommand(mainui::ID_TOOL_VARROWE);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, "Unable to open '" + program.string() + "'.\nPlease Acrobat Reader.");
    EXPECT_EQ(m_boxes[1].caption, "Warning");
}

TEST_F(VarroweCommandTest, WithoutTheMachineKeyConfigIniThenTheLocator) {
    CMainUI& w = Prepare();
    ShellRecorder shell;
    int locators = 0;
    ToolDialogHandlers handlers;
    handlers.checkOptViewer = [&](CCheckOptViewer&) {
        ++locators;
        return IDOK;
    };
    ScopedToolDialogs scoped(std::move(handlers));
    // No machine.ini: an empty key, so Config.ini's path and then the locator follow.
    const auto configured = m_sandbox->Write("viewer/Varrowe", "#!/bin/sh\n");
    // Config.ini's OPTIONVIEW_EXE Path is used when set: that program starts and the locator stays
    // closed.
    WritePrivateProfileString("OPTIONVIEW_EXE", "Path", configured.string(), app().m_strConfigINI);
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_TOOL_VARROWE));
    ASSERT_EQ(shell.started.size(), 1u);
    EXPECT_EQ(shell.started[0].first, configured.string());
    EXPECT_EQ(locators, 0);
    // With that path empty, the locator dialog opens once, nothing more starts, and no box is
    // raised.
    WritePrivateProfileString("OPTIONVIEW_EXE", "Path", "", app().m_strConfigINI);
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_TOOL_VARROWE));
    EXPECT_EQ(locators, 1);
    EXPECT_EQ(shell.started.size(), 1u);
    EXPECT_TRUE(m_boxes.empty());
}

TEST(MachineKeyTest, SubKeysComeFromTheSectionsInFileOrder) {
    // Runs with the test's private configuration folder.
    const auto file = platform::registry::MachineKeyFile();
    std::filesystem::create_directories(file.parent_path());
    // Sections are key paths split on backslashes; the first components differ only in letter case
    // for Tamberlin.
    std::ofstream(file)
        << "[Tamberlin\\7.6]\nA=1\n[tamberlin\\7.7\\Extra]\nB=2\n[Other]\nC=3\n[TAMBERLIN\\7.6\\X]\n";
    platform::FlushProfileCache();
    int error = -1;
    // The root's subkeys list each first component once, in file order, keeping the first
    // spelling: Tamberlin covers tamberlin and TAMBERLIN.
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("", error),
              (std::vector<std::string>{"Tamberlin", "Other"}));
    EXPECT_EQ(error, 0);
    // Lookup ignores case; 7.6 appears in two sections and is listed once.
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("TAMBERLIN", error),
              (std::vector<std::string>{"7.6", "7.7"}));
    // A key with only values has no subkeys: an empty list, not nullopt.
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("Other", error), std::vector<std::string>{});
    // An unknown key gives nullopt and sets error 2.
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("Missing", error), std::nullopt);
    EXPECT_EQ(error, 2);
    std::filesystem::remove(file);
    platform::FlushProfileCache();
    // Without the file, the root lists nothing and any named key is unknown.
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("", error), std::vector<std::string>{});
    EXPECT_EQ(platform::registry::EnumMachineSubKeys("Tamberlin", error), std::nullopt);
    EXPECT_EQ(platform::registry::ErrorText(2), "The system cannot find the file specified.");
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(HiddenCommandTest, BuzzerLevelsDownloadAgainExceptOnTheOldModel) {
    CMainUI& w = Prepare();
    downloads = 0;
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_BUZZER_MUTE));
    EXPECT_EQ(w.m_nSoundLevel, 1);
    EXPECT_EQ(w.m_nPecvSound, 3);
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_BUZZER_ALERT));
    EXPECT_EQ(w.m_nSoundLevel, 0);
    EXPECT_EQ(w.m_nPecvSound, 1);
    // A writer type for which the buzzer commands are refused with an error box.
    info.dwWriterType = writer::WRITER_OSTREL_PLUS;
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_BUZZER_GREAT));
    EXPECT_EQ(w.m_nSoundLevel, 0);
    // Mute and alert each start a download; the refused great level adds none, so the count is 2.
    EXPECT_EQ(downloads, 2);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Buzzer functions are only for Kestrane Firmware V010D or later version!");
    EXPECT_EQ(m_boxes[0].caption, "Error");
}

TEST_F(HiddenCommandTest, LcmModesAndLockUpload) {
    CMainUI& w = Prepare();
    downloads = 0;
    int answer = IDOK;
    ToolDialogHandlers handlers;
    handlers.simplyLcm = [&](CSimplyLCMDlg& d) {
        d.OnInitDialog();
        d.OnChangeProductname("LINE 7");
        d.m_byLcmSetting = 0x0A;
        return answer;
    };
    ScopedToolDialogs scoped(std::move(handlers));
    w.m_byLcmValue = 0x05;
    // 0x05 is replaced by the default 0x1F and a download follows.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_LCM_DEFAULT));
    EXPECT_EQ(w.m_byLcmValue, 0x1F);
    EXPECT_EQ(downloads, 1);
    // The scripted dialog sets 0x0A and the product name; OK stores both and downloads.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_LCM_SIMPLE));
    EXPECT_EQ(w.m_byLcmValue, 0x0A);
    EXPECT_EQ(w.m_strProductName, "LINE 7");
    EXPECT_EQ(downloads, 2);
    answer = IDCANCEL;
    // Cancel stores nothing and starts no download.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_LCM_SIMPLE));
    EXPECT_EQ(downloads, 2);

    // Lock upload toggles between 0 and 0xFF; each toggle clears the state and downloads, bringing
    // the count to 4.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SETTING_LOCK_UPLOAD));
    EXPECT_EQ(w.m_byLockUpload, 0);
    EXPECT_EQ(app().m_dwSWState, 0u);
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SETTING_LOCK_UPLOAD));
    EXPECT_EQ(w.m_byLockUpload, 0xFF);
    EXPECT_EQ(downloads, 4);
}

TEST_F(HiddenCommandTest, SecurityModeChecksTheFirmwareType) {
    CMainUI& w = Prepare();
    int updates = 0;
    // Firmware update dialogs are counted and cancelled; the previous handlers are restored at the
    // end.
    const auto previous = mainui::SetWriterDialogHandlers({.firmwareUpdate = [&](int, bool) {
        ++updates;
        return IDCANCEL;
    }});
    // With the standard firmware (type 0), turning security on sets the mode, warns, colours the
    // window, shows the security mark and opens the firmware update once.
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SECURITY_ON));
    EXPECT_EQ(app().m_bSecurityMode, 1);
    ASSERT_EQ(info.byFwType, 0); // the standard firmware has no security mode
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "The current FW not apply for security mode, please turn off security mode or "
                               "update the corresponding FW!");
    EXPECT_EQ(w.m_bWarningColor.load(), 1);
    EXPECT_EQ(view.shown[mainui::IDC_SECURITY_MODE], true);
    EXPECT_EQ(updates, 1); // then the F/W Update command
    // Off with that firmware: no warning.
    m_boxes.clear();
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SECURITY_OFF));
    EXPECT_EQ(app().m_bSecurityMode, 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(w.m_bWarningColor.load(), 0);
    mainui::SetWriterDialogHandlers(previous);
}

// The version request is writer access from the window: refused while an operation
// runs; a writer that does not answer skips the firmware test and the mode stays.
TEST_F(HiddenCommandTest, SecurityModeWaitsForTheWriterAndKeepsAChoiceWithoutAnAnswer) {
    CMainUI& w = Prepare();
    // A set token means a chip operation is running: the command must send nothing and leave the
    // mode off.
    w.m_bProgCmdToken.store(1); // a chip operation runs
    ClearTrace();
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SECURITY_ON));
    EXPECT_EQ(app().m_bSecurityMode, 0);
    EXPECT_TRUE(CommandCodes().empty());
    w.m_bProgCmdToken.store(0);
    {
        // Removing writer 1 under the binding lock leaves no writer to answer the version request.
        auto lock = binding.Lock();
        ASSERT_TRUE(bus.RemoveWriter(1));
    }
    EXPECT_TRUE(w.OnHiddenCommand(mainui::ID_SECURITY_ON));
    EXPECT_EQ(app().m_bSecurityMode, 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(w.m_bWarningColor.load(), 0);
    // Turns security mode off again so it does not carry into later checks on the same app.
    app().m_bSecurityMode = 0;
}

TEST_F(HiddenCommandTest, CommandUpdateTicksAndGreysTheEntries) {
    CMainUI& w = Prepare();
    // The menu must be built before its items can be found.
    ASSERT_EQ(w.SetMenuLang(), 1);
    tessaro::CMenuModel& menu = *w.GetMenu();
    const auto item = [&](UINT command) { return menu.FindItem(command); };
    // Level 2 ticks the little buzzer and not the great one. 0x1E differs from the default 0x1F
    // seen in LcmModesAndLockUpload, so the simple LCM entry is ticked instead of the default one.
    w.m_nSoundLevel = 2;
    w.m_byLcmValue = 0x1E;
    for (UINT c : {mainui::ID_BUZZER_GREAT, mainui::ID_BUZZER_LITTLE, mainui::ID_LCM_DEFAULT,
                   mainui::ID_LCM_SIMPLE, mainui::ID_SETTING_LOCK_UPLOAD}) {
        w.OnUpdateWriterSetting(c);
    }
    ASSERT_NE(item(mainui::ID_BUZZER_LITTLE), nullptr);
    EXPECT_TRUE(item(mainui::ID_BUZZER_LITTLE)->checked);
    EXPECT_FALSE(item(mainui::ID_BUZZER_GREAT)->checked);
    EXPECT_FALSE(item(mainui::ID_LCM_DEFAULT)->checked);
    EXPECT_TRUE(item(mainui::ID_LCM_SIMPLE)->checked);
    EXPECT_TRUE(item(mainui::ID_SETTING_LOCK_UPLOAD)->checked);

    struct {
        const char* ic; // empty: none selected
        bool on;
        bool off;
    } const cases[] = {{"QZ20M8", true, true}, {"QZ12S5", false, true}, {"", true, true}};
    // QZ20M8 enables both security entries, QZ12S5 greys only On, and with no description (pBody
    // null) both stay enabled.
    for (const auto& c : cases) {
        if (*c.ic != '\0') {
            SelectIc(c.ic);
        } else {
            // No IC selected is represented by a null description.
            info.pBody = nullptr;
        }
        w.OnUpdateWriterSetting(mainui::ID_SECURITY_ON);
        w.OnUpdateWriterSetting(mainui::ID_SECURITY_OFF);
        EXPECT_EQ(item(mainui::ID_SECURITY_ON)->enabled, c.on) << c.ic;
        EXPECT_EQ(item(mainui::ID_SECURITY_OFF)->enabled, c.off) << c.ic;
    }
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(HiddenCommandTest, TheConsoleStartsOnceAndAFailureIsWrittenToStandardError) {
    CMainUI& w = Prepare();
    app().m_strAPName = "Quillon";
    {
        // A console window already there: nothing is started.
        ShellRecorder shell;
        // A window titled "Quillon - Wendle", Quillon being the app name set above, marks a
        // console that is already running.
        HWND console = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "",
                                          "Quillon - Wendle");
        EXPECT_EQ(w.StartCommandModeDlg(), 1);
        EXPECT_TRUE(shell.started.empty());
        ::DestroyWindow(console);
    }
    ShellRecorder failing(tessaro::SHELL_ERR_FILE_NOT_FOUND);
    ::testing::internal::CaptureStderr();
    // A start that fails with file-not-found returns 0 and writes exactly one line naming sollum
    // to standard error.
    EXPECT_EQ(w.StartCommandModeDlg(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("sollum"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(m_boxes.empty()); // the window stays quiet
    EXPECT_TRUE(view.lines.empty());
    app().m_strAPName.clear();
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

TEST_F(HiddenCommandTest, EngineeringModeShowsReadOnlyInSecurityMode) {
    Prepare();
    Switches([](CHideFunction& d) { d.m_bK770Mode = 1; });
    Switches([](CHideFunction& d) { d.m_bK770Mode = 0; });
    // count rather than [] so the check adds no entry; 0 means Read was never shown or hidden.
    EXPECT_EQ(view.shown.count(mainui::IDC_BTN_READ), 0u); // outside security mode Read stays
    EXPECT_EQ(view.lines,
              (std::vector<std::string>{"Enter K770 engineering mode!", "Leave K770 engineering mode!"}));
    app().m_bSecurityMode = 1;
    // In security mode, entering K770 shows Read and leaving hides it again.
    Switches([](CHideFunction& d) { d.m_bK770Mode = 1; });
    EXPECT_TRUE(view.shown[mainui::IDC_BTN_READ]);
    Switches([](CHideFunction& d) { d.m_bK770Mode = 0; });
    EXPECT_FALSE(view.shown[mainui::IDC_BTN_READ]);
    app().m_bSecurityMode = 0;
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Counts calls made through the window's DebugEformatINI pointer, which is set to RecordExamine
// below.
int g_examined = 0;
int RecordExamine() {
    ++g_examined;
    return 1;
}

TEST_F(HiddenCommandTest, ExamineEmptiesTheWindowThenChecksTheDescription) {
    CMainUI& w = Prepare();
    w.DebugEformatINI = reinterpret_cast<CMainUI::GenericFn>(&RecordExamine);
    // Marked as having a file open so that the emptying can be seen.
    w.m_bHasFileOpened = 1;
    g_examined = 0;
    Switches([](CHideFunction& d) { d.m_bExamineINI = 1; });
    EXPECT_EQ(g_examined, 1);
    EXPECT_EQ(w.m_bHasFileOpened, 0); // the window was emptied first
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// The engineering changes after which the writer no longer holds what the window
// shows turn the hex view white on red.
TEST_F(HiddenCommandTest, ChangesTheWriterMustTakeAgainShowTheHexViewRed) {
    struct Row {
        const char* name;
        const char* ic;
        std::function<void()> act;
    };
    const Row rows[] = {
        {"IC protection", "QZ20M8", [this] { Switches([](CHideFunction& d) { d.m_nICProtection = 1; }); }},
        {"LDO trim R code", "QZ20M8", [this] { Switches([](CHideFunction& d) { d.m_bTrimRCode = 1; }); }},
        {"trim IC switch", "QZ12S5",
         [this] {
             ToolDialogHandlers handlers;
             handlers.extraFunction = [](CExtraFunction& d) {
                 d.m_bTrimIC = 1; // "no"
                 return IDOK;
             };
             ScopedToolDialogs scoped(std::move(handlers));
             EXPECT_TRUE(main->OnHiddenCommand(mainui::ID_TRIM_IC_SWITCH));
         }},
    };
    // Prepare now builds the window over mview, whose blue flag records the hex view's colour.
    withMainView = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Hide params are reset so each row's switch is a real change.
        app().m_stHideParam = {};
        Prepare(row.ic);
        // Updates the view at state 1, before the change, so the blue starting colour can be
        // checked.
        main->EnableMenuAndOp();
        ASSERT_TRUE(mview.blue); // state 1: the writer holds the data
        row.act();
        EXPECT_FALSE(mview.blue);
        EXPECT_EQ(app().m_dwSWState, 0u);
    }
}

// Importing a DSP hex file: the description's second slot becomes the DSP ROM, the
// old one moves to the third, the words fill the voice image pair by pair, the
// version byte reaches its option byte and the lock goes to the description.
class DspImportTest : public HiddenCommandTest {
protected:
    // A driver whose DSP entry for QZ20M8 gives a ROM (16 bytes unless told) at 0x40.
    void DspDriver(int bigEndian, const std::string& romSize = "0x10") {
        // The shipped driver path is saved on first use so ShippedDriver can restore it.
        if (shippedDriver.empty()) {
            shippedDriver = app().m_strDriverPathName;
        }
        // The plain [DSP] entry for QZ20M8 is encoded into driver.cfg, the file the window is
        // pointed at; EncodeCfg must return 0.
        const auto plain = m_sandbox->Write("dsp/driver.ini", "[DSP]\nQZ20M8=0x40, " + romSize +
                                                                  ", 4, 2, 0x1234, 0x08, {0x0, 0x1}, " +
                                                                  std::to_string(bigEndian) + "\n");
        const auto driver = m_sandbox->Root() / "dsp" / "driver.cfg";
        ASSERT_EQ(EncodeCfg(plain, driver), 0);
        app().m_strDriverPathName = driver.string();
    }
    ULONG Param(const char* name) {
        ULONG value = 0;
        EXPECT_EQ(main->GetDDFParamValue(name, value), 1) << name;
        return value;
    }
    // Writes the word list to one fixed file, replacing the previous case's.
    std::string HexFile(const std::string& text) { return m_sandbox->Write("dsp/voice.hex", text).string(); }
    // The shipped driver again, for the next IC selection.
    void ShippedDriver() {
        if (!shippedDriver.empty()) {
            app().m_strDriverPathName = shippedDriver;
        }
    }
    std::string shippedDriver;
};

TEST_F(DspImportTest, TheFileFillsTheVoiceAreaAsTheDescriptionsDspRom) {
    withMainView = true;
    CMainUI& w = Prepare();
    DspDriver(1);
    // A 64-byte option image, so the imported version byte has a place to go.
    w.m_oMemBuffer.m_pMemOption.assign(64, 0);
    w.m_oMemBuffer.m_nLenOption = 64;
    // Slot 2's type and size, and DataSize, before the import, to check the move to slot 3 and the
    // growth.
    const ULONG type2 = Param("DataType2");
    const ULONG size2 = Param("DataSize2");
    const ULONG dataSize = Param("DataSize");
    w.m_strMonitorFile = "x.mtp";
    m_boxes.clear();
    Switches([this](CHideFunction& d) {
        d.m_bImportHex = 1;
        // One word per line, with or without 0x, in upper or lower case; the blank line is
        // skipped. Four words fill the 16-byte ROM.
        d.m_strHexFileName = HexFile("11223344\n0x55667788\n\n99aabbcc\nDDEEFF00\n");
    });
    // With the big-endian driver, each word's bytes land in written order.
    EXPECT_EQ(w.m_oMemBuffer.m_pMemVoice,
              (std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                                 0xEE, 0xFF, 0x00}));
    EXPECT_EQ(DWORD{info.FileBuf.nSizeOfVoc}, 16u);  // packed fields are read by value
    EXPECT_EQ(w.m_oMemBuffer.m_pMemOption[2], 0x55); // the voice byte at 4
    EXPECT_EQ(Param("DataType2"), 65u);
    EXPECT_EQ(Param("DataType3"), type2);
    EXPECT_EQ(Param("DataSize3"), size2);
    EXPECT_EQ(Param("DataAddrInFlash3"), 0x18010u);
    EXPECT_EQ(Param("DataAddrInChip2"), 0x40u);
    EXPECT_EQ(Param("DataAddrInFlash2"), 0u);
    // DataSize grows by the ROM size, 0x10.
    EXPECT_EQ(Param("DataSize"), dataSize + 0x10);
    EXPECT_EQ(Param("PCP_Offset"), 0x1234u);
    EXPECT_EQ(Param("PCP_Mask"), 0x08u);
    EXPECT_EQ(DWORD{info.pBody->nAddrOfVoice}, 0x40u);
    EXPECT_EQ(DWORD{info.pBody->nSizeOfVoice}, 0x10u);
    EXPECT_EQ(DWORD{info.pBody->nLockProAddr}, 0x1234u);
    EXPECT_EQ(w.m_bVoiceHexAdd, 1);
    EXPECT_EQ(app().m_dwSWState, 0u);
    // The monitored file name is marked changed with a trailing *.
    EXPECT_EQ(w.m_strMonitorFile, "x.mtp*");
    ASSERT_FALSE(mview.tabs.empty());
    EXPECT_EQ(mview.tabs.back(), "Voice"); // a tab for the new voice image
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DspImportTest, WordOrderLongFilesAndBadFiles) {
    struct Case {
        const char* name;
        int bigEndian;
        std::string romSize;
        std::string text;
        int result;
        std::vector<BYTE> voiceStart; // the first bytes of the voice image afterwards
        std::string box;              // "" for none
    };
    const Case cases[] = {
        {"little-endian",
         0,
         "0x10",
         "11223344\n55667788\n",
         1,
         {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55},
         ""},
        {"one word more than the ROM",
         1,
         "0x10",
         "1\n2\n3\n4\n5\n",
         1,
         {0, 0, 0, 1, 0, 0, 0, 2},
         "Warning: Data size in HEX file is larger than ROM Size,\nSome data will be skipped !"},
        {"not a word", 1, "0x10", "11223344\nhello\n", 0, {0xA5, 0xA5}, "Error: Invalid file format"},
        {"nine digits", 1, "0x10", "112233445\n", 0, {0xA5, 0xA5}, "Error: Invalid file format"},
        {"a driver without a ROM",
         1,
         "0",
         "11223344\n",
         0,
         {0xA5, 0xA5},
         "Error: ERR_0030: Find or Load Driver Failed !"},
    };
    // Little-endian 11223344 gives 44 33 22 11. A 16-byte ROM holds 4 words, so a fifth is skipped
    // with a warning, and a short word such as 1 fills as 00 00 00 01.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shipped driver is restored first, so selecting the IC does not pick up the DSP
        // driver left by the previous case.
        ShippedDriver();
        CMainUI& w = Prepare();
        DspDriver(c.bigEndian, c.romSize);
        // Two 0xA5 bytes mark the voice image, so a failed import is seen to leave it as it was.
        w.m_oMemBuffer.m_pMemVoice.assign(2, 0xA5);
        const ULONG type2 = Param("DataType2");
        m_boxes.clear();
        EXPECT_EQ(w.LoadDSPHexFile(HexFile(c.text)), c.result);
        const auto& voice = w.m_oMemBuffer.m_pMemVoice;
        ASSERT_GE(voice.size(), c.voiceStart.size());
        EXPECT_EQ(std::vector<BYTE>(voice.begin(), voice.begin() + static_cast<long>(c.voiceStart.size())),
                  c.voiceStart);
        if (c.result == 0) {
            // A refused file changes neither the description nor the state.
            EXPECT_EQ(Param("DataType2"), type2); // nothing changed
            EXPECT_EQ(app().m_dwSWState, 1u);
        }
        if (c.box.empty()) {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].caption + ": " + m_boxes[0].text, c.box);
        }
    }
    // No file: nothing happens.
    ShippedDriver();
    CMainUI& w = Prepare();
    // A file that does not exist gives 0 and adds no voice.
    EXPECT_EQ(w.LoadDSPHexFile((m_sandbox->Root() / "none.hex").string()), 0);
    EXPECT_EQ(w.m_bVoiceHexAdd, 0);
}

} // namespace
} // namespace tessaro::test
