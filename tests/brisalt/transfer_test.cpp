// Downloads and uploads over a scripted writer: which kinds move, in which
// order, with which stand-in blocks, texts and results.
#include "Fixture.h"

#include "writer/brisalt/core/Seal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

std::vector<int> Kinds(const std::vector<FakeTransfer>& transfers) {
    std::vector<int> kinds;
    for (const auto& t : transfers)
        kinds.push_back(t.kind);
    return kinds;
}

// A whole download is wrapped in the file information: its first exchanges read the
// writer's and give it back without its seal (the scripted writer holds a sealed one),
// its last stores a fresh seal. The transfers between the two.
std::vector<FakeTransfer> Inside(const std::vector<FakeTransfer>& transfers) {
    if (transfers.size() < 4) {
        ADD_FAILURE() << "no file information around the download";
        return {};
    }
    const FakeTransfer& read = transfers[0];
    const FakeTransfer& cleared = transfers[1];
    const FakeTransfer& last = transfers.back();
    EXPECT_TRUE(!read.download && read.kind == DATA_TYPE_FILE_INFORMATION && brisalt::SealOf(read.bytes));
    EXPECT_TRUE(cleared.download && cleared.kind == DATA_TYPE_FILE_INFORMATION &&
                !brisalt::SealOf(cleared.bytes));
    // Everything else of the writer's file information stays.
    EXPECT_EQ(brisalt::WithSeal(read.bytes, std::nullopt), cleared.bytes);
    EXPECT_TRUE(last.download && last.kind == DATA_TYPE_FILE_INFORMATION && brisalt::SealOf(last.bytes));
    // Before the seal, the writer's file information is read: another download's seal
    // there would leave this one unsealed.
    const FakeTransfer& looked = transfers[transfers.size() - 2];
    EXPECT_TRUE(!looked.download && looked.kind == DATA_TYPE_FILE_INFORMATION && !brisalt::SealOf(looked.bytes));
    return {transfers.begin() + 2, transfers.end() - 2};
}

} // namespace

using TransferTest = BrisaltFixture;

TEST_F(TransferTest, DownloadAllWithOnlyDriverAndRomSendsStandInsInOrder) {
    std::vector<BYTE> ddf(40, 0xDD), rom(300, 0x5A);
    info.pbyDeviceDescription = ddf.data();
    info.dwDeviceDescriptionLen = 40;
    info.pbyROMData = rom.data();
    info.dwROMDataLen = 300;
    info.dwSpecialDataLen = 99; // a length without a block is no block
    body.nBodyType = 0x101;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    DebugMonitorRecorder monitor;

    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);

    const auto transfers = Inside(writer.Transfers());
    EXPECT_EQ(Kinds(transfers), (std::vector<int>{4, 16, 0, 5, 6}));
    EXPECT_EQ(transfers[1].bytes, std::vector<BYTE>(2, 0));
    EXPECT_EQ(transfers[2].bytes, rom);
    EXPECT_EQ(transfers[3].bytes, std::vector<BYTE>(2, 0));
    EXPECT_EQ(transfers[4].bytes, std::vector<BYTE>(16, 0));
    for (const auto& t : transfers)
        EXPECT_EQ(t.subType, 0);
    EXPECT_EQ(+info.pbyRCDataArea, nullptr);
    EXPECT_EQ(+info.pbyAutocommand, nullptr);
    EXPECT_EQ(+info.pbySpecialData, nullptr);
    EXPECT_EQ(+info.dwRCDataAreaLen, 0u);
    EXPECT_EQ(+info.dwAutocommandLen, 0u);
    EXPECT_EQ(+info.dwSpecialDataLen, 0u);
    EXPECT_EQ(window.texts,
              (std::vector<std::string>{"Downloading Driver and File ......",
                                        "Complete and configure intelligent burn(Program,Verify)"}));

    // The read of the writer's file information is the clearing's own, with no copy.
    ASSERT_EQ(monitor.copies.size(), 7u);
    const std::pair<int, DWORD> expected[] = {{8, 151}, {4, 41}, {16, 3}, {0, 301},
                                              {5, 3},   {6, 17}, {8, 151}};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(monitor.copies[i].kind, ULONG_PTR(expected[i].first));
        EXPECT_EQ(monitor.copies[i].cbData, expected[i].second);
    }
    EXPECT_TRUE(std::equal(rom.begin(), rom.end(), monitor.copies[3].bytes.begin()));
    EXPECT_EQ(std::vector<BYTE>(monitor.copies[3].bytes.begin() + 300, monitor.copies[3].bytes.end()),
              std::vector<BYTE>(16, 0));
}

// Only the monitor dialog gets the copies, not any window that shares its title.
TEST_F(TransferTest, DebugMonitorCopiesGoToTheMonitorDialogOnly) {
    std::vector<BYTE> rom(10, 1);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 10;
    DebugMonitorRecorder impostor("SomeOtherClass");
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 0);
    EXPECT_TRUE(impostor.copies.empty());
    DebugMonitorRecorder monitor;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 0);
    ASSERT_EQ(monitor.copies.size(), 1u);
    EXPECT_EQ(monitor.copies[0].cbData, 11u);
    EXPECT_TRUE(impostor.copies.empty());
    writer.transferResult[DATA_TYPE_DATA] =
        writer::WRITER_ERROR_CHECKSUM; // a failed transfer has nothing to show
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), writer::WRITER_ERROR_CHECKSUM);
    EXPECT_EQ(monitor.copies.size(), 1u);
}

TEST_F(TransferTest, DownloadAllCompletionTextFollowsTheIc) {
    struct Case {
        const char* name;
        DWORD type;
        const char* text;
    };
    const Case cases[] = {
        {"VOICE", 2, "Complete and configure intelligent burn(Erase,Program,Verify)"},
        {"ABC", 0x202, "Complete and configure intelligent burn(Erase,Program,Verify,Lock)"},
        {"ABC", 3, "Complete and configure intelligent burn(Erase,Program,Verify,Lock)"},
        {"ABC", 7, "Complete and ok"},
    };
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    for (const Case& c : cases) {
        std::snprintf(body.szBody, sizeof body.szBody, "%s", c.name);
        body.nBodyType = c.type;
        window.texts.clear();
        EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
        EXPECT_EQ(window.texts.back(), c.text) << c.name << c.type;
    }
    info.pBody = nullptr;
    window.texts.clear();
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Downloading Driver and File ......"});
}

TEST_F(TransferTest, DownloadAllWithEveryAreaSendsEachOnceInOrder) {
    std::vector<BYTE> ddf(8, 1), rc(6, 2), ldo(47, 3), temp(5, 4), lock(8, 5), fileInfo(9, 6), rom(64, 7),
        voice(12, 8), autoCommand(3, 9), special(16, 10);
    ldo[0] = 47; // the record's own length
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 8;
    info.pbyRCDataArea = rc.data(), info.dwRCDataAreaLen = 6;
    info.pbyTrimLDO = ldo.data();
    info.pbyRCTempDataArea = temp.data(), info.dwRCTempDataAreaLen = 5;
    info.pbyPartialLockMap = lock.data(), info.dwPartialLockMapLen = 8;
    info.pbyFileInfo = fileInfo.data(), info.dwFileInfoLen = 9;
    info.pbyROMData = rom.data(), info.dwROMDataLen = 64;
    info.FileBuf.pBufOfVoc = voice.data(), info.FileBuf.nSizeOfVoc = 12;
    info.pbyAutocommand = autoCommand.data(), info.dwAutocommandLen = 3;
    info.pbySpecialData = special.data(), info.dwSpecialDataLen = 16;

    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);

    const auto transfers = Inside(writer.Transfers());
    EXPECT_EQ(Kinds(transfers), (std::vector<int>{4, 16, 35, 40, 2, 8, 0, 3, 5, 6}));
    const std::vector<BYTE>* sent[] = {&ddf,      &rc,  &ldo,   &temp,        &lock,
                                       &fileInfo, &rom, &voice, &autoCommand, &special};
    for (std::size_t i = 0; i < std::min(transfers.size(), std::size(sent)); ++i)
        EXPECT_EQ(transfers[i].bytes, *sent[i]) << "transfer " << i;
}

TEST_F(TransferTest, FailingStepStopsTheSequence) {
    std::vector<BYTE> ddf(8), lock(8), rom(64);
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 8;
    info.pbyPartialLockMap = lock.data(), info.dwPartialLockMapLen = 8;
    info.pbyROMData = rom.data(), info.dwROMDataLen = 64;
    writer.transferResult[DATA_TYPE_FILE] = writer::WRITER_ERROR_CHECKSUM;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), writer::WRITER_ERROR_CHECKSUM);
    // Broken off before its end: no seal.
    EXPECT_EQ(Kinds(writer.Transfers()), (std::vector<int>{8, 8, 4, 16, 2, 0}));
    EXPECT_EQ(window.texts.back(), "Data Checksum Error");

    writer.transferResult.clear();
    writer.transferResult[DATA_TYPE_PARTIAL_LOCK_MAP] = 41; // the lock map and the driver fail with 1
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 1);
}

TEST_F(TransferTest, QuickSequenceShowsEachStep) {
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_QUICK_SEQUENCE), 0);
    EXPECT_EQ(Kinds(writer.Transfers()), (std::vector<int>{5, 6}));
    EXPECT_EQ(window.texts,
              (std::vector<std::string>{"Downloading Auto Command ......", "Complete and ok",
                                        "Downloading User Specified Data ......", "Complete and ok"}));
}

TEST_F(TransferTest, LdoRecordLengthComesFromItsFirstByteAndIsBounded) {
    std::vector<BYTE> trim(47, 0x33);
    info.pbyTrimLDO = trim.data();
    trim[0] = 47;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    EXPECT_EQ(writer.Transfers()[3].kind, DATA_TYPE_LDO_CALIBRATION);
    EXPECT_EQ(writer.Transfers()[3].bytes.size(), 47u);

    trim[0] = 48; // longer than the record
    const auto before = writer.Transfers().size();
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), FUN_NOT_DONE);
    EXPECT_EQ(Kinds(writer.Transfers()).back(), DATA_TYPE_RC_CALIBRATION);
    // The new download's first exchanges take away the seal the last one left (read,
    // given back); the RC area follows.
    EXPECT_EQ(writer.Transfers().size(), before + 3);
}

TEST_F(TransferTest, SingleKindsNeedTheirArea) {
    for (int kind :
         {0, 1, 2, 4, 5, 6, 7, 8, 12, 14, 15, 16, 17, 23, 24, 25, 26, 27, 28, 32, 33, 35, 40, 99, 252})
        EXPECT_EQ(Run(FUN_DOWNLOAD, kind), FUN_NOT_DONE) << kind;
    EXPECT_TRUE(writer.Transfers().empty());
    EXPECT_EQ(Run(FUN_DOWNLOAD, 256), FUN_NOT_DONE);
    EXPECT_EQ(Run(FUN_DOWNLOAD, -1), FUN_NOT_DONE);
}

// A length without a buffer behind it is refused in both directions instead of
// being read or written through a null pointer.
TEST_F(TransferTest, LengthWithoutBufferIsRefused) {
    info.dwROMDataLen = 64;
    info.dwTempBufLen = 64;
    info.dwSmartAdapterLen = 64;
    info.dwCurrentSPLen = 8;
    info.dwAutocommandLen = 4;
    info.FileBuf.nSizeOfVoc = 32;
    for (int kind : {1, 3, 14, 23, 25, 33})
        EXPECT_EQ(Run(FUN_DOWNLOAD, kind, 0, 0, 1), FUN_NOT_DONE) << kind;
    for (int kind : {1, 12, 14, 17, 23, 33})
        EXPECT_EQ(Run(FUN_UPLOAD, kind), FUN_NOT_DONE) << kind;
    EXPECT_TRUE(writer.Transfers().empty());
}

TEST_F(TransferTest, SingleKindResultsAndTexts) {
    std::vector<BYTE> rom(10, 1), voice(20, 2), temp(30, 3);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 10;
    info.FileBuf.pBufOfVoc = voice.data(), info.FileBuf.nSizeOfVoc = 20;
    info.pbyTempBuf = temp.data(), info.dwTempBufLen = 30;

    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA, 0, 0, 1), 0);
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Programming data ......", "Complete and ok"}));
    // Flash data, the clone ROM and the stage-B auto command report success as 0.
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_FLASH_DATA), 0);
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_CLONE_MCU_ROM), 0);
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_AUTO_COMMAND_STAGE_B), 0);
    EXPECT_EQ(+info.pbyAutocommand, nullptr);
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_LCD_DATA, 0, 0, 0, 7), 0);
    const auto t = writer.Transfers();
    // The clone copy opens a new image: the writer's seal goes first.
    EXPECT_EQ(Kinds(t), (std::vector<int>{1, 3, 8, 8, 24, 29, 33}));
    EXPECT_EQ(t[5].bytes, std::vector<BYTE>(2, 0));
    EXPECT_EQ(t[6].subType, 7);
    EXPECT_EQ(window.texts.size(), 2u); // the other kinds ran without their texts

    writer.transferResult[DATA_TYPE_FLASH_DATA] = writer::WRITER_ERROR_CHECKSUM;
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_FLASH_DATA), writer::WRITER_ERROR_CHECKSUM);
}

TEST_F(TransferTest, UploadChecksTheRomFlag) {
    std::vector<BYTE> ddf(16);
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 16;
    writer.romFlag = ROM_FLAG_ROM_DATA;
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION), FUN_DATA_NOT_IN_WRITER);
    EXPECT_EQ(writer.Count("UploadToPC"), 0);
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_FLASH_DATA), FUN_NOT_DONE);
    EXPECT_EQ(writer.Count("UploadToPC"), 0);

    writer.romFlag = 0xFF;
    writer.uploadSource[DATA_TYPE_DEVICE_DESCRIPTION] = std::vector<BYTE>(16, 0x44);
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION, 0, 0, 0, 2), 0);
    EXPECT_EQ(ddf, std::vector<BYTE>(16, 0x44));
    EXPECT_EQ(writer.Transfers().back().subType, 2);
    writer.transferResult[DATA_TYPE_DEVICE_DESCRIPTION] = writer::WRITER_ERROR_CHECKSUM;
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION), 1);

    writer.romFlagResult = writer::WRITER_NO_ANSWER;
    window.texts.clear();
    info.bIsShowMsg = 0; // the flag request's failure is reported regardless
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DEVICE_DESCRIPTION), writer::WRITER_NO_ANSWER);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Timeout"});
}

// Each kind the writer keeps in its own store comes up only when the writer's ROM
// flag has that kind's bit: any other bit set is not enough.
TEST_F(TransferTest, UploadOfAStoredKindNeedsItsOwnRomFlagBit) {
    // The information block is packed: its fields are set by name, not through member pointers.
    using SetArea = void (*)(_GLOBAL_INFO&, BYTE*, DWORD);
    struct Case {
        int kind;
        BYTE bit;
        SetArea set;
    };
    const Case cases[] = {
        {DATA_TYPE_DEVICE_DESCRIPTION, ROM_FLAG_DEVICE_DESCRIPTION,
         [](_GLOBAL_INFO& g, BYTE* p, DWORD n) { g.pbyDeviceDescription = p, g.dwDeviceDescriptionLen = n; }},
        {DATA_TYPE_AUTO_COMMAND, ROM_FLAG_AUTO_COMMAND,
         [](_GLOBAL_INFO& g, BYTE* p, DWORD n) { g.pbyAutocommand = p, g.dwAutocommandLen = n; }},
        {DATA_TYPE_USER_SPECIFIED_DATA, ROM_FLAG_USER_SPECIFIED_DATA,
         [](_GLOBAL_INFO& g, BYTE* p, DWORD n) { g.pbySpecialData = p, g.dwSpecialDataLen = n; }},
        {DATA_TYPE_FILE_INFORMATION, ROM_FLAG_FILE_INFORMATION,
         [](_GLOBAL_INFO& g, BYTE* p, DWORD n) { g.pbyFileInfo = p, g.dwFileInfoLen = n; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<BYTE> buffer(8);
        c.set(info, buffer.data(), 8);
        writer.uploadSource[c.kind] = std::vector<BYTE>(8, 0x3C);
        const int before = writer.Count("UploadToPC");
        writer.romFlag = static_cast<BYTE>(~c.bit);
        EXPECT_EQ(Run(FUN_UPLOAD, c.kind), FUN_DATA_NOT_IN_WRITER);
        EXPECT_EQ(writer.Count("UploadToPC"), before);
        EXPECT_EQ(buffer, std::vector<BYTE>(8, 0));
        writer.romFlag = c.bit;
        EXPECT_EQ(Run(FUN_UPLOAD, c.kind), 0);
        EXPECT_EQ(buffer, std::vector<BYTE>(8, 0x3C));
        c.set(info, nullptr, 0);
    }
}

TEST_F(TransferTest, RomSequenceUploadsWhatHasABuffer) {
    std::vector<BYTE> voice(20);
    info.FileBuf.pBufOfVoc = voice.data(), info.FileBuf.nSizeOfVoc = 20;
    writer.romFlag = 0;
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE), 0);
    EXPECT_EQ(Kinds(writer.Transfers()), std::vector<int>{3});

    std::vector<BYTE> rom(20);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 20;
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE), FUN_DATA_NOT_IN_WRITER);
    writer.romFlag = ROM_FLAG_ROM_DATA;
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE, 0, 0, 1), 0);
    EXPECT_EQ(Kinds(writer.Transfers()), (std::vector<int>{3, 0}));
}

TEST_F(TransferTest, UploadDoneOnlyReportsCompletion) {
    EXPECT_EQ(Run(FUN_UPLOAD, DATA_TYPE_UPLOAD_DONE), 0);
    EXPECT_EQ(window.texts, std::vector<std::string>{"Complete and ok"});
    EXPECT_TRUE(writer.Transfers().empty());
}

TEST_F(TransferTest, BusyWriterIsRefusedBeforeATransfer) {
    std::vector<BYTE> rom(10);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 10;
    writer.status = [](std::array<BYTE, 8>& s) {
        s = {0xFF, 0, 0, 0, 0, 0, 0, 0};
        return 0;
    };
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 255);
    EXPECT_TRUE(writer.Transfers().empty());
    EXPECT_EQ(window.texts, std::vector<std::string>{"Writer is Busy"});
}

// A record handed over all zero is a working start: caller type 0, no IC, no
// writer areas; nothing is sent from the statistic data, which nothing fills.
TEST_F(TransferTest, ZeroRecordIsAValidStart) {
    _GLOBAL_INFO zero{};
    CFunOperate fresh(app, FakeWriter::Table());
    fresh.InitModule(&zero);
    EXPECT_EQ(fresh.FunOperate(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL, 0, 0, 0, 0), 0);
    EXPECT_EQ(Kinds(Inside(writer.Transfers())), (std::vector<int>{16, 5, 6}));
    EXPECT_EQ(fresh.FunOperate(FUN_DOWNLOAD, DATA_TYPE_STATISTIC_DATA, 0, 0, 0, 0), FUN_NOT_DONE);
    EXPECT_EQ(writer.Transfers().size(), 7u);
    const _GLOBAL_INFO empty{};
    EXPECT_EQ(std::memcmp(&zero, &empty, sizeof zero), 0);
}

// While a transfer runs, the caller's thread serves its own messages as they come
// and keeps the bar following the writer's progress: the transfer below ends only
// once both have happened (or, should they never, after a generous bound).
TEST_F(TransferTest, CallerServesItsMessagesAndProgressWhileATransferRuns) {
    std::atomic<bool> served{false};
    HWND other = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_USER + 7)
            served = true;
        return 0;
    });
    writer.whileTransferring = [&] {
        PostMessage(other, WM_USER + 7, 0, 0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(served && writer.progressReads >= 2) && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<BYTE> rom(100, 0x11);
    info.pbyROMData = rom.data();
    info.dwROMDataLen = static_cast<DWORD>(rom.size());
    EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 0);
    EXPECT_TRUE(served);
    EXPECT_GE(writer.progressReads, 2);
    EXPECT_EQ(std::count(window.positions.begin(), window.positions.end(), 50), writer.progressReads);
    EXPECT_EQ(window.texts, (std::vector<std::string>{"Downloading data ......", "Complete and ok"}));
    DestroyWindow(other);
}

// A console caller has no window to serve: its short transfer (eight blocks at
// most) moves on its own thread, whole. A longer one, or any transfer of a caller
// with windows, moves on a thread of its own while the caller serves and shows
// progress.
TEST_F(TransferTest, OnlyAConsoleCallersShortTransferMovesOnItsThread) {
    const struct {
        DWORD callerType;
        DWORD length;
        bool onCallersThread;
    } cases[] = {
        {CALLER_TYPE_DOS_CMD, 512, true},
        {CALLER_TYPE_DOS_CMD, 513, false},
        {CALLER_TYPE_UI, 1, false},
    };
    ConsoleCapture console;
    op.SetConsole(console.File());
    op.SetProgressStream(console.File());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caller " << c.callerType << ", " << c.length << " bytes");
        std::thread::id mover;
        writer.whileTransferring = [&] { mover = std::this_thread::get_id(); };
        std::vector<BYTE> rom(c.length);
        for (std::size_t i = 0; i < rom.size(); ++i)
            rom[i] = static_cast<BYTE>(i * 7);
        info.dwCallerType = c.callerType;
        info.pbyROMData = rom.data();
        info.dwROMDataLen = c.length;
        EXPECT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DATA), 0);
        EXPECT_EQ(mover == std::this_thread::get_id(), c.onCallersThread);
        ASSERT_FALSE(writer.Transfers().empty());
        EXPECT_EQ(writer.Transfers().back().bytes, rom);
    }
}

static_assert(sizeof(_GLOBAL_INFO) == 254);
static_assert(offsetof(_GLOBAL_INFO, dwCallerType) == 4);
static_assert(offsetof(_GLOBAL_INFO, FileBuf) == 35);
static_assert(offsetof(_GLOBAL_INFO, pbyROMData) == 83);
static_assert(offsetof(_GLOBAL_INFO, bSecurityMode) == 239);
static_assert(offsetof(_GLOBAL_INFO, pbyTrimLDO) == 245);
static_assert(offsetof(_GLOBAL_INFO, byMinVer) == 253);
