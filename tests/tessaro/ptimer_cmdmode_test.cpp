// The console's commands while the P-Timer window is current: sent to the main
// window, which passes them on (all but 525, 526 and 534); each runs to its end
// on the calling thread and answers its real result.
#include "ptimer_fixture.h"

#include "../support/named_case.h"
#include "common/CmdModeCodes.h"
#include "tessaro/settings/OpnFile.h"

#include "tests/support/named_case.h"
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tessaro::test {
namespace {

using quillon_test::PrintTo;
using namespace ptimer;
using quillon_test::kByName;

class PTimerCmdTest : public PTimerTest {
protected:
    // One command to the main window, its text sent with its terminator.
    LRESULT Send(ULONG_PTR code, const std::string& text = "") {
        COPYDATASTRUCT data{};
        data.dwData = code;
        data.cbData = text.empty() ? 0 : static_cast<DWORD>(text.size() + 1);
        data.lpData = text.empty() ? nullptr : const_cast<char*>(text.c_str());
        return SendRaw(data);
    }
    LRESULT SendRaw(COPYDATASTRUCT& data) {
        const LRESULT r = SendMessage(main->GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_EQ(Field(info.dwCallerType), CALLER_TYPE_UI)
            << "the command caller type ends with the command";
        return r;
    }
    std::string Opn(const std::string& name, std::vector<BYTE> options) {
        const std::filesystem::path path = m_sandbox->Root() / name;
        EXPECT_TRUE(SaveOpnFile(path, "Quillon", options));
        return path.string();
    }
};

TEST_F(PTimerCmdTest, CommandsWithoutMeaningHereAnswerZero) {
    Start();
    ClearTrace();
    for (ULONG_PTR code :
         {CMDMODE_SELECT_IC, CMDMODE_ERASE, CMDMODE_MODIFY_ROM, CMDMODE_MODIFY_ALL_ROM, CMDMODE_READ_ROM,
          CMDMODE_GET_FIRST_EMPTY, CMDMODE_SET_PROG_MODE, CMDMODE_SET_ERASE, CMDMODE_SET_CHECK_ID})
        EXPECT_EQ(Send(code, "QZ20M8"), 0) << code;
    EXPECT_EQ(Send(CMDMODE_UPLOAD, ""), 0);
    EXPECT_TRUE(CommandCodes().empty()) << "no writer was reached";
}

// A new file has no name the user gave: the console's Save is refused with its
// reason, and nothing is written under the new file's name.
TEST_F(PTimerCmdTest, SaveOfANewFileIsRefused) {
    Start();
    const std::string untitled = app().m_strFileName;
    ASSERT_TRUE(untitled.ends_with("Untitle.OPN")) << untitled;
    const auto contents = [&] {
        std::ifstream in(untitled, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("(none)");
    };
    const std::string before = contents();
    m_boxes.clear();
    EXPECT_EQ(Send(CMDMODE_SAVE), 0);
    EXPECT_EQ(contents(), before);
    EXPECT_NE(
        std::find(BoxTexts().begin(), BoxTexts().end(), "The file has no name yet: save it under a name !"),
        BoxTexts().end())
        << testing::PrintToString(BoxTexts());
}

TEST_F(PTimerCmdTest, OpenSaveAndSaveAs) {
    C38T6& w = Start();
    std::vector<BYTE> options(16, 0);
    options[0] = 0x08;
    options[5] = 0x01;
    const std::string path = Opn("timer.opn", options);
    EXPECT_EQ(Send(CMDMODE_OPEN, path), 1);
    std::vector<BYTE> shown(16, 0);
    w.Options().DataConversion(1, shown);
    EXPECT_EQ(shown, options);
    EXPECT_EQ(app().m_strFileName, path);

    const std::string missing = (m_sandbox->Root() / "gone.opn").string();
    m_boxes.clear();
    EXPECT_EQ(Send(CMDMODE_OPEN, missing), 0);
    EXPECT_NE(std::find(BoxTexts().begin(), BoxTexts().end(), "ERR_0003: Failed to find gone.opn"),
              BoxTexts().end())
        << testing::PrintToString(BoxTexts());

    ASSERT_EQ(Send(CMDMODE_OPEN, path), 1);
    std::filesystem::remove(path);
    EXPECT_EQ(Send(CMDMODE_SAVE), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    const std::string other = (m_sandbox->Root() / "copy.opn").string();
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, other), 1);
    std::ifstream a(path, std::ios::binary), b(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
    const std::string unwritable = (m_sandbox->Root() / "no-such-folder" / "x.opn").string();
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, unwritable), 0);
    EXPECT_EQ(app().m_strFileName, other);
}

// A name typed without an extension is saved as an option file with the chip's
// extension, which the window opens again.
TEST_F(PTimerCmdTest, SaveAsATypedNameWithoutExtension) {
    C38T6& w = Start();
    std::vector<BYTE> options(16, 0);
    options[0] = 0x08;
    ASSERT_EQ(Send(CMDMODE_OPEN, Opn("timer.opn", options)), 1);
    const std::string typed = (m_sandbox->Root() / "typed").string();
    EXPECT_EQ(Send(CMDMODE_SAVE_AS, typed), 1);
    EXPECT_FALSE(std::filesystem::exists(typed));
    EXPECT_EQ(app().m_strFileName, typed + ".OPN");
    w.Options().ResetOption();
    ASSERT_EQ(Send(CMDMODE_OPEN, typed + ".OPN"), 1);
    std::vector<BYTE> shown(16, 0);
    w.Options().DataConversion(1, shown);
    EXPECT_EQ(shown, options);
}

struct ProgramCase {
    const char* name;
    bool writerFails;
    LRESULT result;
};

class PTimerCmdProgram : public PTimerCmdTest, public testing::WithParamInterface<ProgramCase> {};

TEST_P(PTimerCmdProgram, ProgramAnswersTheWritersResult) {
    Downloaded();
    if (GetParam().writerFails)
        Control("fault writer=1 kind=code poll=run value=0x22");
    const int before = app().m_stPC.nTotal;
    EXPECT_EQ(Send(CMDMODE_PROGRAM), GetParam().result);
    EXPECT_EQ(CountCommand(writer::USB_CMD_WRITE_ALL) + CountCommand(writer::USB_CMD_WRITE), 1);
    EXPECT_EQ(app().m_stPC.nTotal, before + 1);
    EXPECT_FALSE(ctl->State().busy);
}

INSTANTIATE_TEST_SUITE_P(Writer, PTimerCmdProgram,
                         testing::Values(ProgramCase{"Programs", false, 1}, ProgramCase{"Fails", true, 0}),
                         kByName);

TEST_F(PTimerCmdTest, ProgramWhileAButtonsWorkerRunsIsRefused) {
    C38T6& w = Downloaded();
    w.OnBtnProgram(); // the worker waits for this thread before it reaches the writer
    ASSERT_TRUE(w.State().busy);
    EXPECT_EQ(Send(CMDMODE_PROGRAM), 0);
    Settle();
    EXPECT_EQ(CountCommand(writer::USB_CMD_WRITE_ALL) + CountCommand(writer::USB_CMD_WRITE), 1);
    EXPECT_FALSE(w.State().busy);
}

// The text is read within cbData whatever follows it, and no data is no text.
TEST_F(PTimerCmdTest, TextIsBoundedByItsLength) {
    Start();
    const std::string path = (m_sandbox->Root() / "bounded.opn").string();
    std::vector<char> unterminated(path.begin(), path.end());
    for (const char c : std::string("XYZ"))
        unterminated.push_back(c); // beyond cbData, and no terminator at all
    COPYDATASTRUCT data{};
    data.dwData = CMDMODE_SAVE_AS;
    data.cbData = static_cast<DWORD>(path.size());
    data.lpData = unterminated.data();
    EXPECT_EQ(SendRaw(data), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + "XYZ"));

    COPYDATASTRUCT none{};
    none.dwData = CMDMODE_UPLOAD;
    none.cbData = 64; // a length without data
    ClearTrace();
    EXPECT_EQ(SendRaw(none), 0);
    EXPECT_TRUE(CommandCodes().empty());
}

// The converter texts and the file comparison stay with the main window.
TEST_F(PTimerCmdTest, MainWindowKeepsItsOwnCommands) {
    CMainUI& ui = Ready();
    ASSERT_EQ(Select(ui, "QZ20M8"), 1u);
    ConverterRecorder::Bind(ui);
    StartOn(ui, OP_PT_NEW);
    ConverterRecorder::texts.clear();
    Send(CMDMODE_MODIFY_DDF, "ClockWidth=3");
    Send(CMDMODE_MODIFY_RC, "HASRC=1");
    EXPECT_EQ(ConverterRecorder::texts, (std::vector<std::string>{"ClockWidth=3", "HASRC=1"}));
    const std::string a = m_sandbox->Write("a.bin", "same").string();
    const std::string b = m_sandbox->Write("b.bin", "same").string();
    EXPECT_EQ(Send(CMDMODE_FILE_COMPARE, "\"" + a + "\" \"" + b + "\""), ui.YelmFileCompare(a, b));
    EXPECT_NE(ui.YelmFileCompare(a, b), 0) << "the window's own answer would be 0";
}

} // namespace
} // namespace tessaro::test
