// The texts that refuse a writer number by the writer it stands for, as the operation
// layer sends them, in the main window's list in the user's language from the shipped
// language files: the number and the ID kept, every other word translated.
#include "mainwin_fixture.h"

#include "platform/paths.h"

namespace tessaro::test {
namespace {

TEST_F(MainWindowTest, WriterNumberTextsReachTheListInTheUsersLanguage) {
    CMainUI& w = Window();
    app().m_strLangPath = (platform::ProgramFolder() / "languages").string();
    const struct {
        const char* language;
        const char* sent;
        const char* line;
    } rows[] = {
        {"English.lang", "Writer #1 (ID 1234 of this session's download) is not on line under that number !",
         "Writer #1 (ID 1234 of this session's download) is not on line under that number !"},
        {"Polski.lang", "Writer #1 (ID 1234 of this session's download) is not on line under that number !",
         "Programator nr 1 (ID 1234, do którego ta sesja wysłała plik) nie jest podłączony pod tym numerem "
         "!"},
        {"Polski.lang", "Writer #3 (ID 12072255 in WriterSetting.ini) is not on line !",
         "Programator nr 3 (ID 12072255 w WriterSetting.ini) nie jest podłączony !"},
        // Another text of that shape is not taken for one.
        {"Polski.lang", "Writer #x (ID 1234 in WriterSetting.ini) is not on line !",
         "Writer #x (ID 1234 in WriterSetting.ini) is not on line !"},
    };
    for (const auto& r : rows) {
        app().m_sCurLang = r.language;
        SendMessage(w.GetSafeHwnd(), WM_FUN_MESSAGE, FUN_MSG_TEXT, reinterpret_cast<LPARAM>(r.sent));
        ASSERT_FALSE(view.lines.empty());
        EXPECT_EQ(view.lines.back(), r.line) << r.language << ": " << r.sent;
    }
    app().m_sCurLang = "English.lang";
}

} // namespace
} // namespace tessaro::test
