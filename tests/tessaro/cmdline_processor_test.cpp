// The console command processor and the outside-program interface on the
// window-less main object, against the writer simulator in this process: the
// connection and writer choice, range checks on shipped ICs, the write-IC
// command on the wire, the file checksum, the checksum report, the package
// names, and the outside host's replies.
#include "../support/named_case.h"
#include "mainwin_fixture.h"

#include "platform/paths.h"
#include "platform/winmsg.h"
#include "tessaro/core/MemRecord.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <fstream>
#include <set>
#include <sstream>

namespace tessaro::test {
namespace {

// Reads the file as raw bytes so report text, including any \r\n line ends, is compared exactly; a
// file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sample file is looked up under the program's own folder, so these tests need that file
// shipped next to the program.
std::filesystem::path Sample() {
    return platform::ProgramFolder() / "samples" / "QZ20M8.MTP";
}

// Each helper wraps one console entry point and captures stdout around only that call, so tests
// can compare the printed text exactly.
class ConsoleTest : public MainWindowTest {
protected:
    // The console's object with the IC list built, one writer on line.
    CMainUI& Console() {
        // One writer is added before the object is made; the writer-choice rows expect the on-line
        // range to read 1~1.
        AddWriter();
        CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
        // Every test built on Console() fails here first if this startup call with code 0 does not
        // answer 1.
        EXPECT_EQ(m.DosCmdLineProcessor(0, "", ""), 1u);
        return m;
    }
    // Runs a command and returns what it printed.
    std::string Run(CMainUI& m, DWORD code, const std::string& parameters, DWORD* result = nullptr) {
        ::testing::internal::CaptureStdout();
        // The third argument is empty in every console call here, so only the code and the
        // parameter text vary.
        const DWORD r = m.DosCmdLineProcessor(code, parameters.c_str(), "");
        // The result is optional, so tests that check only the printed text can pass nothing.
        if (result != nullptr) {
            *result = r;
        }
        return ::testing::internal::GetCapturedStdout();
    }
    // Runs a handler on a parameter line and returns what it printed.
    template <class Fn> std::string Handler(Fn fn, const std::string& line, int* result = nullptr) {
        // The parameter line is parsed before capture starts, so only what the handler itself
        // prints is returned.
        cmdline::ParamLine params(line);
        ::testing::internal::CaptureStdout();
        // The handler's int result is returned through the pointer, and the printed text is the
        // return value.
        const int r = fn(params);
        if (result != nullptr) {
            *result = r;
        }
        return ::testing::internal::GetCapturedStdout();
    }
};

// ---- writer choice ---------------------------------------------------------------------------

struct WriterChoiceCase {
    const char* name;
    // Switch text placed before the file switch when the command line is built.
    const char* parameters;
    // Text that must appear somewhere in the output; a newline is part of it only where the row
    // includes one.
    const char* text;
};
class WriterChoiceTest : public ConsoleTest, public ::testing::WithParamInterface<WriterChoiceCase> {};

TEST_P(WriterChoiceTest, RefusesWritersNotOnLine) {
    CMainUI& m = Console();
    // Every row puts its writer switch ahead of " /F" and the sample path; the first two rows
    // differ only by a leading space.
    const std::string line = std::string(GetParam().parameters) + " /F" + Sample().string();
    // The result starts at 1, so a 0 can only come from the call.
    DWORD result = 1;
    const std::string out = Run(m, 2, line, &result);
    EXPECT_EQ(result, 0u);
    // Only containment is checked, so other text printed around the message does not fail the row.
    EXPECT_NE(out.find(GetParam().text), std::string::npos) << out;
}

using quillon_test::PrintTo;
// Writer 2 lies inside 1 to 8 but is not on line, since Console() added one writer, so the first
// two rows expect the on-line range 1~1. "2x" and "abc" fail as numbers and get the 1 to 8 message
// instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriterChoiceTest,
    ::testing::Values(WriterChoiceCase{"writer_after_file", " /W2",
                                       "Invalid writer number ! (On-Line Writer Numbers: 1~1)"},
                      WriterChoiceCase{"writer_first", "/W2",
                                       "Invalid writer number ! (On-Line Writer Numbers: 1~1)"},
                      WriterChoiceCase{"trailing_letter", "/W2x",
                                       "Invalid writer number ! (\"2x\" is no writer number: 1 to 8)\n"},
                      WriterChoiceCase{"letters", "/Wabc",
                                       "Invalid writer number ! (\"abc\" is no writer number: 1 to 8)\n"}));

TEST_F(ConsoleTest, ConnectOnlyAnswersWithoutSelectingAWriter) {
    CMainUI& m = Console();
    DWORD result = 0;
    // A writer number that would be refused shows that no writer is chosen.
    EXPECT_EQ(Run(m, 14, " /W7", &result), "");
    // An empty output together with a result of 1 is the pass condition for code 14 with " /W7".
    EXPECT_EQ(result, 1u);
}

TEST_F(ConsoleTest, UnknownCodesEndBeforeTheWriter) {
    CMainUI& m = Console();
    // The trace is cleared after Console(), so the startup's own traffic does not count; an empty
    // trace then shows that code 16 sent nothing.
    ClearTrace();
    DWORD result = 1;
    EXPECT_EQ(Run(m, 16, "", &result), "");
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(CommandCodes().empty());
}

// Each chip command of the console reaches the writer as its own whole-chip command,
// and as no other: a code answered by another command's operation would run that
// command on the chip (Verify locking it, say).
TEST_F(ConsoleTest, EachChipCommandSendsItsOwnWriterCommand) {
    CMainUI& m = Console();
    // The sample and the 8DIP package are loaded once and must answer 1 before any chip code is
    // tried.
    ASSERT_EQ(m.DosCmdLineProcessor(2, (" /F" + Sample().string() + " /K8DIP").c_str(), ""), 1u);
    // Each console code paired with the one whole-chip command it must send.
    const std::pair<DWORD, BYTE> rows[] = {
        {4, writer::USB_CMD_ERASE_ALL},  {5, writer::USB_CMD_BLANK_CHECK_ALL}, {6, writer::USB_CMD_WRITE_ALL},
        {7, writer::USB_CMD_VERIFY_ALL}, {8, writer::USB_CMD_LOCK_ALL},
    };
    // Commands outside this set are filtered out, so only whole-chip commands are compared, and
    // any other traffic does not fail a row.
    const std::set<BYTE> chipCommands{writer::USB_CMD_ERASE_ALL, writer::USB_CMD_BLANK_CHECK_ALL,
                                      writer::USB_CMD_WRITE_ALL, writer::USB_CMD_VERIFY_ALL,
                                      writer::USB_CMD_LOCK_ALL};
    for (const auto& [code, command] : rows) {
        // The trace is cleared for each row, so each code is judged only on its own traffic.
        ClearTrace();
        Run(m, code, "");
        std::vector<BYTE> sent;
        for (const BYTE c : CommandCodes())
            if (chipCommands.count(c))
                sent.push_back(c);
        // Exactly one command is allowed: code 7, for instance, must send USB_CMD_VERIFY_ALL
        // alone, and a LOCK_ALL in its trace fails the row.
        EXPECT_EQ(sent, std::vector<BYTE>{command}) << "code " << code;
    }
}

TEST_F(ConsoleTest, NoWriterIsReportedAndRefused) {
    // Neither AddWriter nor Console() is called here, so there is no writer on the bus, and
    // connecting must return 0 and print the message.
    CMainUI& m = Windowless(CALLER_TYPE_DOS_CMD);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(m.CMDConnectWriter(), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unable to connect to writer"),
              std::string::npos);
}

// ---- ranges on shipped ICs ---------------------------------------------------------------------

struct ShippedRangeCase {
    const char* name;
    // IC chosen with SelectIc before parsing; the limits in the expected messages differ between
    // the two ICs.
    const char* ic;
    // Operation passed to CMDParseAndCheckRange, which decides which checks apply, such as partial
    // programming of Data.
    int op;
    const char* line;
    // The test adds the trailing newline itself, so rows give the message without it.
    const char* text; // "" accepted
};
class ShippedRangeTest : public ConsoleTest, public ::testing::WithParamInterface<ShippedRangeCase> {};

TEST_P(ShippedRangeTest, ChecksTheRange) {
    const ShippedRangeCase& c = GetParam();
    CMainUI& m = Console();
    SelectIc(c.ic);
    _CMD_RANGE range;
    int result = 0;
    const std::string out = Handler(
        [&](cmdline::ParamLine& p) { return m.CMDParseAndCheckRange(c.op, p, range); }, c.line, &result);
    // An empty text means the range must be accepted with result 1; otherwise the result must be 0
    // and the output exactly the text plus a newline.
    if (*c.text == '\0') {
        EXPECT_EQ(result, 1) << out;
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(out, std::string(c.text) + "\n");
    }
}

// Worked case: 100h is 256, a multiple of 4, so QZ20M4 accepts 100h-2FFh; 101h is 257, which
// leaves a remainder of 1, so the start is refused. For QZ20M8, FFFFFh goes past FFFh, and Data
// refuses any partial range.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShippedRangeTest,
    ::testing::Values(
        ShippedRangeCase{"m4_erase_range_and_option", "QZ20M4", cmdline::OP_ERASE,
                         " /EProgram=100h-2FFh,Option", ""},
        ShippedRangeCase{"m4_unit", "QZ20M4", cmdline::OP_ERASE, " /EProgram=101h-2FFh",
                         "The specified Program ROM start address or range must be the multiple of 4h words"},
        ShippedRangeCase{"m8_verify_past_end", "QZ20M8", cmdline::OP_VERIFY, " /VProgram=0-FFFFFh",
                         "Specified range is invalid ! (it must between 0h ~ FFFh)"},
        ShippedRangeCase{"m8_partial_data", "QZ20M8", cmdline::OP_PROGRAM, " /PData=0-1Fh",
                         "Data ROM doesn't support partial programming !"}));

TEST_F(ConsoleTest, PartialLockRangeOfTheShippedIc) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    // The partial-lock check runs inside CMDProgramming after a connection, so the connection must
    // succeed first.
    ASSERT_EQ(m.CMDConnectWriter(), 1);
    int result = 1;
    // The requested 0h-1FFh is refused with result 0, and the handler prints the range it would
    // accept, 0h-3FFh, which contains the requested one.
    std::string out = Handler([&](cmdline::ParamLine& p) { return m.CMDProgramming(p, cmdline::OP_LOCK); },
                              " /LProgram=0h-1FFh", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Valid partial lock range for specified range is 0h-3FFh\n"); // pages 0 to 3
}

TEST_F(ConsoleTest, ARangeTypedTwiceLeavesTheSecondOver) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    int result = 1;
    // /PData is taken first and the second /P switch is reported as an invalid parameter, with
    // result 0.
    const std::string out =
        Handler([&](cmdline::ParamLine& p) { return m.CMDProgramming(p, cmdline::OP_PROGRAM); },
                " /PData /PProgram", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "Invalid parameter : \"/PProgram\" !\n");
}

TEST_F(ConsoleTest, SetWriterRefusesTwoExplicitRanges) {
    CMainUI& m = Console();
    SelectIc("QZ20M4"); // a programming unit of 4 words
    int result = 1;
    // An explicit range on /B and another on /P are refused as a redefinition even though the two
    // ranges do not overlap.
    const std::string out = Handler([&](cmdline::ParamLine& p) { return m.CMDSetWriter(p); },
                                    " /BProgram=0-FFh /PProgram=100h-1FFh", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "The range of blank/program/verify is redefinition !\n");
}

TEST_F(ConsoleTest, SetWriterSendsTheAutoCommandBlock) {
    CMainUI& m = Console();
    SelectIc("QZ20M4");
    ASSERT_EQ(m.CMDConnectWriter(), 1);
    // The converter knows the IC, as the device-data step leaves it.
    ASSERT_EQ(m.InitialAreaInfo("QZ20M4", 0, 0, 0, ""), 1);
    // The trace is cleared after the connection and the area setup, so only the traffic of
    // CMDSetWriter is inspected.
    ClearTrace();
    int result = 0;
    const std::string out = Handler([&](cmdline::ParamLine& p) { return m.CMDSetWriter(p); },
                                    " /EProgram /B/P/VProgram=100h-1FFh", &result);
    EXPECT_EQ(result, 1) << out;
    std::vector<int> kinds;
    {
        // The bus trace is read only while the lock taken from binding is held; the lock ends with
        // this block.
        auto lock = binding.Lock();
        // The kinds of data sent with download commands; an auto-command block among them is the
        // pass condition.
        kinds = simtrace::TransferKinds(bus, writer::USB_CMD_DOWNLOAD);
    }
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), DATA_TYPE_AUTO_COMMAND), kinds.end());
}

// ---- write IC on the wire ----------------------------------------------------------------------

TEST_F(ConsoleTest, WriteIcSendsTheValueLeastSignificantByteFirst) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    ASSERT_EQ(m.CMDConnectWriter(), 1);
    ClearTrace();
    int result = 0;
    // The value has 16 hex digits, so it is 8 bytes written at offset 100h.
    Handler([&](cmdline::ParamLine& p) { return m.CMDWriteIC(p); }, " /PProgram=100h:0123456789ABCDEFh",
            &result);
    EXPECT_EQ(result, 1);
    std::vector<BYTE> command;
    std::vector<BYTE> block;
    {
        auto lock = binding.Lock();
        // The first command whose first byte is USB_CMD_WRITE_IC is the command, and the first
        // write after it is its data block.
        for (const auto& t : bus.Trace()) {
            if (t.op == pindle::frame::Op::Cmd && !t.out.empty() && t.out[0] == writer::USB_CMD_WRITE_IC) {
                // A second write-IC command in the trace fails the test.
                ASSERT_TRUE(command.empty()) << "one write-IC command";
                command = t.out;
            } else if (!command.empty() && block.empty() && t.op == pindle::frame::Op::Write) {
                block = t.out;
            }
        }
    }
    ASSERT_GE(command.size(), 8u);
    writer::Block head{};
    std::copy_n(command.begin(), head.size(), head.begin());
    // The decoded header must name offset 100h and a size of 8 bytes, matching the 16 hex digits.
    const writer::WriteIcFields fields = writer::ReadWriteIc(head);
    EXPECT_EQ(fields.offset, 0x100u);
    EXPECT_EQ(fields.size, 8u);
    ASSERT_GE(block.size(), 64u);
    // Least significant byte first: the final digits EF go first and 01 goes last.
    const std::vector<BYTE> value{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    // The value is searched anywhere in the block rather than at a fixed position.
    EXPECT_NE(std::search(block.begin(), block.end(), value.begin(), value.end()), block.end());
}

TEST_F(ConsoleTest, WriteIcRefusesWhatIsNotHex) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    int result = 1;
    EXPECT_EQ(
        Handler([&](cmdline::ParamLine& p) { return m.CMDWriteIC(p); }, " /PProgram=100h:0x12zh", &result),
        "The value \"0x12zh\" of Program must be hexadecimal: hex digits and an \"h\" after them !\n");
    EXPECT_EQ(result, 0);
}

// ---- checksums -------------------------------------------------------------------------------

TEST_F(ConsoleTest, FileChecksumIsPrintedAndAnsweredInAnyParameterOrder) {
    CMainUI& m = Console();
    DWORD first = 0;
    // Code 13 returns the checksum itself as its result, so a zero result fails the test.
    const std::string out = Run(m, 13, " /F" + Sample().string() + " /R2", &first);
    ASSERT_NE(first, 0u) << out;
    char expected[64];
    // The printed line must show the same value in upper-case hex followed by H.
    std::snprintf(expected, sizeof expected, "ROM Checksum (Program+Option) = %XH\n", first);
    EXPECT_EQ(out, expected);
    DWORD second = 0;
    // Swapping /R2 and /F must give the same line and the same value.
    EXPECT_EQ(Run(m, 13, " /R2 /F" + Sample().string(), &second), expected);
    EXPECT_EQ(second, first);
    DWORD none = 1;
    // Without /F the command prints this message and returns 0.
    EXPECT_EQ(Run(m, 13, " /R2", &none), "No specifiy any file name !\n");
    EXPECT_EQ(none, 0u);
}

TEST_F(ConsoleTest, ChecksumReportReplacesAnOlderLongerFile) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    const std::filesystem::path report = platform::TempFolder() / "report.txt";
    {
        std::ofstream old(report);
        // A 200-character file exists before the save, so any leftover bytes would show up after
        // the shorter report.
        old << std::string(200, 'x');
    }
    std::vector<BYTE> zero(64, 0);
    EXPECT_EQ(m.SaveChecksum(zero, report.string()), 1);
    // The file holds only the new line, so the report replaces the old content rather than writing
    // over its start.
    EXPECT_EQ(ReadFile(report), "Type=0;Checksum=0000H;VerifyCode=0000H\r\n");
    ::testing::internal::CaptureStdout();
    // A path in folders that do not exist makes the save return 0 and print something.
    EXPECT_EQ(m.SaveChecksum(zero, (platform::TempFolder() / "no" / "such" / "r.txt").string()), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConsoleTest, ChecksumFromTheIcIsReportedFromTheWritersBlock) {
    CMainUI& m = Console();
    SelectIc("QZ20M8");
    ASSERT_EQ(m.CMDConnectWriter(), 1);
    // The writer's checksum block: all 0xFF means the chip carries none.
    Control("load writer=1 kind=17 hex=" + std::string(2 * 64, 'F'));
    const std::filesystem::path report = platform::TempFolder() / "ic.txt";
    int result = 0;
    // /I with /F writes the report; for the all-0xFF block the file holds "no checksum" with no
    // line end.
    Handler([&](cmdline::ParamLine& p) { return m.CMDReadIC(p); }, " /I /F" + report.string(), &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadFile(report), "no checksum");
    // /I without /F is refused with this message and result 0.
    EXPECT_EQ(Handler([&](cmdline::ParamLine& p) { return m.CMDReadIC(p); }, " /I", &result),
              "This command need parameter /F\n");
    EXPECT_EQ(result, 0);
}

TEST_F(ConsoleTest, TwoFilesAreRefusedBeforeAnythingIsSent) {
    CMainUI& m = Console();
    ASSERT_EQ(m.CMDConnectWriter(), 1);
    ClearTrace();
    int result = 1;
    // (A second absolute path would begin a parameter of its own: /w... reads as /W.)
    const std::string files = "a.mtp b.mtp";
    EXPECT_EQ(
        Handler([&](cmdline::ParamLine& p) { return m.CMDDownload(p); }, " /F" + files + " /K8DIP", &result),
        "Not supported multi-section yet !\n");
    EXPECT_EQ(result, 0);
    const std::vector<BYTE> codes = CommandCodes();
    // The refusal comes before any download command is sent.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), writer::USB_CMD_DOWNLOAD), 0);
}

// ---- package names ---------------------------------------------------------------------------

TEST_F(ConsoleTest, PackageNamesOfAnIc) {
    CMainUI& m = Console();
    DWORD result = 0;
    // The IC name is given in lower case; the header must still name it in upper case.
    const std::string out = Run(m, 15, " /Mqz20m8", &result);
    EXPECT_EQ(result, 1u);
    // Using rfind at position 0 checks that the output begins with the header.
    EXPECT_EQ(out.rfind("QZ20M8 supports the following package..\n", 0), 0u) << out;
    EXPECT_NE(out.find("8DIP\n"), std::string::npos) << out;
    // Code 15 without /M prints this message and returns 0.
    EXPECT_EQ(Run(m, 15, "", &result), "No specify MCU Name !\n");
    EXPECT_EQ(result, 0u);
}

// ---- the outside-program interface -------------------------------------------------------------

class WinAppTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The host window records only WM_FUN_MESSAGE replies that carry DONE or FAILED, keeping
        // wParam and lParam in order of arrival.
        host = CreateWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_FUN_MESSAGE && (wParam == FUN_MSG_WINAPP_DONE || wParam == FUN_MSG_WINAPP_FAILED)) {
                replies.emplace_back(wParam, lParam);
            }
            return 0;
        });
        // The host window is set as the message target before Initlize is called with 1.
        app().SetMsgWnd(host);
        EXPECT_EQ(app().Initlize(1, ""), 1);
    }
    void TearDown() override {
        // ClosedHostWindowGetsNoReply destroys the window itself, so the window is destroyed here
        // only if it is still there.
        if (host != nullptr && IsWindow(host)) {
            DestroyWindow(host);
        }
        MainWindowTest::TearDown();
    }
    HWND host = nullptr;
    std::vector<std::pair<WPARAM, LPARAM>> replies;
};

TEST_F(WinAppTest, OpenOnlyAnswersOneAndTheHostHearsIt) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    EXPECT_EQ(m.WinAppOpProcessor(1, ("0 0 0 0 " + Sample().string()).c_str()), 1u);
    // In the shown cases lParam carries the operation number, except after a failed connection,
    // where it carries 0.
    EXPECT_EQ(replies, (std::vector<std::pair<WPARAM, LPARAM>>{{FUN_MSG_WINAPP_DONE, 1}}));
}

TEST_F(WinAppTest, ABufferSmallerThanTheDataAreaIsRefused) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    std::vector<BYTE> buffer(4);
    char text[512];
    // The fields are the host buffer's address, its length of 4, then 2, 0 and the file; the
    // sample's data area does not fit, so the open fails.
    std::snprintf(text, sizeof text, "%p 4 2 0 %s", static_cast<void*>(buffer.data()), Sample().c_str());
    EXPECT_EQ(m.WinAppOpProcessor(1, text), 0u);
    EXPECT_EQ(replies, (std::vector<std::pair<WPARAM, LPARAM>>{{FUN_MSG_WINAPP_FAILED, 1}}));
}

TEST_F(WinAppTest, DataAreaIsCopiedToTheHostsBuffer) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    // The buffer is 64 KiB filled with 0xEE, so the bytes that were copied can be told apart from
    // untouched ones.
    std::vector<BYTE> buffer(0x10000, 0xEE);
    char text[512];
    std::snprintf(text, sizeof text, "%p %zu 2 0 %s", static_cast<void*>(buffer.data()), buffer.size(),
                  Sample().c_str());
    const DWORD copied = m.WinAppOpProcessor(1, text);
    // The result is the number of bytes copied, which must equal the data area's size.
    EXPECT_EQ(copied, +info.FileBuf.nSizeOfDat);
    ASSERT_GT(copied, 0u);
    const BYTE* const data = info.FileBuf.pBufOfDat;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + copied, data));
}

TEST_F(WinAppTest, KindsLeftOutArePutBackAfterTheOperation) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    // A full open records the IC's option and data sizes, which are used for comparison after the
    // second open.
    ASSERT_EQ(m.WinAppOpProcessor(1, ("0 0 0 0 " + Sample().string()).c_str()), 1u);
    ASSERT_NE(+info.pBody, nullptr);
    const DWORD option = info.pBody->nSizeOfOpt;
    const DWORD data = info.pBody->nSizeOfData;
    ASSERT_NE(data, 0u);
    // Option and data left out: neither stays 0 in the IC for later operations.
    EXPECT_EQ(m.WinAppOpProcessor(1, ("0 0 0 6 " + Sample().string()).c_str()), 1u);
    // After the second open the file buffer holds no data, yet the IC's sizes equal those from the
    // full open.
    EXPECT_EQ(+info.FileBuf.nSizeOfDat, 0u);
    EXPECT_EQ(info.pBody->nSizeOfOpt, option);
    EXPECT_EQ(info.pBody->nSizeOfData, data);
}

// The voice IC's usual files are .V61, which op 1 refuses; an .OTP whose head names it
// is opened without its voice area, and the IC's voice is back afterwards.
TEST_F(WinAppTest, VoiceLeftOutIsPutBackForTheVoiceIc) {
    CHeadRecord head;
    // A head record followed by a 64-byte code record is built; each checksum is updated after its
    // content is set, so it covers that content.
    head.MakeHeadRecord(nullptr, 0, 0x64, 0x0264, 0, 0, 0x8000);
    head.UpDateCheckSum();
    CBinRecord code;
    const std::vector<BYTE> bytes(64, 0x5A);
    code.SetBinData(0, bytes.data(), static_cast<WORD>(bytes.size()));
    code.UpDateCheckSum();
    const std::filesystem::path file = platform::TempFolder() / "voice.OTP";
    {
        std::ofstream out(file, std::ios::binary);
        // The raw bytes of the head record come first and then the code record, which gives the
        // .OTP file that op 1 opens.
        for (const CMemRecord* r :
             {static_cast<const CMemRecord*>(&head), static_cast<const CMemRecord*>(&code)}) {
            out.write(reinterpret_cast<const char*>(r->Raw().data()),
                      static_cast<std::streamsize>(r->Raw().size()));
        }
    }
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    ASSERT_EQ(m.WinAppOpProcessor(1, ("0 0 0 0 " + file.string()).c_str()), 1u);
    ASSERT_NE(+info.pBody, nullptr);
    // The head record names QZ64V1, so the voice area belongs to that IC.
    ASSERT_STREQ(info.pBody->szBody, "QZ64V1");
    const DWORD voiceSize = info.pBody->nSizeOfVoice;
    const DWORD voiceAddr = info.pBody->nAddrOfVoice;
    ASSERT_NE(voiceSize, 0u);
    // After the open with 8 the file buffer holds no voice, but the IC's voice size and address
    // equal those from the full open.
    EXPECT_EQ(m.WinAppOpProcessor(1, ("0 0 0 8 " + file.string()).c_str()), 1u);
    EXPECT_EQ(+info.FileBuf.nSizeOfVoc, 0u);
    EXPECT_EQ(info.pBody->nSizeOfVoice, voiceSize);
    EXPECT_EQ(info.pBody->nAddrOfVoice, voiceAddr);
}

// All in one: open, download and run the stand-alone blank check and program.
TEST_F(WinAppTest, AllInOneDownloadsAndRunsTheSequence) {
    // A writer is added because op 4 downloads and runs commands, unlike the file-only operations
    // above.
    AddWriter();
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    EXPECT_EQ(m.WinAppOpProcessor(4, ("6 0 0 " + Sample().string()).c_str()), 1u);
    EXPECT_EQ(replies, (std::vector<std::pair<WPARAM, LPARAM>>{{FUN_MSG_WINAPP_DONE, 4}}));
    const std::vector<BYTE> codes = CommandCodes();
    // The auto command must appear among the commands sent during the sequence.
    EXPECT_NE(std::find(codes.begin(), codes.end(), writer::USB_CMD_AUTO), codes.end());
}

TEST_F(WinAppTest, UnknownOperationIsRefusedBeforeTheWriter) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    ClearTrace();
    // Op 9 returns 0, sends no command, and the host hears FAILED with 9.
    EXPECT_EQ(m.WinAppOpProcessor(9, ""), 0u);
    EXPECT_TRUE(CommandCodes().empty());
    EXPECT_EQ(replies, (std::vector<std::pair<WPARAM, LPARAM>>{{FUN_MSG_WINAPP_FAILED, 9}}));
}

TEST_F(WinAppTest, FailedConnectionRepliesWithZero) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP); // no writer on the bus
    // Op 2 with no writer returns 0, and the reply carries 0 instead of the operation number.
    EXPECT_EQ(m.WinAppOpProcessor(2, ""), 0u);
    EXPECT_EQ(replies, (std::vector<std::pair<WPARAM, LPARAM>>{{FUN_MSG_WINAPP_FAILED, 0}}));
}

TEST_F(WinAppTest, ClosedHostWindowGetsNoReply) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    DestroyWindow(host);
    // With the host window gone the operation still succeeds; only the reply is lost.
    EXPECT_EQ(m.WinAppOpProcessor(1, ("0 0 0 0 " + Sample().string()).c_str()), 1u);
    EXPECT_TRUE(replies.empty());
}

TEST_F(WinAppTest, FileDataGoesToTheHostAndTheImageIsReleasedOnce) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    ASSERT_EQ(m.WinAppOpProcessor(1, ("0 0 0 0 " + Sample().string()).c_str()), 1u);
    // The buffer record is copied and the areas' bytes are read before op 5, because op 5 leaves
    // the record naming none of the image.
    const _FILE_BUF files = info.FileBuf;
    std::vector<BYTE> expected;
    // The expected image is code, option, data and voice in that order, and areas with a null
    // pointer are skipped.
    for (const auto& [area, length] :
         {std::pair{files.pBufOfCod, files.nSizeOfCod}, std::pair{files.pBufOfOpt, files.nSizeOfOpt},
          std::pair{files.pBufOfDat, files.nSizeOfDat}, std::pair{files.pBufOfVoc, files.nSizeOfVoc}}) {
        if (area != nullptr) {
            expected.insert(expected.end(), area, area + length);
        }
    }
    ASSERT_FALSE(expected.empty());
    _GLOBAL_INFO hostRecord{};
    // The host's ROM buffer is exactly the image size and filled with 0xEE, so every byte must be
    // written.
    std::vector<BYTE> rom(expected.size(), 0xEE);
    std::vector<BYTE> fileInfo(512, 0);
    hostRecord.pbyROMData = rom.data();
    hostRecord.dwROMDataLen = static_cast<DWORD>(rom.size());
    hostRecord.pbyFileInfo = fileInfo.data();
    hostRecord.dwFileInfoLen = static_cast<DWORD>(fileInfo.size());
    char text[512];
    // The host record's address is passed as hex text ahead of the file name.
    std::snprintf(text, sizeof text, "0x%zx %s", reinterpret_cast<std::size_t>(&hostRecord),
                  Sample().c_str());
    EXPECT_EQ(m.WinAppOpProcessor(5, text), 1u);
    EXPECT_EQ(rom, expected);
    // The host record receives the IC's body pointer, and its file-info length is set to 150.
    EXPECT_EQ(+hostRecord.pBody, +info.pBody);
    EXPECT_EQ(+hostRecord.dwFileInfoLen, 150u);
    // The host holds the image now: the record names none of it.
    EXPECT_EQ(+info.FileBuf.pBufOfCod, nullptr);
    EXPECT_EQ(+info.FileBuf.nSizeOfCod, 0u);
}

TEST_F(WinAppTest, FileDataTooLargeForTheHostIsRefused) {
    CMainUI& m = Windowless(CALLER_TYPE_WIN_APP);
    _GLOBAL_INFO hostRecord{};
    // A 16-byte buffer is smaller than the sample's image; the vector starts zeroed, so any write
    // would show.
    std::vector<BYTE> rom(16);
    hostRecord.pbyROMData = rom.data();
    hostRecord.dwROMDataLen = static_cast<DWORD>(rom.size());
    char text[512];
    std::snprintf(text, sizeof text, "%p %s", static_cast<void*>(&hostRecord), Sample().c_str());
    EXPECT_EQ(m.WinAppOpProcessor(5, text), 0u);
    // The refusal leaves every byte of the host's buffer at zero.
    EXPECT_TRUE(std::all_of(rom.begin(), rom.end(), [](BYTE b) { return b == 0; }));
}

} // namespace
} // namespace tessaro::test
