// The main object's download of a shipped sample to writer-sim running as a
// process of its own: the sample opened, the firmware check passed, the whole
// sequence sent through the real transport, and what the daemon holds compared
// with what was sent.
#include "MainObjectOnDaemon.h"

namespace e2e {
namespace {

class DownloadDaemon : public MainObjectOnDaemon {};

TEST_F(DownloadDaemon, SampleArrivesWholeInTheWriterProcess) {
    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    ASSERT_EQ(ui->OpenMainFile(sample, "", 1, 0, 0), 1);
    ASSERT_EQ(ui->OnMenuDownloadEx(), 1);
    EXPECT_EQ(app.m_dwSWState, 1u);
    EXPECT_TRUE(boxes.empty());
    const std::string state = Control("state");
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    const BYTE zeros[2] = {};
    for (const std::string& line : {StoreLine(4, info.pbyDeviceDescription, info.dwDeviceDescriptionLen),
                                    StoreLine(16, zeros, 2), StoreLine(0, info.pbyROMData, info.dwROMDataLen),
                                    StoreLine(5, info.pbyAutocommand, info.dwAutocommandLen)}) {
        EXPECT_NE(state.find(line), std::string::npos) << line << "\n" << state;
    }
    EXPECT_NE(state.find("store kind=32 "), std::string::npos) << "the package area";
    ExpectSealedFileInformation();
    EXPECT_EQ(Control("violations").find("refused"), std::string::npos);
}

} // namespace
} // namespace e2e
