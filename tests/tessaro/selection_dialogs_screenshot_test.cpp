// Renders the selection dialogs offscreen into build/screenshots/ for a look, once
// the case has checked what the user reads in it: its title and its key values.
#include "selection_dialogs_fixture.h"
#include "tests/support/screenshot.h"

#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QRadioButton>
#include <QTableWidget>

#include <string>

namespace qtview::test {
namespace {

class SelectionScreenshot : public SelectionDialogTest {
protected:
    // fitHint grows the widget to at least its size hint. The package and range shots pass false
    // to keep the size their dialogs set themselves. processEvents lets layout and painting finish
    // before the capture.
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
    // Row 1 sets the model's picture to 16SOP-A, the same row the wide package layout uses.
    ASSERT_EQ(dlg.Model().picture, "16SOP-A");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Select IC Connection Method");
    EXPECT_EQ(dlg.Ctl<QListWidget>(1512)->currentItem()->text().toStdString(), "16SOP-A");
    Save(dlg, "package.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_PackageNarrow) {
    PackIc pack;
    CSelectPackView dlg(nullptr, Services(), selpack::SelectPackModel(pack.Input()), {});
    dlg.Open();
    dlg.show();
    dlg.Ctl<QListWidget>(1512)->setCurrentRow(0);
    // Row 0 gives the narrow layout, which the wide flag shows.
    ASSERT_FALSE(dlg.Model().wide);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Select IC Connection Method");
    EXPECT_EQ(dlg.Ctl<QListWidget>(1512)->currentItem()->text().toStdString(), "8DIP");
    Save(dlg, "package-narrow.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_RangeMap) {
    Qz33b4 q;
    std::vector<BYTE> map(64, 0);
    map[2] = 0x04; // unit 1.2{5}
    // The two trailing strings make up the title, as "Range Setting (PROM, Lock)" below.
    CRangDlg dlg(nullptr, Services(),
                 {.romType = rangedlg::kRomProgram,
                  .romSize = 0x1000,
                  .body = &q.ic,
                  .isLock = true,
                  .isLockDef = true},
                 map, {}, "PROM", "Lock");
    dlg.show();
    QApplication::processEvents();
    // The lock input opens in map mode with Page checked.
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Range Setting (PROM, Lock)");
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1279)->isChecked()); // Map
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1204)->isChecked()); // Page
    Save(dlg, "range-map.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_RangeList) {
    Qz33b4 q;
    // The same bytes that ListTypingInPlaceAndOk expects on OK. Loaded back, they show as the two
    // sections checked below.
    const std::vector<BYTE> two{2, 0, 1, 0, 0xFF, 1, 0, 0, 8, 0, 0xFF, 0x0B, 0};
    CRangDlg dlg(nullptr, Services(), {.romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &q.ic},
                 two, {}, "PROM", "Program");
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Range Setting (PROM, Program)");
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1280)->isChecked()); // List
    // The two sections of the list, in words, each row whole in the table.
    auto* table = dlg.Ctl<QTableWidget>(1282);
    const char* const rows[2][3] = {{"Section 1", "100H", "1FFH"}, {"Section 2", "800H", "BFFH"}};
    ASSERT_EQ(table->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_NE(table->item(r, c), nullptr);
            EXPECT_EQ(table->item(r, c)->text().toStdString(), rows[r][c]);
        }
        // The end-address cell must lie fully inside the viewport, so no row is clipped on the
        // right.
        EXPECT_TRUE(table->viewport()->rect().contains(table->visualItemRect(table->item(r, 2)))) << r;
    }
    Save(dlg, "range-list.png", false);
}

TEST_F(SelectionScreenshot, Screenshot_IcSelect) {
    std::string stored = "QZ20M8,QZ12S5";
    CICSelect dlg(nullptr, Services(),
                  icselect::CICSelectModel({"QZ20M8", "QZ12S5", "QZ33B4"}, stored,
                                           [](const std::string&) { return true; }),
                  stored);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "IC Select");
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1261)->isChecked()); // From Recent IC
    EXPECT_EQ(dlg.Ctl<QComboBox>(1258)->currentText().toStdString(), "QZ20M8");
    EXPECT_FALSE(dlg.Ctl<QComboBox>(1259)->isEnabled());
    Save(dlg, "ic-select.png");
}

TEST_F(SelectionScreenshot, Screenshot_LockWarning) {
    // The prompt shows as given, with the fixed instruction line and the OK button labelled
    // "Lock".
    CLockWarningDlg dlg(nullptr, Services(), "Detected that PROM is empty, confirm lock operation?");
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Lock Warning");
    EXPECT_EQ(dlg.GetDlgItemText(1451), "Detected that PROM is empty, confirm lock operation?");
    EXPECT_EQ(dlg.GetDlgItemText(1453), "please Enter \"Lock\" in the edit box below");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_OK), "Lock");
    Save(dlg, "lock-warning.png");
}

TEST_F(SelectionScreenshot, Screenshot_RangeWarning) {
    // Loaded with English.lang, so the message is real text rather than its key. The edit box
    // starts empty.
    CRangeWarningDlg dlg(nullptr, LanguageServices(LangFile("English.lang")));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Warning");
    EXPECT_NE(dlg.GetDlgItemText(1504).find("Type \"Partial\" below"), std::string::npos)
        << dlg.GetDlgItemText(1504);
    EXPECT_EQ(dlg.GetDlgItemText(1505), "");
    Save(dlg, "range-warning.png");
}

} // namespace
} // namespace qtview::test
