// The firmware-update dialog offscreen: translation on opening, the rows and
// status shown, Start forwarded, Esc ignored, Quit ending it with IDCANCEL, and
// the whole modal run over its rules: closing after success when the firmware
// check opened it, staying open when the menu did.
#include "fwupdate_doubles.h"

#include "tessaro/qtview/FWUpdateDlg.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/settings/FWUpdateDlg.h"
#include "tessaro/settings/FWUpdateTexts.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

namespace {

using namespace fwupdate;
using fwupdate::CFWUpdateDlg;
using qtview::CFWUpdateView;
using qtview::DialogServices;

class FWUpdateQt : public ::testing::Test {
protected:
    DialogServices Services() {
        DialogServices s;
        s.translate = [this](const std::string& text) {
            asked.insert(text);
            return text;
        };
        s.translateFormat = s.translate;
        s.messageBox = [](QWidget*, const std::string&, const std::string&, UINT) { return IDOK; };
        return s;
    }
    // A type-3 writer at 0127H due for the standard 012DH.
    static FWUpdateState DueForUpdate() {
        FWUpdateState s;
        s.rows[0] = {"Kestrane F/W", FirmwareVersionText(0x0127, 0), FirmwareVersionText(0x012D, 0)};
        s.rows[1] = {"Kestrane LCD Data", FirmwareVersionText(std::nullopt, 0), LcdVersionText(0x1B)};
        s.revised = "012D: faster blank check.\n0127: first release of the 0x12xx line.";
        return s;
    }
    std::set<std::string> asked;
};

TEST_F(FWUpdateQt, ShowsRowsForwardsStartAndQuitsOnEscOnlyWhenIdle) {
    FWUpdateState state = DueForUpdate();
    CFWUpdateView dlg(nullptr, Services(), state);
    int starts = 0;
    dlg.onStart = [&] { ++starts; };
    dlg.Open();
    dlg.show();
    for (const char* key :
         {"Update F/W", "Name", "Current Version", "New Version", "Start", "Quit", kTextPressStart})
        EXPECT_TRUE(asked.count(key)) << key;
    auto* list = dlg.Ctl<QTreeWidget>(IDC_FW_LIST);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1).toStdString(), "0127H");
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "012DH");
    EXPECT_EQ(list->topLevelItem(1)->text(1).toStdString(), "???");
    EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), "001bH");

    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_START), Qt::LeftButton);
    EXPECT_EQ(starts, 1);

    // While the update runs nothing ends the dialog.
    state.UpdateUI(1);
    dlg.ShowState();
    EXPECT_FALSE(dlg.Control(IDC_START)->isEnabled());
    EXPECT_FALSE(dlg.Control(IDC_QUIT)->isEnabled());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());

    // Waiting, Esc, the close box and Quit each end it as Quit does.
    state.UpdateUI(0);
    dlg.ShowState();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Esc", [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"close box", [&] { dlg.close(); }},
        {"Quit", [&] { QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_QUIT), Qt::LeftButton); }},
    };
    for (const auto& [name, end] : ways) {
        dlg.setResult(0);
        dlg.show();
        end();
        EXPECT_EQ(dlg.result(), IDCANCEL) << name;
        EXPECT_FALSE(dlg.isVisible()) << name;
    }
}

// The dialog over its rules and a scripted writer, with the platform's messages
// served by the Qt loop: the update runs from Start while the buttons are off,
// the check's dialog closes itself after success, the menu's stays until Quit.
class FWUpdateQtRun : public tessaro::test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app().m_sCurPath = m_sandbox->Program().string();
        app().m_pInfo = &info;
        app().m_pwndMain = &main;
        app().m_pwndControl = &main;
        m_sandbox->Write("prog/WriterFW/Kestrane_012D.hex", tessaro::test::kGoodHex);
        app().m_strProLCDPathName = m_sandbox->Write("prog/LCDData/KestraneLCD_001B.MTP", "lcd").string();
        app().m_dwProLCDDataVer = 0x1B;
        writer.info = &info;
        writer.clock = &clock;
        writer.fwId = 0x50; // nothing to restore afterwards
        pump = std::make_unique<qtview::QtPlatformPump>();
    }
    void TearDown() override {
        pump.reset();
        app().m_pwndControl = nullptr;
        app().m_pwndMain = nullptr;
        AppTest::TearDown();
    }
    // Runs the dialog; `script` is called every few milliseconds with the open dialog.
    int Run(bool closeAfterUpdate, const std::function<void(CFWUpdateView&)>& script) {
        CFWUpdateDlg model(app(), writer.Host(main));
        if (closeAfterUpdate)
            model.SetCloseAfterUpdaterOK();
        EXPECT_EQ(model.OnInitDialog(), 1);
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* view = qobject_cast<CFWUpdateView*>(QApplication::activeModalWidget()))
                script(*view);
        });
        timer.start(2);
        DialogServices services;
        services.translate = [](const std::string& text) { return text; };
        services.translateFormat = services.translate;
        return qtview::ExecFWUpdateView(model, nullptr, services);
    }

    platform::FakeClock clock;
    _GLOBAL_INFO info{};
    tessaro::test::MainWindowDouble main;
    tessaro::test::WriterDouble writer;
    std::unique_ptr<qtview::QtPlatformPump> pump;
};

TEST_F(FWUpdateQtRun, OpenedByTheCheckClosesWithIdokAfterSuccess) {
    bool started = false;
    std::atomic<bool> sawBusy{false};
    // The update waits in its first erase until the dialog has been seen busy.
    writer.onOperate = [&](unsigned op) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (op == FUN_ERASE_SIGNATURE && !sawBusy.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const int result = Run(true, [&](CFWUpdateView& view) {
        if (!started) {
            started = true;
            QTest::mouseClick(view.Ctl<QPushButton>(IDC_START), Qt::LeftButton);
        }
        // While the update runs neither button works, and Esc does nothing.
        if (!view.Control(IDC_START)->isEnabled() && !view.Control(IDC_QUIT)->isEnabled()) {
            sawBusy = true;
            QTest::keyClick(&view, Qt::Key_Escape);
            QTest::mouseClick(view.Ctl<QPushButton>(IDC_QUIT), Qt::LeftButton);
        }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(sawBusy.load());
    EXPECT_TRUE(writer.Did(FUN_WRITE_SIGNATURE));
}

TEST_F(FWUpdateQtRun, OpenedFromTheMenuStaysUntilQuit) {
    int step = 0;
    std::string status;
    const int result = Run(false, [&](CFWUpdateView& view) {
        if (step == 0) {
            ++step;
            QTest::mouseClick(view.Ctl<QPushButton>(IDC_START), Qt::LeftButton);
        } else if (step == 1 && view.Control(IDC_QUIT)->isEnabled() &&
                   view.GetDlgItemText(IDC_MESSAGE) == "Update F/W OK") {
            ++step;
            status = view.GetDlgItemText(IDC_MESSAGE);
            QTest::mouseClick(view.Ctl<QPushButton>(IDC_QUIT), Qt::LeftButton);
        }
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(status, "Update F/W OK");
}

} // namespace
