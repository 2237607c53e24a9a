// The smart-programming dialog's buttons against the simulated writer: QZ20M8 opened
// and downloaded by the main window, Set Writer and Auto clicked in the Qt dialog,
// and what their worker shows reaching the dialog's controls through the GUI thread.
#include "DownloadFixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/SmartDlg.h"
#include "tessaro/qtview/SmartRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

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

// A set loaded from an operation file after Set Writer is not the programme the
// writer holds: Auto goes until the loaded set is sent.
TEST_F(SmartViewWriter, LoadConfigAfterSetWriterTakesAutoAway) {
    Prepare();
    AddProgram();
    m_nextAnswer = IDYES; // "Intelligent burning will be saved to ..."
    Click(IDC_SAVE_CONFIG);
    const std::string saved = main->m_strSPCFilePath;
    ASSERT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
    Click(IDC_SET_WRITER);
    WaitForRun();
    ASSERT_TRUE(Ctl(IDC_AUTO)->isEnabled());

    tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return std::optional(saved); });
    Click(IDC_LOAD_CONFIG);
    tessaro::SetOpenFileDialogHandler(nullptr);
    EXPECT_EQ(session->Rules().m_bHasSetWriter, 0);
    EXPECT_FALSE(Ctl(IDC_AUTO)->isEnabled());
    Click(IDC_SET_WRITER);
    WaitForRun();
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

// The main window's Smart button with a partial-programming setting: the dialog
// offers no way to choose the range, so removing every programming operation and
// adding Program again must leave the writer the same partial programme.
TEST_F(SmartViewWriter, PartialProgrammeSurvivesRemovingTheProgrammingOperations) {
    Prepare();
    session.reset(); // the Smart button opens its own dialog
    CMainUI& ui = *main;
    ui.m_stPartialFun.bEnable = 1;
    ui.m_stPartialFun.dwStartAddr = 0x100;
    ui.m_stPartialFun.dwEndAddr = 0x2FF;
    auto stored = [this] {
        auto lock = binding.Lock();
        const auto& stores = bus.Writer(1)->Stores();
        const auto it = stores.find(5); // the auto-command block
        return it == stores.end() ? std::vector<BYTE>{} : it->second;
    };
    std::vector<BYTE> first, second;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<qtview::CSmartProgrammingDlg*>(QApplication::activeModalWidget());
        if (dlg == nullptr)
            return;
        ran = true;
        auto pick = [dlg](int listId, const char* row) {
            auto* list = dlg->Ctl<QListWidget>(listId);
            const auto found = list->findItems(row, Qt::MatchExactly);
            if (!found.isEmpty())
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(found[0]).center());
        };
        // The run releases the busy flag before its last word to the dialog, which
        // enables Quit again and lets the dialog close: both are waited for.
        auto* quit = dlg->Ctl<QAbstractButton>(IDC_QUIT);
        auto setWriter = [&] {
            QTest::mouseClick(dlg->Ctl<QAbstractButton>(IDC_SET_WRITER), Qt::LeftButton);
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            while (main->m_bProgCmdToken.load() != 0 || !quit->isEnabled());
            return stored();
        };
        m_nextAnswer = IDOK; // code outside the range is acknowledged
        pick(IDC_LIST_ALL, "Program");
        QTest::mouseClick(dlg->Ctl<QAbstractButton>(IDC_ADD), Qt::LeftButton);
        first = setWriter();
        for (const char* op : {"Program", "Verify"}) {
            pick(IDC_LIST_NOW, op);
            QTest::mouseClick(dlg->Ctl<QAbstractButton>(IDC_REMOVE), Qt::LeftButton);
        }
        pick(IDC_LIST_ALL, "Program");
        QTest::mouseClick(dlg->Ctl<QAbstractButton>(IDC_ADD), Qt::LeftButton);
        second = setWriter();
        m_nextAnswer = IDNO; // not saved on the way out
        QTest::mouseClick(quit, Qt::LeftButton);
    });
    qtview::RunSmartProgramming(app(), ui, nullptr, "QZ20M8", false);
    ASSERT_TRUE(ran);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(second, first);
}

} // namespace
} // namespace tessaro::test
