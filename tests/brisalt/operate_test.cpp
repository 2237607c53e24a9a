// FunOperate over a scripted writer: dispatch, the runner's texts and progress,
// the error report, and the result codes.
#include "Fixture.h"

#include "platform/stop_signal.h"
#include "writer/brisalt/core/ErrorTexts.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterModels.h"

#include <csignal>
#include <set>

namespace {

using Block = std::array<BYTE, 8>;

Block Busy(BYTE command, BYTE area, DWORD address) {
    return {0xFF, command, area, BYTE(address), BYTE(address >> 8), BYTE(address >> 16), 0, 0};
}

// A status script: the runner's check sees an idle writer, then each poll takes
// the next block; after the last one the writer is idle.
std::function<int(Block&)> Script(std::vector<Block> polls) {
    auto state = std::make_shared<std::pair<std::vector<Block>, std::size_t>>(std::move(polls), 0);
    return [state](Block& s) {
        s.fill(0);
        auto& [blocks, next] = *state;
        if (next == 0) { // the status check before the start
            ++next;
            return 0;
        }
        if (next - 1 < blocks.size())
            s = blocks[next - 1];
        ++next;
        return 0;
    };
}

} // namespace

using OperateTest = BrisaltFixture;

TEST_F(OperateTest, CodesOutsideTheTableAreNotDoneAndTouchNoWriter) {
    for (unsigned code : {6u, 11u, 14u, 56u, 58u, 200u})
        EXPECT_EQ(Run(code), FUN_NOT_DONE) << code;
    EXPECT_TRUE(writer.Calls().empty());
}

TEST_F(OperateTest, ConnectMapsTheModelCodeToTheWriterType) {
    const std::pair<int, int> cases[] = {{98, 3}, {97, 1}, {96, 0}, {99, 4}, {100, 5}, {111, 9}, {7, 9}};
    for (auto [model, type] : cases) {
        writer.connectResult = model;
        EXPECT_EQ(Run(FUN_CONNECT_WRITER), type) << model;
    }
    EXPECT_EQ(window.texts.front(), "Connecting to Writer ......");
}

TEST_F(OperateTest, ResetIsSentAndReportedAsNotDone) {
    EXPECT_EQ(Run(FUN_RESET_WRITER), FUN_NOT_DONE);
    EXPECT_EQ(writer.Count("ResetWriter"), 1);
}

TEST_F(OperateTest, CheckDeviceKeepsTheUnknownTypeWhenTheRequestFails) {
    info.wDeviceType = 0x12;
    writer.results["CheckDevice"] = writer::WRITER_NO_ANSWER;
    EXPECT_EQ(Run(FUN_CHECK_DEVICE), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(+info.wDeviceType, 0x3FF);
    writer.results["CheckDevice"] = 0;
    EXPECT_EQ(Run(FUN_CHECK_DEVICE), 0);
    EXPECT_EQ(+info.wDeviceType, 0x55);
}

TEST_F(OperateTest, ProgramShowsTextRisingProgressAndCompletion) {
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    writer.status = Script(
        {Busy(0x05, 0, 0x10000), Busy(0x05, 0, 0x10400), Busy(0x05, 0, 0x10800), Busy(0x05, 0, 0x10C00)});
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(writer.Count("WriteAll"), 1);
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Programming ......", "Complete and ok"}));
    ASSERT_EQ(window.ranges.size(), 1u);
    EXPECT_EQ(window.ranges[0], std::make_pair(0, 100));
    EXPECT_EQ(window.positions, (std::vector<int>{0, 0, 25, 50, 75, 75, 0})); // the end where it got to

    window.texts.clear();
    info.dwWriterType = writer::WRITER_BROLT;
    writer.status = Script({});
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(window.texts.back(), "Complete");
}

// A command the writer refuses at once: its text, then its error, then the bar
// reset; the wait (and its range) never starts.
TEST_F(OperateTest, RefusedCommandShowsItsTextThenTheError) {
    writer.results["WriteAll"] = 0x31;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0x31);
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Programming ......", "Check Device Error"}));
    EXPECT_TRUE(window.ranges.empty());
    EXPECT_EQ(window.positions, std::vector<int>{0});
    EXPECT_EQ(writer.Count("GetWriterStatus"), 1); // only the check before the start

    window.texts.clear(), window.positions.clear();
    info.bIsShowMsg = 0;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0x31);
    EXPECT_TRUE(window.texts.empty());
    EXPECT_EQ(window.positions, std::vector<int>{0});
}

// A transfer: its text, the range, the bar from 0 through the writer's progress
// back to 0, with the completion or the error text before the final reset.
TEST_F(OperateTest, TransferMessagesComeInOrder) {
    std::vector<BYTE> rom(100, 0x11);
    info.pbyROMData = rom.data();
    info.dwROMDataLen = static_cast<DWORD>(rom.size());
    for (int failure : {int{writer::WRITER_OK}, int{writer::WRITER_ERROR_CHECKSUM}}) {
        window.texts.clear(), window.ranges.clear(), window.positions.clear();
        writer.transferResult[DATA_TYPE_DATA] = failure;
        EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), failure);
        EXPECT_EQ(window.texts,
                  (std::vector<std::string>{"Downloading data ......",
                                            failure ? "Data Checksum Error" : "Complete and ok"}));
        EXPECT_EQ(window.ranges, (std::vector<std::pair<int, int>>{{0, 100}}));
        ASSERT_GE(window.positions.size(), 2u);
        EXPECT_EQ(window.positions.front(), 0);
        EXPECT_EQ(window.positions.back(), 0);
        for (int p : window.positions)
            EXPECT_TRUE(p == 0 || p == 50) << p; // 50: the scripted writer's transfer progress
    }
}

TEST_F(OperateTest, BusyWriterIsRefusedBeforeTheCommand) {
    writer.status = [](Block& s) {
        s = Busy(0, 0, 0);
        return 0;
    };
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 255);
    EXPECT_EQ(writer.Count("WriteAll"), 0);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Writer is Busy"});
}

TEST_F(OperateTest, StalledAddressTimesOutAndResetsTheBar) {
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    writer.status = Script(std::vector<Block>(5000, Busy(0x05, 0, 0x10400)));
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(window.texts.back(), "Timeout");
    EXPECT_EQ(window.positions.back(), 0);
    EXPECT_LT(writer.Count("GetWriterStatus"), 1700); // the limit of 1600 polls without progress
}

// Progress is what tells a long operation from a stuck one, with or without
// anyone watching: a silent Program that keeps moving must not time out.
TEST_F(OperateTest, SilentLongOperationThatMovesDoesNotTimeOut) {
    info.bIsShowMsg = 0;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    std::vector<Block> polls;
    for (DWORD i = 0; i < 4000; ++i)
        polls.push_back(Busy(0x05, 0, 0x10000 + i * 0x1000 / 4000));
    writer.status = Script(polls);
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_TRUE(window.texts.empty());
    EXPECT_EQ(window.positions, (std::vector<int>{0, 0})); // the bar is only reset
}

TEST_F(OperateTest, ProgressStaysWithinTheBar) {
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    info.FileBuf.nSizeOfVoc = 0x100;
    writer.status = Script({Busy(0x06, 0, 0x100), Busy(0x06, 0, 0x30000), Busy(0x06, 3, 0x80),
                            Busy(0x06, 3, 0x400), Busy(0x06, 1, 0x10800)});
    EXPECT_EQ(Run(FUN_VERIFY, 0, 0, 0x1000), 0);
    EXPECT_EQ(window.positions, (std::vector<int>{0, 0, 100, 50, 100, 0, 0, 0}));
}

// A writer whose position moves outside the bar's range (ROM addresses below
// 0x10000, or past the image's length) is still working: the bar stays pinned,
// but the operation must not time out for it.
TEST_F(OperateTest, PositionOutsideTheBarStillCountsAsProgress) {
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    std::vector<Block> polls;
    for (DWORD i = 0; i < 2000; ++i) // far more than verify's 800 polls without progress
        polls.push_back(Busy(0x07, 0, i * 0x20));
    for (DWORD i = 0; i < 2000; ++i)
        polls.push_back(Busy(0x07, 0, 0x20000 + i * 0x20));
    writer.status = Script(polls);
    EXPECT_EQ(Run(FUN_VERIFY, 0xFF), 0);
    for (int p : window.positions)
        EXPECT_TRUE(p == 0 || p == 100) << p;
    EXPECT_EQ(window.texts.back(), "Complete and ok");
}

// Success is only the writer's word for this command: a status that names another
// command with an error is that error (with messages on or off); another command's
// busy answers are waited out; a writer that goes idle without ever reporting this
// command's end has not done it.
TEST_F(OperateTest, AStatusOfAnotherCommandIsNeverThisOnesSuccess) {
    const Block foreignError = {writer::WRITER_ERROR_VERIFY, 0x55, 0, 0, 0, 0, 0, 0};
    const Block foreignDone = {0, 0x55, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<Block> polls;
        bool reportsCompletion; // the idle status after the polls names the command
        int result;
        const char* text; // the last text with messages on
    };
    const Case cases[] = {
        {"error of another command",
         {foreignError},
         true,
         writer::WRITER_ERROR_VERIFY,
         "Verify Error@@@0@@@ROM"},
        {"busy of another command, then this one's end",
         {Busy(0x55, 0, 0), Busy(0x55, 0, 0), Busy(0x07, 0, 0x10000)},
         true,
         0,
         "Complete and ok"},
        {"end of another command, then idle", {foreignDone}, false, writer::WRITER_NO_ANSWER, "Timeout"},
        {"idle at once", {}, false, writer::WRITER_NO_ANSWER, "Timeout"},
    };
    for (const Case& c : cases) {
        for (const INT show : {1, 0}) {
            info.bIsShowMsg = show;
            window.texts.clear();
            writer.reportsCompletion = c.reportsCompletion;
            writer.status = Script(c.polls);
            EXPECT_EQ(Run(FUN_VERIFY, 0xFF), c.result) << c.name << " show " << show;
            if (show) {
                ASSERT_FALSE(window.texts.empty()) << c.name;
                EXPECT_EQ(window.texts.back(), c.text) << c.name;
            } else {
                EXPECT_TRUE(window.texts.empty()) << c.name;
            }
        }
    }
}

// Program, Verify, Blank Check and Auto act on the download the writer holds (its
// image and description), Lock on its description: without them the operation is
// refused, with its text, before the writer is asked to run anything. The others
// need nothing downloaded.
TEST_F(OperateTest, OperationsOnDataTheWriterDoesNotHoldAreRefused) {
    constexpr BYTE kImage = ROM_FLAG_ROM_DATA, kDescription = ROM_FLAG_DEVICE_DESCRIPTION;
    struct Case {
        unsigned op;
        BYTE romFlag;
        const char* command; // the writer command it starts when it runs
        bool refused;
    };
    const Case cases[] = {
        {FUN_WRITE, kDescription, "WriteAll", true},
        {FUN_WRITE, kImage, "WriteAll", true},
        {FUN_WRITE, kImage | kDescription, "WriteAll", false},
        {FUN_VERIFY, kDescription, "VerifyAll", true},
        {FUN_VERIFY, kImage | kDescription, "VerifyAll", false},
        {FUN_BLANK_CHECK, 0, "BlankCheckAll", true},
        {FUN_BLANK_CHECK, kImage | kDescription, "BlankCheckAll", false},
        {FUN_AUTO, kDescription, "Auto", true},
        {FUN_AUTO, kImage | kDescription, "Auto", false},
        // What a Read brought in (also one an earlier run gave up on) is no download.
        {FUN_WRITE, kImage | kDescription | writer::ROM_FLAG_READ_BACK, "WriteAll", true},
        {FUN_VERIFY, kImage | kDescription | writer::ROM_FLAG_READ_BACK, "VerifyAll", true},
        {FUN_BLANK_CHECK, kImage | kDescription | writer::ROM_FLAG_READ_BACK, "BlankCheckAll", true},
        {FUN_AUTO, kImage | kDescription | writer::ROM_FLAG_READ_BACK, "Auto", true},
        {FUN_LOCK_ALL, kDescription | writer::ROM_FLAG_READ_BACK, "LockAll", false},
        {FUN_LOCK_ALL, kImage, "LockAll", true},
        {FUN_LOCK_ALL, kDescription, "LockAll", false},
        {FUN_ERASE, 0, "EraseAll", false},
        {FUN_READ, 0, "ReadAll", false},
    };
    for (const Case& c : cases) {
        for (const INT show : {1, 0}) {
            info.bIsShowMsg = show;
            window.texts.clear();
            writer.romFlag = c.romFlag;
            const int before = writer.Count(c.command);
            const int r = Run(c.op, 0xFF);
            EXPECT_EQ(r, c.refused ? FUN_DATA_NOT_IN_WRITER : 0) << c.command << " flag " << int{c.romFlag};
            EXPECT_EQ(writer.Count(c.command) - before, c.refused ? 0 : 1) << c.command;
            if (c.refused) {
                EXPECT_EQ(window.texts,
                          show ? std::vector<std::string>{kNoDownloadText} : std::vector<std::string>{})
                    << c.command;
            }
        }
    }
    // A ROM flag the writer does not give is that failure's report.
    info.bIsShowMsg = 1;
    window.texts.clear();
    writer.romFlagResult = writer::WRITER_NO_ANSWER;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(writer.Count("WriteAll"), 2);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Timeout"});
}

// Each operation starts its own writer command and no other: the whole-chip form for
// area 0xFF, the ranged form for an area.
TEST_F(OperateTest, EachOperationSendsItsOwnCommand) {
    struct Case {
        unsigned op;
        int area;
        const char* command;
    };
    const Case cases[] = {
        {FUN_ERASE, 0xFF, "EraseAll"},
        {FUN_ERASE, 1, "Erase"},
        {FUN_BLANK_CHECK, 0xFF, "BlankCheckAll"},
        {FUN_BLANK_CHECK, 1, "BlankCheck"},
        {FUN_WRITE, 0xFF, "WriteAll"},
        {FUN_WRITE, 1, "Write"},
        {FUN_VERIFY, 0xFF, "VerifyAll"},
        {FUN_VERIFY, 1, "Verify"},
        {FUN_LOCK_ALL, 0xFF, "LockAll"},
        {FUN_READ, 0xFF, "ReadAll"},
        {FUN_READ, 1, "Read"},
        {FUN_AUTO, 0xFF, "Auto"},
        {FUN_RC_CALIBRATION, 0xFF, "RC_Calibration"},
        {FUN_LDO_CALIBRATION, 0xFF, "LDO_Calibration"},
        {FUN_TEMP_CALIBRATION, 0xFF, "Temp_Calibration"},
        {FUN_RUB_AWAY, 0xFF, "RubAway"},
    };
    // Besides the status and the ROM flag, the operations that act on the image read
    // the writer's file information for its seal, and a Read asks which writer it marks.
    const std::set<std::string> notChipCommands{"GetWriterStatus", "GetRomFlag", "UploadToPC",
                                                "GetNumberOfWriter"};
    for (const Case& c : cases) {
        const std::size_t before = writer.Calls().size();
        EXPECT_EQ(Run(c.op, c.area, 0, 0x100), 0) << c.command;
        std::vector<std::string> sent;
        const auto calls = writer.Calls();
        for (std::size_t i = before; i < calls.size(); ++i)
            if (!notChipCommands.count(calls[i]))
                sent.push_back(calls[i]);
        EXPECT_EQ(sent, std::vector<std::string>{c.command}) << c.op << " area " << c.area;
    }
}

// A console run works on what an earlier run downloaded: a voice area's progress is
// then measured against the voice image its description names.
TEST_F(OperateTest, VoiceProgressWithoutAFileTakesTheDescriptionsVoiceImage) {
    namespace ly = lathom::layout;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    std::vector<BYTE> ddf(ly::kDdfMinChipSize, 0);
    const std::size_t voice = ly::DataTypeIndex(2);
    ddf[ly::DdfFixedOffset(voice)] = ly::kDataTypeVoice;
    ddf[ly::DdfFixedOffset(voice + 1) + 1] = 0x10; // 0x1000 bytes
    info.pbyDeviceDescription = ddf.data();
    info.dwDeviceDescriptionLen = static_cast<DWORD>(ddf.size());
    writer.status = Script({Busy(0x06, 3, 0x400), Busy(0x06, 3, 0x800)});
    EXPECT_EQ(Run(FUN_VERIFY, 4, 0, 0x1000), 0);
    EXPECT_EQ(window.positions, (std::vector<int>{0, 25, 50, 50, 0}));
    info.pbyDeviceDescription = nullptr;
    info.dwDeviceDescriptionLen = 0;
}

// A run asked to stop while the writer works sees the command to its end, but that
// end is no success to announce.
TEST_F(OperateTest, AStoppedRunAnnouncesNoSuccess) {
    auto script = Script({Busy(0x05, 0, 0), Busy(0x05, 0, 0)});
    writer.status = [script](Block& s) mutable {
        const int r = script(s);
        if (s[0] == 0xFF)
            platform::RequestStop(SIGTERM);
        return r;
    };
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Programming ......"});
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), FUN_NOT_DONE) << "nothing new starts";
    platform::RequestStop(0);
}

TEST_F(OperateTest, VerifyErrorNamesTheFailingPlace) {
    writer.status = Script({{writer::WRITER_ERROR_VERIFY, 0x06, 3, 0x45, 0x23, 0x01, 0, 0}});
    EXPECT_EQ(Run(FUN_VERIFY, 3, 0, 0x100), 0x23);
    EXPECT_EQ(window.texts.back(), "Verify Error@@@12345@@@Voice");

    writer.status = Script({{0x21, 0x0A, 1, 0x00, 0x10, 0x00, 0, 0}});
    EXPECT_EQ(Run(FUN_BLANK_CHECK, 1, 0, 0x100), 0x21);
    EXPECT_EQ(window.texts.back(), "Chip is not Blank@@@1000@@@ROM");
}

// Texts go by caller type: the console caller gets their visible part on its
// output, every other caller its message window.
TEST_F(OperateTest, TextsFollowTheCallerType) {
    ConsoleCapture console;
    op.SetConsole(console.File());
    for (DWORD caller : {CALLER_TYPE_UI, CALLER_TYPE_COPYDATA, CALLER_TYPE_DOS_CMD, CALLER_TYPE_WIN_APP}) {
        window.texts.clear();
        info.dwCallerType = caller;
        writer.status = Script({{writer::WRITER_ERROR_VERIFY, 0x06, 3, 0x45, 0x23, 0x01, 0, 0}});
        EXPECT_EQ(Run(FUN_VERIFY, 3, 0, 0x100), 0x23);
        if (caller == CALLER_TYPE_DOS_CMD) {
            EXPECT_TRUE(window.texts.empty());
        } else {
            EXPECT_EQ(window.texts,
                      (std::vector<std::string>{"Verifying ......", "Verify Error@@@12345@@@Voice"}))
                << caller;
        }
    }
    EXPECT_EQ(console.Text(), "Verifying ......\nVerify Error\n");
}

struct StatusCase {
    BYTE status;
    int result;
    const char* text; // null: no text
    int event;        // 0: no event
    BYTE noWriter;
};

TEST_F(OperateTest, WriterStatusReportsErrorsAndPresence) {
    const StatusCase cases[] = {
        {0x00, 0, nullptr, 0, 0},
        {writer::WRITER_ERROR_HW_POWER, writer::WRITER_ERROR_HW_POWER, nullptr, 0, 3},
        {writer::WRITER_ERROR_HW_FLASH, writer::WRITER_ERROR_HW_FLASH, "Hardware(Flash) Error", 0, 3},
        {writer::WRITER_INITIALISING, writer::WRITER_INITIALISING, nullptr, 0, 0},
        {writer::WRITER_BUSY, writer::WRITER_BUSY, nullptr, 0, 0},
        {writer::WRITER_ERROR_USER_DATA, writer::WRITER_ERROR_USER_DATA,
         "Writer User Data Error(please open the file and download)", 2, 0},
        {writer::WRITER_ERROR_LOCKED, writer::WRITER_ERROR_LOCKED, "Chip is Locked", 21, 0},
        {44, 44, "Unexpected Error !! (ErrorCode:  2CH)", 0, 0},
        {45, 45,
         "Calibrate HIRC Failed (Error Code\xEF\xBC\x9A"
         "00)",
         0, 0},
    };
    for (const StatusCase& c : cases) {
        window.texts.clear();
        window.events.clear();
        info.byNoWriter = 7;
        writer.status = [&](Block& s) {
            s = {c.status, 0, 0, 0, 0, 0, 0, 0};
            return 0;
        };
        EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), c.result) << int(c.status);
        EXPECT_EQ(window.texts, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{})
            << int(c.status);
        EXPECT_EQ(window.events, c.event ? std::vector<int>{c.event} : std::vector<int>{}) << int(c.status);
        EXPECT_EQ(+info.byNoWriter, c.noWriter) << int(c.status);
    }
}

TEST_F(OperateTest, FailedStatusRequestMarksTheWriterMissingOnlyForUsbFailure) {
    info.byNoWriter = 0;
    writer.status = [](Block&) { return int{writer::WRITER_NO_ANSWER}; };
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(+info.byNoWriter, 1);
    info.byNoWriter = 0;
    writer.status = [](Block&) { return 7; };
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 7);
    EXPECT_EQ(+info.byNoWriter, 0);
}

// Error 56 reads the adapter word from the Pellick; the block it borrows is gone
// afterwards, pointer and length both.
TEST_F(OperateTest, PackageMismatchNamesTheAdapterWord) {
    std::vector<BYTE> adapter(64, 0);
    adapter[46] = 0xCD;
    adapter[47] = 0xAB;
    writer.uploadSource[DATA_TYPE_SMART_ADAPTER_DATA] = adapter;
    int requests = 0;
    writer.status = [&](Block& s) {
        s = {BYTE(requests++ == 0 ? 56 : 0), 0, 0, 0, 0, 0, 0, 0};
        return 0;
    };
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 56);
    EXPECT_EQ(window.texts, std::vector<std::string>{
                                "The selected IC package is not matched to the Pellick($$$ABCD$$$0000H)"});
    EXPECT_EQ(+info.pbySmartAdapter, nullptr);
    EXPECT_EQ(+info.dwSmartAdapterLen, 0u);
    EXPECT_EQ(+info.bIsShowMsg, 1);

    window.texts.clear();
    requests = 0;
    writer.transferResult[DATA_TYPE_SMART_ADAPTER_DATA] = 0x2A;
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 56);
    EXPECT_EQ(window.texts, std::vector<std::string>{
                                "The selected IC package is not matched to the Pellick($$$FFFF$$$0000H)"});
}

// The host's own refusal of data the writer does not hold has its text.
TEST(ErrorTexts, CodesWithoutTextAreUnexpected) {
    const std::pair<unsigned, const char*> cases[] = {
        {0, "Unexpected Error !! (ErrorCode:   0H)"},
        {44, "Unexpected Error !! (ErrorCode:  2CH)"},
        {300, "Unexpected Error !! (ErrorCode: 12CH)"},
        {0xFFFF, "Unexpected Error !! (ErrorCode:FFFFH)"},
        {0x7777, kNoDownloadText},
        {writer::WRITER_NO_ANSWER, "Timeout"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(WriterErrorText(code), text) << code;
}

// With no writer known to be present, the adapter is not asked: the word reads FFFF.
TEST_F(OperateTest, PackageMismatchWithoutWriterDoesNotAskTheAdapter) {
    info.byNoWriter = 1;
    writer.status = [](Block& s) {
        s = {56, 0, 0, 0, 0, 0, 0, 0};
        return 0;
    };
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 56);
    EXPECT_EQ(window.texts, std::vector<std::string>{
                                "The selected IC package is not matched to the Pellick($$$FFFF$$$0000H)"});
    EXPECT_EQ(writer.Count("UploadToPC"), 0);
    EXPECT_EQ(writer.Count("GetRomFlag"), 0);
}

// The adapter read-back inside a failed transfer's report must not turn the
// failure into a success.
TEST_F(OperateTest, PackageMismatchDuringATransferKeepsTheTransferResult) {
    std::vector<BYTE> rom(100, 0x11);
    info.pbyROMData = rom.data();
    info.dwROMDataLen = static_cast<DWORD>(rom.size());
    writer.transferResult[DATA_TYPE_DATA] = 56;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 56);
    EXPECT_EQ(writer.Transfers().back().kind, DATA_TYPE_SMART_ADAPTER_DATA);
    EXPECT_NE(window.texts.back().find("$$$0000H)"), std::string::npos);
}

TEST_F(OperateTest, VersionFieldsAreZeroAfterAFailedRequest) {
    for (bool ex : {false, true}) {
        info.dwFwVer = info.dwPurpose = 0xEEEE;
        info.byFwType = info.byFlashRomID = info.byMinVer = 0xEE;
        writer.results[ex ? "GetWriterVersionEX" : "GetWriterVersion"] = writer::WRITER_NO_ANSWER;
        EXPECT_EQ(Run(ex ? FUN_GET_WRITER_VERSION_EX : FUN_GET_WRITER_VERSION), writer::WRITER_NO_ANSWER);
        EXPECT_EQ(+info.dwFwVer, 0u);
        EXPECT_EQ(+info.dwPurpose, 0u);
        EXPECT_EQ(+info.byFwType, 0);
        EXPECT_EQ(+info.byFlashRomID, 0);
        EXPECT_EQ(+info.byMinVer, ex ? 0 : 0xEE);
    }
    writer.results.clear();
    EXPECT_EQ(Run(FUN_GET_WRITER_VERSION_EX), 0);
    EXPECT_EQ(+info.dwFwVer, 0x1234u);
    EXPECT_EQ(+info.dwPurpose, 0x100u);
    EXPECT_EQ(+info.byFwType, 7);
    EXPECT_EQ(+info.byFlashRomID, 9);
    EXPECT_EQ(+info.byMinVer, 3);
}

TEST_F(OperateTest, FirmwareStepsRefuseMissingOrOversizedBuffers) {
    EXPECT_EQ(Run(FUN_GET_DEVICE_INFO), FUN_NOT_DONE);
    EXPECT_EQ(Run(FUN_READ_FW), FUN_NOT_DONE);
    EXPECT_EQ(Run(FUN_WRITE_FW), FUN_NOT_DONE);
    std::vector<BYTE> buffer(0xEE01, 0xFF);
    info.pbyTempBuf = buffer.data();
    info.dwTempBufLen = 0xEE01; // would read past the end of the writer's flash
    EXPECT_EQ(Run(FUN_READ_FW), FUN_NOT_DONE);
    EXPECT_EQ(writer.Count("ReadFW"), 0);
    info.dwTempBufLen = 0xEE00;
    EXPECT_EQ(Run(FUN_READ_FW), 0);
    info.dwTempBufLen = 0xE7FF;
    EXPECT_EQ(Run(FUN_WRITE_FW), FUN_NOT_DONE);
    EXPECT_TRUE(writer.Calls().size() == 1);
    writer.results["EraseFWPage"] = writer::WRITER_NO_ANSWER;
    EXPECT_EQ(Run(FUN_ERASE_FW), FUN_NOT_DONE);
    EXPECT_EQ(writer.Count("EraseFWPage"), 1); // stops at the first failure
}

TEST_F(OperateTest, WriteIcSendsTheLockTextAndTheImage) {
    std::vector<BYTE> image(5, 0x42);
    info.pbyROMData = image.data();
    info.dwROMDataLen = 5;
    EXPECT_EQ(Run(FUN_WRITE_IC, 1, 0x20, 0, 1), 0);
    EXPECT_EQ(window.texts.front(), "Lock IC ......");
    EXPECT_EQ(Run(FUN_WRITE_IC, 1, 0x20, 0, 0), 0);
    EXPECT_EQ(window.texts[2], "Write IC ......");
}

TEST_F(OperateTest, NoRecordNoOperation) {
    CFunOperate fresh(app, FakeWriter::Table());
    EXPECT_EQ(fresh.FunOperate(FUN_WRITE, 0xFF, 0, 0, 0, 0), FUN_NOT_DONE);
    EXPECT_TRUE(writer.Calls().empty());
}

// While an operation waits for the writer, the caller's window keeps being served.
TEST_F(OperateTest, CallersMessagesAreServedWhileTheWriterWorks) {
    int polls = 0, servedAtPoll = -1;
    HWND other = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 7)
            servedAtPoll = polls;
        return 0;
    });
    writer.status = [&](Block& s) {
        ++polls;
        s = polls > 1 && polls < 10 ? Busy(0x05, 0, 0x10000) : Block{}; // idle at the start check
        if (polls == 3)
            PostMessage(other, WM_USER + 7, 0, 0);
        return 0;
    };
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_GE(servedAtPoll, 3);
    EXPECT_LT(servedAtPoll, 10);
    DestroyWindow(other);
}
