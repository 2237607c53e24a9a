// The real Qt main window offscreen over a main object, started the way the
// launcher starts it (bound libraries, language, menus, captions), for tests that
// drive the whole window; each test adds what it needs after the start.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/QtRun.h"

#include <QApplication>

#include <filesystem>
#include <memory>

namespace tessaro::test {

class QtMainWindowTest : public MainWindowTest {
protected:
    // After MainWindowTest::SetUp: the shipped Config.ini, English, the window
    // and its main object connected, the libraries bound, menus and captions built.
    void StartQtMainWindow() {
        std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                                   std::filesystem::copy_options::overwrite_existing);
        app().m_sCurLang = "English.lang";
        CreateQtMainWindow();
        ASSERT_EQ(qtMain->InitLanguage(), 1);
        ASSERT_EQ(qtMain->SetMenuLang(), 1);
        qtMain->SetUILang();
    }
    // The started window shown and connected to `writer` after a poll, with the
    // shipped QZ20M8 sample open and downloaded to the writer.
    void ShowWithTheSampleDownloaded(const sim::WriterConfig& writer = StandardWriter()) {
        ASSERT_NO_FATAL_FAILURE(StartQtMainWindow());
        qtView->show();
        AddWriter(writer);
        qtMain->OnTimer(1);
        ServeUntilIdle();
        ASSERT_EQ(app().Initlize(1, ""), 1);
        ASSERT_EQ(qtMain->m_multiUI.openMainFile((platform::ProgramFolder() / "samples/QZ20M8.MTP").string()),
                  1);
        WriterHoldsADownload();
        ServeUntilIdle();
    }
    // The window and its main object connected and the libraries bound, nothing more.
    void CreateQtMainWindow() {
        pump = std::make_unique<qtview::QtPlatformPump>();
        qtView = std::make_unique<qtview::QtMainView>();
        qtMain = std::make_unique<CMainUI>(app(), qtView.get());
        qtMain->Create();
        qtView->SetHandle(qtMain->GetSafeHwnd());
        qtview::ConnectView(*qtView, *qtMain);
        ASSERT_EQ(qtMain->LoadCorrespondingDLL(1), 1);
    }
    void TearDown() override {
        qtMain.reset();
        qtView.reset();
        pump.reset();
        MainWindowTest::TearDown();
    }
    // Serves Qt's and the platform's events until no worker of the main object runs.
    void ServeUntilIdle() {
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            WaitAndPumpMessages(1);
        } while (!qtMain->WorkersIdle());
        QApplication::processEvents();
    }

    std::unique_ptr<qtview::QtPlatformPump> pump;
    std::unique_ptr<qtview::QtMainView> qtView;
    std::unique_ptr<CMainUI> qtMain;
};

} // namespace tessaro::test
