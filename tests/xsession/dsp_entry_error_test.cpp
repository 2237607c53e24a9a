// A driver file whose DSP entry for the voice IC cannot be read (its list of
// blank ranges never closed): opening the smart-programming dialog says so in
// one box, then shows the dialog.
#include "tests/xsession/cases.h"

#include "cfgcodec/CfgCodec.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XWindow;

constexpr const char* kSmartDialog = "Smart Programming Setting";
constexpr const char* kDspLine = "VOICE=0x0000,0x10000,0x0010,0x1C,0x1D,0x01,{0x8000,0x8FFF}";

class DspEntryError : public xsession_cases::PrivateFolderSession {
protected:
    // The program folder's driver file with the voice IC's DSP entry cut inside
    // its list of blank ranges.
    void DamageDspEntry() {
        std::optional<fs::path> driver;
        for (const fs::directory_entry& entry : fs::directory_iterator(ProgramFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("DriverMCU_") && name.ends_with(".DRV"))
                driver = entry.path();
        }
        ASSERT_TRUE(driver.has_value()) << "no driver file in " << ProgramFolder();
        const fs::path plain = CaseFolder() / "driver.txt";
        ASSERT_EQ(DecodeCfg(*driver, plain), CFG_OK);
        std::string text = xsession_cases::Contents(plain);
        const std::size_t at = text.find(kDspLine);
        ASSERT_NE(at, std::string::npos) << "the driver file has no DSP entry for the voice IC";
        text.replace(at, std::string(kDspLine).size(), "VOICE=0x0000,0x10000,0x0010,0x1C,0x1D,0x01,{0x8000");
        std::ofstream(plain, std::ios::binary | std::ios::trunc) << text;
        fs::remove(*driver); // a link to the shared folder's file
        ASSERT_EQ(EncodeCfg(plain, *driver), CFG_OK);
    }

    // The error boxes shown until the smart-programming dialog comes, each answered.
    int ErrorBoxesBeforeTheDialog() {
        int boxes = 0;
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Shown(kSmartDialog))
                return boxes;
            const auto box = WaitFor([](const XWindow& w) { return w.title == "Error"; }, 500ms);
            if (!box)
                continue;
            ++boxes;
            EXPECT_NE(MessageBoxText(*box).find("DSP entry"), std::string::npos);
            Focus(*box);
            Key("Return");
            WaitForWindowGone("Error");
        }
        ADD_FAILURE() << "the smart-programming dialog never came";
        return boxes;
    }
};

TEST_F(DspEntryError, TheDialogSaysItOnce) {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolder());
    ASSERT_NO_FATAL_FAILURE(DamageDspEntry());
    ASSERT_NO_FATAL_FAILURE(StartFromPrivateFolder());
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenVoiceFile(0x9000 + 2);
    Click(MainWindow(), 226, 177); // Smart Programming Setting
    EXPECT_EQ(ErrorBoxesBeforeTheDialog(), 1);
    const XWindow smart = WaitForWindow(kSmartDialog);
    Focus(smart);
    Key("Escape");
    WaitForWindowGone(kSmartDialog);
    ExpectQuillonAlive();
}

} // namespace
