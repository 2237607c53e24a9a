// IC selection by the main object against writer-sim running as a process of its
// own: the IC chosen by name, its empty images and device data built, and every
// block of the stage-B download held by the daemon afterwards.
#include "MainObjectOnDaemon.h"

#include "tessaro/core/BodyIDMap.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "writer/protocol/WriterProtocol.h"

#include <map>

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
          StoreLine(0, info.pbyROMData, info.dwROMDataLen),
          StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen), StoreLine(6, zeros, 16)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    ExpectSealedFileInformation();
    for (const char* kind : {"store kind=23 length=34 ", "store kind=32 "}) {
        EXPECT_NE(state.find(kind), std::string::npos) << kind << "\n" << state;
    }
    EXPECT_EQ(Control("violations").find("refused"), std::string::npos);
}

// The chip in the default simulated writer is the IC the host selected, whatever
// program index that IC is written with: each answers the ID the host expects of it.
TEST_F(IcSelectDaemon, TheChipAnswersTheIdTheHostExpectsForEveryProgramIndex) {
    // One IC per program index of the shipped drivers whose identification the host
    // asks the default writer for; none for index 6, whose QZ64V1 the host identifies
    // without the writer and whose QZ66V4 the default writer cannot hold, nor for
    // index 9, whose QZ95P9 has no device data the converter builds.
    const std::map<BYTE, const char*> byIndex = {
        {3, "QZ20M8"}, {5, "QZ12S5"},  {6, nullptr},   {7, "VOICE"},
        {9, nullptr},  {21, "QZ20M4"}, {22, "QZ33B4"},
    };
    ASSERT_NE(app.m_pBodyMap, nullptr);
    for (const auto& entry : *app.m_pBodyMap) {
        EXPECT_TRUE(byIndex.count(entry.base->byProgramIdx))
            << entry.key << ": program index " << int{entry.base->byProgramIdx} << " has no row";
    }
    for (const auto& [index, ic] : byIndex) {
        if (ic == nullptr) {
            continue;
        }
        SCOPED_TRACE(ic);
        ASSERT_EQ(ui->DownloadSelectICData(ic, 1), 1u) << ::testing::PrintToString(boxes);
        while (!ui->WorkersIdle()) {
            Doevents();
        }
        const _stBODYINFOBASE* base = app.m_pBodyMap->Lookup(ic);
        ASSERT_NE(base, nullptr);
        const WORD mask = ui->GetOIDMask();
        WORD id = 0;
        EXPECT_EQ(ui->CheckIC(0, &id), 1) << "program index " << int{index};
        EXPECT_EQ(id, writer::devicecheck::IdOf(base->byProgramIdx, base->nPID, base->nOID) & mask)
            << "program index " << int{index};
    }
}

} // namespace
} // namespace e2e
