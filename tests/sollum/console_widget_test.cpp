// The console control inside the real window, driven with QTest key and mouse
// events on the offscreen platform, against a fake main window.
#include "fakes.h"

#include "sollum/gui/CmdConsoleEdit.h"
#include "sollum/gui/CmdModeDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace sollum::test {
namespace {

class ConsoleWidgetTest : public ::testing::Test {
protected:
    ConsoleWidgetTest() {
        dialog.show();
        console()->setFocus();
    }

    CCmdConsoleEdit* console() { return dialog.Console(); }
    QString Text() { return console()->toPlainText(); }
    QString LastLine() { return console()->document()->lastBlock().text(); }
    int Caret() { return console()->textCursor().position(); }
    int End() { return console()->document()->characterCount() - 1; }
    void TypeLine(const QString& line) {
        QTest::keyClicks(console(), line);
        QTest::keyClick(console(), Qt::Key_Return);
    }

    FakeMainWindow main;
    CCmdModeDlg dialog{"Quillon", main};
};

TEST_F(ConsoleWidgetTest, StartsWithTitleAndPrompt) {
    EXPECT_EQ(dialog.windowTitle(), "Quillon - Wendle");
    EXPECT_EQ(Text(), "Quillon - Wendle\n>");
}

TEST_F(ConsoleWidgetTest, EnterOnBarePromptSendsNothing) {
    QTest::keyClick(console(), Qt::Key_Return);
    QTest::keyClicks(console(), "   ");
    QTest::keyClick(console(), Qt::Key_Enter);
    EXPECT_EQ(Text(), "Quillon - Wendle\n>\n>   \n>");
    EXPECT_TRUE(main.sent.empty());
}

TEST_F(ConsoleWidgetTest, TypedLineRunsAndPromptFollows) {
    TypeLine("Open C:\\a.OTP");
    EXPECT_EQ(Text(), "Quillon - Wendle\n>Open C:\\a.OTP\nCommand Success !\n>");
    EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_OPEN, "C:\\a.OTP"}}));
    TypeLine("CLS");
    EXPECT_EQ(Text(), "Quillon - Wendle\n>");
}

TEST_F(ConsoleWidgetTest, InputLineHoldsAtMost257Characters) {
    QTest::keyClicks(console(), QString(300, QLatin1Char('a')));
    EXPECT_EQ(LastLine().size(), 257); // the prompt and 256 typed
    QTest::keyClick(console(), Qt::Key_Return);
    EXPECT_EQ(LastLine().size(), 257); // not even Enter
    // Said once, above the line, so that the keys do not seem dead.
    EXPECT_EQ(Text().count("The line holds more than 256 characters"), 1);
    EXPECT_TRUE(Text().section('\n', -2, -2).startsWith("The line holds more than 256 characters"));
    QTest::keyClick(console(), Qt::Key_Backspace);
    QTest::keyClick(console(), Qt::Key_Return);
    EXPECT_EQ(LastLine(), ">");
    EXPECT_TRUE(Text().contains("Invalid Command !"));
}

TEST_F(ConsoleWidgetTest, RemovingKeysNeverReachThePrompt) {
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Delete}) {
        QTest::keyClicks(console(), "a> ");
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(console(), key);
        }
        EXPECT_EQ(Text(), "Quillon - Wendle\n>") << key;
    }
}

TEST_F(ConsoleWidgetTest, MovementKeysAndChordsDoNothing) {
    QTest::keyClicks(console(), "Blank");
    const QString before = Text();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                              Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(console(), key);
        QTest::keyClick(console(), key, Qt::ShiftModifier);
    }
    QTest::keyClick(console(), Qt::Key_A, Qt::ControlModifier); // select all
    QTest::keyClick(console(), Qt::Key_X, Qt::ControlModifier); // cut
    QTest::keyClick(console(), Qt::Key_Z, Qt::ControlModifier); // undo
    QTest::keyClick(console(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(console(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(Caret(), End());
    QTest::keyClicks(console(), "X");
    EXPECT_EQ(LastLine(), ">BlankX");
}

TEST_F(ConsoleWidgetTest, ClicksDoNotMoveTheCaret) {
    QTest::keyClicks(console(), "Blank");
    QWidget* viewport = console()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(3, 3));
    QTest::mouseClick(viewport, Qt::MiddleButton, {}, QPoint(3, 3));
    EXPECT_EQ(Caret(), End());
    EXPECT_FALSE(console()->textCursor().hasSelection());
    QTest::keyClicks(console(), "!");
    EXPECT_EQ(LastLine(), ">Blank!");
}

TEST_F(ConsoleWidgetTest, PasteInsertsOneLineUpToTheLimit) {
    QApplication::clipboard()->setText("Open a.OTP\nBlank\n");
    QTest::keyClick(console(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "Quillon - Wendle\n>Open a.OTP");
    QTest::keyClick(console(), Qt::Key_Insert, Qt::ShiftModifier); // paste, the other way
    EXPECT_EQ(LastLine(), ">Open a.OTPOpen a.OTP");
    QApplication::clipboard()->setText(QString(400, QLatin1Char('b')));
    QTest::keyClick(console(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(LastLine().size(), 257);
    // Backspace takes it all back, never the prompt.
    for (int i = 0; i < 300; ++i) {
        QTest::keyClick(console(), Qt::Key_Backspace);
    }
    EXPECT_EQ(LastLine(), ">");
    EXPECT_TRUE(main.sent.empty());
}

TEST_F(ConsoleWidgetTest, KeyResumesBatchPausedAtWait) {
    const auto file = WriteBatch("wait.txt", {"PRINT \"before\"", "WAIT", "Blank", "PRINT \"after\""});
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_EQ(Text().section('\n', 2), "before\n");
    EXPECT_TRUE(console()->IsWaiting());
    QTest::keyClicks(console(), "k");
    EXPECT_FALSE(console()->IsWaiting());
    EXPECT_EQ(Text().section('\n', 2), "before\nk\n>Blank\nCommand Success !\nafter\n>");
    EXPECT_EQ(main.sent.size(), 1u);
}

TEST_F(ConsoleWidgetTest, EscapeEndsPausedBatchAndGivesThePromptBack) {
    const auto file = WriteBatch("paused.txt", {"WAIT", "Blank"});
    TypeLine("Run " + QString::fromStdString(file.string()));
    ASSERT_TRUE(console()->IsWaiting());
    QTest::keyClick(console(), Qt::Key_Escape);
    EXPECT_FALSE(console()->IsWaiting());
    EXPECT_FALSE(dialog.Core().BatchRunning());
    EXPECT_EQ(LastLine(), ">");
    TypeLine("Verify");
    EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_VERIFY, std::nullopt}})); // Blank never ran
}

TEST_F(ConsoleWidgetTest, EscapeEndsAnEndlessBatch) {
    const auto file = WriteBatch("endless.txt", {"REPEAT", "NEXT"});
    // Delivered while the batch runs: the loop serves the window's events.
    QTimer::singleShot(0, console(), [this] {
        QTest::keyClicks(console(), "typed while running");
        QTest::keyClick(console(), Qt::Key_Escape);
    });
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_FALSE(dialog.Core().BatchRunning());
    // Escape ends the batch at once; what was typed before it waited and is typed now.
    EXPECT_EQ(LastLine(), ">typed while running");
    EXPECT_TRUE(dialog.isVisible()); // Escape never closes the window
}

// Keys typed while a batch runs wait, in order, and are taken once it has ended: a
// line typed meanwhile runs after the batch, whole.
TEST_F(ConsoleWidgetTest, ALineTypedWhileABatchRunsRunsAfterIt) {
    const auto file = WriteBatch("three.txt", {"REPEAT 3", "Blank", "NEXT"});
    QTimer::singleShot(0, console(), [this] { TypeLine("Verify"); });
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_BLANK, std::nullopt},
                                                   {CMDMODE_BLANK, std::nullopt},
                                                   {CMDMODE_BLANK, std::nullopt},
                                                   {CMDMODE_VERIFY, std::nullopt}}));
    EXPECT_TRUE(Text().endsWith(">Verify\nCommand Success !\n>")) << Text().toStdString();
}

// After a key resumes a batch paused at WAIT, what is typed while the rest runs is
// kept too: none of its first characters is lost.
TEST_F(ConsoleWidgetTest, KeysTypedAfterAWaitResumesAreKept) {
    const auto file = WriteBatch("resume.txt", {"WAIT", "REPEAT 3", "Blank", "NEXT"});
    TypeLine("Run " + QString::fromStdString(file.string()));
    ASSERT_TRUE(console()->IsWaiting());
    QTimer::singleShot(0, console(), [this] { TypeLine("Verify"); });
    QTest::keyClicks(console(), "k");
    EXPECT_FALSE(dialog.Core().BatchRunning());
    EXPECT_EQ(main.sent.size(), 4u);
    EXPECT_EQ(main.sent.back(), (SentCommand{CMDMODE_VERIFY, std::nullopt}));
    EXPECT_FALSE(Text().contains("Invalid Command !")) << Text().toStdString();
}

// Keys typed while a batch runs do not end a WAIT it comes to: the pause takes a key
// pressed at it, and the line typed ahead runs after the batch, whole.
TEST_F(ConsoleWidgetTest, KeysTypedAheadOfAWaitRunAfterTheBatch) {
    const auto file = WriteBatch(
        "ahead.txt", {"REPEAT 3", "Blank", "NEXT", "PRINT \"insert\"", "WAIT", "PRINT \"after wait\""});
    QTimer::singleShot(0, console(), [this] { TypeLine("Verify"); });
    TypeLine("Run " + QString::fromStdString(file.string()));
    ASSERT_TRUE(console()->IsWaiting()) << Text().toStdString();
    EXPECT_EQ(main.sent.size(), 3u);
    EXPECT_FALSE(Text().contains("after wait")) << Text().toStdString();
    QTest::keyClicks(console(), "k");
    EXPECT_FALSE(dialog.Core().BatchRunning());
    EXPECT_TRUE(Text().contains("insert\nk\nafter wait\n")) << Text().toStdString();
    EXPECT_EQ(main.sent.size(), 4u);
    EXPECT_EQ(main.sent.back(), (SentCommand{CMDMODE_VERIFY, std::nullopt}));
    EXPECT_FALSE(Text().contains("Invalid Command !")) << Text().toStdString();
}

// Escape at the pause ends the batch; the line typed ahead then runs.
TEST_F(ConsoleWidgetTest, ALineTypedAheadRunsWhenEscapeEndsThePause) {
    const auto file = WriteBatch("ahead2.txt", {"REPEAT 2", "Blank", "NEXT", "WAIT", "Erase"});
    QTimer::singleShot(0, console(), [this] { TypeLine("Verify"); });
    TypeLine("Run " + QString::fromStdString(file.string()));
    ASSERT_TRUE(console()->IsWaiting());
    QTest::keyClick(console(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.Core().BatchRunning());
    EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_BLANK, std::nullopt},
                                                   {CMDMODE_BLANK, std::nullopt},
                                                   {CMDMODE_VERIFY, std::nullopt}}));
    EXPECT_TRUE(Text().endsWith(">Verify\nCommand Success !\n>")) << Text().toStdString();
}

TEST_F(ConsoleWidgetTest, WindowClosesDuringAnEndlessBatch) {
    const auto file = WriteBatch("endless2.txt", {"REPEAT", "NEXT"});
    QTimer::singleShot(0, &dialog, [this] { dialog.close(); });
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_FALSE(dialog.Core().BatchRunning());
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.isVisible());
}

// Ctrl+A and Ctrl+C copy what the console says; typing after them goes on at the
// end of the line, never over the selected text.
TEST_F(ConsoleWidgetTest, SelectAllCopiesTheConsoleAndTypingGoesOn) {
    TypeLine("Open a.OTP");
    QTest::keyClicks(console(), "Bla");
    QApplication::clipboard()->clear();
    QTest::keyClick(console(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(console(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Quillon - Wendle\n>Open a.OTP\nCommand Success !\n>Bla");
    QTest::keyClicks(console(), "nk");
    EXPECT_EQ(Text(), "Quillon - Wendle\n>Open a.OTP\nCommand Success !\n>Blank");
    EXPECT_EQ(Caret(), End());
}

// What the main window prints of its own accord while a line is being typed goes
// above that line: the line reaches Enter whole and runs as typed.
TEST_F(ConsoleWidgetTest, TextPrintedWhileALineIsTypedGoesAboveIt) {
    const struct {
        ULONG_PTR code;
        const char* shown; // the lines the print leaves above the typed line
    } prints[] = {
        {CMDMODE_PRINT, "Unable to connect to writer\n"},
        {CMDMODE_PRINT_PROMPT, "Unable to connect to writer\n"},
    };
    for (const auto& p : prints) {
        main.sent.clear();
        TypeLine("CLS");
        QTest::keyClicks(console(), "Open jobs/");
        for (int i = 0; i < 2; ++i) {
            dialog.Core().OnCopyData(p.code, "Unable to connect to writer", 28);
        }
        QTest::keyClicks(console(), "a.OTP");
        const QString above = QStringLiteral("Quillon - Wendle\n") + p.shown + p.shown;
        EXPECT_EQ(Text(), above + ">Open jobs/a.OTP") << p.code;
        EXPECT_EQ(Caret(), End()) << p.code;
        // Removing keys still stop at the prompt, wherever the typed line now starts.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(console(), Qt::Key_Backspace);
        }
        EXPECT_EQ(Text(), above + ">") << p.code;
        QTest::keyClicks(console(), "Open jobs/a.OTP");
        QTest::keyClick(console(), Qt::Key_Return);
        EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_OPEN, "jobs/a.OTP"}})) << p.code;
        EXPECT_EQ(Text(), above + ">Open jobs/a.OTP\nCommand Success !\n>") << p.code;
    }
}

class AutoSaveTest : public ConsoleWidgetTest {
protected:
    AutoSaveTest() {
        console()->SetAutoSaveLimit(400);
        // Each case starts without a log, whatever an earlier case of the process saved.
        std::error_code ec;
        std::filesystem::remove_all(Log(), ec);
    }
    std::filesystem::path Log() { return dialog.Core().DefaultLog(); }
};

TEST_F(AutoSaveTest, LongConsoleIsSavedAndCleared) {
    for (int i = 0; i < 30; ++i) {
        TypeLine(QStringLiteral("Blank %1").arg(i));
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(Log()));
    std::ifstream in(Log());
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("Record Time : "), std::string::npos);
    EXPECT_NE(saved.find(">Blank 0\nCommand Success !\n>Blank 1\n"), std::string::npos);
    EXPECT_TRUE(Text().startsWith("Quillon - Wendle\n"));
    EXPECT_LE(console()->document()->characterCount(), 400 + 40);
}

// A save and clear that a print starts while a line is being typed keeps that line.
TEST_F(AutoSaveTest, TheLineBeingTypedSurvivesTheClearing) {
    QTest::keyClicks(console(), "Open a");
    dialog.Core().OnCopyData(CMDMODE_PRINT, std::string(500, 'z').c_str(), 501);
    ASSERT_TRUE(std::filesystem::is_regular_file(Log()));
    EXPECT_EQ(Text(), "Quillon - Wendle\n>Open a");
    QTest::keyClicks(console(), ".OTP");
    QTest::keyClick(console(), Qt::Key_Return);
    EXPECT_EQ(main.sent, (std::vector<SentCommand>{{CMDMODE_OPEN, "a.OTP"}}));
}

TEST_F(AutoSaveTest, UnsavedLongLineGoesWithTheOlderHalf) {
    std::filesystem::create_directories(Log());
    main.during = [this](ULONG_PTR) {
        dialog.Core().OnCopyData(CMDMODE_PRINT, std::string(1000, 'z').c_str(), 1001);
    };
    TypeLine("Blank");
    EXPECT_LT(console()->document()->characterCount(), 700);
    EXPECT_EQ(Text().count("The console log could not be saved"), 1);
}

TEST_F(AutoSaveTest, UnsavedConsoleKeepsItsNewerHalf) {
    std::filesystem::create_directories(Log()); // a folder where the log should be
    for (int i = 0; i < 16; ++i) {
        TypeLine(QStringLiteral("Blank %1").arg(i));
    }
    const QString text = Text();
    EXPECT_EQ(text.count("The console log could not be saved"), 1);
    EXPECT_FALSE(text.contains(">Blank 0\n"));
    EXPECT_TRUE(text.contains(">Blank 15\n"));
    EXPECT_GT(console()->document()->characterCount(), 150);
}

} // namespace
} // namespace sollum::test

namespace sollum::test {
namespace {

// A window that the main window shows or activates during a command does not
// keep the keyboard: the next line typed reaches the console.
TEST_F(ConsoleWidgetTest, CommandThatActivatesAnotherWindowLeavesTheKeyboardHere) {
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QWidget other;
    other.setWindowTitle("Quillon");
    main.during = [&other](ULONG_PTR) {
        other.show();
        other.activateWindow();
        QApplication::processEvents();
    };
    TypeLine("Blank");
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), console());

    main.during = {};
    TypeLine("Program");
    EXPECT_EQ(main.sent.size(), 2u) << "the next command was typed into the console";
}

// A console that was not the active window when the command came (a batch run
// while the user works elsewhere) does not take the keyboard.
TEST_F(ConsoleWidgetTest, CommandLeavesAnotherActiveWindowAlone) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    TypeLine("Blank");
    QApplication::processEvents();
    ASSERT_EQ(main.sent.size(), 1u);
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_FALSE(dialog.isActiveWindow());
}

} // namespace
} // namespace sollum::test
