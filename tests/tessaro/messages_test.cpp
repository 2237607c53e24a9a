// Translation through language files and the routing of texts by caller type.
#include "app_fixture.h"

#include "platform/winmsg.h"

#include <atomic>
#include <cstring>

namespace tessaro::test {
namespace {

// Every MessagesTest translates through this file: SetUp writes it into the program folder and
// makes it the current language.
constexpr const char* kLang = "Test.lang";

class MessagesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        UseProgramFolder();
        // The process id makes this name, and the console window title that OpenConsole builds
        // from it, differ between test processes running at the same time.
        app().m_strAPName = "QuillonMsgTest" + std::to_string(::getpid());
        app().m_sCurLang = kLang;
        // Keys and values write a line break as "#n". The last value is wrapped in one extra pair
        // of quotes so the test can check that exactly one surrounding pair is stripped.
        WriteLanguage(kLang, {{"Line one#nLine two", "Ligne un#nLigne deux"},
                              {"Hello", "Bonjour"},
                              {"ERR_0003: Failed to find", "ERR_0003: Introuvable :"},
                              {"export failed !", "exportation ratee !"},
                              {"Check if IC is blank", "Verifier que la puce est vierge"},
                              {"S_YES", "Oui"},
                              {"S_NO", "Non"},
                              {"S_CANCEL", "Annuler"},
                              {"S_OK", "D'accord"},
                              {"Only \"N+1\" here", "Seulement \"N+1\" ici"},
                              {"\"Both\" ends \"quoted\"", "\"\"Les deux\" bouts \"entre guillemets\"\""}});
    }
};

TEST_F(MessagesTest, TranslatesThroughTheLanguageFile) {
    // 3000 characters with no translation must come back whole, so the lookup must not cut the
    // text to a fixed buffer.
    const std::string longText(3000, 'x');
    const struct {
        std::string english;
        std::string expected;
    } cases[] = {
        {"Line one\nLine two", "Ligne un\nLigne deux"}, // looked up under "#n", returned with a line feed
        {"Hello", "Bonjour"},
        {"Not in the file", "Not in the file"},
        {"Keep#nbreak", "Keep\nbreak"}, // "#n" of an untranslated text still breaks the line
        {"ERR_0003: Failed to find ", "ERR_0003: Introuvable : "}, // the trailing blank survives
        {longText, longText},                                      // no length limit
        {"Only \"N+1\" here", "Seulement \"N+1\" ici"},            // inner quotes of key and value kept
        // one surrounding pair of quotes is stripped from the value, the quotes inside it kept
        {"\"Both\" ends \"quoted\"", "\"Les deux\" bouts \"entre guillemets\""},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into a failure message, which keeps the 3000-character
        // case readable.
        EXPECT_EQ(app().LoadLocalString(c.english), c.expected) << c.english.substr(0, 40);
    }
}

// A key of 2500 and a value of 2600 characters go into a file of their own, which is made current,
// so the value has to be read past any short line limit.
TEST_F(MessagesTest, LongTranslationsComeBackWhole) {
    const std::string key(2500, 'k');
    const std::string value(2600, 'v');
    WriteLanguage("Long.lang", {{key, value}});
    app().m_sCurLang = "Long.lang";
    EXPECT_EQ(app().LoadLocalString(key), value);
}

// Both an unknown file name and an empty one fall back to the English text. The second lookup
// shows that a real line feed is returned unchanged.
TEST_F(MessagesTest, MissingLanguageFileGivesEnglish) {
    app().m_sCurLang = "Missing.lang";
    EXPECT_EQ(app().LoadLocalString("Hello"), "Hello");
    app().m_sCurLang.clear();
    EXPECT_EQ(app().LoadLocalString("Line one\nLine two"), "Line one\nLine two");
}

// One observed delivery of a text.
struct Delivery {
    // Stdout split at each '\n', with the line feeds removed.
    std::vector<std::string> stdoutLines;
    // What reached the console window through WM_COPYDATA, copied while the message was being
    // handled.
    std::vector<std::pair<ULONG_PTR, std::string>> copyData; // code, text (cbData checked on arrival)
    // What reached the outside window as WM_FUN_MESSAGE: the code in wParam and the text from
    // lParam.
    std::vector<std::pair<WPARAM, std::string>> funMessages;
    // Copied from the fixture's recorded message boxes.
    std::vector<BoxCall> boxes;
};

// Adds an outside window, which is always present and records WM_FUN_MESSAGE, and an optional
// console window, which records WM_COPYDATA. A test can then see which of the two a text took.
class RoutingTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        // Zeroed so that the only field that differs between cases is the dwCallerType each case
        // sets.
        std::memset(&m_info, 0, sizeof(m_info));
        // The lParam text is copied into a std::string at once, so the recorded text does not
        // depend on the sender's buffer after the message returns.
        m_ext = ::CreateWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_FUN_MESSAGE) {
                m_seen.funMessages.emplace_back(w, reinterpret_cast<const char*>(l));
            }
            return 0;
        });
    }
    // The console is closed and the outside window destroyed before the base TearDown runs.
    void TearDown() override {
        CloseConsole();
        if (::IsWindow(m_ext)) {
            ::DestroyWindow(m_ext);
        }
        MessagesTest::TearDown();
    }
    void OpenConsole() {
        m_console = ::CreateWindowHandle(
            [this](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
                if (msg == WM_COPYDATA) {
                    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
                    const auto* bytes = static_cast<const char*>(cds->lpData);
                    // The text arrives with its terminating zero, counted in cbData.
                    EXPECT_GT(cds->cbData, 0u);
                    // The zero must be the last byte counted.
                    EXPECT_EQ(bytes[cds->cbData - 1], '\0');
                    // strlen plus one equal to cbData also means there is no earlier zero inside
                    // the text.
                    EXPECT_EQ(std::strlen(bytes) + 1, cds->cbData);
                    m_seen.copyData.emplace_back(cds->dwData, bytes);
                }
                // Every message is answered with 1, whether or not it is WM_COPYDATA.
                return 1;
            },
            "", app().m_strAPName + " - Wendle");
    }
    void CloseConsole() {
        if (m_console != nullptr && ::IsWindow(m_console)) {
            ::DestroyWindow(m_console);
        }
        // Nulled so that a second call, per case and again in TearDown, does nothing.
        m_console = nullptr;
    }
    // Clears what earlier calls recorded, captures stdout around one ShowMsgByString call with the
    // fixed caption "Caption" and suffix "!sfx", and returns every channel's deliveries together.
    Delivery Route(const std::string& text, int bTranslate, int bShow, int bNoBox,
                   std::string* result = nullptr) {
        m_seen = {};
        m_boxes.clear();
        testing::internal::CaptureStdout();
        const std::string final =
            app().ShowMsgByString(text, nullptr, "Caption", bTranslate, "!sfx", bShow, bNoBox);
        const std::string out = testing::internal::GetCapturedStdout();
        if (result) {
            *result = final;
        }
        Delivery d = m_seen;
        std::size_t start = 0;
        // Example: "Bonjour!sfx\n" gives the single line "Bonjour!sfx". The trailing line feed
        // adds no empty line, because start then equals the size. Text without a line feed is kept
        // as one line through the npos substr.
        while (start < out.size()) {
            const std::size_t nl = out.find('\n', start);
            d.stdoutLines.push_back(out.substr(start, nl - start));
            start = nl == std::string::npos ? out.size() : nl + 1;
        }
        d.boxes = m_boxes;
        return d;
    }

    // InitModule receives a pointer to this record, so it lives as long as the fixture does.
    _GLOBAL_INFO m_info;
    HWND m_ext = nullptr;
    HWND m_console = nullptr;
    Delivery m_seen;
};

// The single channel, if any, on which a case expects the text.
enum class Expect { Nothing, Stdout, FunText, CopyPrint, CopyPrompt, Box };

struct RouteCase {
    const char* name;
    std::optional<DWORD> callerType; // nothing: no shared record yet
    bool console;
    bool extWindowAlive;
    int bShow;
    int bNoBox;
    Expect expect;
    // Whether the returned and delivered text is "Bonjour" rather than "Hello".
    bool translated;
};

// In the table, console front ends get untranslated text on stdout and outside programs get
// FUN_MSG_TEXT untranslated. Main-window and command-mode callers get translated text, sent to the
// console when one is open and shown in a box otherwise. An unknown type is routed like the main
// window.
TEST_F(RoutingTest, RoutesByCallerType) {
    const RouteCase cases[] = {
        {"console front end", CALLER_TYPE_DOS_CMD, false, true, 1, 0, Expect::Stdout, false},
        {"console front end with console open", CALLER_TYPE_DOS_CMD, true, true, 1, 0, Expect::Stdout, false},
        {"console front end, not shown", CALLER_TYPE_DOS_CMD, false, true, 0, 0, Expect::Nothing, false},
        {"outside program", CALLER_TYPE_WIN_APP, false, true, 1, 0, Expect::FunText, false},
        {"outside program window gone", CALLER_TYPE_WIN_APP, false, false, 1, 0, Expect::Nothing, false},
        {"main window, console open", CALLER_TYPE_UI, true, true, 1, 0, Expect::CopyPrompt, true},
        {"main window, console open, no box", CALLER_TYPE_UI, true, true, 1, 1, Expect::CopyPrompt, true},
        {"command-mode command, console open", CALLER_TYPE_COPYDATA, true, true, 1, 0, Expect::CopyPrint,
         true},
        {"main window, no console", CALLER_TYPE_UI, false, true, 1, 0, Expect::Box, true},
        {"command-mode command, no console", CALLER_TYPE_COPYDATA, false, true, 1, 0, Expect::Box, true},
        {"main window, no console, no box", CALLER_TYPE_UI, false, true, 1, 1, Expect::Nothing, true},
        {"main window, not shown", CALLER_TYPE_UI, true, true, 0, 0, Expect::Nothing, true},
        {"unknown caller type", 9u, true, true, 1, 0, Expect::CopyPrompt, true},
        {"no record yet", std::nullopt, true, true, 1, 1, Expect::Box, true},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.callerType) {
            m_info.dwCallerType = *c.callerType;
            app().InitModule(&m_info);
        } else {
            app().InitModule(nullptr);
        }
        if (c.console) {
            OpenConsole();
        }
        // For a window that is gone, a fresh window is created and destroyed at once, so SetMsgWnd
        // receives a handle that is no longer a window.
        HWND ext = c.extWindowAlive
                       ? m_ext
                       : ::CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        if (!c.extWindowAlive) {
            ::DestroyWindow(ext);
        }
        app().SetMsgWnd(ext);

        std::string final;
        const Delivery d = Route("Hello", 1, c.bShow, c.bNoBox, &final);
        // The result carries "!sfx" in every case, including the ones where nothing is shown.
        const std::string expectedText = std::string(c.translated ? "Bonjour" : "Hello") + "!sfx";
        EXPECT_EQ(final, expectedText);

        // Every channel is counted, so a text delivered on two channels fails as well.
        EXPECT_EQ(d.stdoutLines.size(), c.expect == Expect::Stdout ? 1u : 0u);
        EXPECT_EQ(d.funMessages.size(), c.expect == Expect::FunText ? 1u : 0u);
        EXPECT_EQ(d.copyData.size(),
                  c.expect == Expect::CopyPrint || c.expect == Expect::CopyPrompt ? 1u : 0u);
        EXPECT_EQ(d.boxes.size(), c.expect == Expect::Box ? 1u : 0u);
        switch (c.expect) {
        case Expect::Stdout:
            EXPECT_EQ(d.stdoutLines.at(0), expectedText);
            break;
        case Expect::FunText:
            EXPECT_EQ(d.funMessages.at(0), std::make_pair(FUN_MSG_TEXT, expectedText));
            break;
        case Expect::CopyPrint:
        case Expect::CopyPrompt:
            EXPECT_EQ(d.copyData.at(0).first,
                      c.expect == Expect::CopyPrint ? CMDMODE_PRINT : CMDMODE_PRINT_PROMPT);
            EXPECT_EQ(d.copyData.at(0).second, expectedText);
            break;
        case Expect::Box:
            EXPECT_EQ(d.boxes.at(0).text, expectedText);
            EXPECT_EQ(d.boxes.at(0).caption, "Caption");
            // MB_TYPEMASK keeps only the button set, which must be OK alone.
            EXPECT_EQ(d.boxes.at(0).type & MB_TYPEMASK, MB_OK);
            break;
        case Expect::Nothing:
            break;
        }
        // Closed per case, so the next case that wants no console finds none.
        CloseConsole();
    }
}

// For a console front end, id 129 must print the English string-table text followed by a line feed
// and return the same text without it.
TEST_F(RoutingTest, ShowMsgByIdLoadsTheEnglishText) {
    m_info.dwCallerType = CALLER_TYPE_DOS_CMD;
    app().InitModule(&m_info);
    testing::internal::CaptureStdout();
    const std::string text = app().ShowMsgByID(129, "Error", 1, "", 1, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR_0030: Find or Load Driver Failed !\n");
    EXPECT_EQ(text, "ERR_0030: Find or Load Driver Failed !");
}

// Kind 0 reports a save and kind 2 an export, with ok choosing success or failure; for any other
// kind, ok is taken as a string id. Main-window and command-mode callers receive
// FUN_MSG_TEXT_TRANSLATED, an outside program receives FUN_MSG_TEXT, and a console front end gets
// English text on stdout.
TEST_F(RoutingTest, ShowOpenSaveMsgReportsTheFileAndTheOutcome) {
    FakeWindow window(m_ext);
    const struct {
        DWORD callerType;
        int kind;
        int ok;
        std::string expected;
        Expect where;
        WPARAM code;
    } cases[] = {
        {CALLER_TYPE_UI, 2, 0, "out.hex exportation ratee !", Expect::FunText, FUN_MSG_TEXT_TRANSLATED},
        {CALLER_TYPE_COPYDATA, 0, 1, "out.hex saved", Expect::FunText, FUN_MSG_TEXT_TRANSLATED},
        {CALLER_TYPE_DOS_CMD, 2, 0, "out.hex export failed !", Expect::Stdout, 0},
        {CALLER_TYPE_DOS_CMD, 0, 0, "out.hex save failed !", Expect::Stdout, 0},
        {CALLER_TYPE_DOS_CMD, 5, IDS_EXPORTED, "out.hex exported", Expect::Stdout,
         0}, // other kinds: ok is the id
        {CALLER_TYPE_WIN_APP, 2, 1, "out.hex exported", Expect::FunText, FUN_MSG_TEXT},
    };
    // Set once, so the outside window is the target in every case.
    app().SetMsgWnd(m_ext);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        m_info.dwCallerType = c.callerType;
        app().InitModule(&m_info);
        m_seen = {};
        testing::internal::CaptureStdout();
        app().ShowOpenSaveMsgToUI(&window, "out.hex", c.kind, c.ok);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.where == Expect::Stdout) {
            EXPECT_EQ(out, c.expected + "\n");
            EXPECT_TRUE(m_seen.funMessages.empty());
        } else {
            EXPECT_EQ(out, "");
            ASSERT_EQ(m_seen.funMessages.size(), 1u);
            EXPECT_EQ(m_seen.funMessages[0], std::make_pair(c.code, c.expected));
        }
        // No case may show a box.
        EXPECT_TRUE(m_boxes.empty());
    }
}

// The first call passes no window and still reaches the one set as m_pwndControl, translated and
// with " (2)" appended. The second call asks for no translation and gets English text with
// FUN_MSG_TEXT.
TEST_F(RoutingTest, ShowMsgToUIByIdTellsTheWindowWhetherTheTextIsTranslated) {
    FakeWindow window(m_ext);
    app().m_pwndControl = &window;
    app().ShowMsgToUIByID(IDS_EXPORT_FAILED, " (2)", 1, nullptr);
    app().ShowMsgToUIByID(IDS_EXPORT_FAILED, "", 0, &window);
    ASSERT_EQ(m_seen.funMessages.size(), 2u);
    EXPECT_EQ(m_seen.funMessages[0],
              std::make_pair(FUN_MSG_TEXT_TRANSLATED, std::string("exportation ratee ! (2)")));
    EXPECT_EQ(m_seen.funMessages[1], std::make_pair(FUN_MSG_TEXT, std::string("export failed !")));
}

// Per the test, op 1 adds one to the total and to the pass count (second argument 1) or the fail
// count (0). Op 0 only redisplays the counts, op 2 zeroes them, and an unknown op changes nothing.
TEST_F(MessagesTest, UpdatePcCountsAndShows) {
    FakeWindow window;
    app().m_pwndControl = &window;
    const auto shown = [&] {
        return std::vector<std::string>{window.GetDlgItemText(IDC_TOTAL_COUNT),
                                        window.GetDlgItemText(IDC_PASS_COUNT),
                                        window.GetDlgItemText(IDC_FAIL_COUNT)};
    };
    using Texts = std::vector<std::string>;
    app().UpdatePC(1, 1);
    app().UpdatePC(1, 1);
    app().UpdatePC(1, 0);
    EXPECT_EQ(shown(), (Texts{"3", "2", "1"}));

    window.SetDlgItemText(IDC_TOTAL_COUNT, "untouched");
    app().UpdatePC(7, 1); // unknown op: nothing at all, not even the display
    EXPECT_EQ(app().m_stPC.nTotal, 3);
    EXPECT_EQ(window.GetDlgItemText(IDC_TOTAL_COUNT), "untouched");

    app().UpdatePC(0, 0);
    EXPECT_EQ(shown(), (Texts{"3", "2", "1"}));
    app().UpdatePC(2, 0);
    EXPECT_EQ(shown(), (Texts{"0", "0", "0"}));
}

TEST_F(MessagesTest, MsgBoxButtonsCarryTheLanguagesTexts) {
    // The fake box returns this answer, and MsgBox must pass it back.
    m_nextAnswer = IDNO;
    EXPECT_EQ(app().MsgBox(nullptr, "Save?", "Question", MB_YESNOCANCEL), IDNO);
    // The second box uses a language file that does not exist, so no button key can be found.
    app().m_sCurLang = "Missing.lang";
    app().MsgBox(nullptr, "Again?", "Question", MB_OK);
    ASSERT_EQ(m_boxes.size(), 2u);
    ASSERT_TRUE(m_boxes[0].buttons);
    EXPECT_EQ(m_boxes[0].buttons->yes, "Oui");
    EXPECT_EQ(m_boxes[0].buttons->no, "Non");
    EXPECT_EQ(m_boxes[0].buttons->cancel, "Annuler");
    EXPECT_EQ(m_boxes[0].buttons->ok, "D'accord");
    EXPECT_EQ(m_boxes[0].text, "Save?");
    EXPECT_EQ(m_boxes[0].type, MB_YESNOCANCEL);
    // Without the keys the buttons show the keys themselves.
    ASSERT_TRUE(m_boxes[1].buttons);
    EXPECT_EQ(m_boxes[1].buttons->yes, "S_YES");
    EXPECT_EQ(m_boxes[1].buttons->ok, "S_OK");
    // Outside the call no box is being shown.
    EXPECT_FALSE(ActiveMsgBoxButtonTexts());
}

// A worker thread shows a text and a question while the main thread pumps messages for at most
// 2000 rounds of 5 ms. Both boxes must be recorded on the main thread.
TEST_F(MessagesTest, BoxFromAWorkerThreadIsShownOnTheUserInterfaceThread) {
    _GLOBAL_INFO info{};
    app().InitModule(&info);
    std::atomic<bool> done = false;
    std::string result;
    std::thread worker([&] {
        result = app().ShowMsgByString("Hello", nullptr, "Worker", 1, "", 1, 0);
        app().MsgBox(nullptr, "Sure?", "Worker", MB_YESNO);
        done = true;
    });
    // The loop stops early once the worker sets done, so join does not wait on a box that is never
    // pumped.
    for (int i = 0; i < 2000 && !done; ++i) {
        ::WaitAndPumpMessages(5);
    }
    worker.join();
    EXPECT_EQ(result, "Bonjour");
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const BoxCall& box : m_boxes) {
        EXPECT_EQ(box.thread, std::this_thread::get_id());
        EXPECT_EQ(box.caption, "Worker");
    }
    // The translated buttons reach the view on its own thread.
    ASSERT_TRUE(m_boxes[1].buttons);
    EXPECT_EQ(m_boxes[1].buttons->yes, "Oui");
}

// AddToolTip takes a control id and a string-table id and returns 1. String 68 has a translation
// in Test.lang; string 103 has none and stays English.
TEST_F(MessagesTest, ToolTipsCarryTranslatedStringTableTexts) {
    struct Tips : CToolTipTarget {
        void AddTool(int controlId, const std::string& text) override { added[controlId] = text; }
        std::map<int, std::string> added;
    } tips;
    EXPECT_EQ(app().AddToolTip(tips, 1001, 68), 1);
    EXPECT_EQ(app().AddToolTip(tips, 1033, 103), 1); // no translation: the English text
    EXPECT_EQ(tips.added,
              (std::map<int, std::string>{{1001, "Verifier que la puce est vierge"},
                                          {1033, "IC type in opened file or in \"Select IC and Process\""}}));
}

// The window title, labels, buttons and group boxes are translated, with "#n" turned into a line
// feed. Edit fields and other controls keep their text even when it matches a key.
TEST_F(MessagesTest, SetUiLangTranslatesCaptionsButNeverData) {
    FakeWindow window;
    window.SetWindowText("Hello");
    window.AddControl(10, ControlKind::Label, "Hello");
    window.AddControl(11, ControlKind::Button, "S_OK");
    window.AddControl(12, ControlKind::GroupBox, "Line one#nLine two");
    window.AddControl(13, ControlKind::Edit, "Hello");
    window.AddControl(14, ControlKind::Other, "Hello");
    app().SetUILang(&window);
    EXPECT_EQ(window.GetWindowText(), "Bonjour");
    EXPECT_EQ(window.GetDlgItemText(10), "Bonjour");
    EXPECT_EQ(window.GetDlgItemText(11), "D'accord");
    EXPECT_EQ(window.GetDlgItemText(12), "Ligne un\nLigne deux");
    EXPECT_EQ(window.GetDlgItemText(13), "Hello");
    EXPECT_EQ(window.GetDlgItemText(14), "Hello");
}

// Cases run in order, and the first one calls no InitModule before its check. Without a caller
// type, or for the main window, the translated text goes to a box captioned "Error"; for a console
// front end the English text goes to stdout. The file name follows the looked-up text after a
// blank.
TEST_F(MessagesTest, MissingFileIsReportedWithItsName) {
    const struct {
        std::optional<DWORD> callerType;
        std::string expected;
        bool box;
    } cases[] = {
        {std::nullopt, "ERR_0003: Introuvable : a.otp", true},
        {CALLER_TYPE_UI, "ERR_0003: Introuvable : a.otp", true},
        {CALLER_TYPE_DOS_CMD, "ERR_0003: Failed to find a.otp", false},
    };
    _GLOBAL_INFO info{};
    for (const auto& c : cases) {
        m_boxes.clear();
        if (c.callerType) {
            info.dwCallerType = *c.callerType;
            app().InitModule(&info);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(app().TestFileIsExist((m_sandbox->Root() / "nowhere" / "a.otp").string(), 1), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.box) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, c.expected);
            EXPECT_EQ(m_boxes[0].caption, "Error");
        } else {
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_EQ(out, c.expected + "\n");
        }
    }
    m_boxes.clear();
    // With 0 as the second argument, a missing file gives 0 and shows nothing; an existing file
    // gives 1.
    EXPECT_EQ(app().TestFileIsExist((m_sandbox->Root() / "missing.otp").string(), 0), 0);
    EXPECT_EQ(app().TestFileIsExist(m_sandbox->Write("here.otp", "x").string(), 1), 1);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
} // namespace tessaro::test
