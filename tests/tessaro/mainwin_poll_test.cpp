// The writer poll and the firmware status against the simulated writer.
#include "mainwin_fixture.h"

#include "writer/brisalt/Brisalt.h"

#include <chrono>
#include <thread>

namespace tessaro::test {
namespace {

using mainui::IDC_FW_TEXT;

TEST_F(MainWindowTest, UnpluggedWriterIsReportedOnceAndPluggingBackShowsTheFirmware) {
    AddWriter();
    CMainUI& w = Window();
    Control("unplug writer=1");
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_EQ(view.Count("Unable to connect to writer"), 1);
    EXPECT_EQ(+info.dwWriterType, 9u);
    EXPECT_EQ(app().m_bIsConnect, 0);

    Control("plug writer=1");
    Tick();
    EXPECT_EQ(view.Count("Connected to writer"), 1);
    EXPECT_EQ(view.GetDlgItemText(IDC_FW_TEXT), "F/W: Kestrane 012D");
    EXPECT_EQ(app().m_bIsConnect, 1);
    EXPECT_EQ(w.m_dwCurrentFWVer, 0x012Du);
    Tick();
    EXPECT_EQ(view.Count("Connected to writer"), 1) << "a connected writer is not announced again";
}

TEST_F(MainWindowTest, InitialisingWriterIsAnnouncedOnceEachWay) {
    AddWriter();
    Window();
    Tick(); // connects
    Control("fault writer=1 kind=code poll=status value=0xFD count=3");
    for (int i = 0; i < 6; ++i) {
        Tick();
    }
    EXPECT_EQ(view.Count("Initial Writer ......"), 1);
    EXPECT_EQ(view.Count("Initial Writer OK !"), 1);
    const auto first = std::find(view.lines.begin(), view.lines.end(), "Initial Writer ......");
    const auto last = std::find(view.lines.begin(), view.lines.end(), "Initial Writer OK !");
    EXPECT_LT(first, last);
}

TEST_F(MainWindowTest, FirstModelWriterWithNewerFirmwareIsUnsupported) {
    sim::WriterConfig config;
    config.pid = 0x8007;
    config.fw = 0xC100;
    config.fwId = 0xC100;
    AddWriter(config);
    Window();
    Tick();
    EXPECT_GE(view.Count("ERR_0034: Not supported F/W version !"), 1);
    EXPECT_EQ(app().m_bIsConnect, 0);
    EXPECT_EQ(+info.dwWriterType, 8u);
}

TEST_F(MainWindowTest, PollKeepsTheScratchBufferOfAPendingDownload) {
    AddWriter();
    Window();
    BYTE* package = mainui::NewRecordBuffer(32);
    package[0] = 0xA5;
    info.pbyTempBuf = package;
    info.dwTempBufLen = 32;
    Tick(); // reconnects: device information and the firmware status
    EXPECT_EQ(app().m_bIsConnect, 1);
    EXPECT_EQ(+info.pbyTempBuf, package);
    EXPECT_EQ(+info.dwTempBufLen, 32u);
    EXPECT_EQ(package[0], 0xA5);
}

TEST_F(MainWindowTest, CommandCallersNeverStartThePollTimer) {
    for (const DWORD caller : {CALLER_TYPE_DOS_CMD, CALLER_TYPE_WIN_APP}) {
        info.dwCallerType = caller;
        CMainUI& w = Window();
        w.MySetTimer();
        EXPECT_EQ(w.m_nTimer.load(), 0u) << caller;
    }
    info.dwCallerType = CALLER_TYPE_UI;
    CMainUI& w = Window();
    w.MySetTimer();
    EXPECT_NE(w.m_nTimer.load(), 0u);
}

TEST_F(MainWindowTest, DestructionAwaitsARunningPoll) {
    AddWriter();
    Control("unplug writer=1"); // every poll reconnects, sending texts to the window
    for (int i = 0; i < 5; ++i) {
        CMainUI& w = Window();
        w.OnTimer(1);
        main.reset(); // waits, serving the poll's messages, before Brisalt is released
        EXPECT_EQ(+info.dwWriterType, 0u) << "the record was emptied after the poll ended";
    }
}

// An operation's end re-arms the poll. When that happens while the destructor waits
// for the operation and the tick comes due, no poll starts beside a Brisalt that
// is about to be released, on a thread that is never joined.
TEST_F(MainWindowTest, DestructionStartsNoPollWhileItWaitsForAnOperation) {
    AddWriter();
    CMainUI& w = Window();
    Tick(); // connects
    // The writer answers nothing while the test holds the bus: the operation's
    // status question waits there until the destructor serves the step below.
    std::unique_lock<std::mutex> bus = binding.Lock();
    w.DownloadIfWriterIdle();
    CMainUI* const ending = &w;
    platform::PostToWindowThread(w.GetSafeHwnd(), [this, ending, &bus] {
        ending->MySetTimer();
        clock.Advance(5000);
        bus.unlock();
    });
    main.reset();
    EXPECT_FALSE(bus.owns_lock()) << "the destructor served the step";
    EXPECT_EQ(+info.dwWriterType, 0u) << "the record was emptied with no poll left running";
}

// ---- firmware status -------------------------------------------------------------

struct StatusCase {
    const char* name;
    WORD pid, fw, fwId, purpose;
    DWORD expected;
};

class FirmwareStatusTest : public MainWindowTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(FirmwareStatusTest, AgainstTheWriter) {
    const StatusCase& c = GetParam();
    sim::WriterConfig config = StandardWriter();
    config.pid = c.pid;
    config.fw = c.fw;
    config.fwId = c.fwId;
    config.purpose = c.purpose;
    AddWriter(config);
    CMainUI& w = Windowless(CALLER_TYPE_DOS_CMD);
    const DWORD type = w.Reconnect();
    EXPECT_EQ(w.CheckFWStatus(type), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareStatusTest,
                         ::testing::Values(StatusCase{"standard", 0x8009, 0x012D, 0x012D, 0x100, 0},
                                           StatusCase{"older", 0x8009, 0x0110, 0x0110, 0x100, 1},
                                           StatusCase{"other_purpose", 0x8009, 0x012D, 0x012D, 0x200, 4}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindowTest, FirmwareStatusOfAnAbsentWriterIsTwoWithItsText) {
    AddWriter();
    CMainUI& w = Window();
    const DWORD type = w.Reconnect();
    Control("unplug writer=1");
    EXPECT_EQ(w.CheckFWStatus(type), 2u);
    PumpMessages();
    EXPECT_EQ(view.Count("No writer is connected !"), 1);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Counts how many threads are inside Brisalt at once.
std::atomic<int> g_inside{0};
std::atomic<int> g_mostInside{0};
CMainUI::FunOperateFn g_realFunOperate = nullptr;

int CountingFunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5) {
    const int now = ++g_inside;
    int most = g_mostInside.load();
    while (now > most && !g_mostInside.compare_exchange_weak(most, now)) {
    }
    const int r = g_realFunOperate(op, p1, p2, p3, p4, p5);
    --g_inside;
    return r;
}

TEST_F(MainWindowTest, OperationStartedDuringAPollWaitsUntilThePollIsOutOfBrisalt) {
    AddWriter();
    CMainUI& w = Window();
    Tick();
    SelectIc("QZ20M8");
    g_realFunOperate = w.FunOperate;
    w.FunOperate = &CountingFunOperate;
    g_mostInside = 0;
    for (int i = 0; i < 10; ++i) {
        if (i % 2 == 1) {
            Control("unplug writer=1"); // a long reconnecting poll
        }
        w.OnTimer(1);
        w.OnBtnBlankEx();
        WaitIdle();
        Control("plug writer=1");
    }
    EXPECT_EQ(g_mostInside.load(), 1);
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Slows the upload of the writer information a connecting poll keeps in the record,
// so that the window asks for an empty record while the poll is inside it.
std::atomic<bool> g_inWriterInfo{false};
CMainUI::FunOperateFn g_fastFunOperate = nullptr;

int SlowWriterInfoFunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5) {
    if (op == FUN_UPLOAD && p1 == DATA_TYPE_WRITER_INFORMATION) {
        g_inWriterInfo = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return g_fastFunOperate(op, p1, p2, p3, p4, p5);
}

// Another window's open (the P-Timer's) empties the record while a poll connects the
// writer: the poll ends first, reading its writer information whole.
TEST_F(MainWindowTest, EmptyingTheRecordWaitsForAConnectingPoll) {
    AddWriter();
    CMainUI& w = Window();
    g_fastFunOperate = w.FunOperate;
    w.FunOperate = &SlowWriterInfoFunOperate;
    g_inWriterInfo = false;
    w.OnTimer(1); // the first poll connects
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_inWriterInfo && std::chrono::steady_clock::now() < deadline) {
        WaitAndPumpMessages(1);
    }
    ASSERT_TRUE(g_inWriterInfo) << "the poll never uploaded the writer information";
    w.ClearGlobalInfo();
    EXPECT_FALSE(w.PollRunning()) << "the record was emptied under a running poll";
    WaitIdle();
    EXPECT_EQ(app().m_bIsConnect, 1);
    EXPECT_NE(std::count(std::begin(w.m_byWriterID), std::end(w.m_byWriterID), BYTE{0}),
              static_cast<std::ptrdiff_t>(sizeof w.m_byWriterID))
        << "the writer's ID was not read";
}

} // namespace
} // namespace tessaro::test
