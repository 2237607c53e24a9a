// The road the main window drives, with the writer simulator as a separate
// process: the daemon started on a private socket, the operation layer loaded and
// connected, and the demo IC's device data made by the converter.
#pragma once

#include "common/GlobalInfo.h"
#include "pindle/SimBackend.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "tests/support/child_process.h"
#include "tests/support/saved_environment.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
namespace ly = lathom::layout;

// Operation codes and data kinds the main window passes (writer/brisalt/Brisalt.h).
inline constexpr unsigned kFunWrite = 2, kFunVerify = 3, kFunDownload = 7, kFunCheckDevice = 10,
                          kFunConnect = 12, kFunDisconnect = 13, kFunSelectWriter = 20;
inline constexpr int kDownloadAll = 255, kAsicData = 28, kKindDdf = 4;
inline constexpr const char* kIc = "QZ20M8";

using InitialAreaInfoFn = int (*)(const char*, ULONG, int, int, const char*);
using GetAreaDataFn = int (*)(BYTE**, ULONG*, BYTE**, ULONG*, BYTE**, ULONG*, ULONG, WORD*, ULONG, int, ULONG,
                              int, int, int);
using ReleaseAreaDataFn = void (*)(BYTE**, BYTE**, BYTE**);
using InitModuleFn = int (*)(_GLOBAL_INFO*);
using FunOperateFn = int (*)(unsigned, int, int, int, int, int);
using SetMsgWndFn = int (*)(HWND);

inline std::vector<BYTE> ParseHexText(const std::string& text) {
    std::vector<BYTE> out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
    return out;
}

// One image record of a chip's description: DataType<slot> and the fields after it.
struct Record {
    BYTE type;
    DWORD size, flash;
};
inline Record RecordOf(std::span<const BYTE> ddf, unsigned slot) {
    const std::size_t i = ly::DataTypeIndex(slot);
    return {ddf[ly::DdfFixedOffset(i)], ly::ReadLE(ddf, ly::DdfFixedOffset(i + 1), 3),
            ly::ReadLE(ddf, ly::DdfFixedOffset(i + 2), 3)};
}

// A simulator this test started, stopped by SIGTERM (it removes its socket) when
// it goes out of scope: a case that fails or returns early leaves no simulator
// running, and a test program that dies takes it along.
using SimProcess = quillon_test::ChildProcess;

// writer-sim on `socket`, started with `extra` besides it, once it listens (it
// announces itself on its standard output); one that is not running, with what it
// said in `banner`, when it did not.
inline SimProcess WriterSim(const std::string& socket, const std::vector<std::string>& extra,
                            std::string& banner) {
    std::vector<std::string> args{(platform::ProgramFolder() / "writer-sim").string(), "--socket", socket};
    args.insert(args.end(), extra.begin(), extra.end());
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return {};
    quillon_test::ChildOptions options;
    options.fds = {{ready[1], STDOUT_FILENO}};
    options.stopSignal = SIGTERM;
    SimProcess sim = SimProcess::Start(args, options);
    ::close(ready[1]);
    banner = quillon_test::ReadLine(ready[0], std::chrono::seconds(30));
    ::close(ready[0]);
    if (banner.find(socket) == std::string::npos) {
        banner += " (" + sim.Stop().Describe() + ")";
        return {};
    }
    return sim;
}

// The same, for a caller that keeps the process id and stops it with StopWriterSim;
// -1 when it did not start.
inline pid_t StartWriterSim(const std::string& socket, const std::vector<std::string>& extra,
                            std::string& banner) {
    SimProcess sim = WriterSim(socket, extra, banner);
    return sim.Pid() > 0 ? sim.Release() : -1;
}

inline void StopWriterSim(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGCONT); // a test may have frozen it
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A control request to the daemon on `socket`; the reply text, failing the test on refusal.
inline std::string SimControl(const std::string& socket, const std::string& line) {
    pindle::SocketChannel channel(socket, 5000);
    pindle::frame::Request request{pindle::frame::Op::Control, 0, 0, 0, 0, pindle::frame::TextPayload(line)};
    auto reply = channel.Exchange(request);
    EXPECT_TRUE(reply && reply->ok) << line;
    return reply ? std::string(reply->payload.begin(), reply->payload.end()) : std::string();
}

class WriterChain : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = platform::ProgramFolder();
        for (const char* file : {"writer-sim", "liblathom.so", "libbrisalt.so"})
            ASSERT_TRUE(fs::exists(bin / file)) << (bin / file) << " is missing";
        ASSERT_FALSE(platform::GlobNoCase(bin, "DriverMCU_*.DRV").empty()) << "no MCU driver in " << bin;

        m_socket = (platform::TempFolder() / "writer.sock").string();
        std::string banner;
        m_sim = WriterSim(m_socket, SimArguments(), banner);
        ASSERT_GT(m_sim.Pid(), 0) << "writer-sim did not start: " << banner;
        ::setenv("PINDLE_SIM", m_socket.c_str(), 1);
    }

    // What writer-sim is started with besides its socket ("--pace").
    virtual std::vector<std::string> SimArguments() const { return {}; }

    void TearDown() override {
        if (m_brisalt)
            FreeLibrary(m_brisalt);
        if (m_lathom)
            FreeLibrary(m_lathom);
        m_sim = SimProcess();
    }

    // A control request to the daemon; the reply text, failing the test on refusal.
    std::string Control(const std::string& line) { return SimControl(m_socket, line); }

    // Whether the code area of simulated writer `writer`'s chip begins with `code` (the
    // bytes a file gives it, read by the test): where they first differ when not.
    ::testing::AssertionResult ChipHolds(const std::vector<BYTE>& code, int writer = 1) {
        if (code.empty())
            return ::testing::AssertionFailure() << "no code to hold the chip to";
        const std::string request = "chip writer=" + std::to_string(writer) +
                                    " area=0 offset=0 length=" + std::to_string(code.size());
        const std::vector<BYTE> chip = ParseHexText(Control(request));
        if (chip.size() != code.size())
            return ::testing::AssertionFailure() << request << " gave " << chip.size() << " bytes";
        const auto [at, _] = std::mismatch(chip.begin(), chip.end(), code.begin());
        if (at == chip.end())
            return ::testing::AssertionSuccess();
        const auto offset = at - chip.begin();
        return ::testing::AssertionFailure()
               << "the chip of writer " << writer << " differs from the file at code byte " << offset << ": "
               << static_cast<unsigned>(*at) << " against " << static_cast<unsigned>(code[offset]);
    }

    // Bytes of writer 1's chip area 0 (the code, two bytes a word), as "C7 AB ..." text.
    std::string ChipBytes(unsigned offset, unsigned length) {
        std::string text;
        for (const BYTE b : ParseHexText(Control("chip writer=1 area=0 offset=" + std::to_string(offset) +
                                                 " length=" + std::to_string(length)))) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", b);
            text += hex;
        }
        if (!text.empty())
            text.pop_back();
        return text;
    }

    // The operation layer, loaded and connected as the main window does it; the
    // writer type it found is in m_info.
    void ConnectOperationLayer() {
        m_brisalt = LoadLibrary("Brisalt.DLL");
        ASSERT_NE(m_brisalt, nullptr) << platform::GetLastLoadError();
        const auto initModule = platform::GetProc<InitModuleFn>(m_brisalt, "InitModule");
        m_funOperate = platform::GetProc<FunOperateFn>(m_brisalt, "FunOperate");
        m_setMsgWnd = platform::GetProc<SetMsgWndFn>(m_brisalt, "SetMsgWnd");
        ASSERT_TRUE(initModule && m_funOperate && m_setMsgWnd);
        std::snprintf(m_body.szBody, sizeof m_body.szBody, "%s", kIc);
        initModule(&m_info);
        m_writerType = m_funOperate(kFunConnect, 0, 0, 0, 0, 0);
        ASSERT_NE(static_cast<DWORD>(m_writerType), writer::WRITER_NONE)
            << "no writer found on the simulator";
        m_info.dwWriterType = static_cast<DWORD>(m_writerType);
    }

    // Device data for that writer, as the main window asks the converter for it,
    // and a ROM image as large as the description's images end; handed to the
    // operation layer's record.
    void PrepareDemoIc() {
        m_lathom = LoadLibrary("Lathom.DLL");
        ASSERT_NE(m_lathom, nullptr) << platform::GetLastLoadError();
        const auto initialAreaInfo = platform::GetProc<InitialAreaInfoFn>(m_lathom, "InitialAreaInfo");
        const auto getAreaData = platform::GetProc<GetAreaDataFn>(m_lathom, "GetAreaData");
        const auto releaseAreaData = platform::GetProc<ReleaseAreaDataFn>(m_lathom, "ReleaseAreaData");
        ASSERT_TRUE(initialAreaInfo && getAreaData && releaseAreaData);
        ASSERT_EQ(initialAreaInfo(kIc, 0, 0, 0, ""), 1);
        std::vector<WORD> option(32, 0); // the IC's 0x20 option words, as a blank file holds them
        BYTE *ddf = nullptr, *rc = nullptr, *asic = nullptr;
        ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
        ASSERT_EQ(getAreaData(&ddf, &ddfLen, &rc, &rcLen, &asic, &asicLen, 0, option.data(),
                              static_cast<ULONG>(option.size() * 2), 1, m_info.dwWriterType, 0,
                              writer::VoiceInRomFlag(m_info.dwWriterType), 0),
                  1);
        // The main window keeps its own copies and hands the converter's buffers back.
        m_description.assign(ddf, ddf + ddfLen);
        if (rc)
            m_rcArea.assign(rc, rc + rcLen);
        if (asic)
            m_package.assign(asic, asic + asicLen);
        releaseAreaData(&ddf, &rc, &asic);
        ASSERT_TRUE(ly::CheckSumHolds(m_description));
        ASSERT_FALSE(m_package.empty());

        const DWORD romLength = ly::ReadLE(m_description, ly::DdfFixedOffset(ly::kDataSize), 3);
        ASSERT_GT(romLength, 2u);
        m_rom.resize(romLength);
        for (std::size_t i = 0; i < m_rom.size(); ++i)
            m_rom[i] = static_cast<BYTE>((i * 37 + (i >> 8) + 1) & 0xFF);

        _GLOBAL_INFO& info = m_info;
        info.pBody = reinterpret_cast<_stBODYINFO*>(&m_body);
        info.pbyDeviceDescription = m_description.data();
        info.dwDeviceDescriptionLen = static_cast<DWORD>(m_description.size());
        info.pbyRCDataArea = m_rcArea.empty() ? nullptr : m_rcArea.data();
        info.dwRCDataAreaLen = static_cast<DWORD>(m_rcArea.size());
        info.pbyTempBuf = m_package.data();
        info.dwTempBufLen = static_cast<DWORD>(m_package.size());
        info.pbyROMData = m_rom.data();
        info.dwROMDataLen = static_cast<DWORD>(m_rom.size());
    }

    // What the case changes of the environment (the simulator's socket, another user's or
    // machine's folders) goes back when the case ends, whoever changed it.
    quillon_test::SavedEnvironment m_environment;
    _GLOBAL_INFO m_info{}; // outlives the loaded operation layer
    struct {
        char szBody[16] = {};
        DWORD nBodyType = 1;
        BYTE rest[256] = {};
    } m_body;
    std::vector<BYTE> m_description, m_rcArea, m_package, m_rom;
    FunOperateFn m_funOperate = nullptr;
    SetMsgWndFn m_setMsgWnd = nullptr;
    int m_writerType = static_cast<int>(writer::WRITER_NONE);
    std::string m_socket;
    SimProcess m_sim;
    HMODULE m_lathom = nullptr;
    HMODULE m_brisalt = nullptr;
};

} // namespace e2e
