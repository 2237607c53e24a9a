// The Qt package dialog in the download's seam, answered by QTest, against the
// writer simulator: OK on a package makes it the download's package, Cancel stops
// the download before the device data.
#include "DownloadFixture.h"

#include "common/ByteOrder.h"
#include "platform/paths.h"
#include "tessaro/qtview/QtPlatform.h"
#include "tessaro/qtview/SelectPackDlg.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace tessaro::test {
namespace {

class PackageDownloadTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        CSelectPackDlg::ResetPackageMemory();
    }
    void TearDown() override {
        CSelectPackDlg::ResetPackageMemory();
        DownloadTest::TearDown();
    }
    CMainUI& Prepare() {
        CMainUI& ui = Windowless(CALLER_TYPE_COPYDATA);
        SelectIc("QZ16P3");
        EXPECT_NE(ui.InitialAreaInfo("QZ16P3", 0, 0, 0, ""), 0);
        info.dwWriterType = writer::WRITER_KESTRANE;
        info.dwFwVer = 0x12D;
        ui.m_deviceData.loadDDF = [this](int) {
            ++deviceDataBuilds;
            return 0;
        };
        ui.m_bDlPromptToSelectPack = 1;
        ClearTrace();
        return ui;
    }
    // Answers the dialog once it runs: picks `row` (by text) and presses OK or Cancel.
    void AnswerDialog(const QString& row, int button) {
        QTimer::singleShot(0, [this, row, button] {
            auto* dlg = qobject_cast<qtview::CSelectPackView*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            auto* list = dlg->Ctl<QListWidget>(1512);
            const auto found = list->findItems(row, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found[0]);
            shownRows = list->count();
            QTest::mouseClick(dlg->Ctl<QPushButton>(button), Qt::LeftButton);
        });
    }
    qtview::DialogServices Services() {
        qtview::DialogServices s;
        s.messageBox = [this](QWidget*, const std::string& text, const std::string&, UINT) {
            dialogBoxes.push_back(text);
            return IDOK;
        };
        return s;
    }
    int deviceDataBuilds = 0;
    int shownRows = 0;
    std::vector<std::string> dialogBoxes;
};

TEST_F(PackageDownloadTest, OkOnAPackageMakesItTheDownloadsPackage) {
    CMainUI& ui = Prepare();
    qtview::ScopedPackageDialog seam(ui, nullptr, Services(), {});
    AnswerDialog("16SOP-A", qtview::IDC_OK);
    ui.OnDownload();
    EXPECT_EQ(shownRows, 4); // 8DIP, 16SOP-A, ICP(Harrel-1), ICP(Harrel-4)
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "16SOP-A");
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 1);
    EXPECT_EQ(CSelectPackDlg::s_PackIndex, 1);
    EXPECT_EQ(info.pBody->stPackList.dwDefault, 1u);
    EXPECT_EQ(info.pBody->byProgramSet & 0x0F, 4);
    EXPECT_EQ(info.pBody->wProgramVDD, 0x0500);
    EXPECT_STREQ(info.pBody->szTrimVolt, "1,2,3.0V,3.3V,0,1,5.0V");
    EXPECT_EQ(deviceDataBuilds, 1);
    EXPECT_TRUE(dialogBoxes.empty());
}

// Narrowed for a package without a picture, the dialog keeps room for its whole
// title beside the title bar's buttons.
TEST_F(PackageDownloadTest, NarrowedWithoutAPictureTheTitleStaysWhole) {
    CMainUI& ui = Prepare();
    qtview::ScopedPackageDialog seam(ui, nullptr, Services(), {});
    int narrow = 0;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<qtview::CSelectPackView*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* list = dlg->Ctl<QListWidget>(1512);
        const int title = dlg->fontMetrics().horizontalAdvance(dlg->windowTitle());
        for (int row = 0; row < list->count(); ++row) {
            list->setCurrentRow(row);
            QApplication::processEvents();
            if (!dlg->Control(1455)->isVisibleTo(dlg)) { // no picture: the frame goes
                ++narrow;
                EXPECT_GE(dlg->width(), title + 100) << list->item(row)->text().toStdString();
            }
        }
        QTest::mouseClick(dlg->Ctl<QPushButton>(qtview::IDC_CANCEL), Qt::LeftButton);
    });
    ui.OnDownload();
    EXPECT_GT(narrow, 0) << "no package without a picture";
}

TEST_F(PackageDownloadTest, CancelStopsBeforeTheDeviceData) {
    CMainUI& ui = Prepare();
    qtview::ScopedPackageDialog seam(ui, nullptr, Services(), {});
    AnswerDialog("8DIP", qtview::IDC_CANCEL);
    EXPECT_EQ(ui.OnDownload(), 0);
    EXPECT_EQ(deviceDataBuilds, 0);
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 0);
    EXPECT_TRUE(DownloadKinds().empty());
}

// A download that runs on a worker thread asks on the GUI thread: the dialog is
// built and run there, while the worker waits for the answer.
TEST_F(PackageDownloadTest, DownloadOnAWorkerAsksOnTheGuiThread) {
    CMainUI& ui = Prepare();
    qtview::QtPlatformPump pump;
    qtview::ScopedPackageDialog seam(ui, nullptr, Services(), {});
    QThread* dialogThread = nullptr;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<qtview::CSelectPackView*>(QApplication::activeModalWidget())) {
            dialogThread = dlg->thread();
            QTest::mouseClick(dlg->Ctl<QPushButton>(qtview::IDC_OK), Qt::LeftButton);
        }
    });
    answer.start(2);
    std::atomic<bool> alive = true;
    std::thread worker([&] {
        ui.OnDownload();
        alive = false;
    });
    while (alive) {
        QCoreApplication::processEvents();
        WaitAndPumpMessages(5);
    }
    worker.join();
    EXPECT_EQ(dialogThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 1);
    EXPECT_EQ(deviceDataBuilds, 1);
}

// The whole download of a sample file on the simulator's default writer: the
// package area the writer stores selects the package chosen in the dialog.
TEST_F(PackageDownloadTest, ChosenPackageIsTheSelectedOneInTheStoredPackageArea) {
    AddWriter();
    if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
        ASSERT_EQ(app().Initlize(1, ""), 1);
    }
    info.dwCallerType = CALLER_TYPE_COPYDATA;
    CMainUI& ui = Window();
    Connect(ui);
    ASSERT_EQ(DWORD{info.dwWriterType}, 3u);
    const std::string path = (platform::ProgramFolder() / "samples/QZ20M8.MTP").string();
    ASSERT_EQ(ui.OpenMainFile(path, "", 1, 0, 0), 1) << path;
    ui.m_bDlPromptToSelectPack = 1;
    ui.m_bIgnoreSelPack = 0;
    ClearTrace();
    // As in the window: the download's worker hands the dialog to this thread's loop.
    qtview::QtPlatformPump pump;
    qtview::ScopedPackageDialog seam(ui, nullptr, Services(), {});
    AnswerDialog("16SOP-A", qtview::IDC_OK);
    EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "16SOP-A");
    // The package area of this build, as the writer's socket-code messages read it.
    const BYTE* area = ui.m_packageArea.data();
    const DWORD len = static_cast<DWORD>(ui.m_packageArea.size());
    ASSERT_GT(len, lathom::layout::kPackHeaderSize);
    const std::size_t selected = quillon::Le16(area + lathom::layout::kPackSelectedOffsetPos);
    ASSERT_LT(selected + 3, std::size_t{len});
    EXPECT_EQ(quillon::Le16(area + selected + 1), 0x12); // the socket id of 16SOP-A
    const std::string state = SimState();
    EXPECT_NE(state.find("length=" + std::to_string(len) + " "), std::string::npos) << state;
}

} // namespace
} // namespace tessaro::test
