// The writer parameter dialogs and the internal-functions switches against the
// real converter on the shipped ICs, bound by a main object as the main window
// binds it.
#include "mainwin_fixture.h"
#include "tooldlg_fixture.h"

#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/ModifyParamDlg.h"

#include <gtest/gtest.h>

namespace tessaro::test {
namespace {

class ToolDialogLathomTest : public MainWindowTest {
protected:
    // The IC selected and its description built by the converter; the converter
    // functions as the main window hands them to a dialog, each change recorded.
    _stBODYINFO* Open(const std::string& ic) {
        CMainUI& w = Window();
        _stBODYINFO* body = SelectIc(ic);
        EXPECT_EQ(w.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1) << ic;
        const auto modify = w.ModifyInfo;
        converter = {w.GetParamInfo, [this, modify](std::string text, int area) {
                         writes.emplace_back(text, area);
                         return modify(std::move(text), area);
                     }};
        return body;
    }
    std::optional<ULONG> Param(const std::string& name) {
        for (const auto& [key, value] : EnumerateParams(converter)) {
            if (key == name) {
                return value;
            }
        }
        return std::nullopt;
    }

    ConverterAccess converter;
    std::vector<std::pair<std::string, int>> writes;
};

TEST_F(ToolDialogLathomTest, IcParametersOfTheShippedIcs) {
    struct {
        const char* ic;
        const char* kind;
        bool erase;
    } const cases[] = {{"QZ20M8", "Flash", true}, {"QZ12S5", "OTP", false}, {"QZ24E2", "Memory", true}};
    for (const auto& c : cases) {
        const _stBODYINFO* body = Open(c.ic);
        CModifyICParamDlg dlg(app(), converter);
        dlg.m_pstCurBody = body;
        ASSERT_TRUE(dlg.OnInitDialog()) << c.ic;
        EXPECT_EQ(dlg.InitialText(CModifyICParamDlg::IDC_IC_KIND), c.kind) << c.ic;
        EXPECT_EQ(dlg.IsEditEnabled(CModifyICParamDlg::IDC_ERASE_WAIT), c.erase) << c.ic;
        EXPECT_FALSE(dlg.IsEditEnabled(CModifyICParamDlg::IDC_VOICE_WRITE_WAIT)) << c.ic;
    }
}

TEST_F(ToolDialogLathomTest, Qz20m8WritePulseReachesTheConverter) {
    const _stBODYINFO* body = Open("QZ20M8");
    CModifyICParamDlg dlg(app(), converter);
    dlg.m_pstCurBody = body;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.InitialText(CModifyICParamDlg::IDC_WRITE_PULSE), "100");
    EXPECT_EQ(dlg.InitialText(CModifyICParamDlg::IDC_WRITE_WAIT_COUNT), "3");
    EXPECT_EQ(dlg.InitialText(CModifyICParamDlg::IDC_ERASE_WAIT), "200");

    // Too short for a flash IC: nothing written, the dialog stays.
    EXPECT_FALSE(dlg.OnOK({"3", "3", "0", "200"}));
    // The refused pulse stops OnOK before any write reaches the converter, and the single box
    // states the 200us floor.
    EXPECT_TRUE(writes.empty());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "\"pulse time\" is at least 200us");

    // Only WriteWait is written: the count 3 and erase wait 200 equal what the dialog showed and
    // produce no write. Param still reads 3 for the count from the converter.
    EXPECT_TRUE(dlg.OnOK({"150", "3", "0", "200"}));
    EXPECT_EQ(writes, (std::vector<std::pair<std::string, int>>{{"WriteWait=150", 1}}));
    EXPECT_EQ(Param("WriteWait"), 150u);
    EXPECT_EQ(Param("WriteWaitCount"), 3u);
}

TEST_F(ToolDialogLathomTest, Qz20m8VoltagesReachTheConverter) {
    const _stBODYINFO* body = Open("QZ20M8");
    CModifyVDDDlg dlg(app(), converter);
    dlg.m_pstCurBody = body;
    ASSERT_TRUE(dlg.OnInitDialog());
    const std::pair<int, const char*> shown[] = {
        {CModifyVDDDlg::IDC_PROGRAM_VDD_INT, "5"}, {CModifyVDDDlg::IDC_PROGRAM_VDD_DEC, "0"},
        {CModifyVDDDlg::IDC_PROGRAM_VPP_INT, "6"}, {CModifyVDDDlg::IDC_PROGRAM_VPP_DEC, "5"},
        {CModifyVDDDlg::IDC_VERIFY_VDD_INT, "5"},  {CModifyVDDDlg::IDC_VERIFY_VDD_DEC, "0"},
        {CModifyVDDDlg::IDC_VERIFY_VPP_INT, "6"},  {CModifyVDDDlg::IDC_VERIFY_VPP_DEC, "5"},
        {CModifyVDDDlg::IDC_TRIM_INT, ""},         {CModifyVDDDlg::IDC_TRIM_DEC, ""}};
    for (const auto& [id, text] : shown) {
        EXPECT_EQ(dlg.InitialText(id), text) << id;
    }
    // Program VDD out of range, Verify VDD moved: Verify VDD written, the box names Program VDD only.
    EXPECT_FALSE(dlg.OnOK({"2", "0", "6", "5", "4", "8", "6", "5", "", ""}));
    // Verify VDD 4.8 is packed as whole volts in the high byte and the tenth in the low byte, so 4
    // and 8 give 0x0408. This holds even though OnOK returned false. Program VDD keeps 5.0,
    // 0x0500, because the out-of-range 2.0 was not written.
    EXPECT_EQ(Param("VerifyVDD"), 0x0408u);
    EXPECT_EQ(Param("ProgramVDD"), 0x0500u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Input Error..\nProgramVDD range is 2.1V ~ 7V\n");
    EXPECT_EQ(m_boxes[0].caption, "Warning");
    // Cleared so that front() below is the first write of the second OK, not the Verify VDD write
    // left by the refused one.
    writes.clear();
    EXPECT_TRUE(dlg.OnOK({"3", "3", "6", "5", "5", "0", "6", "5", "", ""}));
    // 3.3 packs to 0x0303. The write text spells that in decimal with four digits: 3*256+3 = 771.
    EXPECT_EQ(Param("ProgramVDD"), 0x0303u);
    EXPECT_EQ(writes.front(), (std::pair<std::string, int>{"ProgramVDD=0771", 1}));
}

// The radios' enabled states and the option size come from LoadSwitches with each IC's body. Of
// the two ICs, only QZ12S5 enables the serial radio, and neither enables the parallel one.
TEST_F(ToolDialogLathomTest, SwitchesOfTheShippedIcs) {
    struct {
        const char* ic;
        bool parallel;
        bool serial;
        ULONG optSize;
    } const cases[] = {{"QZ20M8", false, false, 32}, {"QZ12S5", false, true, 32}};
    for (const auto& c : cases) {
        const _stBODYINFO* body = Open(c.ic);
        CHideFunction dlg;
        dlg.LoadSwitches(app().m_stHideParam, body);
        EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_PARALLEL), c.parallel) << c.ic;
        EXPECT_EQ(dlg.IsInitiallyEnabled(CHideFunction::IDC_RADIO_SERIAL), c.serial) << c.ic;
        EXPECT_EQ(dlg.m_OptSize, c.optSize) << c.ic;
    }
    // QZ20M8 on the default writer (type 3, firmware 0x012D): FunMap1's bit 2.
    Open("QZ20M8");
    // Read through the converter of the last Open. It is passed on as the optional Param returns,
    // so a missing FunMap1 reaches ICProtectionFor as nullopt.
    const auto funMap1 = Param("FunMap1");
    ASSERT_TRUE(funMap1.has_value());
    EXPECT_EQ(CHideFunction::ICProtectionFor({true, writer::WRITER_KESTRANE, 0x012D}, funMap1), 0);
}

} // namespace
} // namespace tessaro::test
