// The RFID window offscreen over the shipped configuration: what it shows, the
// range check through the ID edit, the enabling after a download, and the
// screenshot build/screenshots/rfid.png (QZ5H1 shown, ProductID selected).
#include "platform/paths.h"
#include "rfid_fake_host.h"
#include "settings_dialogs_fixture.h"
#include "tessaro/core/controls/EditForID.h"
#include "tessaro/qtview/RfidDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <set>

namespace qtview::test {
namespace {

class RfidDialog : public DialogTest {
protected:
    void Open() { ASSERT_TRUE(dlg.OnInitDialog(QUILLON_TEST_BIN_DIR, 0, "")); }
    std::string Text(int id) const { return dlg.GetDlgItemText(id); }
    bool Enabled(int id) const { return dlg.Control(id)->isEnabled(); }

    rfid_test::FakeHost host = [] {
        rfid_test::FakeHost h;
        h.body = "QZ5H1";
        return h;
    }();
    CRFID dlg{nullptr, Services(), host};
};

TEST_F(RfidDialog, ShowsQZ5H1WithItsFixedValuesAndA56BitEdit) {
    Open();
    auto* ics = dlg.Ctl<QComboBox>(rfid::IDC_MCU);
    ASSERT_EQ(ics->count(), 3);
    EXPECT_EQ(ics->currentText(), "QZ5H1");
    auto* opts = dlg.Ctl<QListWidget>(rfid::IDC_OPTION_LIST);
    ASSERT_EQ(opts->count(), 2);
    EXPECT_EQ(opts->item(0)->text(), "ProductID");
    EXPECT_EQ(Text(rfid::IDC_FIXED), "AgentID: 12H\nCustomerID: 34H\nCategoryID: 56H\n");
    ASSERT_NE(dlg.ValueEdit(), nullptr);
    EXPECT_EQ(dlg.ValueEdit()->text(), "00-00-00-00-00-00-00");
    EXPECT_EQ(Text(rfid::IDC_OPT_BITS), "Bits: 56");
    EXPECT_EQ(dlg.windowTitle(), "Quillon for RFID");
    for (int id : {rfid::IDC_BLANK, rfid::IDC_PROGRAM, rfid::IDC_VERIFY, rfid::IDC_READ, rfid::IDC_AUTO})
        EXPECT_FALSE(Enabled(id)) << id;
    // The Modal option is listed.
    opts->setCurrentRow(1);
    emit opts->itemClicked(opts->item(1));
    ASSERT_NE(dlg.ValueList(), nullptr);
    EXPECT_EQ(dlg.ValueList()->count(), 2);
    EXPECT_EQ(dlg.ValueList()->item(1)->text(), "Fast");
}

TEST_F(RfidDialog, TypedValueOutOfRangeIsRefusedAndSelectionsComeBack) {
    Open();
    auto* ics = dlg.Ctl<QComboBox>(rfid::IDC_MCU);
    ics->setCurrentIndex(2);
    emit ics->activated(2);
    ASSERT_NE(dlg.ValueEdit(), nullptr);
    dlg.ValueEdit()->setFocus();
    dlg.ValueEdit()->setCursorPosition(0);
    QTest::keyClicks(dlg.ValueEdit(), "400000");
    auto* opts = dlg.Ctl<QListWidget>(rfid::IDC_OPTION_LIST);
    opts->setCurrentRow(1);
    emit opts->itemClicked(opts->item(1));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error: Please enter a number between 0 ~ 3FFFFFh");
    EXPECT_EQ(opts->currentRow(), 0);
    EXPECT_EQ(ics->currentText(), "QZ5H7");
}

TEST_F(RfidDialog, DownloadEnablesProgramAndTitleFollowsTheFile) {
    Open();
    dlg.OnCommand(ID_DOWNLOAD);
    EXPECT_TRUE(Enabled(rfid::IDC_PROGRAM));
    EXPECT_TRUE(Enabled(rfid::IDC_VERIFY));
    dlg.CommMessage(0x100, "Download OK");
    EXPECT_EQ(Text(rfid::IDC_OPT_TEXT), "Download OK");
    dlg.Ctl<QRadioButton>(rfid::IDC_COUNT_UP)->click();
    EXPECT_FALSE(Enabled(rfid::IDC_AUTO));
    host.savePath = (platform::TempFolder() / "t.rop").string();
    dlg.OnCommand(ID_FILE_SAVEAS);
    EXPECT_EQ(dlg.windowTitle(), "Quillon for RFID  -  t.rop");
}

TEST_F(RfidDialog, HandingBackEndsTheWindow) {
    Open();
    dlg.show();
    dlg.OnCommand(ID_FILE_NEW_38T6);
    EXPECT_EQ(host.returned, (std::vector<std::pair<int, std::string>>{{rfid::OP_NEW_PTIMER, ""}}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Every caption the window has translated is a key of the English language file.
TEST_F(RfidDialog, CaptionsHaveLanguageKeys) {
    Open();
    std::set<std::string> keys;
    std::ifstream lang(std::filesystem::path(QUILLON_SOURCE_DIR) / "data/languages/English.lang");
    for (std::string line; std::getline(lang, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            keys.insert(line.substr(0, eq));
    ASSERT_GT(asked.size(), 20u);
    for (const std::string& text : asked)
        if (text.size() > 2) { // "H" is no word
            EXPECT_TRUE(keys.count(text)) << "no language key for \"" << text << "\"";
        }
}

TEST_F(RfidDialog, Screenshot_Rfid) {
    Open();
    dlg.show();
    QApplication::processEvents();
    const std::filesystem::path dir = SCREENSHOT_DIR;
    std::filesystem::create_directories(dir);
    const auto file = dir / "rfid.png";
    ASSERT_TRUE(dlg.grab().save(QString::fromStdString(file.string())));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

} // namespace
} // namespace qtview::test
