// The acceptance of the operation layer against the writer simulator.
#include "SimFixture.h"
#include "writer/protocol/WriterModels.h"

namespace {

// Fills n bytes that can be told apart across 256-byte blocks: the i >> 8 term shifts each block
// by one, so with seed 1, byte 0 is 1 and byte 256 is (7936 + 1 + 1) & 0xFF = 2.
std::vector<BYTE> Pattern(std::size_t n, unsigned seed) {
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>((i * 31 + seed + (i >> 8)) & 0xFF);
    return v;
}

// Positions before the bar's final reset never fall and move several times.
bool Rising(const std::vector<int>& v) {
    // The last position is never examined, since it is the bar's final reset. last starts at -1,
    // so the first position counts as a change. Example: {0, 50, 100, 0} checks 0, 50, 100 for
    // three changes and passes; {0, 100, 0} has two and fails.
    int last = -1, changes = 0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const int p = v[i];
        if (p < last)
            return false;
        changes += p != last;
        last = p;
    }
    return changes > 2;
}

} // namespace

using SimOperate = SimFixture;

// The empty trace after both runs is the check that neither code 6 nor code 56 put a frame on the
// bus; FUN_NOT_DONE is what the layer answers for them.
TEST_F(SimOperate, UnknownCodesSendNoFrame) {
    Connected();
    for (unsigned code : {6u, 56u})
        EXPECT_EQ(Run(code), FUN_NOT_DONE);
    EXPECT_TRUE(bus.Trace().empty());
}

TEST_F(SimOperate, ConnectReportsTheWriterType) {
    // With no writer on the bus, connect answers 9; the firmware test's reconnect loop also treats
    // 9 as "no writer".
    EXPECT_EQ(Run(FUN_CONNECT_WRITER), 9);
    sim::WriterConfig config;
    config.pid = 0x8043;
    AddWriter(config);
    // pid 0x8043 is reported as type 5, and the single writer becomes both the count and the
    // current one.
    EXPECT_EQ(Run(FUN_CONNECT_WRITER), 5);
    EXPECT_EQ(Run(FUN_GET_NUMBER_OF_WRITER), 1);
    EXPECT_EQ(Run(FUN_GET_CURRENT_WRITER), 1);
}

TEST_F(SimOperate, ConnectToAnOlderModel) {
    // A writer with the default configuration connects as type 3.
    AddWriter();
    EXPECT_EQ(Run(FUN_CONNECT_WRITER), 3);
}

TEST_F(SimOperate, ResetIsNotDoneButReachesTheWriter) {
    auto& w = Connected();
    // The result says "not done", yet the writer's reset counter of 1 shows the command was sent.
    EXPECT_EQ(Run(FUN_RESET_WRITER), FUN_NOT_DONE);
    EXPECT_EQ(w.Counters().resets, 1);
}

TEST_F(SimOperate, CheckDeviceWithoutWriterLeavesTheUnknownType) {
    // Without a writer, wDeviceType stays at 0x3FF. The unary plus makes gtest compare and print
    // it as a number.
    EXPECT_EQ(Run(FUN_CHECK_DEVICE), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(+info.wDeviceType, 0x3FF);
    sim::WriterConfig config;
    config.devType = 0x0ABC;
    Connected(config);
    EXPECT_EQ(Run(FUN_CHECK_DEVICE), 0);
    EXPECT_EQ(+info.wDeviceType, 0x0ABC);
}

TEST_F(SimOperate, ProgramShowsProgressAndCompletion) {
    Downloaded();
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    // The window records accumulate over the test, so the second Program is judged only by its
    // last text.
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_TRUE(Received(0x05));
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Programming ......", "Complete and ok"}));
    EXPECT_EQ(window.ranges, (std::vector<std::pair<int, int>>{{0, 100}}));
    // A Program in a single range of 0 to 100 must move the bar upward at least three times and
    // leave it at 0.
    EXPECT_TRUE(Rising(window.positions)) << ::testing::PrintToString(window.positions);
    EXPECT_EQ(window.positions.back(), 0);
    for (int p : window.positions)
        EXPECT_TRUE(p >= 0 && p <= 100) << p;

    // With the writer type set to WRITER_BROLT, the final text is "Complete" rather than "Complete
    // and ok".
    info.dwWriterType = writer::WRITER_BROLT;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(window.texts.back(), "Complete");
}

TEST_F(SimOperate, BusyWriterIsNotStarted) {
    Connected();
    // count=1 arms the busy answer for a single status poll, so the Program is refused before its
    // 0x05 command is sent.
    Control("fault writer=1 kind=busy poll=status count=1");
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 255);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Writer is Busy"});
    EXPECT_FALSE(Received(0x05));
}

TEST_F(SimOperate, StalledWriterTimesOut) {
    Downloaded();
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    // A stall that never ends makes the run give up with WRITER_NO_ANSWER, show "Timeout" and put
    // the bar back to 0.
    Control("fault writer=1 kind=stall poll=run count=forever");
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(window.texts.back(), "Timeout");
    EXPECT_EQ(window.positions.back(), 0);
}

TEST_F(SimOperate, SilentProgramThatMovesCompletes) {
    sim::WriterConfig config;
    config.step = 1; // 4096 polls for the chip, far beyond the limit without progress
    Downloaded(config);
    // With messages off, the run still has to end with 0. That only holds if the limit counts
    // polls without progress, not all polls.
    info.bIsShowMsg = 0;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
}

TEST_F(SimOperate, VerifyErrorTextNamesAddressAndArea) {
    sim::WriterConfig config;
    config.voiceSize = 0x20000;
    // A 0x20000-byte voice area of 0xFF bytes is loaded so that the verify of area 3 at 0x12000
    // has data behind it.
    Downloaded(config).Load(DATA_TYPE_FLASH_DATA, std::vector<BYTE>(0x20000, 0xFF));
    Control("fault writer=1 kind=code poll=run value=0x23 addr=0x12345 area=3");
    EXPECT_EQ(Run(FUN_VERIFY, 3, 0x12000, 0x1000), 0x23);
    // The text carries the fault's address in hex and the area's name, separated by @@@ markers.
    EXPECT_EQ(window.texts.back(), "Verify Error@@@12345@@@Voice");
    EXPECT_EQ(window.positions.back(), 0);
}

TEST_F(SimOperate, ConsoleCallerPrintsTheVisiblePart) {
    sim::WriterConfig config;
    config.voiceSize = 0x20000;
    Downloaded(config).Load(DATA_TYPE_FLASH_DATA, std::vector<BYTE>(0x20000, 0xFF));
    ConsoleCapture console;
    op.SetConsole(console.File());
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    Control("fault writer=1 kind=code poll=run value=0x23 addr=0x12345 area=3");
    EXPECT_EQ(Run(FUN_VERIFY, 3, 0x12000, 0x1000), 0x23);
    // The console caller gets only the part of each text before the markers, one line per text.
    EXPECT_EQ(console.Text(), "Verifying ......\nVerify Error\n");
}

// The console caller gets its progress on a stream of its own: the texts on the
// console are those of a run without progress, and the progress line ends when
// the operation does.
TEST_F(SimOperate, ConsoleCallerProgressGoesToTheErrorStream) {
    Downloaded();
    ConsoleCapture console;
    ConsoleCapture progress;
    op.SetConsole(console.File());
    op.SetProgressStream(progress.File());
    info.dwCallerType = CALLER_TYPE_DOS_CMD;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.dwROMDataLen = 0x1000;
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    const std::string texts = console.Text();
    // rfind with position 0 works as a starts-with check on the console text.
    EXPECT_EQ(texts.rfind("Programming ......\nComplete", 0), 0u) << texts;
    EXPECT_EQ(texts.find('%'), std::string::npos) << texts;
    const std::string bar = progress.Text();
    EXPECT_NE(bar.find("%"), std::string::npos) << bar;
    // The progress line has to be ended by the operation's end, so the stream finishes with a
    // newline.
    EXPECT_EQ(bar.back(), '\n');
    EXPECT_EQ(bar.find("Programming"), std::string::npos);
}

TEST_F(SimOperate, WriterStatusCodes) {
    struct Case {
        int code;
        const char* text;
        int event;
        int noWriter;
    };
    // Each row gives a status code, the single text it shows (or none), the window event it raises
    // (0 for none) and the byNoWriter value it leaves. Code 44 is unknown and falls back to the
    // generic text showing 2CH.
    const Case cases[] = {
        {writer::WRITER_ERROR_USER_DATA, "Writer User Data Error(please open the file and download)", 2, 0},
        {writer::WRITER_ERROR_LOCKED, "Chip is Locked", 21, 0},
        {44, "Unexpected Error !! (ErrorCode:  2CH)", 0, 0},
        {writer::WRITER_ERROR_HW_FLASH, "Hardware(Flash) Error", 0, 3},
        {writer::WRITER_ERROR_HW_POWER, nullptr, 0, 3},
    };
    Connected();
    for (const Case& c : cases) {
        // The window's records accumulate, so each case clears them to see only its own status
        // query.
        window.texts.clear();
        window.events.clear();
        // count=1 makes each armed code answer exactly one status poll.
        Control("fault writer=1 kind=code poll=status count=1 value=" + std::to_string(c.code));
        EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), c.code);
        EXPECT_EQ(window.texts, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{})
            << c.code;
        EXPECT_EQ(window.events, c.event ? std::vector<int>{c.event} : std::vector<int>{}) << c.code;
        EXPECT_EQ(+info.byNoWriter, c.noWriter) << c.code;
    }
}

TEST_F(SimOperate, PackageMismatchReadsTheAdapterWord) {
    sim::WriterConfig config;
    config.adapterWord = 0xABCD;
    Connected(config);
    // Status 56 makes the layer read the adapter area, kind DATA_TYPE_SMART_ADAPTER_DATA, through
    // 0x82, and put the adapter word 0xABCD into the text.
    Control("fault writer=1 kind=code poll=status count=1 value=56");
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 56);
    EXPECT_EQ(window.texts.back(), "The selected IC package is not matched to the Pellick($$$ABCD$$$0000H)");
    EXPECT_EQ(TransferKinds(0x82), std::vector<int>{DATA_TYPE_SMART_ADAPTER_DATA});
    // After the read-back, the adapter area is left with a null pointer and a zero length.
    EXPECT_EQ(+info.pbySmartAdapter, nullptr);
    EXPECT_EQ(+info.dwSmartAdapterLen, 0u);

    Control("fault writer=1 kind=code poll=status count=1 value=56");
    // Failing the read of kind 14 with 0x2A makes the text show FFFF instead of the writer's word.
    Control("fault writer=1 kind=code poll=op datakind=14 count=1 value=0x2A");
    EXPECT_EQ(Run(FUN_GET_WRITER_STATUS), 56);
    EXPECT_EQ(window.texts.back(), "The selected IC package is not matched to the Pellick($$$FFFF$$$0000H)");
    // The adapter area is left empty, so a later transfer of it cannot use a stale length.
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_SMART_ADAPTER_DATA), FUN_NOT_DONE);
}

// A transfer that fails with 56 runs the adapter read-back inside its report; the
// transfer's own failure must still be its result.
TEST_F(SimOperate, FailedTransferStaysFailedAcrossTheAdapterReadBack) {
    sim::WriterConfig config;
    config.adapterWord = 0x1234;
    Connected(config);
    auto rom = Pattern(200, 1);
    info.pbyROMData = rom.data();
    info.dwROMDataLen = 200;
    // The 56 comes from the sum step of the data transfer, so the adapter read-back runs within
    // that transfer's failure report.
    Control("fault writer=1 kind=code poll=sum datakind=1 count=1 value=56");
    // The result is the transfer's 56 even though the read-back that runs inside the report
    // succeeds.
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 56);
    EXPECT_EQ(window.texts.back(), "The selected IC package is not matched to the Pellick($$$1234$$$0000H)");
}

TEST_F(SimOperate, DownloadAllSendsTheSequence) {
    auto& w = Connected();
    auto ddf = Pattern(100, 2), rom = Pattern(0x1000, 3);
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 100;
    info.pbyROMData = rom.data(), info.dwROMDataLen = 0x1000;
    body.nBodyType = 1;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    DebugMonitorRecorder monitor;

    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    // The writer holds no seal to take away; the file information last stores the new one.
    EXPECT_EQ(TransferKinds(0x01), (std::vector<int>{4, 16, 0, 5, 6, 8}));
    ASSERT_TRUE(brisalt::SealOf(w.Stores()[8]));
    EXPECT_EQ(w.Stores()[4], ddf);
    EXPECT_EQ(w.Stores()[16], std::vector<BYTE>(2, 0));
    EXPECT_EQ(w.Stores()[0], rom);
    EXPECT_EQ(w.Stores()[5], std::vector<BYTE>(2, 0));
    EXPECT_EQ(w.Stores()[6], std::vector<BYTE>(16, 0));
    EXPECT_FALSE(w.Stores().count(DATA_TYPE_STATISTIC_DATA));
    EXPECT_EQ(+info.pbyRCDataArea, nullptr);
    EXPECT_EQ(+info.pbyAutocommand, nullptr);
    EXPECT_EQ(+info.pbySpecialData, nullptr);
    EXPECT_EQ(window.texts,
              (std::vector<std::string>{"Downloading Driver and File ......",
                                        "Complete and configure intelligent burn(Program,Verify)"}));
    // Each of the first five copies to the monitor is one byte longer than what the writer stored:
    // 100 becomes 101, 2 becomes 3, 0x1000 becomes 0x1001 and 16 becomes 17.
    ASSERT_EQ(monitor.copies.size(), 6u);
    const std::pair<int, DWORD> expected[] = {{4, 101}, {16, 3}, {0, 0x1001}, {5, 3}, {6, 17}, {8, 151}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(monitor.copies[i].kind, ULONG_PTR(expected[i].first));
        EXPECT_EQ(monitor.copies[i].cbData, expected[i].second);
    }
}

TEST_F(SimOperate, FailingDownloadStepStopsTheSequence) {
    Connected();
    auto rom = Pattern(0x400, 4);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 0x400;
    // Only the kind-0 transfer gets a wrong sum, so the sequence stops there: kind 16 went first,
    // and no kind after 0 is sent.
    Control("fault writer=1 kind=wrong-sum datakind=0 count=1");
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), writer::WRITER_ERROR_CHECKSUM);
    EXPECT_EQ(TransferKinds(0x01), (std::vector<int>{16, 0}));
    EXPECT_EQ(window.texts.back(), "Data Checksum Error");
}

TEST_F(SimOperate, UploadsFollowTheRomFlag) {
    Connected();
    std::vector<BYTE> ddf(64);
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 64;
    // With ROM flag 1, the device description counts as not in the writer and flash data is not
    // done. Neither of these uploads sends 0x82.
    Control("romflag writer=1 value=1");
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION), FUN_DATA_NOT_IN_WRITER);
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_FLASH_DATA), FUN_NOT_DONE);
    EXPECT_FALSE(Received(0x82));

    std::vector<BYTE> voice(0x80);
    info.FileBuf.pBufOfVoc = voice.data(), info.FileBuf.nSizeOfVoc = 0x80;
    // Five bytes loaded as kind 3 come back through a ROM-sequence upload into the voice buffer.
    Control("load writer=1 kind=3 hex=0102030405");
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE), 0);
    EXPECT_EQ(TransferKinds(0x82), std::vector<int>{3});
    EXPECT_EQ(voice[0], 1);
    EXPECT_EQ(voice[4], 5);
}

TEST_F(SimOperate, ProgramVerifyAndReadBackThroughTheChip) {
    auto& w = Downloaded();
    auto rom = Pattern(0x1000, 5);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 0x1000;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    // After a full download, Program writes the ROM into chip area 0, which Verify then matches.
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(w.GetChip().areas[0], rom);
    EXPECT_EQ(Run(FUN_VERIFY, 0xFF), 0);
    EXPECT_EQ(Run(FUN_READ, 0xFF), 0);
    std::vector<BYTE> back(0x1000, 0);
    info.pbyROMData = back.data();
    // The trailing 1 is passed with the upload; the copy in back is then required to equal the ROM
    // written.
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE, 0, 0, 1), 0);
    EXPECT_EQ(back, rom);
}

TEST_F(SimOperate, FirmwareUpdateSequenceWritesTheImage) {
    auto& w = Connected();
    // The image has code in its first 0x3000 bytes, a distinct page in its last 0x200 bytes (from
    // 0xE600 to 0xE800), and 0xFF bytes in between.
    std::vector<BYTE> image(0xE800, 0xFF);
    const auto code = Pattern(0x3000, 6);
    std::copy(code.begin(), code.end(), image.begin());
    const auto page = Pattern(0x200, 7);
    std::copy(page.begin(), page.end(), image.begin() + 0xE600);
    info.pbyTempBuf = image.data(), info.dwTempBufLen = 0xE800;

    // The order is erase signature, erase firmware, write, read back, then write signature. Only
    // after the last step is the signature valid.
    EXPECT_EQ(Run(FUN_ERASE_SIGNATURE), 0);
    EXPECT_EQ(Run(FUN_ERASE_FW), 0);
    EXPECT_EQ(Run(FUN_WRITE_FW), 0);
    std::vector<BYTE> back(0xE800, 0);
    info.pbyTempBuf = back.data();
    EXPECT_EQ(Run(FUN_READ_FW), 0);
    EXPECT_EQ(back, image);
    EXPECT_EQ(Run(FUN_WRITE_SIGNATURE), 0);
    EXPECT_TRUE(w.SignatureValid());

    std::vector<BYTE> deviceInfo(8, 0);
    info.pbyTempBuf = deviceInfo.data(), info.dwTempBufLen = 8;
    EXPECT_EQ(Run(FUN_GET_DEVICE_INFO), 0);
    // Bytes 4 and 5 of the eight-byte device information hold the two signature bytes.
    EXPECT_EQ(deviceInfo[4], WRITER_FW_SIGNATURE0);
    EXPECT_EQ(deviceInfo[5], WRITER_FW_SIGNATURE1);
    info.pbyTempBuf = nullptr, info.dwTempBufLen = 0;
}

TEST_F(SimOperate, LogHoldsTheCommandsWithTheirData) {
    Downloaded();
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    std::vector<BYTE> stats(20, 0);
    info.pbyStatisticData = stats.data(), info.dwStatisticDataLen = 20;
    Control("load writer=1 kind=7 hex=000102030405060708090A0B0C0D0E0F10111213");
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_STATISTIC_DATA), 0);
    info.pbyStatisticData = nullptr, info.dwStatisticDataLen = 0;

    const std::string log = ReadFile(home.LogFile());
    // A command without parameters logs its name followed directly by three blank lines, with no
    // parameter block. The check on 552 confirms there is none.
    EXPECT_NE(log.find("- Command Name: WriteAll\r\n\r\n\r\n"), std::string::npos);
    EXPECT_NE(log.find("  WriteAll Return: 0H\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(log.find("- Command Name: WriteAll\r\n- Command Parameter"), std::string::npos);
    // Uploaded data is dumped sixteen hex bytes per line, each byte followed by a space.
    EXPECT_NE(
        log.find("  UploadToPC Return: 0H\r\n  Data:\r\n  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
                 "\r\n  10 11 12 13 \r\n\r\n"),
        std::string::npos);
    EXPECT_NE(log.find("- Command Name: ConnectToWriter"), std::string::npos);
}

TEST_F(SimOperate, UnwritableLogChangesNoResult) {
    // Putting a directory where the log file belongs makes the log unwritable, yet every result
    // must stay 0.
    std::filesystem::remove(home.LogFile());
    std::filesystem::create_directories(home.LogFile());
    Downloaded();
    auto rom = Pattern(0x1000, 8);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 0x1000;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    EXPECT_EQ(Run(FUN_WRITE, 0xFF), 0);
    EXPECT_EQ(Run(FUN_VERIFY, 0xFF), 0);
}

// The image behind a Write IC may be shorter than the writer's 64-byte block.
TEST_F(SimOperate, WriteIcSendsAShortImageInAFullBlock) {
    auto& w = Connected();
    std::vector<BYTE> image{0x11, 0x22, 0x33, 0x44, 0x55};
    info.pbyROMData = image.data(), info.dwROMDataLen = 5;
    // Offset 0x20 with five bytes must land at chip bytes 0x20 to 0x24; the log records the offset
    // in decimal as 32.
    EXPECT_EQ(Run(FUN_WRITE_IC, 0, 0x20, 0, 0), 0);
    const auto& chip = w.GetChip().areas[0];
    ASSERT_GE(chip.size(), 0x25u);
    EXPECT_EQ(std::vector<BYTE>(chip.begin() + 0x20, chip.begin() + 0x25), image);
    const std::string log = ReadFile(home.LogFile());
    EXPECT_NE(log.find("- Command Name: WriteIC\r\n- Command Parameter\r\n  Data Type: 0\r\n  Offset: 32\r\n "
                       "IsOrIcData: 0\r\n  Size:5\r\n  Data:\r\n  11 22 33 44 55 \r\n\r\n"),
              std::string::npos);
}

// A transfer of 16 MiB or more cannot be announced in the command's 24 bits: it is
// refused with a text before any frame reaches the writer.
TEST_F(SimOperate, DownloadOfSixteenMiBOrMoreIsRefusedBeforeAnyFrame) {
    auto& w = Connected();
    // (1 << 24) + 64 = 16777280 bytes, which is over the 24-bit maximum of 16777215 that the text
    // quotes.
    std::vector<BYTE> image((1u << 24) + 64, 0x5A);
    info.pbyROMData = image.data();
    info.dwROMDataLen = static_cast<DWORD>(image.size());
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), FUN_NOT_DONE);
    EXPECT_TRUE(bus.Trace().empty());
    EXPECT_TRUE(w.Stores().empty());
    ASSERT_EQ(window.texts.size(), 1u);
    EXPECT_EQ(window.texts[0], "Data too large for the writer (16777280 bytes; at most 16777215 at a time)");
    // Clearing the pointer leaves info holding no address of the vector, which is freed when the
    // test ends.
    info.pbyROMData = nullptr;
}
