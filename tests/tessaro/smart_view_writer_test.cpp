// The smart-programming dialog's buttons against the simulated writer: QZ20M8 opened
// and downloaded by the main window, Set Writer and Auto clicked in the Qt dialog,
// and what their worker shows reaching the dialog's controls through the GUI thread.
#include "DownloadFixture.h"

#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/SmartRun.h"
#include "tessaro/settings/SmartMainUI.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <filesystem>
#include <memory>
#include <optional>

namespace tessaro::test {
namespace {

using namespace smartdlg;

class SmartViewWriter : public DownloadTest {
protected:
    // QZ20M8 opened and downloaded by the main window, then the dialog.
    void Prepare() {
        AddWriter();
        EXPECT_EQ(app().Initlize(1, ""), 1);
        info.dwCallerType = CALLER_TYPE_UI;
        CMainUI& ui = Window();
        Connect(ui);
        // A private copy: Save Config saves the programming file too.
        std::filesystem::copy_file(platform::ProgramFolder() / "samples/QZ20M8.MTP", SamplePath(),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(ui.OpenMainFile(SamplePath(), "", 1, 0, 0), 1);
        ASSERT_EQ(ui.OnMenuDownloadEx(), 1);
        WaitIdle();
        OpenDialog();
    }
    // The dialog as the main window's Smart button opens it (a dialog open before is closed).
    void OpenDialog() {
        session.reset();
        opening.reset();
        CMainUI& ui = *main;
        _stBODYINFO* const body = info.pBody; // read out of the packed record
        core = std::make_unique<CSmartProgramming>(&info, body, SmartHostOf(ui));
        opening.emplace(qtview::SmartOpening{app(), ui, *core, info, *body});
        opening->setup.icName = "QZ20M8";
        opening->fileFromIDE = ui.m_strSPCFilePath;
        session = std::make_unique<qtview::CSmartSession>(nullptr, *opening,
                                                          qtview::DialogServices::FromApp(app()));
        session->Open();
        session->View().show();
        m_boxes.clear();
    }
    void TearDown() override {
        session.reset();
        opening.reset();
        core.reset();
        DownloadTest::TearDown();
    }
    static std::string SamplePath() { return (platform::TempFolder() / "QZ20M8.MTP").string(); }
    // A row picked in one of the two lists, as a user does.
    void Pick(int listId, const char* row) {
        auto* list = Ctl<QListWidget>(listId);
        const auto found = list->findItems(row, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    // Program picked in the available list and added, as a user does.
    void AddProgram() {
        Pick(IDC_LIST_ALL, "Program");
        Click(IDC_ADD);
    }
    template <class T = QWidget> T* Ctl(int id) { return session->View().Ctl<T>(id); }
    void Click(int id) {
        auto* button = Ctl<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Serves the GUI thread (queued calls and the platform's messages) until the run ends.
    void WaitForRun() {
        while (session->Run()->WorkerRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        session->Run()->Join();
        QCoreApplication::processEvents();
    }

    qtview::QtPlatformPump pump; // the platform's messages from the Qt event loop
    std::unique_ptr<CSmartProgramming> core;
    std::optional<qtview::SmartOpening> opening;
    std::unique_ptr<qtview::CSmartSession> session;
};

TEST_F(SmartViewWriter, SetWriterAndAutoShowTheirResultsInTheDialog) {
    Prepare();
    AddProgram();

    Click(IDC_SET_WRITER);
    WaitForRun();
    EXPECT_EQ(main->m_bProgCmdToken.load(), 0);
    EXPECT_EQ(session->Rules().m_bHasSetWriter, 1);
    EXPECT_TRUE(Ctl<QLabel>(IDC_OP_TIME)->text().startsWith("Operation Time:"));
    EXPECT_TRUE(Ctl(IDC_SET_WRITER)->isEnabled()); // unlocked again

    Click(IDC_AUTO);
    WaitForRun();
    EXPECT_EQ(main->m_bProgCmdToken.load(), 0);
    EXPECT_EQ(Ctl<QLineEdit>(IDC_TOTAL_COUNT)->text().toStdString(), "1");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes[0].text;
}

// Opened again after a Set Writer and a Save Config, the dialog gets back the
// operation set the writer holds and with it Auto, although the main window also
// names that file as the one to open.
TEST_F(SmartViewWriter, ReopenedAfterSetWriterKeepsAuto) {
    Prepare();
    AddProgram();
    Click(IDC_SET_WRITER);
    WaitForRun();
    m_nextAnswer = IDYES; // "Intelligent burning will be saved to ..."
    Click(IDC_SAVE_CONFIG);
    ASSERT_TRUE(std::filesystem::is_regular_file(main->m_strSPCFilePath)) << main->m_strSPCFilePath;

    OpenDialog();
    EXPECT_EQ(session->Rules().m_bHasSetWriter, 1);
    EXPECT_TRUE(Ctl(IDC_AUTO)->isEnabled());
}

// Save Config, confirmed, writes the operation file and saves the programming file
// through the main window's File Save.
TEST_F(SmartViewWriter, SaveConfigAlsoSavesTheProgrammingFile) {
    Prepare();
    AddProgram();
    std::filesystem::remove(SamplePath());
    m_nextAnswer = IDYES; // "Intelligent burning will be saved to QZ20M8.MTP, ..."
    Click(IDC_SAVE_CONFIG);
    EXPECT_TRUE(std::filesystem::is_regular_file(main->m_strSPCFilePath)) << main->m_strSPCFilePath;
    ASSERT_TRUE(std::filesystem::is_regular_file(SamplePath()));
    // What was saved is the programming file the main window holds.
    CMainUI& ui = *main;
    EXPECT_EQ(ui.OpenMainFile(SamplePath(), "", 1, 0, 0), 1);
    EXPECT_EQ(session->Rules().m_bIsModified, 0);

    // Declined: neither file is written.
    std::filesystem::remove(SamplePath());
    std::filesystem::remove(main->m_strSPCFilePath);
    m_nextAnswer = IDNO;
    Click(IDC_SAVE_CONFIG);
    EXPECT_FALSE(std::filesystem::exists(SamplePath()));
    EXPECT_FALSE(std::filesystem::exists(main->m_strSPCFilePath));
}

} // namespace
} // namespace tessaro::test
