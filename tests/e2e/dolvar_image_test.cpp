// What reaches the writer and the chip from a programming file through the
// console command line, judged by the simulated writer's stores and chip: a raw
// image longer than the IC's code area is refused before anything is sent (the
// chip could hold only part of it while the file's checksum counts all of it), one
// that fits reaches the chip whole, and a file's voice data reaches the writer of
// every type that takes it.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "tessaro/core/MemRecord.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// QZ64V1, the voice OTP of .V61 files: 0x40000 code words, its voice area at word
// address 0x100000 (0x80000 bytes).
constexpr std::size_t kCodeBytes = 0x80000;
constexpr DWORD kVoiceAddress = 0x100000;
constexpr std::size_t kVoiceBytes = 0x80000;

std::vector<BYTE> Pattern(std::size_t n, unsigned seed) {
    std::vector<BYTE> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<BYTE>((i * seed + (i >> 9) + 3) & 0xFF);
    }
    return bytes;
}

fs::path WriteRaw(const std::string& name, const std::vector<BYTE>& bytes) {
    const fs::path file = platform::TempFolder() / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

class DolvarImage : public WriterChain {
protected:
    std::string State() { return Control("state"); }
    // The "store kind=K ..." line of the writer's state, empty when it holds none.
    std::string StoreLine(int kind) {
        const std::regex line("store kind=" + std::to_string(kind) + " [^\n]*");
        std::smatch m;
        const std::string state = State();
        return std::regex_search(state, m, line) ? m.str() : std::string();
    }
};

TEST_F(DolvarImage, ARawImageLongerThanTheCodeAreaIsRefusedAndOneThatFitsReachesTheChip) {
    const fs::path longer = WriteRaw("longer.V61", Pattern(kCodeBytes + 16, 7));
    const DolvarRun refused = RunDolvar({"-D", "/F" + longer.string(), "/MQZ64V1", "/K8DIP"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("File length>flash rom size\n"), std::string::npos) << refused.out;
    EXPECT_EQ(State().find("ddf ic=QZ64V1"), std::string::npos) << "the writer was sent the refused file";
    EXPECT_TRUE(StoreLine(writer::DATA_TYPE_FILE).empty()) << State();

    // A file that is not there is named, not passed over in silence.
    const DolvarRun missing =
        RunDolvar({"-D", "/F" + (platform::TempFolder() / "missing.V61").string(), "/MQZ64V1", "/K8DIP"});
    EXPECT_EQ(missing.status, 1) << missing.out;
    EXPECT_NE(missing.out.find("ERR_0003: Failed to find missing.V61\n"), std::string::npos) << missing.out;

    const std::vector<BYTE> image = Pattern(kCodeBytes, 11);
    const fs::path fits = WriteRaw("fits.V61", image);
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"-D", "/F" + fits.string(), "/MQZ64V1", "/K8DIP"}, {"-P"}, {"-V"}}) {
        const DolvarRun run = RunDolvar(step);
        ASSERT_EQ(run.status, 0) << step.front() << ":\n" << run.out;
    }
    // The whole image is on the chip, its last bytes included.
    for (const std::size_t at : {std::size_t{0}, kCodeBytes - 16}) {
        char request[80];
        std::snprintf(request, sizeof request, "chip writer=1 area=0 offset=0x%zX length=16", at);
        EXPECT_EQ(ParseHexText(Control(request)),
                  std::vector<BYTE>(image.begin() + static_cast<long>(at),
                                    image.begin() + static_cast<long>(at + 16)))
            << request;
    }
}

// A QZ64V1 file with voice data (records of the voice area): its download hands the
// writer the whole voice image as flash data, whatever the writer's type.
TEST_F(DolvarImage, VoiceDataReachesEveryWriterType) {
    const std::vector<BYTE> code = Pattern(0x100, 5);
    const std::vector<BYTE> voice = Pattern(0x400, 3);
    CHeadRecord head;
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, 0x64, 0x0264, 0, 0, 0x8000));
    head.UpDateCheckSum();
    CBinRecord codeRecord, voiceRecord;
    ASSERT_TRUE(codeRecord.SetBinData(0, code.data(), static_cast<WORD>(code.size())));
    ASSERT_TRUE(voiceRecord.SetBinData(kVoiceAddress, voice.data(), static_cast<WORD>(voice.size())));
    codeRecord.UpDateCheckSum();
    voiceRecord.UpDateCheckSum();
    const fs::path file = platform::TempFolder() / "voice.OTP";
    {
        std::ofstream out(file, std::ios::binary);
        for (const CMemRecord* r :
             {static_cast<const CMemRecord*>(&head), static_cast<const CMemRecord*>(&codeRecord),
              static_cast<const CMemRecord*>(&voiceRecord)}) {
            out.write(reinterpret_cast<const char*>(r->Raw().data()),
                      static_cast<std::streamsize>(r->Raw().size()));
        }
    }
    // The voice image the writer must hold: the records' bytes, blank (0xFF) after
    // them; its length and byte sum as the writer's state tells them.
    std::vector<BYTE> expected(kVoiceBytes, 0xFF);
    std::copy(voice.begin(), voice.end(), expected.begin());
    const unsigned sum = std::accumulate(expected.begin(), expected.end(), 0u) & 0xFFFF;
    char want[64];
    std::snprintf(want, sizeof want, "store kind=%d length=%zu sum=0x%04X", writer::DATA_TYPE_FLASH_DATA,
                  kVoiceBytes, sum);

    const struct {
        const char* name;
        const char* writer; // writer-sim's keys
    } writers[] = {
        {"type 3", "pid=0x8009"},
        {"type 1", "pid=0x8007 fw=0x012D fwid=0x012D"},
        {"type 4", "pid=0x8023"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // A simulator of the case's own, stopped however the case ends.
        const std::string socket = (platform::TempFolder() / (std::string(w.name) + ".sock")).string();
        std::string banner;
        const SimProcess sim = WriterSim(socket, {"--writer", w.writer}, banner);
        ASSERT_GT(sim.Pid(), 0) << banner;
        ::setenv("PINDLE_SIM", socket.c_str(), 1);
        const DolvarRun run = RunDolvar({"-D", "/F" + file.string(), "/K44QFP-A"}); // the IC's one package
        ::setenv("PINDLE_SIM", m_socket.c_str(), 1);
        EXPECT_EQ(run.status, 0) << run.out;
        const std::string state = SimControl(socket, "state");
        EXPECT_NE(state.find(want), std::string::npos) << want << "\n" << state;
    }
}

} // namespace
