// The RFID window offscreen over the shipped configuration: what it shows, the
// range check through the ID edit, the enabling after a download, and the
// screenshot build/screenshots/rfid.png (QZ5H1 shown, ProductID selected).
#include "platform/paths.h"
#include "rfid_fake_host.h"
#include "settings_dialogs_fixture.h"
#include "tessaro/core/controls/EditForID.h"
#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/RfidDlg.h"
#include "tests/support/screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <set>

namespace qtview::test {
namespace {

class RfidDialog : public DialogTest {
protected:
    void Open() { ASSERT_TRUE(dlg.OnInitDialog(QUILLON_TEST_BIN_DIR, 0, "")); }
    std::string Text(int id) const { return dlg.GetDlgItemText(id); }
    bool Enabled(int id) const { return dlg.Control(id)->isEnabled(); }

    // The translation in force: "" is English, else every text gets this prefix.
    std::string lang;
    DialogServices LangServices() {
        DialogServices s = Services();
        s.translate = [this](const std::string& text) {
            asked.insert(text);
            return lang.empty() ? text : lang + text;
        };
        return s;
    }
    // The main window's menu as a main window with two languages builds it.
    static std::unique_ptr<tessaro::CMenuModel> MainMenu() {
        auto bar = mainui::BuildMainMenuTemplate();
        mainui::MenuSwitches sw;
        sw.file = true;
        mainui::MenuContext ctx;
        ctx.translate = [](const std::string& key) { return key; };
        ctx.hasNewPopup = true;
        EXPECT_TRUE(mainui::ApplyMenuSwitches(*bar, sw, ctx));
        if (auto* language = mainui::FindPopup(*bar, sw, mainui::Popup::Language))
            mainui::FillLanguageMenu(*language, {"English", "Deutsch"}, 0);
        return bar;
    }

    rfid_test::FakeHost host = [] {
        rfid_test::FakeHost h;
        h.body = "QZ5H1";
        return h;
    }();
    CRFID dlg{nullptr, LangServices(), host};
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
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdString("Quillon for RFID  -  " + host.savePath));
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

// The menu bar is the main window's menu model; its commands reach the window's
// handlers, and the writer commands follow the connection.
TEST_F(RfidDialog, MenuBarShowsTheMainMenuAndRoutesItsCommands) {
    const auto model = MainMenu();
    dlg.menuSource = [&] { return model.get(); };
    host.connected = false;
    Open();
    int popups = 0;
    for (int i = 0; i < model->GetMenuItemCount(); ++i)
        popups += model->GetItem(i)->popup != nullptr;
    ASSERT_EQ(dlg.MenuBar()->actions().size(), popups);
    EXPECT_EQ(dlg.MenuBar()->actions()[0]->text(), "&File");
    for (int id : {ID_FILE_IC_SELECT, ID_OPENDOWNLOAD, ID_DOWNLOAD, ID_UPLOAD}) {
        ASSERT_NE(dlg.CommandAction(id), nullptr) << id;
        EXPECT_FALSE(dlg.CommandAction(id)->isEnabled()) << id;
    }
    for (int id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVEAS, ID_FILE_EXIT})
        EXPECT_TRUE(dlg.CommandAction(id)->isEnabled()) << id;
    host.connected = true;
    dlg.CommMessage(rfid::kMsgPollDone, "");
    EXPECT_TRUE(dlg.CommandAction(ID_DOWNLOAD)->isEnabled());

    // Save As from the menu writes the file the save dialog names.
    host.savePath = (platform::TempFolder() / "menu.rop").string();
    std::filesystem::remove(host.savePath);
    dlg.CommandAction(ID_FILE_SAVEAS)->trigger();
    EXPECT_TRUE(std::filesystem::exists(host.savePath));
    EXPECT_EQ(dlg.windowTitle(), QString::fromStdString("Quillon for RFID  -  " + host.savePath));
    std::filesystem::remove(host.savePath);
}

// A language command goes to the main window, then the captions and the menu are
// translated anew from their English texts (not from the previous translation).
TEST_F(RfidDialog, LanguageMenuSwitchesTheLanguage) {
    auto model = MainMenu();
    dlg.menuSource = [&] { return model.get(); };
    std::vector<UINT> switched;
    dlg.onLangCommand = [&](UINT command) {
        switched.push_back(command);
        lang = "de:";
        model = MainMenu();
        model->ModifyCommandText(ID_FILE_SAVEAS, "Speichern &unter");
    };
    Open();
    QAction* deutsch = dlg.CommandAction(ID_LANG_FIRST + 1);
    ASSERT_NE(deutsch, nullptr);
    EXPECT_EQ(deutsch->text(), "Deutsch");
    EXPECT_TRUE(dlg.CommandAction(ID_LANG_FIRST)->isChecked());
    deutsch->trigger();
    QApplication::processEvents();
    EXPECT_EQ(switched, std::vector<UINT>{ID_LANG_FIRST + 1});
    EXPECT_EQ(dlg.Ctl<QPushButton>(rfid::IDC_PROGRAM)->text(), "de:Program");
    EXPECT_EQ(dlg.Ctl<QRadioButton>(rfid::IDC_COUNT_UP)->text(), "de:Count Up");
    ASSERT_NE(dlg.CommandAction(ID_FILE_SAVEAS), nullptr);
    EXPECT_EQ(dlg.CommandAction(ID_FILE_SAVEAS)->text(), "Speichern &unter");
    // A second switch still starts from English.
    dlg.OnCommand(ID_LANG_FIRST + 1);
    EXPECT_EQ(dlg.Ctl<QPushButton>(rfid::IDC_PROGRAM)->text(), "de:Program");
    // About is the main window's.
    int abouts = 0;
    dlg.onAbout = [&] { ++abouts; };
    dlg.CommandAction(ID_HELP_ABOUT)->trigger();
    EXPECT_EQ(abouts, 1);
}

// Commands of the main window's menu that this window has no handler for are greyed;
// its own commands are enabled (the writer commands while a writer is connected).
TEST_F(RfidDialog, CommandsWithoutAHandlerAreGreyed) {
    const auto model = MainMenu();
    dlg.menuSource = [&] { return model.get(); };
    Open();
    std::vector<UINT> commands;
    std::function<void(const tessaro::CMenuModel&)> collect = [&](const tessaro::CMenuModel& m) {
        for (int i = 0; i < m.GetMenuItemCount(); ++i) {
            const auto* item = m.GetItem(i);
            if (item->popup)
                collect(*item->popup);
            else if (!item->separator)
                commands.push_back(item->command);
        }
    };
    collect(*model);
    int greyed = 0;
    for (const UINT command : commands) {
        QAction* action = dlg.CommandAction(command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action->isEnabled(), CRFID::HandlesCommand(command)) << command;
        greyed += !action->isEnabled();
    }
    EXPECT_GT(greyed, 10); // the Setting and Tool commands among them
    for (const int id :
         {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVEAS, ID_FILE_EXIT, ID_FILE_IC_SELECT, ID_DOWNLOAD, ID_UPLOAD,
          ID_OPENDOWNLOAD, ID_FILE_NEW_RFID, ID_FILE_NEW_38T6, ID_HELP_ABOUT, ID_LANG_FIRST})
        EXPECT_TRUE(CRFID::HandlesCommand(static_cast<UINT>(id))) << id;
    EXPECT_FALSE(CRFID::HandlesCommand(32847)); // Lock Upload is the main window's
}

// The texts beside the value control and the writer's last text follow a language
// switch at once, without choosing the option or the IC again.
TEST_F(RfidDialog, OptionTextsFollowTheLanguage) {
    const auto model = MainMenu();
    dlg.menuSource = [&] { return model.get(); };
    dlg.onLangCommand = [&](UINT) {
        lang = "de:";
        host.lang = "de:";
    };
    Open();
    dlg.CommMessage(0x100, "Complete and ok");
    ASSERT_EQ(Text(rfid::IDC_OPT_TEXT), "Complete and ok");
    ASSERT_EQ(Text(rfid::IDC_OPT_BITS), "Bits: 56");
    dlg.OnCommand(ID_LANG_FIRST + 1);
    EXPECT_EQ(Text(rfid::IDC_OPT_TEXT), "de:Complete and ok");
    EXPECT_EQ(Text(rfid::IDC_OPT_BITS), "de:Bits: 56");
    EXPECT_EQ(dlg.Ctl<QPushButton>(rfid::IDC_PROGRAM)->text(), "de:Program");
}

// Exit ends the whole program through the main window, and this window with it;
// while the writer is busy the main window refuses and the window stays.
TEST_F(RfidDialog, ExitEndsTheWindowOnlyWhenTheProgramEnds) {
    Open();
    dlg.show();
    host.exitOk = false;
    dlg.OnCommand(ID_FILE_EXIT);
    EXPECT_TRUE(host.exited);
    EXPECT_TRUE(dlg.isVisible());
    host.exitOk = true;
    dlg.OnCommand(ID_FILE_EXIT);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(host.returned.empty()); // no operation handed back: the main window sees 17
}

TEST_F(RfidDialog, Screenshot_Rfid) {
    const auto model = MainMenu();
    dlg.menuSource = [&] { return model.get(); };
    Open();
    dlg.show();
    QApplication::processEvents();
    // The first IC and its first option, with the option's description.
    EXPECT_EQ(dlg.Ctl<QComboBox>(rfid::IDC_MCU)->currentText().toStdString(), "QZ5H1");
    ASSERT_NE(dlg.Ctl<QListWidget>(rfid::IDC_OPTION_LIST)->currentItem(), nullptr);
    EXPECT_EQ(dlg.Ctl<QListWidget>(rfid::IDC_OPTION_LIST)->currentItem()->text().toStdString(), "ProductID");
    EXPECT_EQ(Text(1003), "Product ID of the tag (56 bits)");
    quillon_test::SaveScreenshot(dlg, "rfid.png");
}

} // namespace
} // namespace qtview::test
