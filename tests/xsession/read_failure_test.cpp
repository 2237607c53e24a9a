// A Read that the writer breaks off: the message list gives its error and then the
// reason Program and Verify now wait for a download, which is that the writer no
// longer holds a whole one. Nothing was read, so the list must not say the window
// shows data read from the chip; a Read that ends well still says so.
#include "tests/support/xsession.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using xsession::XSession;
using xsession::XWindow;

constexpr const char* kReadBroken =
    "The writer holds no complete download of the file ! Please download it again.";
constexpr const char* kDataRead =
    "The window shows data read from the chip ! Please download a file before Program or Verify.";

class ReadFailureTest : public XSession {
protected:
    // The list's lines from the first one that starts with `head`.
    std::vector<std::string> LinesFrom(const std::string& head) {
        const std::vector<std::string> lines = MessageLines();
        const auto at = std::find_if(lines.rbegin(), lines.rend(),
                                     [&](const std::string& line) { return line.starts_with(head); });
        return at == lines.rend() ? std::vector<std::string>{}
                                  : std::vector<std::string>(at.base() - 1, lines.end());
    }
    static std::string Shown(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
};

TEST_F(ReadFailureTest, TheListSaysTheWriterHoldsNoWholeDownload) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const XWindow main = MainWindow();
    ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    ASSERT_NO_FATAL_FAILURE(DownloadWithDefaultPackage());
    ASSERT_TRUE(WaitForState("ddf ic=QZ20M8")) << Sim("state");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the download never ended";

    // The chip's read breaks off with a read error at data address 0.
    Sim("fault writer=1 kind=code poll=run cmd=0x09 value=0x25 count=1");
    Sim("trace-clear");
    Click(main, 364, 97); // Read (the layout file's place)
    ASSERT_TRUE(WaitForTrace("< [8] 25 ")) << "the writer never reported the read error:\n"
                                           << Sim("trace last=20");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the Read never ended";
    // Nothing was uploaded: the read's own failure ended it.
    EXPECT_EQ(Sim("trace").find("> [8] 82"), std::string::npos) << "a failed Read uploaded";

    const std::vector<std::string> broken = LinesFrom("Read Error");
    ASSERT_GE(broken.size(), 2u) << "no read error in the list:\n" << Shown(MessageLines());
    EXPECT_NE(std::find(broken.begin(), broken.end(), kReadBroken), broken.end()) << Shown(broken);
    EXPECT_EQ(std::find(broken.begin(), broken.end(), kDataRead), broken.end()) << Shown(broken);

    // Read again, this time to its end: now the chip's data was read.
    Sim("trace-clear");
    Click(main, 364, 97);
    ASSERT_TRUE(WaitForTrace("< [8] 00 09")) << "Read did not end well:\n" << Sim("trace last=20");
    const XWindow offer = WaitForWindow("Confirm"); // the upload after the read offers to save it
    Focus(offer);
    Key("alt+n");
    WaitForWindowGone("Confirm");
    ASSERT_TRUE(WaitUntilWindowPollsWriter()) << "the Read never ended";
    // The reason the list gives last is now the chip's data in the window.
    const std::vector<std::string> lines = MessageLines();
    const auto last = [&](const char* text) { return std::find(lines.rbegin(), lines.rend(), text); };
    ASSERT_NE(last(kDataRead), lines.rend()) << Shown(lines);
    EXPECT_LT(last(kDataRead), last(kReadBroken)) << Shown(lines);
    ExpectQuillonAlive();
}

} // namespace
