// The console window in this process against a fake main window in another:
// found by its class through the platform's FindWindow, commands as
// WM_COPYDATA, and the main window's texts (765, 766) and close (767) coming
// back while a command waits. QTest types into the real console control.
#include "fakes.h"
#include "peer_process.h"

#include "platform/winmsg.h"
#include "sollum/gui/CmdConsoleEdit.h"
#include "sollum/gui/CmdModeDlg.h"

#include <QTest>

#include <gtest/gtest.h>

namespace sollum::test {
namespace {

class CrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer.Start(SOLLUM_MAIN_PEER, {"Quillon"});
        HWND mainWindow = FindWindow("Quillon", nullptr);
        ASSERT_NE(mainWindow, nullptr);
        link = std::make_unique<CPlatformMainWindow>(mainWindow);
        dialog = std::make_unique<CCmdModeDlg>("Quillon", *link);
        dialog->show();
    }

    void TypeLine(const QString& line) {
        QTest::keyClicks(dialog->Console(), line);
        QTest::keyClick(dialog->Console(), Qt::Key_Return);
    }
    QString Text() const { return dialog->Console()->toPlainText(); }

    PeerProcess peer;
    std::unique_ptr<CPlatformMainWindow> link;
    std::unique_ptr<CCmdModeDlg> dialog;
};

TEST_F(CrossProcessTest, ConsoleIsFoundByItsTitle) {
    EXPECT_EQ(FindWindow(nullptr, "Quillon - Wendle"), dialog->PublishedWindow());
}

TEST_F(CrossProcessTest, BatchDrivesTheMainWindow) {
    const auto file = WriteBatch("job.txt",
                                 {
                                     "DECL [v]",
                                     "DECL [c]",
                                     "Open",
                                     "Open QZ20M8.OTP // the sample",
                                     "Download",
                                     "GET [c] = Save C:\\a.OTP",
                                     "ModifyROM Program=5:7",
                                     "GET [v] = ReadROM Program=5",
                                     "REPEAT 2",
                                     "Program",
                                     "NEXT",
                                     "PRINT \"v =\",,[v]",
                                     "PRINT \"c =\",,[c]",
                                 },
                                 true);
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_EQ(Text().section('\n', 2), ">Open\nCommand Success !\n"
                                       ">Open QZ20M8.OTP\nOpened QZ20M8.OTP\nCommand Success !\n"
                                       // The window's own text opens a prompt; what follows goes above it.
                                       ">Download\n\nDownload done\nCommand Success !\n"
                                       ">Save C:\\a.OTP\nCommand Success !\n"
                                       ">ModifyROM Program=5:7\nCommand Success !\n"
                                       ">ReadROM Program=5\nCommand Success !\n"
                                       ">Program\nProgramming\nCommand Success !\n"
                                       ">Program\nProgramming\nCommand Success !\n"
                                       "v =7\nc =9\n>");
}

TEST_F(CrossProcessTest, DeadMainWindowFailsTheCommandAndTheBatchGoesOn) {
    const auto file = WriteBatch("dies.txt", {"Program", "Exit", "Program", "PRINT \"end\""});
    TypeLine("Run " + QString::fromStdString(file.string()));
    EXPECT_EQ(Text().section('\n', 2), ">Program\nProgramming\nCommand Success !\n"
                                       ">Exit\nCommand Fail !\n"
                                       ">Program\nCommand Fail !\n"
                                       "end\n>");
    EXPECT_EQ(peer.Wait(), 0);
}

// A comparison of a ROM image with an empty file prints a line per byte: every one
// shows, in its order, and the console takes the next command as it took the first.
TEST_F(CrossProcessTest, ThousandsOfLinesFromTheMainWindowAllShowAndTheConsoleGoesOn) {
    constexpr int kLines = 8592; // as the peer prints
    TypeLine(R"(FileCompare "a.MTP" "empty.MTP")");
    QStringList expected{">FileCompare \"a.MTP\" \"empty.MTP\""};
    for (int n = 0; n < kLines; ++n)
        expected << QString("%1 differs").arg(n);
    expected << QString("Different Count: %1").arg(kLines) << "Command Fail !";
    const QStringList shown = Text().split('\n').mid(1);
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(shown.mid(0, expected.size()), expected);
    EXPECT_EQ(shown.mid(expected.size()), QStringList{">"});
    // The newest line is in view once the console has been laid out.
    QCoreApplication::processEvents();
    CCmdConsoleEdit* console = dialog->Console();
    EXPECT_TRUE(console->viewport()->rect().contains(console->cursorRect()));

    TypeLine("Program");
    EXPECT_TRUE(Text().endsWith(">Program\nProgramming\nCommand Success !\n>"))
        << Text().right(200).toStdString();
}

TEST_F(CrossProcessTest, MainWindowClosesTheConsole) {
    TypeLine("SetCheckID Y");
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
} // namespace sollum::test
