// OCDI_UpdateFW against the simulated adapter's boot loader: what reaches the
// adapter, what the caller's window hears, and how bad images and adapters end.
#include "caddis/Caddis.h"
#include "caddis/bootloader/BootProtocol.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "sim/fennick/inproc/InProcessFennick.h"
#include "tests/support/named_case.h"

#include <gtest/gtest.h>

#include "../support/fennick_images.h"

#include <algorithm>

namespace {

using quillon_test::PrintTo; // cases show by name in test listings

using namespace fennicktest;
namespace boot = fennick::boot;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

constexpr DWORD kBase = 0x1200;
constexpr DWORD kSize = 0xE7FE;

struct Heard {
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<std::pair<DWORD, DWORD>> progress;
    std::vector<pindle::frame::Op> lastFrame; // the newest frame on the bus at each progress message
};

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = CreateWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == boot::kWmIapStatus) {
                m_heard.statuses.emplace_back(static_cast<int>(l), reinterpret_cast<const char*>(w));
                if (m_onStatus)
                    m_onStatus(static_cast<int>(l));
            } else if (msg == boot::kWmIapProgress) {
                m_heard.progress.emplace_back(static_cast<DWORD>(w), static_cast<DWORD>(l));
                const auto& trace = m_bus.Trace().Entries();
                m_heard.lastFrame.push_back(trace.empty() ? pindle::frame::Op{} : trace.back().op);
            }
            return 0;
        });
        m_hex = PrivateFolders::Root() / "tmp" / "fw.hex";
    }
    void TearDown() override {
        DestroyWindow(m_window);
        std::error_code ec;
        fs::remove(m_hex, ec);
    }

    // The adapter's boot loader (or application) alone on an in-process bus.
    sim::FennickAdapter& Adapter(sim::AdapterConfig config = BootLoader()) {
        m_bus.AddAdapter(config);
        m_sim = std::make_unique<sim::InProcessFennick>(m_bus);
        return *m_bus.Adapter(1);
    }
    static sim::AdapterConfig BootLoader() {
        sim::AdapterConfig c;
        c.bootloader = true;
        c.busyPolls = 2;
        return c;
    }
    void Arm(const std::string& line) {
        bool ok = false;
        ASSERT_NE(m_bus.Control("fault adapter=1 " + line, ok).find("armed"), std::string::npos);
    }
    int Update(HWND wnd) { return OCDI_UpdateFW(m_hex.c_str(), wnd); }
    std::size_t Frames() const { return m_bus.Trace().Size(); }
    std::vector<std::string> Log() { return m_bus.Adapter(1)->BootLog(); }

    platform::FakeClock m_clock{0};
    sim::FennickBus m_bus;
    std::unique_ptr<sim::InProcessFennick> m_sim;
    HWND m_window = nullptr;
    Heard m_heard;
    std::function<void(int)> m_onStatus;
    fs::path m_hex;
};

std::vector<std::string> ExpectedLog() {
    std::vector<std::string> log = {"erase 124", "erase 124"};
    for (int page = 9; page <= 123; ++page)
        log.push_back("erase " + std::to_string(page));
    log.insert(log.end(),
               {"download 1200 E7FE 16", "upload 1200 E7FE 16", "signature A55C", "became application"});
    return log;
}

TEST_F(UpdateTest, WaitingBootLoaderIsRewrittenVerifiedAndSigned) {
    auto& adapter = Adapter();
    const auto image = Pattern(kSize - 0x100);
    WriteHex(m_hex, kBase, image);

    ASSERT_EQ(Update(m_window), 0);

    EXPECT_EQ(Log(), ExpectedLog());
    std::vector<std::pair<int, std::string>> expected = {
        {5, "Erasing..."}, {7, "Downloading..."}, {12, "Update Firmware Success!"}};
    EXPECT_EQ(m_heard.statuses, expected);
    // 927 full reports and one of 62 data bytes.
    const auto& pieces = adapter.DownloadPieces();
    ASSERT_EQ(pieces.size(), 928u);
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), 64u), 927);
    EXPECT_EQ(pieces.back(), 62u);
    // The 16-bit download command as it went over the bus.
    const std::vector<BYTE> command = {0x00, 0x33, 0x00, 0x12, 0xFE, 0xE7, 0x00, 0x00, 0x00};
    const auto& trace = m_bus.Trace().Entries();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [&](const auto& e) {
        return e.op == pindle::frame::Op::SetFeature && e.out == command;
    }));
    // The flash holds the image, 0x00 past its end.
    std::vector<BYTE> flash(adapter.Flash().begin() + kBase, adapter.Flash().begin() + kBase + kSize);
    auto want = image;
    want.resize(kSize, 0x00);
    EXPECT_TRUE(flash == want);
    EXPECT_FALSE(adapter.InBootLoader());
    // Erase progress: pages 9..123 against 114 (the caller's windows know this pair); then the download's.
    ASSERT_GE(m_heard.progress.size(), 115u);
    for (int page = 9; page <= 123; ++page)
        EXPECT_EQ(m_heard.progress[static_cast<std::size_t>(page - 9)],
                  std::make_pair(DWORD(page), DWORD(114)));
    EXPECT_EQ(m_heard.progress.back(), std::make_pair(kSize, kSize));
    // The last one comes after the ready poll, not after the last data report.
    EXPECT_EQ(m_heard.lastFrame.back(), pindle::frame::Op::GetFeature);
    EXPECT_EQ(m_heard.lastFrame[m_heard.lastFrame.size() - 2], pindle::frame::Op::ReportSlice);
    EXPECT_EQ(m_heard.progress[115], std::make_pair(DWORD(0), kSize));
    EXPECT_TRUE(adapter.Violations().empty()) << adapter.Violations().front();
}

TEST_F(UpdateTest, RunningApplicationTakesTheFirstEraseAndComesBackAsTheBootLoader) {
    sim::AdapterConfig app;
    auto& adapter = Adapter(app);
    WriteHex(m_hex, kBase, Pattern(0x400));

    ASSERT_EQ(Update(m_window), 0);

    const auto log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "application erase 124");
    EXPECT_EQ(log[1], "became bootloader");
    EXPECT_EQ(log.back(), "became application");
    EXPECT_FALSE(adapter.InBootLoader());
    EXPECT_EQ(m_heard.statuses.back().first, 12);
}

// The firmware image rule in Caddis's update of the type-0 model (window
// 0x1200-0xF9FD): a file that cannot be programmed whole is refused before
// anything reaches the adapter, named with its line and reason; a record that
// ends on the window's last byte is programmed there.
struct LoaderCase {
    const char* name;
    std::string text;    // the file, none when empty
    const char* refusal; // the status text, null when the file is programmed
};

class Loader : public UpdateTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(Loader, FilesAreProgrammedWholeOrRefusedBeforeAnythingIsSent) {
    const auto& c = GetParam();
    auto& adapter = Adapter();
    if (!c.text.empty())
        WriteText(m_hex, c.text);
    if (c.refusal == nullptr) {
        ASSERT_EQ(Update(m_window), 0);
        EXPECT_EQ(m_heard.statuses.back().first, 12);
        const std::vector<BYTE> ones(16, 0x11);
        const auto& flash = adapter.Flash();
        EXPECT_TRUE(std::equal(ones.begin(), ones.end(), flash.begin() + 0xF9EE));
        return;
    }
    const std::vector<BYTE> before = adapter.Flash();
    EXPECT_EQ(Update(m_window), 1);
    EXPECT_EQ(Frames(), 0u);
    EXPECT_TRUE(adapter.Flash() == before) << "the adapter's flash changed";
    ASSERT_EQ(m_heard.statuses.size(), 1u);
    EXPECT_EQ(m_heard.statuses[0], std::make_pair(1, std::string(c.refusal)));
}

const std::vector<unsigned char> kData = {1, 2, 3, 4};
const std::vector<unsigned char> kOnes(16, 0x11);
const std::string kEdge = HexLine(0, 0xF9EE, kOnes); // 0xF9EE-0xF9FD

INSTANTIATE_TEST_SUITE_P(
    Cases, Loader,
    ::testing::Values(
        LoaderCase{"RecordEndingOnTheWindowsLastByte", HexLine(0, 0x1200, kData) + kEdge + kEof, nullptr},
        // Start address records place no byte: compilers write them first or last.
        LoaderCase{"StartRecordsFirstAndLast",
                   HexLine(3, 0, {0, 0, 0x12, 0}) + HexLine(0, 0x1200, kData) + kEdge +
                       HexLine(5, 0, {0, 0, 0x12, 0}) + kEof,
                   nullptr},
        LoaderCase{"NoSuchFile", "", "Failed to open Hex file!"},
        LoaderCase{"NoEndRecord", HexLine(0, 0x1200, kData),
                   "Hex file refused! The file has no end-of-file record."},
        LoaderCase{"StartRecordAfterEnd", HexLine(0, 0x1200, kData) + kEof + HexLine(3, 0, kData),
                   "Hex file refused! Line 3 follows the end-of-file record."},
        LoaderCase{"BadChecksumAfterEnd", HexLine(0, 0x1200, kData) + kEof + HexLine(0, 0x1300, kData, true),
                   "Hex file refused! Line 3 follows the end-of-file record."},
        LoaderCase{"UnknownTypeMidFile", HexLine(0, 0x1200, kData) + HexLine(7, 0, {}) + kEof,
                   "Hex file refused! Line 2: a firmware image holds no record of type 07."},
        LoaderCase{"LinearAddressWithOneByte", HexLine(4, 0, {0x00}) + HexLine(0, 0x1200, kData) + kEof,
                   "Hex file refused! Line 1: an address record must hold two bytes."},
        LoaderCase{"SegmentAddressWithNoByte", HexLine(2, 0, {}) + kEof,
                   "Hex file refused! Line 1: an address record must hold two bytes."},
        LoaderCase{"RecordBelowTheWindow", HexLine(0, 0x11F8, kOnes) + kEof,
                   "Hex file refused! Line 1: bytes 000011F8H-00001207H lie outside the firmware area "
                   "00001200H-0000F9FDH."},
        LoaderCase{"RecordReachingPastTheWindow",
                   HexLine(0, 0x1200, kData) + HexLine(0, 0xF9F8, kOnes) + kEof,
                   "Hex file refused! Line 2: bytes 0000F9F8H-0000FA07H lie outside the firmware area "
                   "00001200H-0000F9FDH."},
        LoaderCase{"BadChecksum", HexLine(0, 0x1200, kData, true) + kEof,
                   "Hex file refused! Line 1: the checksum does not match."},
        // The end record's sum is checked as every other record's: a file whose last
        // line is damaged may have lost more than that line.
        LoaderCase{"EndRecordWithABadChecksum", HexLine(0, 0x1200, kData) + kEdge + ":00000001FE\r\n",
                   "Hex file refused! Line 3: the checksum does not match."},
        // Intel HEX gives the end-of-file record no data and the address 0000.
        LoaderCase{"EndRecordWithAByte", HexLine(0, 0x1200, kData) + kEdge + ":0100000101FD\r\n",
                   "Hex file refused! Line 3: an end-of-file record must hold no data."},
        LoaderCase{"EndRecordAtAddress0001", HexLine(0, 0x1200, kData) + kEdge + HexLine(1, 1, {}),
                   "Hex file refused! Line 3: an end-of-file record must have the address 0000."},
        // Two records for the same bytes: which one was meant cannot be told.
        LoaderCase{"RecordOverAnEarlierOne",
                   HexLine(0, 0x1200, kData) + kEdge + HexLine(0, 0xF9FC, {0x22, 0x22}) + kEof,
                   "Hex file refused! Line 3: bytes 0000F9FCH-0000F9FDH were already placed by line 2."},
        LoaderCase{"NoData", kEof, "Hex file refused! The file holds no byte for the firmware area."},
        // A line whose record mark is another character is no record, whatever follows it.
        LoaderCase{"DataRecordMarkedBySemicolon", HexLine(0, 0x1200, kData) + ";" + kEdge.substr(1) + kEof,
                   "Hex file refused! Line 2 is not an Intel HEX record."},
        LoaderCase{"FirstRecordMarkedByX", "X" + HexLine(0, 0x1200, kData).substr(1) + kEdge + kEof,
                   "Hex file refused! Line 1 is not an Intel HEX record."}),
    [](const auto& p) { return std::string(p.param.name); });

struct FailureCase {
    const char* name;
    std::function<void(sim::AdapterConfig&)> setup;
    const char* fault; // armed on adapter 1 when not empty
    int status;
};

class Failures : public UpdateTest, public ::testing::WithParamInterface<std::tuple<FailureCase, bool>> {};

// Each failure is reported once, by its status, and ends with 1; with a null
// window the results are the same and nothing is sent.
TEST_P(Failures, EndWithTheirStatus) {
    const auto& [c, withWindow] = GetParam();
    auto config = BootLoader();
    c.setup(config);
    Adapter(config);
    if (*c.fault)
        Arm(c.fault);
    WriteHex(m_hex, kBase, Pattern(0x1000));
    EXPECT_EQ(Update(withWindow ? m_window : nullptr), 1);
    if (withWindow) {
        ASSERT_FALSE(m_heard.statuses.empty());
        EXPECT_EQ(m_heard.statuses.back().first, c.status);
        EXPECT_EQ(std::count_if(m_heard.statuses.begin(), m_heard.statuses.end(),
                                [](const auto& s) { return s.first != 5 && s.first != 7; }),
                  1);
    } else {
        EXPECT_TRUE(m_heard.statuses.empty());
        EXPECT_TRUE(m_heard.progress.empty());
    }
}

const FailureCase kFailures[] = {
    {"ReportsOf64Bytes", [](auto& c) { c.reportLength = 64; }, "", 2},
    {"VanishesInsideTheDownload", [](auto&) {}, "kind=vanish call=report at=300", 8},
    {"StallsInsideTheDownload", [](auto&) {}, "kind=stall call=report at=300 count=0", 8},
    {"ShortReport", [](auto&) {}, "kind=short call=report at=10", 8},
    // Each erase is a command, its acknowledgement, two busy answers and ready: the
    // 12th feature call on 0x32 is the acknowledgement of page 9.
    {"WrongAcknowledgementOfAPage", [](auto&) {}, "kind=wrong-ack call=feature cmd=0x32 at=12", 6},
    // 928 reports go down before the first comes back.
    {"CorruptedReadBack", [](auto&) {}, "kind=corrupt-read call=report at=1000", 10},
    {"BusyForEverAfterTheSignature", [](auto&) {}, "kind=busy-forever call=feature cmd=0x35 count=0", 11},
};

INSTANTIATE_TEST_SUITE_P(Cases, Failures,
                         ::testing::Combine(::testing::ValuesIn(kFailures), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "" : "NoWindow");
                         });

TEST_F(UpdateTest, ReportsOf64BytesAreAskedForTenTimesAndNeverOpened) {
    sim::AdapterConfig config = BootLoader();
    config.reportLength = 64;
    Adapter(config);
    WriteHex(m_hex, kBase, Pattern(16));
    EXPECT_EQ(Update(m_window), 1);
    const auto& trace = m_bus.Trace().Entries();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const auto& e) { return e.op == pindle::frame::Op::ReportLengths; }),
              10);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const auto& e) { return e.op == pindle::frame::Op::SetFeature; }),
              0);
}

// A stalled report is abandoned after 50 waits of 50 ms, with the caller's messages
// served in between.
TEST_F(UpdateTest, StalledReportIsAbandonedAfterFiftySlices) {
    Adapter();
    Arm("kind=stall call=report count=0");
    WriteHex(m_hex, kBase, Pattern(16));
    int served = 0;
    const auto start = m_clock.Now();
    m_onStatus = [&](int index) {
        if (index == 7)
            PostMessage(m_window, WM_USER + 1, 0, 0);
    };
    HWND counter = CreateWindowHandle([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++served;
        return 0;
    });
    m_onStatus = [&](int index) {
        if (index == 7)
            PostMessage(counter, WM_USER + 1, 0, 0);
    };
    EXPECT_EQ(Update(m_window), 1);
    EXPECT_EQ(m_heard.statuses.back().first, 8);
    EXPECT_EQ(served, 1);
    const auto& trace = m_bus.Trace().Entries();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const auto& e) { return e.op == pindle::frame::Op::ReportSlice; }),
              50);
    EXPECT_GE(m_clock.Now() - start, 50u * 50u);
    DestroyWindow(counter);
}

// The update serves the caller's messages while it holds the recursive adapter
// lock: a second update started from a handler is refused.
TEST_F(UpdateTest, SecondUpdateFromAHandlerIsRefused) {
    Adapter();
    WriteHex(m_hex, kBase, Pattern(16));
    int nested = -1;
    m_onStatus = [&](int index) {
        if (index == 5)
            nested = Update(nullptr);
    };
    EXPECT_EQ(Update(m_window), 0);
    EXPECT_EQ(nested, 1);
}

TEST(UpdateWithoutDevice, FailsToConnectWithoutHanging) {
    platform::FakeClock clock{0};
    const fs::path hex = PrivateFolders::Root() / "tmp" / "nodevice.hex";
    WriteHex(hex, kBase, Pattern(16));
    std::vector<int> statuses;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == boot::kWmIapStatus)
            statuses.push_back(static_cast<int>(l));
        return 0;
    });
    EXPECT_EQ(OCDI_UpdateFW(hex.c_str(), wnd), 1);
    EXPECT_EQ(statuses, std::vector<int>{2});
    DestroyWindow(wnd);
}

} // namespace
