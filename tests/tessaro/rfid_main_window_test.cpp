// The RFID window run from the Qt main window as File > New > RFID runs it, against
// the writer simulator: what the window hands back and what the main window then
// does with it, and Exit ending the whole program.
#include "qt_main_window_fixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/qtview/RfidDlg.h"

#include <QApplication>
#include <QTimer>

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
    void RunRfid(const std::function<void(qtview::CRFID&)>& inside, const std::function<bool()>& settled) {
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
        {"Upload with an IC of another kind",
         [this](qtview::CRFID& w) {
             // The current IC of the database owns the record it is given.
             auto* body = static_cast<_stBODYINFO*>(app().m_oBodyInfo.GetBodyInfoFromNameEx("QZ20M8", 0, 0));
             app().m_oBodyInfo.SetCurBodyInfo(body);
             info.pBody = body;
             w.OnCommand(qtview::ID_UPLOAD);
         },
         6, "", [this] { return app().m_dwSWState == 1 && qtView->isVisible(); }},
        {"Exit", [](qtview::CRFID& w) { w.OnCommand(qtview::ID_FILE_EXIT); }, 17, "",
         [this] { return qtMain->QuitRequested(); }},
    };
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

} // namespace
} // namespace tessaro::test
