// IC selection by the main object against writer-sim running as a process of its
// own: the IC chosen by name, its empty images and device data built, and every
// block of the stage-B download held by the daemon afterwards.
#include "MainObjectOnDaemon.h"

#include "tessaro/mainwindow/WriterDialogs.h"

namespace e2e {
namespace {

class IcSelectDaemon : public MainObjectOnDaemon {
protected:
    void SetUp() override {
        MainObjectOnDaemon::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The package dialog as a console answers it: the IC's own default package.
        m_previousDialogs =
            mainui::SetWriterDialogHandlers({.selectPackage = [this](mainui::PackageDialogState&) {
                ++packageDialogs;
                return IDOK;
            }});
    }
    void TearDown() override {
        mainui::SetWriterDialogHandlers(std::move(m_previousDialogs));
        MainObjectOnDaemon::TearDown();
    }

    int packageDialogs = 0;

private:
    mainui::WriterDialogHandlers m_previousDialogs;
};

TEST_F(IcSelectDaemon, SelectedIcArrivesWholeInTheWriterProcess) {
    ASSERT_EQ(ui->DownloadSelectICData("QZ20M8", 1), 1u);
    while (!ui->WorkersIdle()) {
        Doevents();
    }
    EXPECT_EQ(packageDialogs, 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(ui->m_bHasFileOpened, 1);
    const std::string state = Control("state");
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    const BYTE zeros[16] = {};
    for (const std::string& line :
         {StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen), StoreLine(16, zeros, 2),
          StoreLine(2, info.pbyPartialLockMap, info.dwPartialLockMapLen),
          StoreLine(8, info.pbyFileInfo, info.dwFileInfoLen),
          StoreLine(0, info.pbyROMData, info.dwROMDataLen),
          StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen), StoreLine(6, zeros, 16)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    for (const char* kind : {"store kind=23 length=34 ", "store kind=32 "}) {
        EXPECT_NE(state.find(kind), std::string::npos) << kind << "\n" << state;
    }
    EXPECT_EQ(Control("violations").find("refused"), std::string::npos);
}

} // namespace
} // namespace e2e
