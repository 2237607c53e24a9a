// The smart-programming dialog against what the writer holds. A set sent, saved and
// then replaced in the writer by a new download comes back into the dialog with Auto
// grey: Auto would run the download's own programme (with its Lock), not the one
// the lists show. An operation file the dialog refuses leaves the lists and the set
// that Set Writer sends as they were.
#include "tests/support/xsession.h"
#include "tests/xsession/smart_dialog.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace smart_writer_set_case {

using xsession::XSession;
using xsession::XWindow;
namespace fs = std::filesystem;

using namespace smart_dialog;

class SmartWriterSetTest : public Driver<XSession> {
protected:
    // The sample opened and downloaded; the window polls the writer again.
    void OpenAndDownload() {
        ASSERT_NO_FATAL_FAILURE(StartQuillon());
        OpenProgrammingFile(CopySample("QZ20M8.MTP"));
        ASSERT_TRUE(WaitForTrace("> [8] 00 04")) << "the window never connected the writer";
        ASSERT_NO_FATAL_FAILURE(Download());
    }
};

TEST_F(SmartWriterSetTest, AfterANewDownloadAutoWaitsForSetWriter) {
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload());
    XWindow smart = OpenSmart("xsession-smart-writer-set");
    // Program and Verify go to the writer and into the operation file.
    AddProgram(smart);
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    ASSERT_EQ(HeldOperations(), kProgramVerify);
    SaveConfigAndQuit(smart);

    // A new download gives the writer the download's own programme, with its Lock.
    ASSERT_NO_FATAL_FAILURE(Download());
    ASSERT_NE(HeldOperations() & writer::AUTO_OP_LOCK, 0) << "the download's programme has no Lock";
    smart = OpenSmart("xsession-smart-writer-set-again");
    ASSERT_NO_FATAL_FAILURE(AutoThenSetWriter(smart, "the set the dialog shows"));
    EXPECT_EQ(HeldOperations(), kProgramVerify);
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

// Another actor (a console or a second program on the same writer) puts the
// download's programme, with its Lock, back into the writer after Set Writer. The
// dialog that opens again shows the saved set; Auto must not run what the writer
// holds instead, whatever this window last sent.
TEST_F(SmartWriterSetTest, AutoRefusesAProgrammeChangedBehindTheWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload());
    std::string downloaded =
        Sim("store writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_AUTO_COMMAND}));
    std::erase(downloaded, ' ');
    ASSERT_NE(HeldOperations() & writer::AUTO_OP_LOCK, 0) << "the download's programme has no Lock";
    XWindow smart = OpenSmart("xsession-smart-behind");
    AddProgram(smart);
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    ASSERT_EQ(HeldOperations(), kProgramVerify);
    SaveConfigAndQuit(smart);

    Sim("load writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_AUTO_COMMAND}) + " hex=" + downloaded);
    ASSERT_NE(HeldOperations() & writer::AUTO_OP_LOCK, 0) << downloaded;
    smart = OpenSmart("xsession-smart-behind-again");
    Sim("trace-clear");
    Click(smart, kAutoX, kButtonsY);
    const XWindow box = WaitForWindow("Error");
    EXPECT_EQ(Sim("trace").find("> [8] 0E"), std::string::npos) << "Auto ran the other actor's programme";
    ASSERT_NE(box.id, 0u) << "Auto said nothing:\n" << Sim("trace last=20");
    EXPECT_NE(MessageBoxText(box).find("press Set Writer first"), std::string::npos) << MessageBoxText(box);
    Focus(box);
    Key("Return");
    WaitForWindowGone("Error");
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
    EXPECT_EQ(HeldOperations(), kProgramVerify);
    EXPECT_NE(Sim("state").find("chip locked=0"), std::string::npos) << Sim("state");
    ExpectQuillonAlive();
}

// Operation files the dialog refuses, each with the box that says why.
struct RefusedFile {
    const char* name;
    const char* version; // the file's 5-byte version text
    bool withBlock;      // an auto-command block (of no operation) follows the IC field
    const char* said;    // in the box
};

std::vector<BYTE> OperationFile(const RefusedFile& f) {
    std::vector<BYTE> file(f.version, f.version + 5);
    const std::string ic = "QZ20M8";
    file.insert(file.end(), ic.begin(), ic.end());
    file.resize(21, 0);
    if (f.withBlock) {
        std::vector<BYTE> block(writer::autocmd::kMinSize, 0);
        writer::SealAutoCommand(block);
        file.insert(file.end(), block.begin(), block.end());
    }
    unsigned sum = 0;
    for (BYTE b : file)
        sum += b;
    const unsigned seal = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
    file.push_back(static_cast<BYTE>(seal));
    file.push_back(static_cast<BYTE>(seal >> 8));
    return file;
}

TEST_F(SmartWriterSetTest, ARefusedOperationFileLeavesTheSetAsItWas) {
    const RefusedFile files[] = {
        {"empty.spc", "V1.02", false, "SPC file config Invalid!"},
        {"version.spc", "Vzz.q", true, "(Version: Vzz.q)"},
    };
    ASSERT_NO_FATAL_FAILURE(OpenAndDownload());
    const XWindow smart = OpenSmart("xsession-smart-refused-file");
    AddProgram(smart);
    for (const RefusedFile& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path path = CaseFolder() / f.name;
        const std::vector<BYTE> bytes = OperationFile(f);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        Click(smart, kLoadConfigX, kConfigY);
        const XWindow question = WaitForWindow("Save Prompt");
        Focus(question);
        Key("alt+n");
        const XWindow chooser = WaitForWindow("Open Operation File");
        Focus(chooser);
        Type(path.string());
        Key("Return");
        const XWindow box = WaitForWindow("Error");
        EXPECT_NE(MessageBoxText(box).find(f.said), std::string::npos);
        Focus(box);
        Key("Return");
        WaitForWindowGone("Error");
        // The file the user picked is the user's: it stays.
        EXPECT_TRUE(fs::exists(path));
        // Set Writer sends the set the lists still show.
        ASSERT_NO_FATAL_FAILURE(SetWriter(smart));
        EXPECT_EQ(HeldOperations(), kProgramVerify);
    }
    ExpectQuillonAlive();
}

// Where the user-data editor's controls sit (its layout files).
constexpr int kUserDataRowY = 151, kChosenX = 320, kChosenFirstRowY = 95;
constexpr int kSettingX = 351, kSettingY = 401;
constexpr int kSelectX = 171, kSelectY = 279;
constexpr int kStepX = 150, kPlusStepY = 20;

// Expression Select takes a step only as a number from 0 to 255: a step field
// holding a blank is refused with the box that says so, and the dialog stays.
TEST_F(SmartWriterSetTest, ABlankStepIsNoStep) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    OpenProgrammingFile(CopySample("QZ20M8.MTP"));
    const XWindow smart = OpenSmart("xsession-smart-user-data");
    Click(smart, kAvailableX, kUserDataRowY);
    Click(smart, kArrowsX, kAddY);
    Click(smart, kChosenX, kChosenFirstRowY);
    WaitUntilPainted(smart, "xsession-smart-user-data-chosen");
    Click(smart, kSettingX, kSettingY);
    const XWindow editor = WaitForWindow("User Specified Data");
    ASSERT_NE(editor.id, 0u);
    WaitUntilPainted(editor, "xsession-user-data-editor");
    Click(editor, kSelectX, kSelectY);
    const XWindow select = WaitForWindow("Expression Select");
    ASSERT_NE(select.id, 0u);
    WaitUntilPainted(select, "xsession-expression-select");
    Click(select, kStepX, kPlusStepY);
    Key("ctrl+a space");
    EXPECT_EQ(Copy("ctrl+a ctrl+c"), " ");
    Key("Return");
    const XWindow box = WaitForWindow("Input Error");
    EXPECT_EQ(MessageBoxText(box), "Please fill in the integer between 0 and 255");
    Focus(box);
    Key("Return");
    WaitForWindowGone("Input Error");
    EXPECT_TRUE(Shown("Expression Select")) << "the dialog took the blank step";
    ExpectQuillonAlive();
}

} // namespace smart_writer_set_case
