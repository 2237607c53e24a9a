// Renders each settings dialog offscreen into build/screenshots/ for a look, once
// the case has checked what the user reads in it: its title and its key values.
#include "settings_dialogs_fixture.h"

#include "tessaro/core/controls/HexEdit.h"
#include "tests/support/screenshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cstdio>
#include <string>

namespace qtview::test {
namespace {

class DialogScreenshot : public DialogTest {
protected:
    // Shows the dialog, lets it grow to its size hint and runs pending events before capturing.
    // The picture then holds the laid-out, painted dialog rather than one that was never shown.
    static void Save(QWidget& w, const char* name) {
        w.show();
        // expandedTo keeps the larger of each dimension. A 300x200 dialog with a 420x180 hint
        // becomes 420x200, so nothing the hint asks for is clipped and nothing already wider
        // shrinks.
        w.resize(w.size().expandedTo(w.sizeHint()));
        QApplication::processEvents();
        quillon_test::SaveScreenshot(w, name);
    }
};

TEST_F(DialogScreenshot, Screenshot_UserDataEditor) {
    // Only the address of ic goes into the dialog. ic is declared before dlg, so it outlives the
    // dialog that reads it.
    _stBODYINFO ic = Mcu(0x1000, 0x100, 16);
    _SPECIAL_DATA sp = TwoEntrySettings();
    CSpecialData dlg(nullptr, Services(), {.ic = &ic});
    // Set before Open, the call whose result the checks below read. Like ic, sp outlives dlg.
    dlg.m_pSP = &sp;
    ASSERT_TRUE(dlg.Open());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(1122));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "User Specified Data");
    Save(dlg, "user-data-editor.png");
}

TEST_F(DialogScreenshot, Screenshot_Calculator) {
    // The expression given to the constructor must reach control 1174 unchanged.
    SPCalculator dlg(nullptr, Services(), "(N+3)*2");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Math Expression Input Dialog");
    EXPECT_EQ(dlg.GetDlgItemText(1174), "(N+3)*2");
    Save(dlg, "calculator.png");
}

TEST_F(DialogScreenshot, Screenshot_CheckValue) {
    std::vector<DWORD> values;
    // Ten values from 0x1000 in steps of 0x11, the last one 0x1099.
    for (DWORD v = 0; v < 10; ++v)
        values.push_back(0x1000 + 0x11 * v);
    CSPCheckValue dlg(nullptr, Services(), values, 2, true);
    // Shown and processed before the checks, because the row geometry tested below is only real
    // once the list is laid out.
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Check Value of Preloaded File");
    // Every value of the file, numbered from 1, each row whole in the list.
    auto* list = dlg.Ctl<QListWidget>(1220);
    ASSERT_EQ(list->count(), 10);
    for (int row = 0; row < list->count(); ++row) {
        // "%04Xh" of at most 0x1099 gives five characters such as "1099h", so eight bytes hold it
        // with its terminator.
        char value[8];
        std::snprintf(value, sizeof value, "%04Xh",
                      static_cast<unsigned>(values[static_cast<std::size_t>(row)]));
        const std::string text = list->item(row)->text().toStdString();
        EXPECT_NE(text.find(value), std::string::npos) << text;
        // stoi reads the leading number and stops at the first non-digit, so row 0 must start with
        // 1 and row 9 with 10.
        EXPECT_EQ(std::stoi(text), row + 1) << text;
        // The row's rect lying inside the viewport means the row shows whole without scrolling.
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row)))) << text;
    }
    // The two fields hold 1 and 10, the first and last numbers of the ten rows.
    EXPECT_EQ(dlg.GetDlgItemText(1508), "1");
    EXPECT_EQ(dlg.GetDlgItemText(1509), "10");
    Save(dlg, "check-value.png");
}

TEST_F(DialogScreenshot, Screenshot_ExpressionSelect) {
    CSPSetExpression dlg(nullptr, Services(), "N-5", nullptr);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Expression Select");
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1307)->isChecked()); // N-
    // The operand after "N-" lands alone in control 1461.
    EXPECT_EQ(dlg.GetDlgItemText(1461), "5");
    Save(dlg, "expression-select.png");
}

TEST_F(DialogScreenshot, Screenshot_Preview) {
    _SPECIAL_DATA sp = TwoEntrySettings();
    CShowRealProgram dlg(nullptr, Services(), &sp);
    // The first IC's values, where the program ROM gets them.
    const std::string text = dlg.Ctl<QPlainTextEdit>(1297)->toPlainText().toStdString();
    // rfind with position 0 can only match at the start, so this is a prefix test: the first IC's
    // block opens the text.
    EXPECT_EQ(text.rfind("1st IC:\nOn Program ROM\n0000H:01H\n", 0), 0u) << text;
    EXPECT_NE(text.find("2nd IC:\nOn Program ROM\n0000H:02H"), std::string::npos) << text;
    Save(dlg, "preview.png");
}

TEST_F(DialogScreenshot, Screenshot_CodeEdit) {
    Qz20m8 q;
    CMemBuffer image = Image(0x2000, 64, 256, 0);
    // Even bytes take i*7 cut to a byte and odd bytes take (i/2)&0x3F, so every high byte stays at
    // or below 0x3F and each word fits 0x3FFF. Bytes 2 and 3 are 0x0E and 0x01, which read as word
    // 1 give 010E.
    for (std::size_t i = 0; i < image.m_pMemCode.size(); ++i)
        image.m_pMemCode[i] = static_cast<BYTE>(i % 2 == 0 ? i * 7 : (i / 2) & 0x3F);
    CModifyCodeUI dlg(nullptr, Services(), image, Input(q.ic, 1));
    ASSERT_EQ(dlg.Editor().Model().MaskMax(), 0x3FFF);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Code Edit");
    // The first row as the image holds it, and the warning that names the limit.
    EXPECT_EQ(dlg.Editor().Model().AddressText(0), "0000:");
    EXPECT_EQ(dlg.Editor().Model().WordText(1), "010E");
    bool warned = false;
    // isVisibleTo asks about visibility relative to the dialog, so the check holds before the
    // dialog itself is shown.
    for (const QLabel* label : dlg.findChildren<QLabel*>())
        warned = warned || (label->isVisibleTo(&dlg) && label->text().contains("3FFF"));
    EXPECT_TRUE(warned) << "no warning names the largest value 3FFF";
    Save(dlg, "code-edit.png");
}

TEST_F(DialogScreenshot, Screenshot_IdentificationCode) {
    CIdentifyCodeL dlg(nullptr, Services());
    // Set on the model before Open so that the dialog fills its controls from these values.
    dlg.m_model.m_bEnable = 1;
    dlg.m_model.m_nType = 0;
    dlg.m_model.m_sIdenty = "Q7~";
    dlg.Open(false);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Identification Code");
    EXPECT_TRUE(dlg.Ctl<QCheckBox>(1008)->isChecked());
    EXPECT_EQ(dlg.GetDlgItemText(1443), "Q7~");
    Save(dlg, "identification-code.png");
}

} // namespace
} // namespace qtview::test
