// Tool > F/W Update in the main window started as ModuleEntry starts it, against the
// writer simulator in this process: the rows the dialog shows for the writer's
// firmware and for the display data it holds, and the dialog and the main window in
// Polish.
#include "mainwin_fixture.h"

#include "tessaro/mainwindow/MainMenu.h"
#include "tessaro/qtview/FWUpdateDlg.h"
#include "tessaro/qtview/QtMainView.h"
#include "tessaro/qtview/QtRun.h"
#include "tessaro/settings/FWUpdateState.h"
#include "tests/support/named_case.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaro::test {
namespace {

// What the started window and its F/W Update dialog showed.
struct Seen {
    std::vector<std::vector<std::string>> rows; // name, current version, new version
    std::vector<std::string> heads;
    std::string status;
    std::string bootloaderBox;
};

class FWUpdateStartTest : public MainWindowTest {
protected:
    // Starts the window as ModuleEntry does, opens Tool > F/W Update once it stands,
    // reads the dialog, quits it and closes the window.
    Seen StartAndOpenTheUpdate() {
        std::filesystem::copy_file(platform::ProgramFolder() / "Config.ini", app().m_strConfigINI,
                                   std::filesystem::copy_options::overwrite_existing);
        app().m_strAPName = "QuillonFwUpdateStart" + std::to_string(::getpid());
        Seen seen;
        int step = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            HWND window = FindWindow(app().m_strAPName.c_str(), nullptr);
            qtview::QtMainView* view = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* shown = qobject_cast<qtview::QtMainView*>(top);
                    shown != nullptr && shown->isVisible()) {
                    view = shown;
                }
            }
            if (window == nullptr || view == nullptr) {
                return;
            }
            auto* dialog = qobject_cast<qtview::CFWUpdateView*>(QApplication::activeModalWidget());
            if (step == 0 && dialog == nullptr) {
                if (auto* box = qobject_cast<QCheckBox*>(view->Control(mainui::IDC_CHK_BOOTLOADER))) {
                    seen.bootloaderBox = box->text().toStdString();
                }
                QAction* update = view->CommandAction(mainui::ID_TOOL_FW_UPDATE);
                ASSERT_NE(update, nullptr);
                step = 1;
                // The dialog runs modally: open it from the event loop, not from here.
                QTimer::singleShot(0, update, &QAction::trigger);
            } else if (step == 1 && dialog != nullptr) {
                auto* list = dialog->Ctl<QTreeWidget>(fwupdate::IDC_FW_LIST);
                for (int r = 0; list != nullptr && r < list->topLevelItemCount(); ++r) {
                    std::vector<std::string> row;
                    for (int c = 0; c < 3; ++c) {
                        row.push_back(list->topLevelItem(r)->text(c).toStdString());
                    }
                    seen.rows.push_back(row);
                }
                for (int c = 0; list != nullptr && c < list->headerItem()->columnCount(); ++c) {
                    seen.heads.push_back(list->headerItem()->text(c).toStdString());
                }
                if (auto* status = dialog->Ctl<QLabel>(fwupdate::IDC_MESSAGE)) {
                    seen.status = status->text().toStdString();
                }
                step = 2;
                QTest::mouseClick(dialog->Ctl<QPushButton>(fwupdate::IDC_QUIT), Qt::LeftButton);
            } else if (step == 2 && dialog == nullptr) {
                step = 3;
                PostMessage(window, WM_CLOSE, 0, 0);
            }
        });
        driver.start(10);
        EXPECT_EQ(qtview::RunMainWindowModal(app()), 1u);
        EXPECT_EQ(step, 3) << "the dialog never showed";
        return seen;
    }
};

// The display data row shows the version the writer holds, as its firmware row does;
// a writer that holds none (or whose data cannot be read) shows "???".
struct RowCase {
    const char* name;
    DWORD lcd; // the display data the writer holds, 0 none
    const char* current;
};

using quillon_test::PrintTo; // the rows show by name

class FWUpdateRows : public FWUpdateStartTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(FWUpdateRows, ShowWhatTheWriterHolds) {
    ASSERT_NE(QApplication::instance(), nullptr);
    sim::WriterConfig config = StandardWriter();
    config.lcdVersion = GetParam().lcd;
    AddWriter(config);
    const Seen seen = StartAndOpenTheUpdate();
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[0], (std::vector<std::string>{"Kestrane F/W", "012DH", "012DH"}));
    EXPECT_EQ(seen.rows[1], (std::vector<std::string>{"Kestrane LCD Data", GetParam().current, "0020H"}));
}

INSTANTIATE_TEST_SUITE_P(Writers, FWUpdateRows,
                         ::testing::Values(RowCase{"HoldsAnOlderVersion", 0x001B, "001bH"},
                                           RowCase{"HoldsTheShippedVersion", 0x0020, "0020H"},
                                           RowCase{"HoldsNone", 0, "???"}),
                         [](const auto& p) { return std::string(p.param.name); });

// Under Polski the dialog speaks Polish, and so does the main window's Bootloader box.
TEST_F(FWUpdateStartTest, PolskiReachesTheDialogAndTheBootloaderBox) {
    ASSERT_NE(QApplication::instance(), nullptr);
    AddWriter();
    const ScopedLocale polish("pl_PL.UTF-8");
    app().m_sCurLang = "Polski.lang";
    const Seen seen = StartAndOpenTheUpdate();
    EXPECT_EQ(app().m_sCurLang, "Polski.lang");
    EXPECT_EQ(seen.bootloaderBox, "Program rozruchowy");
    EXPECT_EQ(seen.heads, (std::vector<std::string>{"Nazwa", "Bieżąca wersja", "Nowa wersja"}));
    EXPECT_EQ(seen.status, "Naciśnij \"Start\", aby zaktualizować F/W...");
}

} // namespace
} // namespace tessaro::test
