// The firmware-update dialog offscreen: translation on opening, the rows and
// status shown, Start forwarded, Esc ignored, Quit ending it with IDCANCEL, and
// its screenshot.
#include "tessaro/qtview/FWUpdateDlg.h"
#include "tessaro/settings/FWUpdateTexts.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace fwupdate;
using qtview::CFWUpdateView;
using qtview::DialogServices;

class FWUpdateQt : public ::testing::Test {
protected:
    DialogServices Services() {
        DialogServices s;
        s.translate = [this](const std::string& text) {
            asked.insert(text);
            return text;
        };
        s.translateFormat = s.translate;
        s.messageBox = [](QWidget*, const std::string&, const std::string&, UINT) { return IDOK; };
        return s;
    }
    // A type-3 writer at 0127H due for the standard 012DH.
    static FWUpdateState DueForUpdate() {
        FWUpdateState s;
        s.rows[0] = {"Kestrane F/W", FirmwareVersionText(0x0127, 0), FirmwareVersionText(0x012D, 0)};
        s.rows[1] = {"Kestrane LCD Data", FirmwareVersionText(std::nullopt, 0), LcdVersionText(0x1B)};
        s.revised = "012D: faster blank check.\n0127: first release of the 0x12xx line.";
        return s;
    }
    std::set<std::string> asked;
};

TEST_F(FWUpdateQt, ShowsRowsForwardsStartAndIgnoresEsc) {
    FWUpdateState state = DueForUpdate();
    CFWUpdateView dlg(nullptr, Services(), state);
    int starts = 0;
    dlg.onStart = [&] { ++starts; };
    dlg.Open();
    dlg.show();
    for (const char* key :
         {"Update F/W", "Name", "Current Version", "New Version", "Start", "Quit", kTextPressStart})
        EXPECT_TRUE(asked.count(key)) << key;
    auto* list = dlg.Ctl<QTreeWidget>(IDC_FW_LIST);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "0127H");
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "012DH");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "???");
    EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), "001bH");

    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_START), Qt::LeftButton);
    EXPECT_EQ(starts, 1);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());

    state.UpdateUI(1);
    dlg.ShowState();
    EXPECT_FALSE(dlg.Control(IDC_START)->isEnabled());
    EXPECT_FALSE(dlg.Control(IDC_QUIT)->isEnabled());
    state.UpdateUI(0);
    dlg.ShowState();
    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_QUIT), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), IDCANCEL);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(FWUpdateQt, Screenshot_FwUpdate) {
    FWUpdateState state = DueForUpdate();
    CFWUpdateView dlg(nullptr, Services(), state);
    dlg.Open();
    dlg.show();
    QApplication::processEvents();
    const std::filesystem::path dir = SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const auto file = dir / "fw-update.png";
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(file.string())));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

} // namespace
