// The smart-programming dialog of an outside host (ShowSmartBurn) on a real
// display, in a host without Qt and without a message-box handler of its own: its
// Load Config opens the file chooser, its Cancel asks about the changed set on the
// display, and the cancelled dialog leaves the host's set as it was, so the
// operation file the host saves afterwards holds what the host had shown.
#include "tests/xsession/host_boxes.h"

#include "writer/protocol/AutoCommand.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace smart_host_cancel_case {

namespace fs = std::filesystem;
using xsession_cases::Contents;

// Where the controls sit in the host's dialog (its layout files).
constexpr int kAvailableX = 60, kEraseRowY = 95;
constexpr int kArrowsX = 236, kAddY = 139;
constexpr int kLoadConfigX = 508, kLoadConfigY = 49;
constexpr char kTitle[] = "Smart Programming Setting";

class SmartHostCancelTest : public xsession_cases::HostBoxTest {
protected:
    // The host in a program folder of its own, beside the libraries and data it loads.
    static fs::path HostFolder(const fs::path& root) {
        const fs::path bin = std::getenv("QUILLON_BIN_DIR");
        const fs::path folder = root / "host";
        fs::create_directories(folder);
        fs::copy_file(SMART_CANCEL_HOST, folder / fs::path(SMART_CANCEL_HOST).filename());
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".so" || entry.path().extension() == ".DRV" ||
                name == "Config.ini")
                fs::copy_file(entry.path(), folder / name);
        }
        fs::copy(bin / "languages", folder / "languages", fs::copy_options::recursive);
        return folder;
    }
    // The operation bits of an operation file's auto-command block.
    static int Operations(const fs::path& file) {
        const std::string bytes = Contents(file);
        constexpr std::size_t at = 21 + writer::autocmd::kOperation;
        return bytes.size() > at ? static_cast<unsigned char>(bytes[at]) : -1;
    }
};

TEST_F(SmartHostCancelTest, CancelAsksOnTheDisplayAndLeavesTheHostsSet) {
    const fs::path folder = HostFolder(CaseFolder());
    const fs::path shown = CaseFolder() / "shown.spc";
    const fs::path after = CaseFolder() / "after.spc";
    const fs::path log = CaseFolder() / "host.log";
    quillon_test::ChildProcess host =
        Start({(folder / fs::path(SMART_CANCEL_HOST).filename()).string(), shown.string(), after.string()},
              HostEnv({}), log);
    ASSERT_GT(host.Pid(), 0);
    const auto smart = WaitFor([](const xsession::XWindow& w) { return w.title == kTitle; });
    ASSERT_TRUE(smart.has_value()) << "the dialog never came:\n" << Contents(log);
    WaitUntilPainted(*smart, "xsession-smart-host-cancel");
    ASSERT_EQ(Operations(shown), writer::AUTO_OP_PROGRAM | writer::AUTO_OP_VERIFY) << Contents(log);

    // Load Config offers the file chooser; the user leaves it.
    Click(*smart, kLoadConfigX, kLoadConfigY);
    const xsession::XWindow chooser = WaitForWindow("Open Operation File");
    Focus(chooser);
    Key("Escape");
    WaitForWindowGone("Open Operation File");

    // Erase joins the set, and the user cancels: the dialog asks about the change.
    Click(*smart, kAvailableX, kEraseRowY);
    Click(*smart, kArrowsX, kAddY);
    Focus(*smart);
    Key("Escape");
    const auto question = WaitFor([](const xsession::XWindow& w) { return w.title == "Save Prompt"; });
    ASSERT_TRUE(question.has_value()) << "Cancel asked nothing on the display:\n" << Contents(log);
    EXPECT_EQ(MessageBoxText(*question), "Do you wish to save the current operations ?");
    Focus(*question);
    Key("alt+n");
    ASSERT_TRUE(WaitForText(log, "SAVE-AFTER")) << Contents(log);
    const std::optional<quillon_test::ChildEnd> end = host.Wait(xsession::kPatience);
    ASSERT_TRUE(end.has_value()) << "the host did not end:\n" << Contents(log);
    EXPECT_TRUE(end->ExitedWith(0)) << end->Describe() << "\n" << Contents(log);
    EXPECT_NE(Contents(log).find("SHOW 2\nSAVE-AFTER 1"), std::string::npos) << Contents(log);
    // The set saved after the cancelled dialog is the one the host showed: no Erase.
    EXPECT_EQ(Operations(after), Operations(shown)) << Contents(log);
    EXPECT_EQ(Contents(log).find("Do you wish to save"), std::string::npos)
        << "a question went to standard error:\n"
        << Contents(log);
}

} // namespace smart_host_cancel_case
