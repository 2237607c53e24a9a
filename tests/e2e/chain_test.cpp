// From the IC's description to the chip: the converter builds the device data of
// the shipped demo IC, the operation layer downloads it with a ROM image and
// programs and verifies the chip of a simulated writer served by its own daemon.
// What reached the writer is then read back over the simulator's control socket
// and checked against the converter's layout table.
#include "common/GlobalInfo.h"
#include "pindle/SimBackend.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "writer/protocol/AreaLayout.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace ly = lathom::layout;

// Operation codes and data kinds the main window passes (writer/brisalt/Brisalt.h).
constexpr unsigned kFunWrite = 2, kFunVerify = 3, kFunDownload = 7, kFunConnect = 12, kFunDisconnect = 13;
constexpr int kDownloadAll = 255, kAsicData = 28, kKindDdf = 4;
constexpr const char* kIc = "QZ20M8";

using InitialAreaInfoFn = int (*)(const char*, ULONG, int, int, const char*);
using GetAreaDataFn = int (*)(BYTE**, ULONG*, BYTE**, ULONG*, BYTE**, ULONG*, ULONG, WORD*, ULONG, int, ULONG,
                              int, int, int);
using ReleaseAreaDataFn = void (*)(BYTE**, BYTE**, BYTE**);
using InitModuleFn = int (*)(_GLOBAL_INFO*);
using FunOperateFn = int (*)(unsigned, int, int, int, int, int);

std::vector<BYTE> ParseHexText(const std::string& text) {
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
Record RecordOf(std::span<const BYTE> ddf, unsigned slot) {
    const std::size_t i = ly::DataTypeIndex(slot);
    return {ddf[ly::DdfFixedOffset(i)], ly::ReadLE(ddf, ly::DdfFixedOffset(i + 1), 3),
            ly::ReadLE(ddf, ly::DdfFixedOffset(i + 2), 3)};
}

class WriterChain : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = platform::ProgramFolder();
        for (const char* file : {"writer-sim", "liblathom.so", "libbrisalt.so"})
            ASSERT_TRUE(fs::exists(bin / file)) << (bin / file) << " is missing";
        ASSERT_FALSE(platform::GlobNoCase(bin, "DriverMCU_*.DRV").empty()) << "no MCU driver in " << bin;

        m_socket = (platform::TempFolder() / "writer.sock").string();
        const std::string sim = (bin / "writer-sim").string();
        // The daemon announces itself on its standard output once it listens.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        m_sim = ::fork();
        ASSERT_GE(m_sim, 0);
        if (m_sim == 0) {
            ::dup2(ready[1], STDOUT_FILENO);
            ::close(ready[0]);
            ::close(ready[1]);
            ::execl(sim.c_str(), sim.c_str(), "--socket", m_socket.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        std::string banner;
        char c = 0;
        while (banner.find('\n') == std::string::npos && ::read(ready[0], &c, 1) == 1)
            banner.push_back(c);
        ::close(ready[0]);
        ASSERT_NE(banner.find(m_socket), std::string::npos) << "writer-sim did not start: " << banner;
        ::setenv("PINDLE_SIM", m_socket.c_str(), 1);
    }

    void TearDown() override {
        if (m_brisalt)
            FreeLibrary(m_brisalt);
        if (m_lathom)
            FreeLibrary(m_lathom);
        if (m_sim > 0) {
            ::kill(m_sim, SIGTERM);
            int status = 0;
            ::waitpid(m_sim, &status, 0);
        }
        ::unsetenv("PINDLE_SIM");
    }

    // A control request to the daemon; the reply text, failing the test on refusal.
    std::string Control(const std::string& line) {
        pindle::SocketChannel channel(m_socket, 5000);
        pindle::frame::Request request{pindle::frame::Op::Control,      0, 0, 0, 0,
                                       pindle::frame::TextPayload(line)};
        auto reply = channel.Exchange(request);
        EXPECT_TRUE(reply && reply->ok) << line;
        return reply ? std::string(reply->payload.begin(), reply->payload.end()) : std::string();
    }

    _GLOBAL_INFO m_info{}; // outlives the loaded operation layer
    std::string m_socket;
    pid_t m_sim = -1;
    HMODULE m_lathom = nullptr;
    HMODULE m_brisalt = nullptr;
};

TEST_F(WriterChain, DemoIcFromDescriptionToChip) {
    // The operation layer, loaded and connected as the main window does it.
    m_brisalt = LoadLibrary("Brisalt.DLL");
    ASSERT_NE(m_brisalt, nullptr) << platform::GetLastLoadError();
    const auto initModule = platform::GetProc<InitModuleFn>(m_brisalt, "InitModule");
    const auto funOperate = platform::GetProc<FunOperateFn>(m_brisalt, "FunOperate");
    ASSERT_TRUE(initModule && funOperate);
    struct {
        char szBody[16] = {};
        DWORD nBodyType = 1;
        BYTE rest[256] = {};
    } body;
    std::snprintf(body.szBody, sizeof body.szBody, "%s", kIc);
    _GLOBAL_INFO& info = m_info;
    initModule(&info);
    const int writerType = funOperate(kFunConnect, 0, 0, 0, 0, 0);
    ASSERT_NE(writerType, 9) << "no writer found on the simulator";
    info.dwWriterType = static_cast<DWORD>(writerType);

    // Device data for that writer, as the main window asks the converter for it.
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
                          static_cast<ULONG>(option.size() * 2), 1, info.dwWriterType, 0, writerType == 0, 0),
              1);
    // The main window keeps its own copies and hands the converter's buffers back.
    std::vector<BYTE> description(ddf, ddf + ddfLen), rcArea, package;
    if (rc)
        rcArea.assign(rc, rc + rcLen);
    if (asic)
        package.assign(asic, asic + asicLen);
    releaseAreaData(&ddf, &rc, &asic);
    ASSERT_TRUE(ly::CheckSumHolds(description));
    ASSERT_FALSE(package.empty());

    // The ROM image as large as the description's images end, plus its check word.
    const DWORD romLength = ly::ReadLE(description, ly::DdfFixedOffset(ly::kDataSize), 3);
    ASSERT_GT(romLength, 2u);
    std::vector<BYTE> rom(romLength);
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<BYTE>((i * 37 + (i >> 8) + 1) & 0xFF);

    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.pbyDeviceDescription = description.data();
    info.dwDeviceDescriptionLen = static_cast<DWORD>(description.size());
    info.pbyRCDataArea = rcArea.empty() ? nullptr : rcArea.data();
    info.dwRCDataAreaLen = static_cast<DWORD>(rcArea.size());
    info.pbyTempBuf = package.data();
    info.dwTempBufLen = static_cast<DWORD>(package.size());
    info.pbyROMData = rom.data();
    info.dwROMDataLen = static_cast<DWORD>(rom.size());
    EXPECT_EQ(funOperate(kFunDownload, kDownloadAll, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunDownload, kAsicData, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunWrite, 0xFF, 0, 0, 0, 0), 0);
    EXPECT_EQ(funOperate(kFunVerify, 0xFF, 0, 0, 0, 0), 0);
    funOperate(kFunDisconnect, 0, 0, 0, 0, 0);
    info = {}; // its buffers are this test's locals

    // The description that reached the writer is the converter's, byte for byte,
    // and still one well-formed chip area whose check sum holds.
    const auto received = ParseHexText(Control("store writer=1 kind=" + std::to_string(kKindDdf)));
    EXPECT_EQ(received, description);
    const auto spans = ly::LocateDdfFields(received);
    ASSERT_TRUE(spans.has_value());
    EXPECT_EQ(spans->total, received.size());
    EXPECT_TRUE(ly::CheckSumHolds(received));
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(received.data()) + ly::DdfFixedOffset(ly::kDeviceName)),
        kIc);
    EXPECT_EQ(ParseHexText(Control("store writer=1 kind=" + std::to_string(kAsicData))), package);

    // The simulator understood the same images and sized the chip by them.
    const Record code = RecordOf(received, 1), data = RecordOf(received, 2), opt = RecordOf(received, 3);
    ASSERT_EQ(code.type, 1);
    ASSERT_EQ(opt.type, 0x80);
    ASSERT_GT(data.size, 0u);
    char line[160];
    std::snprintf(line, sizeof line,
                  "ddf ic=%s chips=1 code=0x%X@0x%X option=0x%X@0x%X data=0x%X@0x%X datasize=0x%X\n", kIc,
                  code.size, code.flash, opt.size, opt.flash, data.size, data.flash, romLength);
    const std::string state = Control("state");
    EXPECT_NE(state.find(line), std::string::npos) << state;
    EXPECT_EQ(Control("violations"), "");

    // Each image of the ROM went into its area of the chip.
    const struct {
        int area;
        Record record;
    } areas[] = {{0, code}, {1, opt}, {2, data}};
    for (const auto& a : areas) {
        const auto chip = ParseHexText(Control("chip writer=1 area=" + std::to_string(a.area)));
        const auto from = rom.begin() + (a.record.flash - 0x10000);
        EXPECT_EQ(chip, std::vector<BYTE>(from, from + a.record.size)) << "area " << a.area;
    }
}

} // namespace
