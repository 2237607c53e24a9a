// Every example that dolvar's help prints, taken from the help itself and run as
// shown against writer-sim, from a folder that holds the files the examples name:
// each ends as the help says and leaves in the simulated writer (or the folder)
// what the help says it does, read against the file the example names: a chip area
// programmed holds the file's bytes, whole, and no more than the range; a blank check
// and a verify fail once one byte in their range differs, and pass with one just
// outside it; a read takes the chip into the writer; an upload's file gives the
// downloaded file's areas back; a checksum is the one the file's bytes give.
#include "DolvarProcess.h"
#include "SampleFile.h"
#include "WriterChain.h"

#include "tests/support/spare_option_bits.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/UserData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <regex>

namespace {

using namespace e2e;

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Trimmed(const std::string& text) {
    return std::regex_replace(text, std::regex("^ +| +$"), "");
}

// The lines after "Example: " (and the ones indented under it), their comments cut
// off, and the "e.g. $ dolvar ..." lines of the general usage.
std::vector<std::string> ExamplesOf(const std::string& help) {
    std::vector<std::string> examples;
    std::istringstream lines(help);
    bool inExamples = false;
    for (std::string line; std::getline(lines, line);) {
        static const std::string kUsage = "e.g. $ dolvar ";
        if (const std::size_t at = line.find(kUsage); at != std::string::npos) {
            examples.push_back(Trimmed(line.substr(at + kUsage.size())));
            continue;
        }
        if (line.starts_with("Example: ")) {
            inExamples = true;
            line = line.substr(9);
        } else if (!inExamples || !line.starts_with("         ")) {
            inExamples = false;
            continue;
        }
        examples.push_back(Trimmed(line.substr(0, line.find(';'))));
    }
    return examples;
}

// One writer-sim of an example's own, on its own socket.
struct Writers {
    explicit Writers(std::string path) : socket(std::move(path)) {}
    std::string socket;
    SimProcess process;
    std::string Control(const std::string& line) const { return SimControl(socket, line); }
    // The state lines of one writer.
    std::string State(int writer) const {
        const std::string all = Control("state");
        const std::string head = "[writer " + std::to_string(writer) + "]";
        const std::size_t at = all.find(head);
        if (at == std::string::npos)
            return {};
        const std::size_t end = all.find("[writer ", at + head.size());
        return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // Whether chip area `area` of the writer is blank throughout.
    bool Blank(int writer, int area) const {
        std::smatch m;
        const std::string state = State(writer);
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        return std::regex_search(state, m, line) && m[1] == m[2];
    }
    std::vector<BYTE> Store(int writer, int kind) const {
        return ParseHexText(
            Control("store writer=" + std::to_string(writer) + " kind=" + std::to_string(kind)));
    }
};

struct ExampleRun {
    const Writers& sim;
    fs::path folder;
    DolvarRun result;
    std::function<DolvarRun()> again; // the example run once more, as shown
};

constexpr int kFileInformation = writer::DATA_TYPE_FILE_INFORMATION;
constexpr std::size_t kUploadLockAt = 23;

struct Example {
    const char* line;                 // as the help prints it
    std::vector<std::string> writers; // writer-sim's --writer keys; none: its default Kestrane writer
    std::vector<std::string> before;  // dolvar commands ("-D ...") and control requests, in order
    const char* makes;                // a file the example must write into its folder, or null
    const char* says;                 // a text of its output
    std::function<void(const ExampleRun&)> check;
};

const std::string kKestraneQz20 = "-D /FQZ20M8.MTP /K8DIP";
const std::string kKestraneQz64 = "-D /FQZ64V1.V61 /MQZ64V1 /K8DIP";
const std::vector<std::string> kTwoKestranes = {"id=0.0.0.1", "id=0.0.0.2"};
// Whole voice areas are long: a bigger step per status poll ends them sooner.
const std::vector<std::string> kQuickVoice = {"step=0x8000"};

void Holds(const ExampleRun& r, int writer, const std::string& ic) {
    EXPECT_NE(r.sim.State(writer).find("ddf ic=" + ic + " "), std::string::npos) << r.sim.State(writer);
}
SimAsk Ask(const ExampleRun& r) {
    return [&r](const std::string& request) { return r.sim.Control(request); };
}
// Whole chip areas and stores, read in pieces.
std::vector<BYTE> ChipArea(const ExampleRun& r, int area, int writer = 1) {
    return ChipAreaBytes(Ask(r), area, writer);
}
std::vector<BYTE> StoreOf(const ExampleRun& r, int writer, int kind) {
    return StoreBytes(Ask(r), kind, writer);
}
std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, std::size_t from, std::size_t to) {
    return std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                             bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
}
// The areas QZ20M8.MTP of the example's folder gives a chip, read here from its bytes.
quillon_test::SampleAreas Qz20(const ExampleRun& r) {
    return SampleAreasOf(r.folder / "QZ20M8.MTP").value_or(quillon_test::SampleAreas{});
}
// The QZ64V1 raw image of the example's folder as the chip's areas: its bytes at the
// start of the code area, the rest zero; a raw image gives the voice area nothing, so
// it reads blank.
constexpr std::size_t kQz64Code = 0x80000, kQz64Voice = 0x80000;
std::vector<BYTE> Qz64Code(const ExampleRun& r) {
    const std::string raw = SlurpFile(r.folder / "QZ64V1.V61");
    std::vector<BYTE> code(kQz64Code, 0x00);
    std::copy_n(raw.begin(), std::min(raw.size(), code.size()), code.begin());
    return code;
}
// The chip holds the whole sample file: code and data.
void Programmed(const ExampleRun& r) {
    EXPECT_EQ(ChipDiffersFromFile(Ask(r), r.folder / "QZ20M8.MTP"), "");
}
// The writer holds the file as downloaded: the ROM image's code and data parts
// (code at 0, data at its size, as the description lays them out) are the file's.
void HoldsTheSample(const ExampleRun& r, int writer) {
    const std::vector<BYTE> rom = StoreOf(r, writer, writer::DATA_TYPE_FILE);
    const quillon_test::SampleAreas file = Qz20(r);
    EXPECT_EQ(FirstDifference(Slice(rom, 0, file.code.size()), file.code, "the code held") +
                  FirstDifference(Slice(rom, file.code.size(), file.code.size() + file.data.size()),
                                  file.data, "the data held"),
              "");
}
// An upload's file gives back the areas of the file downloaded before it, a copy of
// the shipped sample (an upload may replace the example folder's copy).
void UploadIsTheSample(const fs::path& upload) {
    const auto got = SampleAreasOf(upload);
    ASSERT_TRUE(got) << upload;
    const quillon_test::SampleAreas want = SampleAreasOf(platform::ProgramFolder() / "samples" / "QZ20M8.MTP")
                                               .value_or(quillon_test::SampleAreas{});
    EXPECT_EQ(FirstDifference(got->code, want.code, "the code uploaded") +
                  FirstDifference(got->option, want.option, "the options uploaded") +
                  FirstDifference(got->data, want.data, "the data uploaded"),
              "");
}
void Erased(const ExampleRun& r, int area) {
    EXPECT_TRUE(r.sim.Blank(1, area)) << r.sim.State(1);
}
// One byte of a chip area changed (`value`), the example run again: it must end as
// `passes` says, which tells whether the example looks at that byte.
void RunAgainWith(const ExampleRun& r, int area, unsigned offset, const char* value, bool passes) {
    char request[96];
    std::snprintf(request, sizeof request, "chip writer=1 area=%d offset=0x%X hex=%s", area, offset, value);
    r.sim.Control(request);
    const DolvarRun again = r.again();
    EXPECT_EQ(again.status, passes ? 0 : 1)
        << "area " << area << " byte " << std::hex << offset << " changed to " << value << ":\n"
        << again.out;
}
// The chip's lock words as the simulator states them ("1:0001,2:0002"; "none").
std::string LockWords(const ExampleRun& r) {
    std::smatch m;
    const std::string state = r.sim.State(1);
    return std::regex_search(state, m, std::regex("chip lockwords=(\\S+)")) ? m[1].str() : std::string();
}
// The lock words a lock of QZ20M8 must set, from the shipped description: the
// program's lock bit (or, for a range, the bit of every partial-lock unit the
// range covers) and the data's.
std::string ExpectedLockWords(bool program, std::optional<DWORD> programEnd, bool data) {
    const quillon_test::IcRecord ic =
        quillon_test::ShippedIc("QZ20M8", platform::ProgramFolder(), platform::TempFolder() / "ic-data");
    std::map<DWORD, DWORD> words;
    if (ic && program && !programEnd)
        words[ic->nLockProAddr] |= ic->nLockProMask;
    if (ic && program && programEnd && ic->pPartialLockAry != nullptr)
        for (DWORD i = 0; i < ic->pPartialLockAry->dwCount; ++i) {
            const _stPARTIALLOCK& unit = ic->pPartialLockAry->pPartialLock[i];
            if (unit.dwLastPage * 256 + 255 <= *programEnd)
                words[unit.byAddrOffset] |= DWORD{1} << (unit.byBit & 15);
        }
    if (ic && data)
        words[ic->nLockDatAddr] |= ic->nLockDatMask;
    std::string text;
    for (const auto& [word, bits] : words) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%X:%04X", text.empty() ? "" : ",", word, bits);
        text += one;
    }
    return text.empty() ? "none" : text;
}
// The bytes of a chip area as the simulator shows them ("FF AA").
std::string Bytes(const ExampleRun& r, int writer, int area, unsigned offset, unsigned length) {
    char request[96];
    std::snprintf(request, sizeof request, "chip writer=%d area=%d offset=0x%X length=%u", writer, area,
                  offset, length);
    return Trimmed(std::regex_replace(r.sim.Control(request), std::regex("\\s+"), " "));
}
void TraceHas(const ExampleRun& r, const std::string& text) {
    EXPECT_NE(r.sim.Control("trace").find(text), std::string::npos) << text;
}
void UploadLock(const ExampleRun& r, BYTE expected) {
    const std::vector<BYTE> info = r.sim.Store(1, kFileInformation);
    ASSERT_GT(info.size(), kUploadLockAt);
    EXPECT_EQ(info[kUploadLockAt], expected);
}
// The steps the stored auto-command block names.
constexpr BYTE kAutoErase = writer::AUTO_OP_ERASE, kAutoBlank = writer::AUTO_OP_BLANK_CHECK,
               kAutoProgram = writer::AUTO_OP_PROGRAM, kAutoVerify = writer::AUTO_OP_VERIFY,
               kAutoLock = writer::AUTO_OP_LOCK;
void AutoSteps(const ExampleRun& r, BYTE steps) {
    const std::vector<BYTE> block = r.sim.Store(1, writer::DATA_TYPE_AUTO_COMMAND);
    ASSERT_GT(block.size(), writer::autocmd::kOperation);
    EXPECT_EQ(block[writer::autocmd::kOperation], steps);
}
// A segment of the stored auto-command block: the areas it names and, for a range,
// its one record's place in the chip and its length in bytes.
struct Segment {
    std::size_t typeAt, romAddrAt, countAt;
};
constexpr Segment kEraseSegment{writer::autocmd::kEraseDataType, writer::autocmd::kEraseRomAddr,
                                writer::autocmd::kEraseAddrCount};
constexpr Segment kProgramSegment{writer::autocmd::kProgramDataType, writer::autocmd::kProgramRomAddr,
                                  writer::autocmd::kProgramAddrCount};
void AutoSegment(const ExampleRun& r, const Segment& segment, BYTE areas,
                 std::optional<std::pair<DWORD, DWORD>> chipAndSize = std::nullopt) {
    namespace ac = writer::autocmd;
    const std::vector<BYTE> block = r.sim.Store(1, writer::DATA_TYPE_AUTO_COMMAND);
    ASSERT_GT(block.size(), ac::kHeaderSize);
    EXPECT_EQ(block[segment.typeAt], areas);
    if (!chipAndSize)
        return;
    ASSERT_EQ(block[segment.countAt], 1);
    const std::size_t at = block[segment.romAddrAt] | block[segment.romAddrAt + 1] << 8;
    ASSERT_LE(at + ac::kRecordSize, block.size());
    const auto field = [&](std::size_t offset) {
        return DWORD{block[at + offset]} | DWORD{block[at + offset + 1]} << 8 |
               DWORD{block[at + offset + 2]} << 16;
    };
    EXPECT_EQ(field(ac::kRecChip), chipAndSize->first);
    EXPECT_EQ(field(ac::kRecSize), chipAndSize->second);
}
// The records in use of the stored user-specified data.
void UserDataGroups(const ExampleRun& r, BYTE records) {
    const std::vector<BYTE> block = r.sim.Store(1, writer::DATA_TYPE_USER_SPECIFIED_DATA);
    ASSERT_GT(block.size(), writer::userdata::kTypeCnt);
    EXPECT_EQ(block[writer::userdata::kRecHead], writer::userdata::kRecHeadMark);
    EXPECT_EQ(block[writer::userdata::kTypeCnt], records);
}
const std::function<void(const ExampleRun&)> kNothingMore = [](const ExampleRun&) {};

const std::vector<Example>& Examples() {
    static const std::vector<Example> rows = {
        // The general usage.
        {"-D /FQZ20M8.MTP /W2",
         {"pid=0x8023 id=0.0.0.1", "pid=0x8023 id=0.0.0.2"},
         {},
         nullptr,
         "Complete and configure intelligent burn",
         [](const ExampleRun& r) {
             Holds(r, 2, "QZ20M8");
             HoldsTheSample(r, 2);
         }},
        {"-P/?", {}, {}, nullptr, "[P] program IC with data in writer(Program)", kNothingMore},
        // -T
        {"-T", {}, {}, nullptr, "Test writer#1 ......", [](const ExampleRun& r) { TraceHas(r, " w1 "); }},
        {"-T  /W2",
         kTwoKestranes,
         {},
         nullptr,
         "Test writer#2 ......",
         [](const ExampleRun& r) { TraceHas(r, " w2 "); }},
        // -D
        {"-D  /FQZ20M8.MTP",
         {"pid=0x8023"},
         {},
         nullptr,
         "Complete and configure intelligent burn",
         [](const ExampleRun& r) {
             Holds(r, 1, "QZ20M8");
             HoldsTheSample(r, 1);
         }},
        {"-D  /FQZ64V1.V61  /MQZ64V1",
         {"pid=0x8023"},
         {},
         nullptr,
         "Complete and configure intelligent burn",
         [](const ExampleRun& r) {
             Holds(r, 1, "QZ64V1");
             EXPECT_EQ(FirstDifference(Slice(StoreOf(r, 1, writer::DATA_TYPE_FILE), 0, kQz64Code),
                                       Qz64Code(r), "the code held"),
                       "");
         }},
        {"-D  /FQZ71K3.MTP /K28SKDIP-A",
         {},
         {},
         nullptr,
         "Complete and configure intelligent burn",
         [](const ExampleRun& r) {
             Holds(r, 1, "QZ71K3");
             UploadLock(r, 0x00);
         }},
        {"-D  /FQZ71K3.MTP /K28SKDIP-A /L1",
         {},
         {},
         nullptr,
         "Complete and configure intelligent burn",
         [](const ExampleRun& r) {
             Holds(r, 1, "QZ71K3");
             UploadLock(r, 0xFF);
         }},
        // -U
        {"-U  /FUploadFile",
         {},
         {kKestraneQz20},
         "UploadFile.MTP",
         "UploadFile.MTP saved",
         [](const ExampleRun& r) { UploadIsTheSample(r.folder / "UploadFile.MTP"); }},
        {"-U  /W3",
         {"id=0.0.0.1", "id=0.0.0.2", "id=0.0.0.3"},
         {kKestraneQz20 + " /W3"},
         "QZ20M8.MTP",
         "QZ20M8.MTP saved",
         [](const ExampleRun& r) {
             TraceHas(r, " w3 ");
             UploadIsTheSample(r.folder / "QZ20M8.MTP");
         }},
        // -E: the chip holds something first
        {"-E",
         {},
         {kKestraneQz20, "chip writer=1 area=0 hex=1234", "chip writer=1 area=2 hex=5678"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             Erased(r, 0);
             Erased(r, 2);
         }},
        {"-E  /EProgram=0h-2FFh,Option",
         {},
         {kKestraneQz20, "chip writer=1 area=0 offset=0x5FF hex=BB",
          "chip writer=1 area=0 offset=0x600 hex=AA"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             EXPECT_EQ(Bytes(r, 1, 0, 0x5FF, 2), "FF AA") << "words 0h-2FFh and no more";
             TraceHas(r, "> [8] 0C 01 00 00 03 00"); // the code's record, from page 0, three pages
         }},
        {"-E  /EData",
         {},
         {kKestraneQz20, "chip writer=1 area=2 hex=5678"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { Erased(r, 2); }},
        {"-E  /EProgram",
         {},
         {kKestraneQz20, "chip writer=1 area=0 hex=1234"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { Erased(r, 0); }},
        // -B
        // -B: a fresh chip passes; one byte not blank in the range fails it, one just
        // outside the range does not (QZ20M8's data EEPROM is blank at 00, the rest at FF).
        {"-B",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { RunAgainWith(r, 2, 0xFF, "5A", false); }},
        {"-B  /BProgram=0h-2FFh,Option",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             RunAgainWith(r, 0, 0x600, "00", true);
             RunAgainWith(r, 0, 0x5FF, "00", false);
         }},
        {"-B  /BVoice=2000h-3FFFh",
         {},
         {kKestraneQz64},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             RunAgainWith(r, 3, 0x4000, "00", true);
             RunAgainWith(r, 3, 0x3FFF, "00", false);
         }},
        {"-B  /BProgram,Voice",
         kQuickVoice,
         {kKestraneQz64},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { RunAgainWith(r, 3, kQz64Voice - 1, "00", false); }},
        // -P
        {"-P", {}, {kKestraneQz20}, nullptr, "Complete and ok", Programmed},
        {"-P  /PProgram=0h-2FFh,Option",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             // Words 0h-2FFh are the file's and the rest of the code is blank; the
             // option words the file sets are the file's; the data area was not named.
             const quillon_test::SampleAreas file = Qz20(r);
             const std::vector<BYTE> code = ChipArea(r, 0);
             std::vector<BYTE> want(file.code.size(), 0xFF);
             std::copy_n(file.code.begin(), 0x600, want.begin());
             EXPECT_EQ(FirstDifference(code, want, "the code area"), "");
             // The spare bits 8-13 of option words 20-29 hold what opening the file
             // wrote there (its sums, the checksum's range and the writer's code);
             // every other bit is the file's.
             std::vector<BYTE> option = ChipArea(r, 1), fileOption = file.option;
             const quillon_test::SpareOptionBits spare = quillon_test::DecodeSpareBits(option);
             for (std::size_t word = 20; word < 30; ++word)
                 for (std::vector<BYTE>* bytes : {&option, &fileOption})
                     if (2 * word + 1 < bytes->size())
                         (*bytes)[2 * word + 1] &= 0xC0;
             EXPECT_EQ(FirstDifference(option, fileOption, "the options"), "");
             const quillon_test::SampleSums sums = SampleSumsOf(r.folder / "QZ20M8.MTP");
             EXPECT_EQ(spare.checksum, sums.checksum);
             EXPECT_EQ(spare.verifyCode, sums.verifyCode);
             EXPECT_EQ(spare.range, 3u); // code, option and data
             EXPECT_EQ(spare.code, 0x01020Du);
             EXPECT_TRUE(r.sim.Blank(1, 2)) << "the data area";
         }},
        // A raw image gives the voice area nothing (erased bytes); the chip's voice
        // area holds 00 from 1FF0h to 400Fh first: the range must then read the file's
        // erased bytes, the 16 bytes on either side of it still 00, and the code area,
        // which the range does not name, blank.
        {"-P  /PVoice=2000h-3FFFh",
         {},
         {kKestraneQz64, "chip writer=1 area=3 offset=0x1FF0 hex=" + std::string(2 * 0x2020, '0')},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             std::vector<BYTE> want(kQz64Voice, 0xFF);
             std::fill(want.begin() + 0x1FF0, want.begin() + 0x2000, 0x00);
             std::fill(want.begin() + 0x4000, want.begin() + 0x4010, 0x00);
             EXPECT_EQ(FirstDifference(ChipArea(r, 3), want, "the voice area"), "");
             EXPECT_TRUE(r.sim.Blank(1, 0)) << "the code area";
         }},
        {"-P  /PProgram,Voice",
         kQuickVoice,
         {kKestraneQz64},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             EXPECT_EQ(
                 FirstDifference(ChipArea(r, 0), Qz64Code(r), "the code area") +
                     FirstDifference(ChipArea(r, 3), std::vector<BYTE>(kQz64Voice, 0xFF), "the voice area"),
                 "");
         }},
        // -V: after a Program, which left the file on the chip; one byte changed in the
        // range fails the verify, one just outside it does not.
        {"-V",
         {},
         {kKestraneQz20, "-P"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             Programmed(r);
             RunAgainWith(r, 2, 0xFF, "5A", false);
         }},
        {"-V  /VProgram=0h-2FFh,Option",
         {},
         {kKestraneQz20, "-P"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             Programmed(r);
             RunAgainWith(r, 0, 0x600, "5A", true);
             RunAgainWith(r, 0, 0x5FF, "5A", false);
         }},
        {"-V  /VVoice=2000h-3FFFh",
         kQuickVoice,
         {kKestraneQz64, "-P"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             RunAgainWith(r, 3, 0x4000, "00", true);
             RunAgainWith(r, 3, 0x3FFF, "00", false);
         }},
        {"-V  /VProgram,Voice",
         kQuickVoice,
         {kKestraneQz64, "-P"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             EXPECT_EQ(FirstDifference(ChipArea(r, 0), Qz64Code(r), "the code area"), "");
             RunAgainWith(r, 0, 0x10, "5A", false);
         }},
        // -L
        {"-L",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { EXPECT_NE(r.sim.State(1).find("chip locked=1"), std::string::npos); }},
        {"-L  /LProgram=0h-7FFh,Data",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { EXPECT_EQ(LockWords(r), ExpectedLockWords(true, 0x7FF, true)); }},
        {"-L  /LProgram",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) { EXPECT_EQ(LockWords(r), ExpectedLockWords(true, std::nullopt, false)); }},
        // -R
        // -R: the chip, one of its bytes changed after the Program, is what the writer
        // then holds.
        {"-R",
         {},
         {kKestraneQz20, "-P", "chip writer=1 area=0 offset=0x10 hex=A5"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             const std::vector<BYTE> rom = StoreOf(r, 1, writer::DATA_TYPE_FILE);
             const std::vector<BYTE> code = ChipArea(r, 0), data = ChipArea(r, 2);
             ASSERT_EQ(code.size() > 0x10 ? code[0x10] : 0, 0xA5);
             EXPECT_EQ(FirstDifference(Slice(rom, 0, code.size()), code, "the code read") +
                           FirstDifference(Slice(rom, code.size(), code.size() + data.size()), data,
                                           "the data read"),
                       "");
         }},
        // -S
        {"-S /EProgram=0h-2FFh  /B/P/VProgram=0h-2FFh",
         {},
         {kKestraneQz20},
         nullptr,
         "Loading",
         [](const ExampleRun& r) {
             AutoSteps(r, kAutoErase | kAutoBlank | kAutoProgram | kAutoVerify);
             // Words 0h-2FFh: the code's first 600h bytes, erased and programmed.
             AutoSegment(r, kEraseSegment, writer::AUTO_AREA_PROGRAM, std::pair<DWORD, DWORD>{0, 0x600});
             AutoSegment(r, kProgramSegment, writer::AUTO_AREA_PROGRAM, std::pair<DWORD, DWORD>{0, 0x600});
         }},
        {"-S  /B/P/VOption,Data  /LData",
         {},
         {kKestraneQz20},
         nullptr,
         "Loading",
         [](const ExampleRun& r) {
             AutoSteps(r, kAutoBlank | kAutoProgram | kAutoVerify | kAutoLock);
             AutoSegment(r, kProgramSegment, writer::AUTO_AREA_OPTION | writer::AUTO_AREA_DATA);
         }},
        {"-S",
         {},
         {kKestraneQz20},
         nullptr,
         "Loading",
         [](const ExampleRun& r) {
             AutoSteps(r, kAutoErase | kAutoBlank | kAutoProgram | kAutoVerify | kAutoLock);
             constexpr BYTE kAll =
                 writer::AUTO_AREA_PROGRAM | writer::AUTO_AREA_OPTION | writer::AUTO_AREA_DATA;
             AutoSegment(r, kEraseSegment, kAll);
             AutoSegment(r, kProgramSegment, kAll);
         }},
        {"-S /U0-100H-4-1-1-0-20,1-200H-2-0-2-0-0-0H-FFH",
         {},
         {kKestraneQz20},
         nullptr,
         "Loading",
         [](const ExampleRun& r) { UserDataGroups(r, 2); }},
        {"-S /U0-100H-2-1-0-USD.BIN",
         {},
         {kKestraneQz20},
         nullptr,
         "Loading",
         [](const ExampleRun& r) { UserDataGroups(r, 1); }},
        // -A: after the settings
        {"-A", {}, {kKestraneQz20, "-S"}, nullptr, "Complete and ok", Programmed},
        // -W
        {"-W  /PProgram=100h:0123456789ABCDEFh",
         {},
         {kKestraneQz20},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             EXPECT_EQ(Bytes(r, 1, 0, 0x1FF, 10), "FF EF CD AB 89 67 45 23 01 FF")
                 << "words 100h to 103h, low first, and the chip's words around them kept";
         }},
        {"-W  /PData=04h:24959h /W2",
         kTwoKestranes,
         {kKestraneQz20 + " /W2"},
         nullptr,
         "Complete and ok",
         [](const ExampleRun& r) {
             // Around them the new chip's data EEPROM is blank, which for QZ20M8 is 0x00.
             EXPECT_EQ(Bytes(r, 2, 2, 3, 5), "00 59 49 02 00") << "the value's bytes at 4h, low first";
         }},
        // -C and -K
        {"-C  /FQZ20M8.MTP /R2",
         {},
         {},
         nullptr,
         "ROM Checksum (Program+Option) = ",
         [](const ExampleRun& r) {
             char line[64];
             std::snprintf(line, sizeof line, "ROM Checksum (Program+Option) = %XH\n",
                           SampleSumsOf(r.folder / "QZ20M8.MTP").programOption);
             EXPECT_NE(r.result.out.find(line), std::string::npos) << r.result.out;
         }},
        {"-K /MQZ71K3", {}, {}, nullptr, "28SKDIP-A", kNothingMore},
    };
    return rows;
}

class DolvarHelpExamples : public WriterChain {
protected:
    // Every help dolvar prints: the general one and each command's.
    std::string AllHelp() {
        std::string all;
        for (const char* request : {"/?", "-T/?", "-D/?", "-U/?", "-E/?", "-B/?", "-P/?", "-V/?", "-L/?",
                                    "-R/?", "-S/?", "-A/?", "-W/?", "-C/?", "-K/?"}) {
            const DolvarRun help = RunDolvar({request});
            EXPECT_EQ(help.status, 0) << request;
            all += help.out;
        }
        return all;
    }

    // The folder an example runs in: the files the examples name.
    fs::path Folder(std::size_t row) {
        const fs::path bin = platform::ProgramFolder();
        const fs::path folder = platform::TempFolder() / ("example" + std::to_string(row));
        fs::create_directories(folder);
        fs::copy_file(bin / "samples" / "QZ20M8.MTP", folder / "QZ20M8.MTP");
        fs::copy_file(bin / "LCDData" / "KestraneLCD_0020.MTP", folder / "QZ71K3.MTP"); // a QZ71K3 file
        std::string code(4096, '\0');
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(i * 7 + 1);
        std::ofstream(folder / "QZ64V1.V61", std::ios::binary) << code;
        std::ofstream(folder / "USD.BIN", std::ios::binary) << std::string("\x01\x00\x02\x00\x03\x00", 6);
        return folder;
    }
};

// The help and the rows below agree: every example the help shows has a row, and
// every row is still shown.
TEST_F(DolvarHelpExamples, EveryExampleOfTheHelpHasARow) {
    const std::vector<std::string> shown = ExamplesOf(AllHelp());
    ASSERT_GE(shown.size(), Examples().size() / 2);
    std::map<std::string, const Example*> byLine;
    for (const Example& e : Examples())
        byLine[e.line] = &e;
    for (const std::string& line : shown)
        EXPECT_TRUE(byLine.count(line)) << "the help shows \"" << line << "\", which no row runs";
    for (const Example& e : Examples())
        EXPECT_NE(std::find(shown.begin(), shown.end(), e.line), shown.end())
            << "\"" << e.line << "\" is not in the help";
}

// One case an example, each with a writer-sim of its own, so that CTest runs them
// side by side.
class DolvarHelpExample : public DolvarHelpExamples, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DolvarHelpExample, RunsAsShown) {
    const std::size_t i = GetParam();
    const Example& e = Examples()[i];
    SCOPED_TRACE(e.line);
    Writers sim{(platform::TempFolder() / ("example" + std::to_string(i) + ".sock")).string()};
    std::vector<std::string> args;
    for (const std::string& keys : e.writers) {
        args.push_back("--writer");
        args.push_back(keys);
    }
    std::string banner;
    sim.process = WriterSim(sim.socket, args, banner);
    ASSERT_GT(sim.process.Pid(), 0) << banner;
    ::setenv("PINDLE_SIM", sim.socket.c_str(), 1);
    const fs::path folder = Folder(i);
    for (const std::string& step : e.before) {
        if (step.starts_with("-")) {
            const DolvarRun run = RunDolvar(Words(step), folder);
            ASSERT_EQ(run.status, 0) << step << ":\n" << run.out;
        } else {
            sim.Control(step);
        }
    }
    if (e.makes != nullptr)
        fs::remove(folder / e.makes);
    sim.Control("trace-clear");
    const ExampleRun run{sim, folder, RunDolvar(Words(e.line), folder),
                         [&] { return RunDolvar(Words(e.line), folder); }};
    EXPECT_EQ(run.result.status, 0) << run.result.out;
    EXPECT_NE(run.result.out.find(e.says), std::string::npos) << run.result.out;
    if (e.makes != nullptr) {
        EXPECT_TRUE(fs::is_regular_file(folder / e.makes)) << e.makes;
    }
    e.check(run);
    ::setenv("PINDLE_SIM", m_socket.c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, DolvarHelpExample, ::testing::Range<std::size_t>(0, Examples().size()),
                         [](const auto& row) { return "row" + std::to_string(row.param); });

} // namespace
