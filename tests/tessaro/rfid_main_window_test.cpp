// The RFID window run from the Qt main window as File > New > RFID runs it, against
// the writer simulator: what the window hands back and what the main window then
// does with it, and Exit ending the whole program.
#include "qt_main_window_fixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/mainwindow/MainIds.h"
#include "tessaro/qtview/OutputList.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/RfidDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tessaro::test {
namespace {

class RfidFromTheMainWindow : public QtMainWindowTest {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        MainWindowTest::SetUp();
        StartQtMainWindow();
        ASSERT_FALSE(HasFatalFailure());
        qtMain->UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "");
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            ASSERT_EQ(app().Initlize(1, ""), 1);
        }
        qtView->show();
        AddWriter();
        qtMain->OnTimer(1);
        ServeUntilIdle();
        ASSERT_EQ(app().m_bIsConnect, 1);
    }
    std::string SimState() {
        auto lock = binding.Lock();
        bool ok = false;
        return bus.Control("state", ok);
    }
    // File > New > RFID; `inside` acts in the RFID window once it shows, then the
    // main window serves what the window handed back until `settled` holds.
    // `start` opens the window: File > New > RFID unless given.
    void RunRfid(const std::function<void(qtview::CRFID&)>& inside, const std::function<bool()>& settled,
                 const std::function<void()>& start = {}) {
        bool entered = false;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* rfid = qobject_cast<qtview::CRFID*>(QApplication::activeModalWidget())) {
                watch.stop();
                entered = true;
                inside(*rfid);
            }
        });
        watch.start();
        if (start)
            start();
        else
            qtMain->OnFileNewRfid();
        // Rounds of serving, not time: the switch and what follows it are messages.
        for (int round = 0; round < 2000 && !(entered && settled()); ++round) {
            ServeUntilIdle();
        }
        EXPECT_TRUE(entered) << "the RFID window did not show";
        EXPECT_EQ(qobject_cast<qtview::CRFID*>(QApplication::activeModalWidget()), nullptr);
    }
};

TEST_F(RfidFromTheMainWindow, HandBacksAndExit) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const auto previousIc = icselect::SetIcSelectDialog([] { return std::optional<std::string>("QZ20M8"); });
    const auto previousOpen =
        tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return sample; });
    struct Case {
        const char* name;
        std::function<void(qtview::CRFID&)> inside;
        int op;
        std::string param;
        std::function<bool()> settled; // what the main window did with it
    };
    const Case cases[] = {
        {"Select IC and Process with an IC of another kind",
         [](qtview::CRFID& w) { w.OnCommand(qtview::ID_FILE_IC_SELECT); }, 3, "QZ20M8",
         [this] { return SimState().find("ddf ic=QZ20M8") != std::string::npos && qtView->isVisible(); }},
        {"Open a programming file", [](qtview::CRFID& w) { w.OnCommand(qtview::ID_FILE_OPEN); }, 1, sample,
         [&] { return app().m_strFileName == sample && qtView->isVisible(); }},
        // The writer holds the first case's download of QZ20M8: the upload brings it.
        {"Upload with an IC of another kind", [](qtview::CRFID& w) { w.OnCommand(qtview::ID_UPLOAD); }, 6, "",
         [this] { return app().m_dwSWState == 1 && qtView->isVisible(); }},
        {"Exit", [](qtview::CRFID& w) { w.OnCommand(qtview::ID_FILE_EXIT); }, 17, "",
         [this] { return qtMain->QuitRequested(); }},
    };
    qtMain->m_byLockUpload = 0; // the writer may give back what it is given
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRfid(c.inside, c.settled);
        EXPECT_TRUE(c.settled());
        EXPECT_EQ(qtMain->m_nMultiUIOp, c.op);
        if (c.op != 17) {
            EXPECT_EQ(qtMain->m_strMultiUIParam, c.param);
        }
    }
    // Exit ended the program: the main window does not show itself again.
    EXPECT_FALSE(qtView->isVisible());
    tessaro::SetOpenFileDialogHandler(previousOpen);
    icselect::SetIcSelectDialog(previousIc);
}

// A Download in the RFID window: every text the writer's operation sends shows in
// the window's message line, the last one staying; then Open hands a programming
// file back.
TEST_F(RfidFromTheMainWindow, DownloadTextsShowInTheWindowsMessageLine) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const auto previousOpen =
        tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return sample; });
    auto* output = qtView->findChild<qtview::OutputList*>(QString("idc_%1").arg(mainui::IDC_OUTPUT_LIST));
    ASSERT_NE(output, nullptr);
    std::vector<std::string> shown;   // the RFID window's message line, each text it took
    std::vector<std::string> written; // what the main window's list got meanwhile
    std::string last;
    DWORD state = 99;
    RunRfid(
        [&](qtview::CRFID& w) {
            auto* line = w.Ctl<QLineEdit>(rfid::IDC_OPT_TEXT);
            ASSERT_NE(line, nullptr);
            QObject::connect(line, &QLineEdit::textChanged,
                             [&](const QString& text) { shown.push_back(text.toStdString()); });
            const int before = output->Count();
            w.OnCommand(qtview::ID_DOWNLOAD);
            for (int row = before; row < output->Count(); ++row)
                written.push_back(output->Line(row).toStdString());
            last = line->text().toStdString();
            state = app().m_dwSWState;
            w.OnCommand(qtview::ID_FILE_OPEN);
        },
        [&] { return app().m_strFileName == sample && qtView->isVisible(); });
    tessaro::SetOpenFileDialogHandler(previousOpen);
    EXPECT_EQ(state, 1u) << SimState();
    ASSERT_FALSE(written.empty());
    for (const std::string& text : written)
        EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end())
            << text << " in " << ::testing::PrintToString(shown);
    EXPECT_EQ(last, written.back());
}

// The main window hands the RFID window an option file to open and download. A
// writer that refuses the download leaves the window open on the file, in state 0;
// a file that is not there is named as such and the window hands back at once.
TEST_F(RfidFromTheMainWindow, OpeningWithAFileKeepsTheWindowWhenTheDownloadFails) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const std::string rop = (platform::TempFolder() / "tag.rop").string();
    const auto previousOpen =
        tessaro::SetOpenFileDialogHandler([&](const tessaro::OpenFileRequest&) { return sample; });
    auto backToMain = [&] { return app().m_strFileName == sample && qtView->isVisible(); };
    std::string ic;
    RunRfid(
        [&](qtview::CRFID& w) {
            ic = w.Core().State().ics.at(static_cast<std::size_t>(w.Core().State().curIc));
            w.Core().SaveROP(rop, 1);
            w.OnCommand(qtview::ID_FILE_OPEN);
        },
        backToMain);
    ASSERT_TRUE(std::filesystem::is_regular_file(rop));

    auto open = [&](int op, const std::string& path) {
        return [this, op, path] {
            qtMain->m_nMultiUIOp = op;
            qtMain->m_strMultiUIParam = path;
            qtMain->ToOtherUI(6);
        };
    };
    Control("fault writer=1 kind=usb-fail call=write count=forever");
    bool stayed = false;
    DWORD state = 99;
    std::string title;
    RunRfid(
        [&](qtview::CRFID& w) {
            stayed = true;
            state = app().m_dwSWState;
            title = w.windowTitle().toStdString();
            EXPECT_EQ(w.Core().State().ics.at(static_cast<std::size_t>(w.Core().State().curIc)), ic);
            w.OnCommand(qtview::ID_FILE_OPEN);
        },
        backToMain, open(2, rop));
    Control("clear writer=1");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(state, 0u);
    EXPECT_NE(title.find("tag.rop"), std::string::npos) << title;

    m_boxes.clear();
    const std::string missing = (platform::TempFolder() / "gone.rop").string();
    bool entered = false;
    open(1, missing)();
    for (int round = 0; round < 200 && !(qtView->isVisible() && qtMain->m_nMultiUIOp == 16); ++round) {
        if (qobject_cast<qtview::CRFID*>(QApplication::activeModalWidget()) != nullptr)
            entered = true;
        ServeUntilIdle();
    }
    EXPECT_FALSE(entered);
    EXPECT_EQ(qtMain->m_nMultiUIOp, 16);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_NE(m_boxes[0].text.find("gone.rop"), std::string::npos) << m_boxes[0].text;
    EXPECT_EQ(m_boxes[0].text.find("ERR_0004"), std::string::npos) << m_boxes[0].text;
    tessaro::SetOpenFileDialogHandler(previousOpen);
}

} // namespace
} // namespace tessaro::test
