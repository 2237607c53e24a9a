// Renders the selection dialogs offscreen into build/screenshots/ for a look.
#include "selection_dialogs_fixture.h"
#include "tests/support/screenshot.h"

#include <QComboBox>
#include <QListWidget>
#include <QPixmap>

namespace qtview::test {
namespace {

class SelectionScreenshot : public SelectionDialogTest {
protected:
    static void Save(QWidget& w, const char* name, bool fitHint = true) {
        w.show();
        if (fitHint)
            w.resize(w.size().expandedTo(w.sizeHint()));
        QApplication::processEvents();
        quillon_test::SaveScreenshot(w, name);
    }
};

TEST_F(SelectionScreenshot, Screenshot_Package) {
    PackIc pack;
    CSelectPackView dlg(nullptr, Services(), selpack::SelectPackModel(pack.Input()), {});
    dlg.Open();
    dlg.show();
    dlg.Ctl<QListWidget>(1512)->setCurrentRow(1);
    ASSERT_EQ(dlg.Model().picture, "16SOP-A");
    Save(dlg, "package.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_PackageNarrow) {
    PackIc pack;
    CSelectPackView dlg(nullptr, Services(), selpack::SelectPackModel(pack.Input()), {});
    dlg.Open();
    dlg.show();
    dlg.Ctl<QListWidget>(1512)->setCurrentRow(0);
    ASSERT_FALSE(dlg.Model().wide);
    Save(dlg, "package-narrow.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_RangeMap) {
    Qz33b4 q;
    std::vector<BYTE> map(64, 0);
    map[2] = 0x04; // unit 1.2{5}
    CRangDlg dlg(nullptr, Services(),
                 {.romType = rangedlg::kRomProgram,
                  .romSize = 0x1000,
                  .body = &q.ic,
                  .isLock = true,
                  .isLockDef = true},
                 map, {}, "PROM", "Lock");
    Save(dlg, "range-map.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_RangeList) {
    Qz33b4 q;
    const std::vector<BYTE> two{2, 0, 1, 0, 0xFF, 1, 0, 0, 8, 0, 0xFF, 0x0B, 0};
    CRangDlg dlg(nullptr, Services(), {.romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &q.ic},
                 two, {}, "PROM", "Program");
    Save(dlg, "range-list.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_IcSelect) {
    std::string stored = "QZ20M8,QZ12S5";
    CICSelect dlg(nullptr, Services(),
                  icselect::CICSelectModel({"QZ20M8", "QZ12S5", "QZ33B4"}, stored,
                                           [](const std::string&) { return true; }),
                  stored);
    Save(dlg, "ic-select.png");
}

TEST_F(SelectionScreenshot, Screenshot_LockWarning) {
    CLockWarningDlg dlg(nullptr, Services(), "Detected that PROM is empty, confirm lock operation?");
    Save(dlg, "lock-warning.png");
}

TEST_F(SelectionScreenshot, Screenshot_RangeWarning) {
    CRangeWarningDlg dlg(nullptr, LanguageServices(LangFile("English.lang")));
    Save(dlg, "range-warning.png");
}

} // namespace
} // namespace qtview::test
