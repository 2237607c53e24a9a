// The USB command log: entry formats, the size rule, a log that cannot be
// written, and several processes appending at once.
#include "Fixture.h"
#include "SimFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/made_reference.h"
#include "writer/protocol/DataKinds.h"

#include <cstdlib>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const LogTime kTime{2024, 3, 7, 9, 5, 4, 12};
constexpr timespec kOverOneSecond{1, 50'000'000};

} // namespace

TEST(LogFormat, RequestAndResultEntries) {
    struct Case {
        bool isResult;
        const char* name;
        const char* text;
        DWORD result;
        std::vector<BYTE> data;
        const char* expected;
    };
    const Case cases[] = {
        {false, "WriteAll", "", 0, {}, "# Time: 2024/3/7 9:5:4:12\r\n- Command Name: WriteAll\r\n\r\n\r\n"},
        {true, "WriteAll", "", 0, {}, "# Time: 2024/3/7 9:5:4:12\r\n  WriteAll Return: 0H\r\n\r\n\r\n"},
        {false,
         "SelectWriter",
         "  WriterNo: 2\n",
         0,
         {},
         "# Time: 2024/3/7 9:5:4:12\r\n- Command Name: SelectWriter\r\n- Command Parameter\r\n  WriterNo: "
         "2\r\n\r\n"
         "\r\n"},
        {true,
         "GetRomFlag",
         "  ROM Flag: 1FH\n",
         254,
         {},
         "# Time: 2024/3/7 9:5:4:12\r\n  GetRomFlag Return: FEH\r\n  Other Return Value:\r\n  ROM Flag: "
         "1FH\r\n\r\n"
         "\r\n"},
        {true,
         "GetTransProgress",
         "",
         DWORD(-1),
         {},
         "# Time: 2024/3/7 9:5:4:12\r\n  GetTransProgress Return: FFFFFFFFH\r\n\r\n\r\n"},
        // A request with data but no parameters still opens the parameter part.
        {false,
         "X",
         "",
         0,
         {0x01, 0xAB},
         "# Time: 2024/3/7 9:5:4:12\r\n- Command Name: X\r\n- Command Parameter\r\n"
         "  Data:\r\n  01 AB \r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogEntry(kTime, c.isResult, c.name, c.text, c.result, c.data.data(),
                                 static_cast<DWORD>(c.data.size())),
                  c.expected)
            << c.name;
}

TEST(LogFormat, DataDumpHasSixteenBytesALine) {
    std::vector<BYTE> data(20);
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<BYTE>(i);
    const std::string entry = FormatLogEntry(kTime, true, "UploadToPC", "", 0, data.data(), 20);
    EXPECT_NE(
        entry.find("  Data:\r\n  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n  10 11 12 13 \r\n\r\n"),
        std::string::npos);
}

// Every byte value in every column, whole lines (in blocks of several lines and
// the lines left over) and a part line after them, against the dump written out
// the plain way.
TEST(LogFormat, DumpOfEveryByteValue) {
    for (const std::size_t size : {std::size_t{16 * 48 + 7}, std::size_t{16 * 49}, std::size_t{16 * 50 + 1},
                                   std::size_t{16 * 51 + 15}, std::size_t{16 * 3}}) {
        SCOPED_TRACE(size);
        std::vector<BYTE> data(size);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(i * 17 + i / 256);
        std::string expected = "  Data:";
        for (std::size_t i = 0; i < data.size(); ++i) {
            char cell[4];
            std::snprintf(cell, sizeof cell, "%02X ", data[i]);
            expected += (i % 16 == 0 ? "\r\n  " : "") + std::string(cell);
        }
        expected += "\r\n\r\n";
        const std::string entry =
            FormatLogEntry(kTime, true, "UploadToPC", "", 0, data.data(), static_cast<DWORD>(data.size()));
        ASSERT_GE(entry.size(), expected.size());
        EXPECT_EQ(entry.substr(entry.size() - expected.size()), expected);
    }
}

class LogFileTest : public ::testing::Test {
protected:
    TempDataHome home;
    platform::FakeClock clock;
    FakeWriter writer;
};

TEST_F(LogFileTest, CommandsAreLoggedInTheUsersDataFolder) {
    CBrisaltApp app;
    EXPECT_EQ(app.LogPath(), home.LogFile());
    CUsbCommand usb(app, FakeWriter::Table());
    EXPECT_EQ(usb.Write(0xFF, 0, 0), 0);
    EXPECT_EQ(usb.Write(3, 0x10, 0x200), 0);
    std::vector<BYTE> buffer(20);
    writer.uploadSource[7] = std::vector<BYTE>(20, 0x7E);
    EXPECT_EQ(usb.UploadToPC(7, 20, buffer.data(), 1), 0);

    const std::string log = ReadFile(home.LogFile());
    EXPECT_NE(log.find("- Command Name: WriteAll\r\n\r\n\r\n"), std::string::npos);
    EXPECT_NE(log.find("  WriteAll Return: 0H\r\n"), std::string::npos);
    EXPECT_NE(log.find("- Command Name: Write\r\n- Command Parameter\r\n  Data Type: 3H\r\n  Offset: 10H\r\n"
                       "  Size: 200H\r\n\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(
        log.find("- Command Name: UploadToPC\r\n- Command Parameter\r\n  Data Type: 7h\r\n  Size: 14h\r\n"
                 "  Sub-Data Type: 1h\r\n\r\n\r\n"),
        std::string::npos);
    EXPECT_NE(
        log.find("  UploadToPC Return: 0H\r\n  Data:\r\n  7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E 7E "
                 "\r\n  7E 7E 7E 7E \r\n\r\n"),
        std::string::npos);
}

// A dump larger than the pieces it is streamed in reads as one entry made whole.
TEST_F(LogFileTest, StreamedDumpEqualsTheWholeEntry) {
    CBrisaltApp app;
    for (const DWORD size : {DWORD{1}, DWORD{16 * 1024}, DWORD{40'001}}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(home.LogFile());
        std::vector<BYTE> data(size);
        for (DWORD i = 0; i < size; ++i)
            data[i] = static_cast<BYTE>(i * 13 + (i >> 9));
        ASSERT_EQ(app.WriteLog(false, "DownloadToFlash", "  Size: x\n", 0, data.data(), size), 1);
        const std::string log = ReadFile(home.LogFile());
        const std::string expected =
            FormatLogEntry(kTime, false, "DownloadToFlash", "  Size: x\n", 0, data.data(), size);
        const std::size_t logBody = log.find("\r\n"), expectedBody = expected.find("\r\n");
        ASSERT_NE(logBody, std::string::npos);
        EXPECT_EQ(log.substr(logBody), expected.substr(expectedBody));
    }
}

// Dumps around and well beyond the piece a dump is written in, including ones large
// enough to have their room reserved first: the file holds exactly the entry, and no
// byte more than its text.
TEST_F(LogFileTest, LargeDumpsAreWrittenExactly) {
    CBrisaltApp app;
    for (const DWORD size : {DWORD{65'535}, DWORD{65'536}, DWORD{65'537}, DWORD{196'613}, DWORD{1'000'003}}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(home.LogFile());
        std::vector<BYTE> data(size);
        for (DWORD i = 0; i < size; ++i)
            data[i] = static_cast<BYTE>(i * 7 + (i >> 11));
        ASSERT_EQ(app.WriteLog(true, "UploadToPC", "", 0, data.data(), size), 1);
        ASSERT_EQ(app.WriteLog(true, "GetTransProgress", "", 5), 1);
        const std::string log = ReadFile(home.LogFile());
        const std::string first = FormatLogEntry(kTime, true, "UploadToPC", "", 0, data.data(), size);
        const std::string second = FormatLogEntry(kTime, true, "GetTransProgress", "", 5, nullptr, 0);
        const std::size_t firstBody = first.find("\r\n"), secondBody = second.find("\r\n");
        const std::size_t split = log.find("# Time: ", 1);
        ASSERT_NE(split, std::string::npos);
        EXPECT_EQ(log.substr(log.find("\r\n"), split - log.find("\r\n")), first.substr(firstBody));
        EXPECT_EQ(log.substr(log.find("\r\n", split)), second.substr(secondBody));
        EXPECT_EQ(std::filesystem::file_size(home.LogFile()), log.size());
    }
}

TEST_F(LogFileTest, TheLogOverTheLimitIsStartedAfresh) {
    CBrisaltApp app;
    {
        std::ofstream big(home.LogFile(), std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kMaxLogSize));
        big.put('x'); // 104,857,601 bytes, sparse
    }
    ASSERT_EQ(std::filesystem::file_size(home.LogFile()), kMaxLogSize + 1);
    EXPECT_EQ(app.WriteLog(false, "Auto", "", 0), 1);
    const std::string log = ReadFile(home.LogFile());
    EXPECT_EQ(log.rfind("# Time: ", 0), 0u);
    EXPECT_LT(log.size(), 200u);

    // Exactly at the limit it stays.
    std::filesystem::resize_file(home.LogFile(), kMaxLogSize);
    EXPECT_EQ(app.WriteLog(false, "Auto", "", 0), 1);
    EXPECT_GT(std::filesystem::file_size(home.LogFile()), kMaxLogSize);
}

// The log stays open between entries, yet an entry after the file was deleted or
// moved away goes to a file of the log's name.
TEST_F(LogFileTest, EntriesFollowTheName) {
    CBrisaltApp app;
    ASSERT_EQ(app.WriteLog(false, "First", "", 0), 1);
    std::filesystem::remove(home.LogFile());
    ASSERT_EQ(app.WriteLog(false, "Second", "", 0), 1);
    EXPECT_NE(ReadFile(home.LogFile()).find("Second"), std::string::npos);
    std::filesystem::rename(home.LogFile(), home.Dir() / "moved.txt");
    clock_nanosleep(CLOCK_MONOTONIC, 0, &kOverOneSecond, nullptr); // the name is checked now and then
    ASSERT_EQ(app.WriteLog(false, "Third", "", 0), 1);
    EXPECT_EQ(ReadFile(home.LogFile()).find("Second"), std::string::npos);
    EXPECT_NE(ReadFile(home.LogFile()).find("Third"), std::string::npos);
}

// A log that cannot be written loses its entries and nothing else. (Tests may
// run as a user who writes read-only files, so the log's name is taken by a folder.)
TEST_F(LogFileTest, UnwritableLogChangesNoResult) {
    std::filesystem::create_directories(home.LogFile());
    CBrisaltApp app;
    EXPECT_EQ(app.WriteLog(false, "Auto", "", 0), 0);
    CFunOperate op(app, FakeWriter::Table());
    _GLOBAL_INFO info{};
    op.InitModule(&info);
    writer.connectResult = 100;
    EXPECT_EQ(op.FunOperate(FUN_CONNECT_WRITER, 0, 0, 0, 0, 0), 5);
    EXPECT_EQ(op.FunOperate(FUN_WRITE, 0xFF, 0, 0, 0, 0), 0);
    writer.results["VerifyAll"] = writer::WRITER_ERROR_VERIFY;
    EXPECT_EQ(op.FunOperate(FUN_VERIFY, 0xFF, 0, 0, 0, 0), writer::WRITER_ERROR_VERIFY);
    std::vector<BYTE> rom(100, 1);
    info.pbyROMData = rom.data(), info.dwROMDataLen = 100;
    EXPECT_EQ(op.FunOperate(FUN_DOWNLOAD, DATA_TYPE_DATA, 0, 0, 0, 0), 0); // from the transfer thread too
}

// Processes that share the log never interleave parts of their entries, even
// while one of them starts the file afresh.
TEST_F(LogFileTest, ConcurrentProcessesWriteWholeEntries) {
    constexpr int kProcesses = 4;
    constexpr int kEntries = 300;
    const std::string text(180, 'p');
    std::filesystem::create_directories(home.LogFile().parent_path());
    std::vector<quillon_test::ChildProcess> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(quillon_test::ChildProcess::Run([&] {
            CBrisaltApp app(home.LogFile(), 64 * 1024);
            std::vector<BYTE> data(40, static_cast<BYTE>(p));
            for (int i = 0; i < kEntries; ++i)
                app.WriteLog(i % 2 != 0, "Proc" + std::to_string(p), text, i, data.data(), 40);
            ::_exit(0); // as a process that ends with the log open
            return 0;
        }));
        ASSERT_GT(children.back().Pid(), 0);
    }
    for (quillon_test::ChildProcess& child : children) {
        const auto end = child.Wait(std::chrono::seconds(60));
        ASSERT_TRUE(end.has_value()) << "a writer of the log never ended";
        EXPECT_TRUE(end->ExitedWith(0)) << end->Describe();
    }
    const std::string log = ReadFile(home.LogFile());
    ASSERT_FALSE(log.empty());
    // Every entry starts with its time line and ends in a blank line; cut there.
    std::size_t pos = 0, entries = 0;
    while (pos < log.size()) {
        ASSERT_EQ(log.compare(pos, 8, "# Time: "), 0) << "at " << pos;
        const std::size_t end = log.find("\r\n\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string entry = log.substr(pos, end + 4 - pos);
        const std::size_t nameAt = entry.find("Proc");
        ASSERT_NE(nameAt, std::string::npos);
        const char who = entry[nameAt + 4];
        const std::string bytes = std::string("0") + who + " ";
        // 40 data bytes of the same process: "0p " forty times over three lines.
        std::size_t count = 0;
        for (std::size_t at = entry.find(bytes); at != std::string::npos; at = entry.find(bytes, at + 3))
            ++count;
        EXPECT_EQ(count, 40u) << entry;
        pos = end + 4;
        ++entries;
    }
    EXPECT_GT(entries, 0u);
    EXPECT_LE(log.size(), 64u * 1024 + 2048);
}

// The log of a whole download against the simulator is byte for byte what it has
// always been, once the times are masked and the progress polls (their number
// depends on thread timing) are left out: other programs read this file. After a
// deliberate change, `make references` puts the log made here in the reference's place.
TEST_F(SimFixture, DownloadLogKeepsItsFormat) {
    Connected();
    std::vector<BYTE> ddf(100), rom(0x1234);
    for (std::size_t i = 0; i < ddf.size(); ++i)
        ddf[i] = static_cast<BYTE>(i * 3);
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<BYTE>(i * 31 + (i >> 8));
    info.pbyDeviceDescription = ddf.data(), info.dwDeviceDescriptionLen = 100;
    info.pbyROMData = rom.data(), info.dwROMDataLen = static_cast<DWORD>(rom.size());
    body.nBodyType = 1;
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    std::filesystem::remove(home.LogFile());
    ASSERT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    ASSERT_EQ(Run(FUN_UPLOAD, DATA_TYPE_DATA), 0);

    static const std::regex kTime("# Time: [0-9/: ]+\r\n");
    const std::string log = std::regex_replace(ReadFile(home.LogFile()), kTime, "# Time: (masked)\r\n");
    std::string masked;
    const std::string_view head = "# Time: (masked)\r\n";
    for (std::size_t at = 0; at < log.size();) {
        std::size_t next = log.find(head, at + 1);
        next = next == std::string::npos ? log.size() : next;
        const std::string entry = log.substr(at, next - at);
        if (entry.find("GetTransProgress") == std::string::npos)
            masked += entry;
        at = next;
    }
    EXPECT_GT(masked.size(), 10000u);
    // The seal is drawn anew by every download: its bytes, and the sums over them, are
    // masked in the file information the download's last act sends.
    const std::string sealed =
        "- Command Name: DownloadToFlash\r\n- Command Parameter\r\n  Data Type: 8h\r\n";
    const std::size_t last = masked.rfind(sealed);
    ASSERT_NE(last, std::string::npos) << "the download sends no seal";
    const std::size_t dump = masked.find("  Data:", last);
    ASSERT_NE(dump, std::string::npos);
    // Byte n of the dump: 16 bytes a line after "\r\n  ", three characters a byte.
    const auto maskByte = [&](std::size_t n) {
        const std::size_t at = dump + std::string("  Data:").size() + (n / 16 + 1) * 4 + n * 3;
        masked.replace(at, 2, "..");
    };
    for (std::size_t n = writer::fileinfo::kSealAt;
         n < writer::fileinfo::kSealAt + writer::fileinfo::kSealSize; ++n)
        maskByte(n);
    for (const std::size_t sum : writer::fileinfo::kSums)
        if (sum > writer::fileinfo::kSealAt) {
            maskByte(sum);
            maskByte(sum + 1);
        }
    const std::filesystem::path reference = BRISALT_TEST_DATA "/download_log.txt";
    quillon_test::KeepMade(reference, masked);
    EXPECT_EQ(masked, ReadFile(reference));
}
