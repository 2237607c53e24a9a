// Renders each settings dialog offscreen into build/screenshots/ for a look.
#include "settings_dialogs_fixture.h"

#include "tessaro/core/controls/HexEdit.h"
#include "tests/support/screenshot.h"

#include <QPixmap>

namespace qtview::test {
namespace {

class DialogScreenshot : public DialogTest {
protected:
    static void Save(QWidget& w, const char* name) {
        w.show();
        w.resize(w.size().expandedTo(w.sizeHint()));
        QApplication::processEvents();
        quillon_test::SaveScreenshot(w, name);
    }
};

TEST_F(DialogScreenshot, Screenshot_UserDataEditor) {
    _stBODYINFO ic = Mcu(0x1000, 0x100, 16);
    _SPECIAL_DATA sp = TwoEntrySettings();
    CSpecialData dlg(nullptr, Services(), {.ic = &ic});
    dlg.m_pSP = &sp;
    ASSERT_TRUE(dlg.Open());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(1122));
    Save(dlg, "user-data-editor.png");
}

TEST_F(DialogScreenshot, Screenshot_Calculator) {
    SPCalculator dlg(nullptr, Services(), "(N+3)*2");
    Save(dlg, "calculator.png");
}

TEST_F(DialogScreenshot, Screenshot_CheckValue) {
    std::vector<DWORD> values;
    for (DWORD v = 0; v < 10; ++v)
        values.push_back(0x1000 + 0x11 * v);
    CSPCheckValue dlg(nullptr, Services(), values, 2, true);
    Save(dlg, "check-value.png");
}

TEST_F(DialogScreenshot, Screenshot_ExpressionSelect) {
    CSPSetExpression dlg(nullptr, Services(), "N-5", nullptr);
    Save(dlg, "expression-select.png");
}

TEST_F(DialogScreenshot, Screenshot_Preview) {
    _SPECIAL_DATA sp = TwoEntrySettings();
    CShowRealProgram dlg(nullptr, Services(), &sp);
    Save(dlg, "preview.png");
}

TEST_F(DialogScreenshot, Screenshot_CodeEdit) {
    Qz20m8 q;
    CMemBuffer image = Image(0x2000, 64, 256, 0);
    for (std::size_t i = 0; i < image.m_pMemCode.size(); ++i)
        image.m_pMemCode[i] = static_cast<BYTE>(i % 2 == 0 ? i * 7 : (i / 2) & 0x3F);
    CModifyCodeUI dlg(nullptr, Services(), image, Input(q.ic, 1));
    ASSERT_EQ(dlg.Editor().Model().MaskMax(), 0x3FFF);
    Save(dlg, "code-edit.png");
}

TEST_F(DialogScreenshot, Screenshot_IdentificationCode) {
    CIdentifyCodeL dlg(nullptr, Services());
    dlg.m_model.m_bEnable = 1;
    dlg.m_model.m_nType = 0;
    dlg.m_model.m_sIdenty = "Q7~";
    dlg.Open(false);
    Save(dlg, "identification-code.png");
}

} // namespace
} // namespace qtview::test
